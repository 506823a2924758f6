/*
 * Runs the thread that drives the presenter and keeps the list of video streams whose filters use
 * this object as their surface allocator. Initialize binds window and presenter and starts the
 * thread, which sleeps in WaitForWake and then asks the presenter to render if a frame is due.
 * AddVideoFilter gives a filter the presenter's device and lists its stream; RemoveVideoFilter
 * takes it out once its graph has stopped, and Terminate demands an empty list. lock_ guards
 * presenter, streams and thread state, while wakeLock_ guards the wake flags alone, so Wake never
 * has to wait for stream work.
 */
#include "Lumaro/display/RenderLoop.h"

#include "Lumaro/display/D3DPresenter.h"
#include "platform/com/TaskMem.h"
#include "platform/d3d/D3DX9.h"
#include "platform/dshow/core/Codes.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/screen/Monitors.h"
#include "platform/window/Window.h"

#include <chrono>
#include <cstring>

namespace {
// In milliseconds: the longest GetState waits for a graph that is still changing state.
constexpr LONG GraphStateTimeout = 100;

// QueryFilterInfo hands out a counted reference to the graph; the holder gives it back on each
// return path.
struct FilterInfoHolder {
    FILTER_INFO info{};
    ~FilterInfoHolder()
    {
        if (info.pGraph)
            info.pGraph->Release();
    }
};
}

RenderLoop::RenderLoop()
{
    // When the clock moves, a wait in progress has to work out its timeout anew. False keeps this
    // from passing for a new video frame.
    clockWaker_ = AddClockWaker([this] { Wake(false); });
}

RenderLoop::~RenderLoop()
{
    // The callback holds a bare pointer to this object, so it must be gone before the object is.
    RemoveClockWaker(clockWaker_);
}

LONG RenderLoop::ThreadStateNow()
{
    CriticalSectionLock hold(lock_);
    return threadState_;
}

// Call with lock_ held and use the result only while holding it, since a removal frees the stream.
// The handle is compared with the listed ones before it is turned into a pointer, so a stale
// handle gives null.
VideoStream* RenderLoop::ListedStream(StreamHandle handle)
{
    for (const auto& stream : streams_) {
        if (stream->Handle() == handle)
            return VideoStream::FromCheckedHandle(handle);
    }
    return nullptr;
}

// Returns a reference of its own, usable after lock_ is released; null once Terminate has let the
// presenter go.
ComPtr<IVideoMixer> RenderLoop::PresenterMixer()
{
    ComPtr<IVideoMixer> mixer;
    CriticalSectionLock hold(lock_);
    if (presenter_)
        presenter_->GetMixer(&mixer);
    return mixer;
}

// The flags and the focus window are not needed: the presenter creates the device.
HRESULT RenderLoop::Initialize(LONG, HWND window, HWND, ID3DPresenter* presenter)
{
    // Terminate does not reset this flag, so a loop is started only once. An attempt that failed
    // before the flag was set may be repeated.
    if (initialized_)
        return VFW_E_WRONG_STATE;
    if (!IsWindow(window))
        return E_INVALIDARG;
    CriticalSectionLock hold(lock_);
    window_ = window;
    if (presenter) {
        // A presenter from outside must already be bound to this very window.
        HWND presenterWindow = nullptr;
        if (FAILED(presenter->GetWindow(&presenterWindow)) || presenterWindow != window)
            return E_FAIL;
        presenter_ = presenter;
    } else {
        ComPtr<D3DPresenter> created = MakeComObject<D3DPresenter>();
        const HRESULT hr = created->Initialize(window, nullptr, 0, nullptr, nullptr);
        if (FAILED(hr))
            return hr;
        presenter_ = created;
    }
    HRESULT hr = presenter_->SetRenderLoop(this);
    if (FAILED(hr))
        return hr;
    initialized_ = 1;

    // The thread holds a reference of its own until it ends.
    AddRef();
    // lock_ is still held here and the new thread takes it first, so the thread cannot look at
    // threadState_ before it has been set to Running.
    thread_.Reset(CreateThread(nullptr, 0, &RenderLoop::RenderThread, this, 0, nullptr));
    if (!thread_) {
        // No thread came to life to give back the reference taken for it.
        Release();
        return E_UNEXPECTED;
    }
    threadState_ = Running;
    return S_OK;
}

DWORD RenderLoop::RenderThread(void* parameter)
{
    auto* loop = static_cast<RenderLoop*>(parameter);
    loop->RunRenderThread();
    // May destroy the loop, so nothing may touch it afterwards.
    loop->Release();
    return 0;
}

// Renders once at the start, then after each wait until a stop is requested. The local reference
// keeps the presenter alive, and rendering happens without lock_, so other threads can work on the
// streams meanwhile.
void RenderLoop::RunRenderThread()
{
    ComPtr<ID3DPresenter> presenter;
    {
        CriticalSectionLock hold(lock_);
        presenter = presenter_;
    }
    if (presenter) {
        presenter->RenderIfDue(FALSE);
        for (;;) {
            {
                // Looked at before each wait. A stop that arrives during the wait still lets one
                // RenderIfDue run before the loop ends here.
                CriticalSectionLock hold(lock_);
                if (threadState_ == StopRequested)
                    break;
            }
            const bool woken = WaitForWake();
            presenter->RenderIfDue(woken);
        }
    }
    CriticalSectionLock hold(lock_);
    threadState_ = Stopped;
}

// Sleeps until a frame arrives, a stop is requested or WakeInterval has passed on the current
// clock. Returns true only for a frame.
bool RenderLoop::WaitForWake()
{
    const ULONGLONG due = CurrentClock().Now() + WakeInterval;
    std::unique_lock hold(wakeLock_);
    while (!frameArrived_ && !stopWaiting_) {
        // Zero means the due time is reached, a negative value that no time limit applies and only
        // a notification ends the wait. Each clock move leads back here for a fresh timeout.
        const int timeout = CurrentClock().PollTimeout(due);
        if (timeout == 0)
            break;
        // Wake changes the counter under wakeLock_, which is held from computing the timeout until
        // the wait begins, so no move is lost in between. Comparing with the noted value also
        // filters out spurious wake-ups.
        const unsigned long moves = clockMoves_;
        const auto changed = [&] { return frameArrived_ || stopWaiting_ || clockMoves_ != moves; };
        if (timeout < 0)
            wakeChanged_.wait(hold, changed);
        else
            wakeChanged_.wait_for(hold, std::chrono::milliseconds(timeout), changed);
    }
    // Reading clears the flag: each arrival is reported once, and several arrivals before this
    // point merge into one.
    return std::exchange(frameArrived_, false);
}

void RenderLoop::Wake(bool frameArrived)
{
    std::lock_guard hold(wakeLock_);
    if (frameArrived)
        frameArrived_ = true;
    else
        ++clockMoves_;
    wakeChanged_.notify_all();
}

// Stops the thread first and releases the presenter after it. A second call finds neither and
// returns S_OK. It must not run on the render thread, which would then wait for its own end.
HRESULT RenderLoop::Terminate()
{
    HANDLE thread = nullptr;
    {
        CriticalSectionLock hold(lock_);
        if (!streams_.empty())
            return VFW_E_WRONG_STATE;
        if (threadState_ == Running) {
            threadState_ = StopRequested;
            thread = thread_.Get();
        }
    }
    // Waited for without lock_, because the thread needs that lock to see StopRequested; holding
    // it here would block both for good.
    if (thread) {
        {
            // Ends a wait in progress at once instead of at its due time.
            std::lock_guard hold(wakeLock_);
            stopWaiting_ = true;
            wakeChanged_.notify_all();
        }
        // The thread's handle is signalled once it has left the render loop.
        WaitForSingleObject(thread, INFINITE);
    }
    ComPtr<ID3DPresenter> presenter;
    {
        CriticalSectionLock hold(lock_);
        // Taken out under the lock but shut down outside it, so that the presenter's calls do not
        // run with lock_ held.
        presenter = std::move(presenter_);
    }
    if (presenter) {
        presenter->SetRenderLoop(nullptr);
        presenter->Terminate();
    }
    return S_OK;
}

// Checks the filter completely before taking lock_, then connects it in a fixed order: device,
// allocator, list, start. The filter must already be in a graph and in renderless mode. The
// caller's handle is written only on success.
HRESULT RenderLoop::AddVideoFilter(IBaseFilter* filter, StreamHandle* handle)
{
    if (!filter || !handle)
        return E_POINTER;
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    FilterInfoHolder filterInfo;
    HRESULT hr = filter->QueryFilterInfo(&filterInfo.info);
    if (FAILED(hr))
        return hr;
    if (!filterInfo.info.pGraph)
        return E_FAIL;
    ComPtr<IVMRFilterConfig9> config;
    if (FAILED(filter->QueryInterface(IVMRFilterConfig9::Iid, reinterpret_cast<void**>(&config))) || !config)
        return E_FAIL;
    DWORD mode = 0;
    hr = config->GetRenderingMode(&mode);
    if (FAILED(hr))
        return hr;
    // The VMR9 takes an allocator from outside only in renderless mode.
    if (mode != VMR9Mode_Renderless)
        return VFW_E_WRONG_STATE;

    auto stream = std::make_unique<VideoStream>();
    stream->filter = filter;
    stream->graph = filterInfo.info.pGraph;
    if (FAILED(filter->QueryInterface(IVMRSurfaceAllocatorNotify9::Iid, reinterpret_cast<void**>(&stream->notify)))
        || !stream->notify)
        return E_FAIL;
    ComPtr<IMediaControl> control;
    if (FAILED(stream->graph->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(&control))) || !control)
        return E_FAIL;
    // Any state will do; only a failing GetState turns the filter away, whereas RemoveVideoFilter
    // insists on a stopped graph.
    OAFilterState state = 0;
    hr = control->GetState(GraphStateTimeout, &state);
    if (FAILED(hr))
        return hr;

    CriticalSectionLock hold(lock_);
    // A terminated loop has let its presenter go.
    if (!presenter_)
        return E_UNEXPECTED;
    ComPtr<IDirect3DDevice9> device;
    hr = presenter_->GetDevice(&device);
    if (FAILED(hr))
        return hr;
    // Taken now because the local pointer is empty once the stream has moved into the list.
    const StreamHandle created = stream->Handle();
    hr = stream->notify->SetD3DDevice(device.Get(), MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST));
    if (SUCCEEDED(hr))
        hr = stream->notify->AdviseSurfaceAllocator(created, static_cast<IVMRSurfaceAllocator9*>(this));
    if (FAILED(hr))
        return hr;
    // Listed first, so that the filter's calls from here on find their stream.
    streams_.push_back(std::move(stream));
    hr = StartPresenting(created);
    if (FAILED(hr)) {
        // The filter must let go of the allocator before its stream is freed. The new stream is
        // still the last one, as lock_ has been held since it was added.
        streams_.back()->notify->AdviseSurfaceAllocator(created, nullptr);
        streams_.pop_back();
        return hr;
    }
    *handle = created;
    return S_OK;
}

// Works in three steps: copy the references under lock_, stop and disconnect without it, then lock
// again to unlist the stream. A refusal because the graph is not stopped leaves the stream listed
// and presenting.
HRESULT RenderLoop::RemoveVideoFilter(StreamHandle handle)
{
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    ComPtr<IFilterGraph> graph;
    ComPtr<IVMRSurfaceAllocatorNotify9> notify;
    ComPtr<IBaseFilter> filter;
    {
        CriticalSectionLock hold(lock_);
        VideoStream* stream = ListedStream(handle);
        if (!stream)
            return VFW_E_NOT_FOUND;
        if (!presenter_)
            return E_UNEXPECTED;
        if (!stream->graph)
            return VFW_E_NOT_FOUND;
        // Counted copies, which stay valid after the lock is released even if the stream is
        // removed meanwhile.
        graph = stream->graph;
        notify = stream->notify;
        filter = stream->filter;
    }
    ComPtr<IMediaControl> control;
    if (FAILED(graph->QueryInterface(IMediaControl::Iid, reinterpret_cast<void**>(&control))) || !control)
        return E_FAIL;
    OAFilterState state = State_Running;
    if (FAILED(control->GetState(GraphStateTimeout, &state)) || state != State_Stopped)
        return VFW_E_NOT_STOPPED;
    if (!notify)
        return VFW_E_NOT_FOUND;

    ComPtr<IVideoMixer> mixer = PresenterMixer();
    StopPresenting(handle);
    // The pins are disconnected outside the loop's lock: the filter takes its own lock there, and it calls the
    // allocator (which takes the loop's lock) while holding it.
    ComPtr<IEnumPins> pins;
    if (filter && SUCCEEDED(filter->EnumPins(&pins)) && pins) {
        IPin* pin = nullptr;
        // Each pin comes with a reference to give back. A pin that is not connected answers
        // S_FALSE, which is a success, so the walk goes on; a real failure ends the walk but not
        // the removal.
        while (pins->Next(1, &pin, nullptr) == S_OK) {
            const HRESULT disconnected = pin->Disconnect();
            pin->Release();
            if (FAILED(disconnected))
                break;
        }
    }
    CriticalSectionLock hold(lock_);
    notify->AdviseSurfaceAllocator(handle, nullptr);
    // Searched again, because the list may have changed while lock_ was free. If another call
    // removed the stream first, the answer is VFW_E_NOT_FOUND.
    for (auto it = streams_.begin(); it != streams_.end(); ++it) {
        if ((*it)->Handle() == handle) {
            // The mixer drops its stream before erasing destroys ours, while the handle still
            // stands for a live object.
            if (mixer)
                mixer->RemoveStream(handle);
            streams_.erase(it);
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT RenderLoop::SetStreamVideoSize(StreamHandle handle, LONG width, LONG height, float aspect)
{
    CriticalSectionLock hold(lock_);
    VideoStream* stream = ListedStream(handle);
    if (!stream)
        return VFW_E_NOT_FOUND;
    stream->SetVideoSize(width, height, aspect);
    return S_OK;
}

HRESULT RenderLoop::GetStreamAspect(StreamHandle handle, float* aspect)
{
    if (!aspect)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    VideoStream* stream = ListedStream(handle);
    if (!stream)
        return VFW_E_NOT_FOUND;
    // Taken inside lock_. Code that needs both locks has to keep this order, or two threads could
    // block each other.
    CriticalSectionLock streamHold(stream->lock);
    *aspect = stream->aspect;
    return S_OK;
}

HRESULT RenderLoop::SetStreamOutput(StreamHandle handle, LONG x, LONG y, LONG width, LONG height, float zoom)
{
    CriticalSectionLock hold(lock_);
    VideoStream* stream = ListedStream(handle);
    if (!stream)
        return VFW_E_NOT_FOUND;
    stream->SetOutput(x, y, width, height, zoom);
    return S_OK;
}

HRESULT RenderLoop::GetStreamVideoSize(StreamHandle handle, LONG* width, LONG* height)
{
    if (!width || !height)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    VideoStream* stream = ListedStream(handle);
    if (!stream)
        return VFW_E_NOT_FOUND;
    stream->GetVideoSize(width, height);
    return S_OK;
}

// The answer holds only for the moment of the call, since lock_ is released on return.
HRESULT RenderLoop::ValidateStream(StreamHandle handle)
{
    CriticalSectionLock hold(lock_);
    return ListedStream(handle) ? S_OK : VFW_E_NOT_FOUND;
}

HRESULT RenderLoop::GetStreamGraph(StreamHandle handle, IFilterGraph** graph)
{
    if (!graph)
        return E_POINTER;
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    CriticalSectionLock hold(lock_);
    VideoStream* stream = ListedStream(handle);
    if (!stream)
        return VFW_E_NOT_FOUND;
    return stream->graph.CopyTo(graph);
}

HRESULT RenderLoop::GetPresenter(ID3DPresenter** presenter)
{
    if (!presenter)
        return E_POINTER;
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    CriticalSectionLock hold(lock_);
    return presenter_.CopyTo(presenter);
}

HRESULT RenderLoop::GetMixer(IVideoMixer** mixer)
{
    if (!mixer)
        return E_POINTER;
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    CriticalSectionLock hold(lock_);
    if (!presenter_)
        return E_UNEXPECTED;
    return presenter_->GetMixer(mixer);
}

HRESULT RenderLoop::GetStreamTexture(StreamHandle handle, IDirect3DTexture9** texture)
{
    if (!texture)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    VideoStream* stream = ListedStream(handle);
    if (!stream)
        return VFW_E_NOT_FOUND;
    *texture = stream->CurrentTexture().Detach();
    return S_OK;
}

HRESULT RenderLoop::PeekStreamVideoSize(StreamHandle handle, LONG* width, LONG* height)
{
    if (!width || !height)
        return E_POINTER;
    *width = 0;
    *height = 0;
    // The sizes are read without the stream's lock; the handle is still checked
    // against the list.
    CriticalSectionLock hold(lock_);
    VideoStream* stream = ListedStream(handle);
    if (!stream)
        return VFW_E_NOT_FOUND;
    *width = stream->videoWidth;
    *height = stream->videoHeight;
    return S_OK;
}

// First half of a device change: raises deviceChanging_ and drops the streams' textures, as a
// Direct3D 9 device cannot be reset while default pool resources are alive. ChangeDevice is the
// second half.
HRESULT RenderLoop::ReleaseStreamTextures()
{
    CriticalSectionLock hold(lock_);
    deviceChanging_ = true;
    for (const auto& stream : streams_)
        stream->ReleaseTextures();
    return S_OK;
}

HRESULT RenderLoop::ChangeDevice(IDirect3DDevice9* device, HMONITOR monitor)
{
    CriticalSectionLock hold(lock_);
    // Lowered before the filters hear of the new device, so a call they make back into the loop no
    // longer finds a change under way.
    deviceChanging_ = false;
    for (const auto& stream : streams_) {
        if (stream->notify)
            stream->notify->ChangeD3DDevice(device, monitor);
    }
    return S_OK;
}

// Encodes the stream's current surface as a BMP in memory and returns a copy that the caller frees
// with CoTaskMemFree. Size and data are written only on success.
HRESULT RenderLoop::CaptureStreamFrame(StreamHandle handle, DWORD* size, BYTE** data)
{
    if (!size || !data)
        return E_POINTER;
    CriticalSectionLock hold(lock_);
    VideoStream* stream = ListedStream(handle);
    if (!stream)
        return VFW_E_NOT_FOUND;
    if (!stream->textureSurface)
        return E_UNEXPECTED;
    // Limits the image to the video's own size, as the surface may be larger than the picture in
    // it.
    const RECT rect = {0, 0, stream->videoWidth, stream->videoHeight};
    ComPtr<ID3DXBuffer> image;
    const HRESULT hr = D3DXSaveSurfaceToFileInMemory(&image, D3DXIFF_BMP, stream->textureSurface.Get(), nullptr, &rect);
    if (FAILED(hr))
        return hr;
    const DWORD length = image->GetBufferSize();
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block)
        return E_OUTOFMEMORY;
    // The D3DX buffer goes away with its reference at the end of this method, so the bytes must be
    // copied out.
    std::memcpy(block, image->GetBufferPointer(), length);
    *size = length;
    *data = block;
    return S_OK;
}
