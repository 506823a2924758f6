#include "Lumaro/graph/filters/AsyncReader.h"

#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/MemAllocator.h"

namespace {
constexpr LONGLONG kTimeUnitsPerByte = 10000000;
}

AsyncOutputPin::AsyncOutputPin(AsyncReader& filter, AsyncIo& io, CriticalSection& lock)
        : CBasePin(filter, lock, L"Output", PINDIR_OUTPUT),
          reader_(filter),
          io_(io)
{}

HRESULT AsyncOutputPin::QueryInterface(REFIID riid, void** object)
{
    if (object && riid == IAsyncReader::Iid) {
        askedForReader_ = true;
        *object = static_cast<IAsyncReader*>(&readerFace_);
        AddRef();
        return S_OK;
    }
    return CBasePin::QueryInterface(riid, object);
}

HRESULT AsyncOutputPin::CheckMediaType(const CMediaType* type)
{
    CMediaType mine = reader_.MediaType();
    if (type->majortype == mine.majortype && (mine.subtype == GUID_NULL || mine.subtype == type->subtype))
        return S_OK;
    return S_FALSE;
}

HRESULT AsyncOutputPin::CheckConnect(IPin* pin)
{
    askedForReader_ = false;
    return CBasePin::CheckConnect(pin);
}

HRESULT AsyncOutputPin::BreakConnect()
{
    askedForReader_ = false;
    return S_OK;
}

HRESULT AsyncOutputPin::CompleteConnect(IPin* receivePin)
{
    if (!askedForReader_)
        return VFW_E_NO_TRANSPORT;
    return CBasePin::CompleteConnect(receivePin);
}

HRESULT AsyncOutputPin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    *type = reader_.MediaType();
    return S_OK;
}

HRESULT AsyncOutputPin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type)
{
    return reader_.Connect(receivePin, type);
}

HRESULT AsyncOutputPin::Notify(IBaseFilter*, Quality)
{
    return E_NOTIMPL;
}

bool AsyncOutputPin::AcceptsAlignment(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties, HRESULT* hr)
{
    ALLOCATOR_PROPERTIES actual{};
    *hr = allocator->SetProperties(properties, &actual);
    return SUCCEEDED(*hr) && actual.cbAlign > 0 && io_.IsAligned(actual.cbAlign);
}

HRESULT AsyncOutputPin::RequestAllocator(IMemAllocator* preferred, ALLOCATOR_PROPERTIES* properties,
                                         IMemAllocator** actual)
{
    if (!properties || !actual)
        return E_POINTER;
    *actual = nullptr;
    LONG alignment = 1;
    io_.Alignment(&alignment);
    if (properties->cbAlign == 0 || properties->cbAlign % alignment != 0)
        properties->cbAlign = alignment;
    HRESULT hr = S_OK;
    if (preferred && AcceptsAlignment(preferred, properties, &hr)) {
        preferred->AddRef();
        *actual = preferred;
        return S_OK;
    }
    ComPtr<CMemAllocator> own = MakeComObject<CMemAllocator>();
    if (!own)
        return E_OUTOFMEMORY;
    ComPtr<IMemAllocator> allocator;
    if (FAILED(own->QueryInterface(IMemAllocator::Iid, reinterpret_cast<void**>(allocator.GetAddressOf()))))
        return E_NOINTERFACE;
    if (AcceptsAlignment(allocator.Get(), properties, &hr)) {
        *actual = allocator.Detach();
        return S_OK;
    }
    return SUCCEEDED(hr) ? VFW_E_BADALIGN : hr;
}

HRESULT AsyncOutputPin::RangeOf(IMediaSample* sample, LONGLONG* position, LONG* length)
{
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    HRESULT hr = sample->GetTime(&start, &stop);
    if (FAILED(hr))
        return hr;
    *position = start / kTimeUnitsPerByte;
    LONGLONG wanted = (stop - start) / kTimeUnitsPerByte;
    const LONGLONG total = io_.Size();
    if (*position + wanted > total) {
        LONG alignment = 1;
        io_.Alignment(&alignment);
        const LONGLONG roundedTotal = (total + alignment - 1) / alignment * alignment;
        if (*position + wanted > roundedTotal) {
            wanted = total - *position;
            REFERENCE_TIME newStop = total * kTimeUnitsPerByte;
            sample->SetTime(&start, &newStop);
        }
    }
    *length = static_cast<LONG>(wanted);
    return S_OK;
}

HRESULT AsyncOutputPin::Request(IMediaSample* sample, DWORD_PTR user)
{
    if (!sample)
        return E_POINTER;
    LONGLONG position = 0;
    LONG length = 0;
    HRESULT hr = RangeOf(sample, &position, &length);
    if (FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    if (FAILED(hr))
        return hr;
    return io_.Request(position, length, true, buffer, sample, user);
}

HRESULT AsyncOutputPin::WaitForNext(DWORD milliseconds, IMediaSample** sample, DWORD_PTR* user)
{
    if (!sample)
        return E_POINTER;
    *sample = nullptr;
    DWORD_PTR ignoredUser = 0;
    DWORD count = 0;
    HRESULT hr = io_.WaitForNext(milliseconds, sample, user ? user : &ignoredUser, &count);
    if (SUCCEEDED(hr) && *sample)
        (*sample)->SetActualDataLength(static_cast<LONG>(count));
    return hr;
}

HRESULT AsyncOutputPin::SyncReadAligned(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    LONGLONG position = 0;
    LONG length = 0;
    HRESULT hr = RangeOf(sample, &position, &length);
    if (FAILED(hr))
        return hr;
    BYTE* buffer = nullptr;
    hr = sample->GetPointer(&buffer);
    if (FAILED(hr))
        return hr;
    DWORD count = static_cast<DWORD>(length);
    hr = io_.SyncReadAligned(position, length, buffer, &count, sample);
    sample->SetActualDataLength(static_cast<LONG>(count));
    return hr;
}

HRESULT AsyncOutputPin::SyncRead(LONGLONG position, LONG length, BYTE* buffer)
{
    return io_.SyncRead(position, length, buffer);
}

HRESULT AsyncOutputPin::Length(LONGLONG* total, LONGLONG* available)
{
    if (!total)
        return E_POINTER;
    *total = io_.Size(available);
    return S_OK;
}

AsyncReader::AsyncReader(const wchar_t*, IUnknown*, AsyncStream* stream, HRESULT* hr)
        : CBaseFilter(Clsid, filterLock_),
          mediaType_(),
          io_(stream),
          pin_(std::make_unique<AsyncOutputPin>(*this, io_, filterLock_))
{
    if (hr)
        *hr = S_OK;
}

AsyncReader::~AsyncReader() = default;

CBasePin* AsyncReader::GetPin(int index)
{
    return index == 0 ? pin_.get() : nullptr;
}

HRESULT AsyncReader::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type)
{
    return pin_->CBasePin::Connect(receivePin, type);
}

CMediaType AsyncReader::MediaType()
{
    CriticalSectionLock lock(filterLock_);
    return mediaType_;
}
