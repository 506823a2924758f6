// The engine thread: its hidden window, whose messages WM_APP+0 to WM_APP+84 are the
// numbered commands, the start that waits for the thread to be ready (or gone) and
// starts the warm-up of the graph library beside it, the synchronous send and the
// delivery of the events a command queued on the sending thread.
#include "Lumaro/graph/GraphWarmUp.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/cd/CdSourceFilter.h"
#include "Lumaro/player/dvd/DvdEngineSelection.h"
#include "Lumaro/player/engine/EnginePlayer.h"
#include "Lumaro/player/engine/EngineTestSeams.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/QtMovieEngine.h"
#include "common/TraceLog.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <mutex>
#include <utility>

std::atomic<bool> engine_test_seams::failThreadStart{false};
std::function<void(unsigned, CommandFrame&)> engine_test_seams::commandRan;
std::function<void()> engine_test_seams::openBegan;

namespace {

constexpr wchar_t kEngineWindowClass[] = L"LumaroPlaybackEngine";

// Waits for the handle while the messages other threads send to this one are
// delivered, so that a thread this one waits for may itself send to it.
void WaitDeliveringSentMessages(HANDLE handle)
{
    for (;;) {
        const DWORD wake = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE);
        if (wake != WAIT_OBJECT_0 + 1)
            break;
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    }
}

bool RegisterEngineWindowClass(WNDPROC procedure)
{
    static std::once_flag once;
    static bool registered = false;
    std::call_once(once, [procedure] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = procedure;
        windowClass.lpszClassName = kEngineWindowClass;
        registered = RegisterClassW(&windowClass) != 0;
    });
    return registered;
}

} // namespace

HRESULT PlaybackEngine::Start(OSDScreenMode displayMethod, const std::wstring& programPrefsPath,
                              const std::wstring& userPrefsPath)
{
    displayMethod_ = displayMethod;
    currentDvd_ = DvdEngineAtStart(dvdEngines_.Choice(), displayMethod);
    filterPrefs_.LoadFiles(programPrefsPath, userPrefsPath);
    // The graphs make audio CD sources through the player's own filter.
    MediaGraph::SetCdSourceFactory(CreateCdSourceForGraph);

    readyEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (readyEvent_ == nullptr)
        return E_FAIL;
    engineThread_ = CreateThread(nullptr, 0, &PlaybackEngine::EngineThreadStart, this, 0, &engineThreadId_);
    if (engineThread_ == nullptr) {
        CloseHandle(readyEvent_);
        readyEvent_ = nullptr;
        GetTraceLog().Error(E_FAIL, L"The playback engine thread did not start");
        return E_FAIL;
    }
    // A thread that ends before it is ready has failed: wait for either.
    const HANDLE handles[] = {readyEvent_, engineThread_};
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CloseHandle(engineThread_);
        CloseHandle(readyEvent_);
        engineThread_ = nullptr;
        readyEvent_ = nullptr;
        engineThreadId_ = 0;
        GetTraceLog().Error(E_FAIL, L"The playback engine thread ended before it was ready");
        return E_FAIL;
    }

    // Without the warm-up the first play does the same work itself.
    warmUpThread_ = CreateThread(nullptr, 0, &PlaybackEngine::WarmUpStart, nullptr, 0, nullptr);
    workerStop_ = 0;
    workerEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (workerEvent_ != nullptr)
        workerThread_ = CreateThread(nullptr, 0, &PlaybackEngine::GoToWorkerStart, this, 0, nullptr);
    return S_OK;
}

DWORD PlaybackEngine::WarmUpStart(void*)
{
    WarmGraphLibrary();
    return 0;
}

void PlaybackEngine::JoinWarmUp()
{
    if (warmUpThread_ == nullptr)
        return;
    WaitForSingleObject(warmUpThread_, INFINITE);
    CloseHandle(warmUpThread_);
    warmUpThread_ = nullptr;
}

DWORD PlaybackEngine::EngineThreadStart(void* parameter)
{
    static_cast<PlaybackEngine*>(parameter)->ThreadMain();
    return 0;
}

void PlaybackEngine::ThreadMain()
{
    if (engine_test_seams::failThreadStart.load())
        return;
    if (!RegisterEngineWindowClass(&PlaybackEngine::EngineWindowProc))
        return;
    window_ = CreateWindowExW(0, kEngineWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, this);
    if (window_ == nullptr) {
        GetTraceLog().Error(E_FAIL, L"The playback engine window was not created");
        return;
    }
    ShowWindow(window_, SW_HIDE);
    loopEnded_ = false;
    primaryGraph_->Close();
    StartXcardOutput();
    SetEvent(readyEvent_);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    // The sender of the last command may still be delivering its events: what the
    // final stop raises goes to no one and must not touch the queue.
    loopEnded_ = true;
    StopPlayback(1, 0, 1);
    if (sideGraphInUse_)
        CloseSideGraph();
    EndXcardOutput();
    // The movie's timer window belongs to this thread.
    if (quickTime_ != nullptr)
        quickTime_->Close();
    DestroyWindow(window_);
    window_ = nullptr;
}

LRESULT PlaybackEngine::EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* engine = reinterpret_cast<PlaybackEngine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (engine != nullptr && message >= WM_APP && message <= WM_APP + kLastEngineCommand) {
        engine->DispatchCommand(message - WM_APP, reinterpret_cast<CommandFrame*>(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void PlaybackEngine::StopThreads()
{
    if (engineThread_ != nullptr) {
        // The quit comes after the command in progress and those already posted.
        PostThreadMessageW(engineThreadId_, WM_QUIT, 0, 0);
        WaitDeliveringSentMessages(engineThread_);
        CloseHandle(readyEvent_);
        CloseHandle(engineThread_);
        readyEvent_ = nullptr;
        engineThread_ = nullptr;
        engineThreadId_ = 0;
    }
    JoinWarmUp();
    if (workerThread_ != nullptr) {
        workerStop_ = 1;
        SetEvent(workerEvent_);
        WaitForSingleObject(workerThread_, INFINITE);
        CloseHandle(workerThread_);
        workerThread_ = nullptr;
    }
    if (workerEvent_ != nullptr) {
        CloseHandle(workerEvent_);
        workerEvent_ = nullptr;
    }
}

void PlaybackEngine::ClearQueued()
{
    eventQueue_.clear();
    deferredPending_ = 0;
    deferredByIndex_ = 0;
    deferredPath_.clear();
    deferredIndex_ = 0;
    deferredStart_ = 0;
}

bool PlaybackEngine::WouldWaitForOpen() const
{
    return opening_ && GetCurrentThreadId() != engineThreadId_;
}

LONG PlaybackEngine::SendCommand(EngineCommand command, LONG_PTR inPointer, LONG_PTR inValue, int wait)
{
    // The engine thread may spend seconds in an open (a network source that does not
    // answer): the sender, the interface's thread, never waits for it.
    if (WouldWaitForOpen()) {
        if (command == ecStop)
            AbortLoading();
        else if (command == ecDriveMediaChanged && inValue != 0)
            drivesChangedInOpen_.emplace_back(reinterpret_cast<const wchar_t*>(inValue));
        return 0;
    }
    ClearQueued();
    CommandFrame frame;
    frame.inPointer = inPointer;
    frame.inValue = inValue;
    const UINT message = WM_APP + command;
    if (wait == 0) {
        SendMessageW(window_, message, reinterpret_cast<WPARAM>(&frame), 0);
    } else {
        frame.doneEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (frame.doneEvent != nullptr) {
            if (PostMessageW(window_, message, reinterpret_cast<WPARAM>(&frame), 0))
                WaitDeliveringSentMessages(frame.doneEvent);
            CloseHandle(frame.doneEvent);
        }
    }
    DeliverQueued();
    return frame.result;
}

void PlaybackEngine::DispatchCommand(UINT command, CommandFrame* frame)
{
    if (command == ecOpenRequest) {
        activeGraph_->Close();
        if (engine_test_seams::openBegan)
            engine_test_seams::openBegan();
        if (PlayRequest* request = pendingRequest_) {
            request->result = OpenRequest(request);
            SetEvent(request->doneEvent);
        }
        return;
    }
    if (frame == nullptr)
        return;
    if (command < kLastEngineCommand) {
        RunCommand(command, *frame);
        if (engine_test_seams::commandRan)
            engine_test_seams::commandRan(command, *frame);
    }
    if (frame->doneEvent != nullptr)
        SetEvent(frame->doneEvent);
}

void PlaybackEngine::SendDriveChangesOfOpen()
{
    for (const std::wstring& drive : std::exchange(drivesChangedInOpen_, {}))
        SendCommand(ecDriveMediaChanged, 0, reinterpret_cast<LONG_PTR>(drive.c_str()));
}

void PlaybackEngine::DeliverQueued()
{
    const std::vector<std::wstring> events = eventQueue_;
    const bool pending = deferredPending_ != 0;
    const bool byIndex = deferredByIndex_ != 0;
    std::wstring path = deferredPath_;
    const int index = deferredIndex_;
    const std::int64_t start = deferredStart_;

    for (const std::wstring& name : events) {
        if (frame_ != nullptr)
            frame_->FireEvent(name.c_str());
    }
    if (!pending)
        return;
    if (byIndex && !player_->TakeQueueItem(index, &path))
        return;
    PlayRequest request;
    request.type = prtContinuation;
    request.byIndex = byIndex;
    request.path = path;
    request.startPosition = start;
    request.mode = 0;
    StartPlay(&request, frame_);
}
