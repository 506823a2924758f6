/*
 * Connects a test's handler to a real window and runs message loops for it. TestWindow passes the
 * handler's address as creation parameter, TestProcedure keeps it as user data and asks it first
 * about each later message. LoopThread puts such a window on a thread running RunMessageLoop, and
 * SentMessageWatch sends from another thread and ends a wait that goes on too long.
 */
#include "platform/window/WindowTestHelpers.h"

#include "platform/kernel/Thread.h"

#include <chrono>

namespace {

LRESULT TestProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Falls through after storing the pointer, so the handler sees WM_NCCREATE as well and can
    // refuse the creation.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* handler = reinterpret_cast<TestHandler*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (handler != nullptr && *handler) {
        if (const std::optional<LRESULT> result = (*handler)(window, message, wParam, lParam))
            return *result;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

const wchar_t* TestClass()
{
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = TestProcedure;
        windowClass.lpszClassName = L"LumaroTestWindow";
        RegisterClassW(&windowClass);
        return true;
    }();
    static_cast<void>(registered);
    return L"LumaroTestWindow";
}

}

// The handler lives on the heap and is stored before the window exists, because the procedure
// calls it during creation.
TestWindow::TestWindow(TestHandler handler) : handler_(std::make_unique<TestHandler>(std::move(handler)))
{
    window_ = CreateWindowExW(0, TestClass(), L"Test", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, handler_.get());
}

TestWindow::TestWindow(DWORD style, RECT rect, HWND parent, TestHandler handler)
        : handler_(std::make_unique<TestHandler>(std::move(handler)))
{
    window_ = CreateWindowExW(0, TestClass(), L"Test", style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, parent, nullptr, nullptr, handler_.get());
}

TestWindow::~TestWindow()
{
    // False when the creation failed or the test has destroyed the window already. handler_ is
    // still alive here, so it also sees the messages of the destruction.
    if (IsWindow(window_))
        DestroyWindow(window_);
}

LoopThread::LoopThread(TestHandler handler)
{
    std::promise<std::pair<HWND, DWORD>> started;
    auto ready = started.get_future();
    thread_ = std::thread([&started, handler = std::move(handler)]() mutable {
        TestWindow window(std::move(handler));
        started.set_value({window.Get(), GetCurrentThreadId()});
        RunMessageLoop();
    });
    // Waits until the loop thread has made its window, so both values are set when the constructor
    // returns.
    std::tie(window_, threadId_) = ready.get();
}

LoopThread::~LoopThread()
{
    Quit();
}

void LoopThread::Quit()
{
    // After a first Quit the thread is joined, so the destructor's call returns here.
    if (!thread_.joinable())
        return;
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
}

namespace {
thread_local bool waitingInOuterLoop = false;
}

int RunMessageLoop()
{
    MSG message;
    BOOL result;
    for (;;) {
        // True only inside GetMessageW, where sent messages are delivered. Handlers called by
        // DispatchMessageW, and waits they run, see false.
        waitingInOuterLoop = true;
        result = GetMessageW(&message, nullptr, 0, 0);
        waitingInOuterLoop = false;
        if (result <= 0)
            break;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // GetMessageW gives 0 for WM_QUIT, whose wParam is the exit code, and -1 on failure.
    return result == 0 ? static_cast<int>(message.wParam) : -1;
}

bool InOuterMessageLoop()
{
    return waitingInOuterLoop;
}

SentMessageWatch::SentMessageWatch(HWND window, UINT message, WPARAM quitCode)
{
    const DWORD waiting = GetCurrentThreadId();
    sender_ = std::thread([this, window, message, quitCode, waiting] {
        // Returns only once the watched wait has served the message; the 10 seconds start after
        // that.
        SendMessageW(window, message, 0, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ended_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A plain bool is enough, because End reads it after joining this thread.
        quitPosted_ = !ended_;
        if (quitPosted_)
            PostThreadMessageW(waiting, WM_QUIT, quitCode, 0);
    });
}

SentMessageWatch::~SentMessageWatch()
{
    End();
}

bool SentMessageWatch::End()
{
    // Set before the join, so the sender leaves its polling within about 10 ms instead of running
    // out its time.
    ended_ = true;
    if (sender_.joinable())
        sender_.join();
    return quitPosted_;
}
