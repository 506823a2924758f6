/*
 * Turns reports from any thread into wait and progress calls on the interface thread. Post queues
 * the callback of an end report and posts a message carrying a reference; WindowProc adopts that
 * reference, and Handle adjusts the counts, calling the engine's begin or end only when a count
 * leaves or reaches zero. AttachEngine and Finish raise and withdraw whatever is running, so the
 * engine sees one wait and one progress from this window however many are nested.
 */
#include "Lumaro/ui/pages/WaitWindow.h"

#include "Lumaro/ui/OsdEngine.h"
#include "platform/kernel/Thread.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <mutex>

namespace {

constexpr UINT kBeginWait = WM_USER + 0;
constexpr UINT kEndWait = WM_USER + 1;
constexpr UINT kBeginProgress = WM_USER + 2;
constexpr UINT kEndProgress = WM_USER + 3;
constexpr UINT kUpdateProgress = WM_USER + 4;
constexpr UINT kClose = WM_USER + 6;

// The span includes WM_USER + 5, which Handle ignores but whose reference is still released.
// kClose lies outside it, since it carries no object.
bool IsReport(UINT message)
{
    return message >= kBeginWait && message <= WM_USER + 5;
}

} // namespace

void WaitWindow::RegisterWaitWindowClass()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);
    });
}

HRESULT WaitWindow::Create(PageStackEntry* context, WaitWindow** window)
{
    if (!window)
        return E_POINTER;
    ComPtr<WaitWindow> object = MakeComObject<WaitWindow>(context);
    const HWND handle =
        CreateWindowExW(0, kClassName, kClassName, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, object.Get());
    if (!handle)
        return E_FAIL;
    object->window_ = handle;
    // DestroyWindow works only on the creating thread, so the destructor needs to know which one
    // that was.
    object->windowThread_ = GetCurrentThreadId();
    *window = object.Detach();
    return S_OK;
}

WaitWindow::WaitWindow(PageStackEntry* context) : context_(context)
{}

// No report is in flight once the last reference goes; a window still open is destroyed
// by its own thread.
WaitWindow::~WaitWindow()
{
    if (!window_)
        return;
    if (windowThread_ == GetCurrentThreadId())
        DestroyWindow(window_);
    else
        PostMessageW(window_, kClose, 0, 0);
}

HRESULT WaitWindow::Post(UINT message, IDispatch* callback, bool queue)
{
    // One hold over both queueing and posting keeps the callbacks in the same order as their
    // messages when several threads report at once.
    CriticalSectionLock hold(objectLock_);
    if (!window_)
        return S_OK;
    if (queue)
        callbacks_.emplace_back(callback);
    // Taken before posting, because the interface thread may handle the message and release the
    // reference before PostMessageW returns.
    AddRef();
    if (!PostMessageW(window_, message, 0, reinterpret_cast<LPARAM>(this)))
        Release();
    return S_OK;
}

HRESULT WaitWindow::BeginWait()
{
    return Post(kBeginWait);
}

// The status cannot carry a callback; a null one keeps the queue in step with the ends.
HRESULT WaitWindow::EndWait(HRESULT)
{
    return Post(kEndWait, nullptr, true);
}

HRESULT WaitWindow::BeginQuery()
{
    return Post(kBeginProgress);
}

HRESULT WaitWindow::EndQuery(IUnknown* context)
{
    ComPtr<IDispatch> callback;
    if (context)
        context->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(callback.GetAddressOf()));
    return Post(kEndProgress, callback.Get(), true);
}

HRESULT WaitWindow::QueryUpdate()
{
    return Post(kUpdateProgress);
}

HRESULT WaitWindow::QueryCancel(BOOL* cancelled)
{
    if (!cancelled)
        return E_POINTER;
    std::lock_guard hold(engineLock_);
    // A finished window that still has its entry answers not cancelled; once Close has cleared
    // context_, the answer is cancelled.
    if (!engine_) {
        *cancelled = context_ ? FALSE : TRUE;
        return S_OK;
    }
    LONG requested = 0;
    engine_->Waits().IsStopRequested(&requested);
    *cancelled = requested != 0 ? TRUE : FALSE;
    return S_OK;
}

void WaitWindow::AttachEngine(OsdEngine* engine)
{
    {
        std::lock_guard hold(engineLock_);
        engine_ = engine;
    }
    if (!engine)
        return;
    // The counts may have grown while no engine was attached. Two open waits raise the engine's
    // wait once here, and the second end lowers it.
    if (progressCount_ > 0)
        engine->Waits().BeginLoadingProgress();
    if (waitCount_ > 0)
        engine->Waits().BeginWait();
}

void WaitWindow::Finish()
{
    OsdEngine* engine = engine_;
    if (engine) {
        if (progressCount_ != 0)
            engine->Waits().EndLoadingProgress();
        if (waitCount_ != 0)
            engine->Waits().EndWait();
    }
    {
        CriticalSectionLock hold(objectLock_);
        callbacks_.clear();
    }
    std::lock_guard hold(engineLock_);
    engine_ = nullptr;
}

void WaitWindow::Close()
{
    Finish();
    HWND window = nullptr;
    {
        CriticalSectionLock hold(objectLock_);
        // With the handle cleared under the lock, Post adds no further messages, so the loop below
        // empties the queue for good.
        window = std::exchange(window_, nullptr);
    }
    if (window) {
        // Reports still queued for the window hold references: let them go unhandled.
        MSG message{};
        while (PeekMessageW(&message, window, kBeginWait, kClose, PM_REMOVE))
            if (IsReport(message.message) && message.lParam != 0)
                reinterpret_cast<WaitWindow*>(message.lParam)->Release();
        DestroyWindow(window);
    }
    std::lock_guard hold(engineLock_);
    context_ = nullptr;
}

LRESULT WaitWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (IsReport(message) && lParam != 0) {
        // The reference the report carried is let go once it is handled.
        ComPtr<WaitWindow> self;
        self.Attach(reinterpret_cast<WaitWindow*>(lParam));
        self->Handle(message);
        return 1;
    }
    if (message == kClose) {
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void WaitWindow::Handle(UINT message)
{
    // Read once for the cases that run no script. The end cases read engine_ again, because the
    // callback may have led to Finish, which clears it.
    OsdEngine* engine = engine_;
    switch (message) {
    case kBeginWait:
        if (waitCount_++ == 0 && engine)
            engine->Waits().BeginWait();
        break;
    case kEndWait:
        RunNextCallback();
        // The callback has run with the wait still up. From a count of 2, the first end leaves 1
        // and the engine untouched; the second reaches 0 and ends the engine's wait. A count
        // already at 0 stays there, so a surplus end cannot make it negative.
        if (waitCount_ > 0 && --waitCount_ == 0 && engine_)
            engine_->Waits().EndWait();
        break;
    case kBeginProgress:
        if (progressCount_++ == 0 && engine)
            engine->Waits().BeginLoadingProgress();
        break;
    case kEndProgress:
        RunNextCallback();
        if (progressCount_ > 0 && --progressCount_ == 0 && engine_)
            engine_->Waits().EndLoadingProgress();
        break;
    case kUpdateProgress:
        if (engine)
            engine->Waits().UpdateLoadingProgress();
        break;
    default:
        break;
    }
}

// The callback runs with the window's entry as the script context, as every call into a
// page script does; it may finish or close the window meanwhile.
void WaitWindow::RunNextCallback()
{
    ComPtr<IDispatch> callback;
    {
        CriticalSectionLock hold(objectLock_);
        if (callbacks_.empty())
            return;
        // Taken out of the queue, and run only after the lock is let go, since the script may come
        // back into Post, Finish or Close.
        callback = std::move(callbacks_.front());
        callbacks_.pop_front();
    }
    if (!callback)
        return;
    DISPPARAMS none{};
    // With no engine attached there is nowhere to set a script context, so the callback runs
    // without one.
    if (OsdEngine* engine = engine_) {
        ScriptContextScope context(*engine, context_);
        ScriptCallDepthScope depth(engine->Waits());
        callback->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    } else {
        callback->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }
}
