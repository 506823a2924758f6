#include "Lumaro/graph/filters/AsyncIo.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/SampleInterfaces.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"

AsyncRequest::AsyncRequest() : result(VFW_E_TIMEOUT)
{}

HRESULT AsyncRequest::Complete()
{
    stream->Lock();
    HRESULT hr = stream->SetPointer(position);
    if (hr == S_OK) {
        DWORD countRead = 0;
        hr = stream->Read(buffer, static_cast<DWORD>(length), aligned, &countRead);
        if (hr == OLE_S_FIRST && context) {
            context->SetDiscontinuity(TRUE);
            hr = S_OK;
        }
        if (SUCCEEDED(hr)) {
            if (countRead != static_cast<DWORD>(length)) {
                length = static_cast<LONG>(countRead);
                hr = S_FALSE;
            } else {
                hr = S_OK;
            }
        }
    }
    stream->Unlock();
    result = hr;
    return hr;
}

AsyncIo::AsyncIo(AsyncStream* stream)
        : stream_(stream),
          workEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          doneEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          allDoneEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{}

AsyncIo::~AsyncIo()
{
    Shutdown();
}

void AsyncIo::Shutdown()
{
    BeginFlush();
    SetEvent(stopEvent_.Get());
    if (thread_)
        WaitForSingleObject(thread_.Get(), INFINITE);
    thread_.Reset();
    CriticalSectionLock lock(listsLock_);
    done_.clear();
}

HRESULT AsyncIo::Alignment(LONG* alignment)
{
    if (!alignment)
        return E_POINTER;
    *alignment = static_cast<LONG>(stream_->Alignment());
    return S_OK;
}

bool AsyncIo::IsAligned(LONG_PTR value)
{
    return (value & static_cast<LONG_PTR>(stream_->Alignment() - 1)) == 0;
}

HRESULT AsyncIo::Request(LONGLONG position, LONG length, bool aligned, BYTE* buffer, IMediaSample* context,
                         DWORD_PTR user)
{
    if (aligned
        && (!IsAligned(static_cast<LONG_PTR>(position)) || !IsAligned(length)
            || !IsAligned(reinterpret_cast<LONG_PTR>(buffer))))
        return VFW_E_BADALIGN;
    auto request = std::make_unique<AsyncRequest>();
    request->owner = this;
    request->stream = stream_;
    request->position = position;
    request->length = length;
    request->aligned = aligned;
    request->buffer = buffer;
    request->context = context;
    request->user = user;
    return Queue(std::move(request));
}

HRESULT AsyncIo::Queue(std::unique_ptr<AsyncRequest> request)
{
    CriticalSectionLock lock(listsLock_);
    if (flushing_)
        return VFW_E_WRONG_STATE;
    work_.push_back(std::move(request));
    SetEvent(workEvent_.Get());
    HRESULT hr = StartWorker();
    if (FAILED(hr))
        work_.pop_back();
    return hr;
}

HRESULT AsyncIo::StartWorker()
{
    if (thread_)
        return S_OK;
    ResetEvent(stopEvent_.Get());
    thread_.Reset(CreateThread(nullptr, 0, &AsyncIo::WorkerStart, this, 0, nullptr));
    if (!thread_)
        return HRESULT_FROM_WIN32(GetLastError());
    return S_OK;
}

DWORD AsyncIo::WorkerStart(void* self)
{
    return static_cast<AsyncIo*>(self)->Worker();
}

DWORD AsyncIo::Worker()
{
    const HANDLE events[] = {stopEvent_.Get(), workEvent_.Get()};
    for (;;) {
        DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0 + 1)
            return 0;
        ProcessRequests();
    }
}

void AsyncIo::ProcessRequests()
{
    for (;;) {
        std::unique_ptr<AsyncRequest> request;
        {
            CriticalSectionLock lock(listsLock_);
            if (work_.empty())
                return;
            request = std::move(work_.front());
            work_.pop_front();
            if (work_.empty())
                ResetEvent(workEvent_.Get());
            ++outstanding_;
        }
        request->Complete();
        CriticalSectionLock lock(listsLock_);
        done_.push_back(std::move(request));
        SetEvent(doneEvent_.Get());
        if (--outstanding_ == 0 && waiting_)
            SetEvent(allDoneEvent_.Get());
    }
}

HRESULT AsyncIo::WaitForNext(DWORD milliseconds, IMediaSample** context, DWORD_PTR* user, DWORD* count)
{
    if (!context || !user || !count)
        return E_POINTER;
    *context = nullptr;
    *user = 0;
    *count = 0;
    for (;;) {
        if (WaitForSingleObject(doneEvent_.Get(), milliseconds) != WAIT_OBJECT_0)
            return VFW_E_TIMEOUT;
        std::unique_ptr<AsyncRequest> request;
        {
            CriticalSectionLock lock(listsLock_);
            if (!done_.empty()) {
                request = std::move(done_.front());
                done_.pop_front();
            }
            // During a flush the event stays set, so that no caller blocks.
            if (done_.empty() && !(flushing_ && !waiting_))
                ResetEvent(doneEvent_.Get());
            if (!request && flushing_ && !waiting_)
                return VFW_E_WRONG_STATE;
        }
        if (!request)
            continue;
        HRESULT hr = request->result;
        if (hr == S_FALSE)
            hr = request->position + request->length == stream_->Size() ? S_OK : E_FAIL;
        *count = static_cast<DWORD>(request->length);
        *context = request->context;
        *user = request->user;
        return hr;
    }
}

HRESULT AsyncIo::SyncReadAligned(LONGLONG position, LONG length, BYTE* buffer, DWORD* count, IMediaSample* context)
{
    if (!IsAligned(static_cast<LONG_PTR>(position)) || !IsAligned(length)
        || !IsAligned(reinterpret_cast<LONG_PTR>(buffer)))
        return VFW_E_BADALIGN;
    AsyncRequest request;
    request.owner = this;
    request.stream = stream_;
    request.position = position;
    request.length = length;
    request.aligned = true;
    request.buffer = buffer;
    request.context = context;
    HRESULT hr = request.Complete();
    if (count)
        *count = static_cast<DWORD>(request.length);
    return hr;
}

HRESULT AsyncIo::SyncRead(LONGLONG position, LONG length, BYTE* buffer)
{
    if (IsAligned(static_cast<LONG_PTR>(position)) && IsAligned(length)
        && IsAligned(reinterpret_cast<LONG_PTR>(buffer))) {
        DWORD count = 0;
        return SyncReadAligned(position, length, buffer, &count, nullptr);
    }
    AsyncRequest request;
    request.owner = this;
    request.stream = stream_;
    request.position = position;
    request.length = length;
    request.buffer = buffer;
    return request.Complete();
}

HRESULT AsyncIo::BeginFlush()
{
    {
        CriticalSectionLock lock(listsLock_);
        flushing_ = true;
        while (!work_.empty()) {
            done_.push_back(std::move(work_.front()));
            work_.pop_front();
            SetEvent(doneEvent_.Get());
        }
        ResetEvent(workEvent_.Get());
        if (outstanding_ == 0) {
            SetEvent(doneEvent_.Get());
            return S_OK;
        }
        waiting_ = true;
    }
    for (;;) {
        WaitForSingleObject(allDoneEvent_.Get(), INFINITE);
        CriticalSectionLock lock(listsLock_);
        if (outstanding_ == 0) {
            waiting_ = false;
            SetEvent(doneEvent_.Get());
            return S_OK;
        }
    }
}

HRESULT AsyncIo::EndFlush()
{
    CriticalSectionLock lock(listsLock_);
    flushing_ = false;
    if (done_.empty())
        ResetEvent(doneEvent_.Get());
    else
        SetEvent(doneEvent_.Get());
    return S_OK;
}
