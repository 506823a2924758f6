#pragma once
// The wait window: how work on other threads reports waits and progress to a page. The
// object is the host's IQueryProgressSink; each report only posts a message to a hidden
// window of the interface thread, which turns it into engine calls there: a wait raises
// the engine's wait (its wait cursor appears after the delay), a query shows the page's
// loading indicator, and the script callback a finished query hands over runs with the
// window's page as the script context.
//
// The window belongs to the page-stack entry that was the script context when it was
// made. The entry finishes it when its page is left (the engine forgets its waits and
// progress, which the window keeps counting), attaches it again when its page comes
// back, and closes it when the entry goes: from then on the window is cancelled and its
// reports change nothing. Every posted report holds a reference to the object until
// the interface thread has taken it.
#include "Lumaro/library/HostInterfaces.h"
#include "platform/com/ComObject.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/window/WindowTypes.h"

#include <deque>
#include <mutex>

class OsdEngine;
class PageStackEntry;

class WaitWindow final : public ComObject<IQueryProgressSink> {
public:
    // The window's class, registered once for the process (the engine's start).
    static constexpr const wchar_t* kClassName = L"LumaroWaitProgressCancelWindow";
    static void RegisterWaitWindowClass();

    // Makes the object and its hidden window on the calling (interface) thread for the
    // entry, not yet attached to an engine; E_FAIL when the window cannot be made.
    static HRESULT Create(PageStackEntry* context, WaitWindow** window);

    explicit WaitWindow(PageStackEntry* context);
    ~WaitWindow();
    WaitWindow(const WaitWindow&) = delete;
    WaitWindow& operator=(const WaitWindow&) = delete;

    // IQueryProgressSink, from any thread. EndWait's status is not kept; EndQuery's
    // context runs as the script callback when it answers IDispatch.
    HRESULT BeginWait() override;
    HRESULT EndWait(HRESULT status) override;
    HRESULT BeginQuery() override;
    HRESULT EndQuery(IUnknown* context) override;
    // With an engine: the user asked to stop the script's wait; without one: the window
    // was closed.
    HRESULT QueryCancel(BOOL* cancelled) override;
    HRESULT QueryUpdate() override;

    // On the interface thread. Attaching takes up the window's running wait and progress
    // in the engine; finishing ends them there, drops the queued callbacks and forgets
    // the engine; closing finishes, destroys the window and forgets the entry.
    void AttachEngine(OsdEngine* engine);
    void Finish();
    void Close();

private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Queues the callback (may be null), then posts the message.
    HRESULT Post(UINT message, IDispatch* callback = nullptr, bool queue = false);
    void Handle(UINT message);
    void RunNextCallback();

    // Object lock: the callback queue and the window handle.
    CriticalSection objectLock_;
    std::deque<ComPtr<IDispatch>> callbacks_;
    HWND window_ = nullptr;
    DWORD windowThread_ = 0;
    // Engine-side lock: the engine and the entry, which the interface thread changes and
    // other threads read for QueryCancel.
    std::mutex engineLock_;
    OsdEngine* engine_ = nullptr;
    PageStackEntry* context_;
    // Interface thread only.
    LONG waitCount_ = 0;
    LONG progressCount_ = 0;
};
