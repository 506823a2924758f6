/*
 * Connects a thread's task queue to its message loop. Post adds a task under the lock and sends at
 * most one window message for a batch; the window procedure then drains the queue, while RunUntil
 * takes tasks from the same queue without needing the message. A thread-local holder keeps the
 * invoker until the thread ends, and its destructor abandons the queue, so other holders of the
 * pointer get false from Post.
 */
#include "platform/combus/ThreadInvoker.h"

#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <mutex>

namespace {

constexpr wchar_t kInvokerClass[] = L"LumaroComCallWindow";
constexpr UINT kRunTasksMessage = WM_APP + 1;

// Drops the thread's invoker as the thread ends.
struct InvokerHolder {
    std::shared_ptr<ThreadInvoker> invoker;
    ~InvokerHolder();
};

thread_local InvokerHolder currentInvoker;

} // namespace

struct ThreadInvokerWindow {
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == kRunTasksMessage) {
            if (auto* invoker = reinterpret_cast<ThreadInvoker*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                invoker->RunPending();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    static void Abandon(ThreadInvoker& invoker) { invoker.Abandon(); }
};

namespace {

InvokerHolder::~InvokerHolder()
{
    if (invoker)
        ThreadInvokerWindow::Abandon(*invoker);
}

} // namespace

std::shared_ptr<ThreadInvoker> ThreadInvoker::Current()
{
    if (currentInvoker.invoker)
        return currentInvoker.invoker;
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ThreadInvokerWindow::Procedure;
        windowClass.lpszClassName = kInvokerClass;
        RegisterClassW(&windowClass);
    });
    const HWND window = CreateWindowExW(0, kInvokerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return nullptr;
    auto invoker = std::make_shared<ThreadInvoker>(window);
    // The window keeps a plain pointer, so the destructor clears it before it destroys the window.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(invoker.get()));
    currentInvoker.invoker = invoker;
    return invoker;
}

ThreadInvoker::~ThreadInvoker()
{
    // Only the owning thread may destroy the window; on any other the thread has ended
    // and its windows went with it.
    if (IsWindow(window_)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

bool ThreadInvoker::Post(std::function<void()> task)
{
    bool postMessage = false;
    {
        std::lock_guard guard(lock_);
        if (abandoned_)
            return false;
        tasks_.push_back(std::move(task));
        // One message serves every task queued before RunPending starts: three quick posts send
        // one message.
        postMessage = !messagePosted_;
        messagePosted_ = true;
    }
    changed_.notify_all();
    if (postMessage)
        PostMessageW(window_, kRunTasksMessage, 0, 0);
    return true;
}

bool ThreadInvoker::IsCurrent() const
{
    // A thread that has no invoker compares null here, and none is made for it.
    return currentInvoker.invoker.get() == this;
}

void ThreadInvoker::Wake()
{
    {
        // Taking the lock, though nothing changes under it, closes the gap between RunUntil
        // finding `done` false and starting to wait; a notification in that gap would be lost.
        // Change what `done` reads before calling Wake.
        std::lock_guard guard(lock_);
    }
    changed_.notify_all();
}

void ThreadInvoker::RunUntil(const std::function<bool()>& done)
{
    std::unique_lock guard(lock_);
    for (;;) {
        // `done` runs with the lock held, so it must not call Post or Wake on this invoker.
        if (done())
            return;
        if (tasks_.empty()) {
            changed_.wait(guard);
            continue;
        }
        RunFirst(guard);
    }
}

void ThreadInvoker::RunFirst(std::unique_lock<std::mutex>& guard)
{
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    guard.unlock();
    task();
    // The call's captures go before the lock is taken again.
    task = nullptr;
    guard.lock();
}

void ThreadInvoker::RunPending()
{
    std::unique_lock guard(lock_);
    // Cleared before the tasks run, so a post made while a task sits in a modal loop sends a new
    // message that loop can handle.
    messagePosted_ = false;
    while (!tasks_.empty()) {
        RunFirst(guard);
    }
}

void ThreadInvoker::Abandon()
{
    // Declared outside the locked block so that the tasks' captures are destroyed after the lock
    // is released; their destructors may call Post.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard guard(lock_);
        abandoned_ = true;
        dropped.swap(tasks_);
    }
}
