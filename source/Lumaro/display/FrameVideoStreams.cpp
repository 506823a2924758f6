// The frame's numbers for the render loop's VMR-9 streams.
#include "Lumaro/display/FrameVideoStreams.h"

#include "platform/dshow/core/Codes.h"

HRESULT FrameVideoStreams::Add(IRenderLoop* loop, IBaseFilter* filter, DWORD* number)
{
    if (!number)
        return E_POINTER;
    *number = 0;
    // Held across the render loop's call, so that a number is never handed out twice
    // or removed while its stream is being made.
    std::lock_guard hold(lock_);
    StreamHandle handle = 0;
    const HRESULT hr = loop->AddVideoFilter(filter, &handle);
    if (FAILED(hr))
        return hr;
    do {
        ++last_;
    } while (last_ == 0 || streams_.contains(last_));
    streams_.emplace(last_, handle);
    *number = last_;
    return hr;
}

HRESULT FrameVideoStreams::Remove(IRenderLoop* loop, DWORD number)
{
    std::lock_guard hold(lock_);
    const auto found = streams_.find(number);
    if (found == streams_.end())
        return VFW_E_NOT_FOUND;
    const HRESULT hr = loop->RemoveVideoFilter(found->second);
    if (SUCCEEDED(hr))
        streams_.erase(found);
    return hr;
}

HRESULT FrameVideoStreams::Find(DWORD number, StreamHandle* handle)
{
    std::lock_guard hold(lock_);
    const auto found = streams_.find(number);
    if (found == streams_.end())
        return VFW_E_NOT_FOUND;
    *handle = found->second;
    return S_OK;
}
