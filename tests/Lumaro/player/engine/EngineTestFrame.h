#pragma once
// The frame as the engine's tests stand it in: the record file a recording frame writes
// its calls to, read back; and the frame's window, on which the graphs' notices arrive.
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine_test {

// The calls a recording frame wrote to the record file, which LUMARO_TEST_RECORD names
// while this lives.
class FrameRecord {
public:
    explicit FrameRecord(std::string path) : path_(std::move(path)), variable_("LUMARO_TEST_RECORD", path_) {}

    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream file(path_);
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    // The names of the events fired since the last Forget, in order.
    std::vector<std::string> Events() const
    {
        std::vector<std::string> events;
        for (const std::string& line : Lines()) {
            if (line.starts_with("FireEvent "))
                events.push_back(line.substr(10));
        }
        return events;
    }

    void Forget() const { std::ofstream(path_, std::ios::trunc); }

    std::vector<std::string> TakeEvents() const
    {
        std::vector<std::string> events = Events();
        Forget();
        return events;
    }

private:
    std::string path_;
    folder_test::ScopedEnvironment variable_;
};

// A hidden window of the class, registered by its first window (a second registration
// fails and leaves the first), with `self` as its creation parameter.
inline HWND MakeHiddenWindow(const wchar_t* className, WNDPROC procedure, void* self)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.lpszClassName = className;
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, self);
}

// A window whose thread runs the function another thread sends it (WM_APP, the function
// in wParam): the engine thread reaches the thread that waits for its open this way.
class CallWindow {
public:
    CallWindow() : window_(MakeHiddenWindow(L"EngineTestCallWindow", &CallWindow::WindowProc, nullptr)) {}
    ~CallWindow()
    {
        if (window_ != nullptr)
            DestroyWindow(window_);
    }
    CallWindow(const CallWindow&) = delete;
    CallWindow& operator=(const CallWindow&) = delete;

    void Run(const std::function<void()>& call) const
    {
        SendMessageW(window_, WM_APP, reinterpret_cast<WPARAM>(&call), 0);
    }

private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != WM_APP)
            return DefWindowProcW(window, message, wParam, lParam);
        (*reinterpret_cast<const std::function<void()>*>(wParam))();
        return 0;
    }

    HWND window_;
};

// The frame's window: the graphs' notices (WM_APP+2, the movie engine's WM_APP+1) reach
// the engine as the host window hands them on, then afterNotice runs; a notice after which
// the engine stopped ends RunUntilStopped.
class NoticeWindow {
public:
    NoticeWindow(PlaybackEngine& engine, IFullScreenFrame* frame, std::function<void()> afterNotice = {})
        : engine_(engine),
          frame_(frame),
          afterNotice_(std::move(afterNotice)),
          window_(MakeHiddenWindow(L"EngineTestNoticeWindow", &NoticeWindow::WindowProc, this))
    {}
    ~NoticeWindow()
    {
        if (window_ != nullptr)
            DestroyWindow(window_);
    }
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;

    HWND Get() const { return window_; }

    // Runs this thread's messages until a notice found the engine stopped.
    static void RunUntilStopped()
    {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
    }

private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        }
        auto* self = reinterpret_cast<NoticeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && (message == WM_APP + 1 || message == WM_APP + 2)) {
            self->engine_.OnGraphNotify(message == WM_APP + 1, self->frame_);
            if (self->afterNotice_)
                self->afterNotice_();
            if (self->engine_.IsStopped())
                PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    PlaybackEngine& engine_;
    IFullScreenFrame* frame_;
    std::function<void()> afterNotice_;
    HWND window_;
};

// Hands the graphs' notices to the engine (this thread's messages, the notice window's
// among them) until done() holds, for at most a minute: checked after every message and
// on a 50 ms timer of the window, since an event may also come while a start is under way
// or from the engine thread's delivery. The quit the notice window posts once the engine
// stopped is taken here, so that no later start's wait meets it.
inline bool RunNoticesUntil(HWND window, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    const UINT_PTR timer = SetTimer(window, 1, 50, nullptr);
    MSG message;
    bool reached = done();
    while (!reached && std::chrono::steady_clock::now() < deadline) {
        const BOOL taken = GetMessageW(&message, nullptr, 0, 0);
        if (taken < 0)
            break;
        if (taken > 0)
            DispatchMessageW(&message);
        reached = done();
    }
    KillTimer(window, timer);
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    return reached;
}

} // namespace engine_test
