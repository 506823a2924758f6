/*
 * Carries one buffer lent by the allocator, with its times, flags and type change beside it.
 * flags_ ties the methods together: the time, flag and type setters each keep their own bits in
 * it, and GetTime reads those bits to know which stored times count. GetProperties and
 * SetProperties move this state, except the media times, as one record. The reference count is
 * atomic, but the other fields have no lock.
 */
#include "platform/dshow/core/MediaSample.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/core/MemAllocator.h"

#include <algorithm>
#include <cstring>

CMediaSample::CMediaSample(CMemAllocator& allocator, BYTE* buffer, LONG size)
        : allocator_(allocator),
          buffer_(buffer),
          size_(size),
          actual_(size)
{}

CMediaSample::~CMediaSample()
{
    DeleteMediaType(mediaType_);
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IUnknown::Iid || riid == IMediaSample::Iid || riid == IMediaSample2::Iid) {
        *object = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef()
{
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG CMediaSample::Release()
{
    // Acquire-release ordering makes the writes of earlier holders visible before the buffer is
    // reused. The count is kept in a local because the allocator may hand the sample out again at
    // once.
    ULONG remaining = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0)
        allocator_.ReleaseBuffer(this);
    return remaining;
}

HRESULT CMediaSample::GetPointer(BYTE** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = buffer_;
    return S_OK;
}

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    if (!start || !stop)
        return E_POINTER;
    if (!(flags_ & AM_SAMPLE_TIMEVALID))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = start_;
    // Without a stop time the sample is given one unit of length: a start of 500 answers a stop of
    // 501, with a success code other than S_OK.
    if (!(flags_ & AM_SAMPLE_STOPVALID)) {
        *stop = start_ + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *stop = stop_;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop)
{
    // Both bits go first, so a null start clears the times and a start without a stop does not
    // keep an old stop.
    flags_ &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (!start)
        return S_OK;
    start_ = *start;
    flags_ |= AM_SAMPLE_TIMEVALID;
    if (stop) {
        stop_ = *stop;
        flags_ |= AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

HRESULT CMediaSample::SetFlag(DWORD flag, BOOL on)
{
    flags_ = on ? (flags_ | flag) : (flags_ & ~flag);
    return S_OK;
}

HRESULT CMediaSample::SetActualDataLength(LONG length)
{
    if (length < 0 || length > size_)
        return VFW_E_BUFFER_OVERFLOW;
    actual_ = length;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** type)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    if (!mediaType_)
        return S_FALSE;
    *type = CreateMediaType(mediaType_);
    return *type ? S_OK : E_OUTOFMEMORY;
}

// Keeps a copy, so the caller still owns its type. The old type is dropped before copying: when
// memory runs out the sample is left with no type and the flag clear.
HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* type)
{
    DeleteMediaType(mediaType_);
    mediaType_ = nullptr;
    flags_ &= ~AM_SAMPLE_TYPECHANGED;
    if (!type)
        return S_OK;
    mediaType_ = CreateMediaType(type);
    if (!mediaType_)
        return E_OUTOFMEMORY;
    flags_ |= AM_SAMPLE_TYPECHANGED;
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop)
{
    if (!start || !stop)
        return E_POINTER;
    if (!mediaTimeValid_)
        return VFW_E_MEDIA_TIME_NOT_SET;
    *start = mediaStart_;
    *stop = mediaStop_;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop)
{
    if (!start) {
        mediaTimeValid_ = false;
        return S_OK;
    }
    // A start without a stop is refused, and the earlier media times stay.
    if (!stop)
        return E_POINTER;
    mediaStart_ = *start;
    mediaStop_ = *stop;
    mediaTimeValid_ = true;
    return S_OK;
}

AM_SAMPLE2_PROPERTIES CMediaSample::Properties() const
{
    AM_SAMPLE2_PROPERTIES properties{};
    properties.cbData = sizeof(properties);
    properties.dwTypeSpecificFlags = typeSpecificFlags_;
    properties.dwSampleFlags = flags_;
    properties.lActual = actual_;
    properties.tStart = start_;
    properties.tStop = stop_;
    properties.dwStreamId = streamId_;
    // This pointer is lent: the type stays the sample's, unlike the copy that GetMediaType gives
    // out.
    properties.pMediaType = mediaType_;
    properties.pbBuffer = buffer_;
    properties.cbBuffer = size_;
    return properties;
}

HRESULT CMediaSample::GetProperties(DWORD size, BYTE* properties)
{
    if (!properties)
        return E_POINTER;
    if (size > sizeof(AM_SAMPLE2_PROPERTIES))
        return E_INVALIDARG;
    AM_SAMPLE2_PROPERTIES current = Properties();
    std::memcpy(properties, &current, size);
    return S_OK;
}

HRESULT CMediaSample::SetProperties(DWORD size, const BYTE* properties)
{
    if (!properties)
        return E_POINTER;
    if (size > sizeof(AM_SAMPLE2_PROPERTIES))
        return E_INVALIDARG;
    // Starting from the current values lets a short record change only its leading fields: 12
    // bytes reach cbData and the two flag words, while length, times and stream stay.
    AM_SAMPLE2_PROPERTIES wanted = Properties();
    std::memcpy(&wanted, properties, size);
    // The buffer is the allocator's: a caller may only name the one it has.
    if (wanted.pbBuffer != buffer_ || wanted.cbBuffer != size_ || wanted.lActual < 0 || wanted.lActual > size_)
        return E_INVALIDARG;
    // A pointer equal to the sample's own type means no change; SetMediaType would free that type
    // before copying it. This step comes before the assignments below, so running out of memory
    // leaves those fields as they were.
    if ((wanted.dwSampleFlags & AM_SAMPLE_TYPECHANGED) && wanted.pMediaType != mediaType_) {
        HRESULT hr = SetMediaType(wanted.pMediaType);
        if (FAILED(hr))
            return hr;
    } else if (!(wanted.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) {
        SetMediaType(nullptr);
    }
    typeSpecificFlags_ = wanted.dwTypeSpecificFlags;
    flags_ = wanted.dwSampleFlags;
    actual_ = wanted.lActual;
    start_ = wanted.tStart;
    stop_ = wanted.tStop;
    streamId_ = wanted.dwStreamId;
    return S_OK;
}

void CMediaSample::Reset()
{
    SetMediaType(nullptr);
    flags_ = 0;
    typeSpecificFlags_ = 0;
    streamId_ = 0;
    start_ = stop_ = 0;
    // The stored media times can stay, since GetMediaTime does not read them while this is false.
    mediaTimeValid_ = false;
    actual_ = size_;
}
