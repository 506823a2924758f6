#include "Lumaro/graph/xcard/PictureSource.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/Guids.h"

#include <cstring>
#include <limits>
#include <new>

namespace {
// The picture source's format block: a video header with room for a palette.
constexpr ULONG kFormatBlockSize = 1128;
constexpr LONG kMaxWidth = 720;
constexpr LONG kMaxHeight = 576;
} // namespace

PictureSourcePin::PictureSourcePin(PictureSource& filter, LONG width, LONG height, REFERENCE_TIME frameDuration)
        : FramePushPin(nullptr, filter),
          source_(filter),
          width_(width),
          height_(height),
          picture_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0)
{
    CriticalSectionLock lock(pinLock_);
    frameDuration_ = frameDuration;
    // The stream never ends by time.
    duration_ = stop_ = std::numeric_limits<LONGLONG>::max();
}

HRESULT PictureSourcePin::QueryInterface(REFIID riid, void** object)
{
    if (riid == IMediaSeeking::Iid || riid == IMediaPosition::Iid) {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    return CSourceStream::QueryInterface(riid, object);
}

HRESULT PictureSourcePin::CheckMediaType(const CMediaType* type)
{
    CriticalSectionLock lock(source_.FilterLock());
    if (!type || type->majortype != MEDIATYPE_Video || !type->bFixedSizeSamples || type->subtype != MEDIASUBTYPE_RGB32
        || !type->Format())
        return E_INVALIDARG;
    return S_OK;
}

HRESULT PictureSourcePin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    CMediaType offered(MEDIATYPE_Video);
    BYTE* block = offered.AllocFormatBuffer(kFormatBlockSize);
    if (!block)
        return E_OUTOFMEMORY;
    std::memset(block, 0, kFormatBlockSize);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(block);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width_;
    info->bmiHeader.biHeight = height_;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biSizeImage = ImageSize();
    offered.SetFormatType(FORMAT_VideoInfo);
    offered.SetSubtype(MEDIASUBTYPE_RGB32);
    offered.SetSampleSize(ImageSize());
    offered.SetTemporalCompression(FALSE);
    *type = offered;
    return S_OK;
}

HRESULT PictureSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    request->cBuffers = 1;
    request->cbBuffer = static_cast<LONG>(ImageSize());
    if (request->cbAlign < 1)
        request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT PictureSourcePin::FillFrame(IMediaSample*, DWORD, BYTE* buffer, DWORD* size)
{
    if (*size < ImageSize())
        return E_FAIL;
    // Called under the pin lock, which covers the elapsed time.
    if (restart_.exchange(false))
        elapsed_ = 0;
    bool sent = false;
    {
        CriticalSectionLock lock(pictureLock_);
        if (waiting_ > 0) {
            std::memcpy(buffer, picture_.data(), ImageSize());
            --waiting_;
            sent = true;
        }
    }
    *size = ImageSize();
    TellRepeat(!sent);
    return S_OK;
}

void PictureSourcePin::TellRepeat(bool repeat)
{
    if (repeatTarget_)
        repeatTarget_->SetRepeat(repeat ? TRUE : FALSE);
}

HRESULT PictureSourcePin::CompleteConnect(IPin* receivePin)
{
    const HRESULT hr = FramePushPin::CompleteConnect(receivePin);
    if (FAILED(hr))
        return hr;
    PIN_INFO info{};
    if (SUCCEEDED(receivePin->QueryPinInfo(&info)) && info.pFilter) {
        info.pFilter->QueryInterface(IPictureRepeat::Iid, reinterpret_cast<void**>(repeatTarget_.GetAddressOf()));
        info.pFilter->Release();
    }
    return S_OK;
}

HRESULT PictureSourcePin::BreakConnect()
{
    repeatTarget_ = nullptr;
    return FramePushPin::BreakConnect();
}

void PictureSourcePin::UpdatePicture(PicturePainter& painter)
{
    CriticalSectionLock lock(pictureLock_);
    ++waiting_;
    painter.Paint(picture_.data(), width_, height_);
}

PictureSource::PictureSource() : WithInterfaces(GUID_NULL)
{}

HRESULT PictureSource::Load(LPCWSTR fileName, const AM_MEDIA_TYPE*)
{
    if (GetPinCount() > 0)
        return VFW_E_ALREADY_CONNECTED;
    CriticalSectionLock lock(sourceLock_);
    fileName_ = fileName ? fileName : L"";
    return E_FAIL;
}

HRESULT PictureSource::GetCurFile(LPWSTR* fileName, AM_MEDIA_TYPE* type)
{
    if (!fileName)
        return E_POINTER;
    if (type)
        std::memset(type, 0, sizeof(*type));
    CriticalSectionLock lock(sourceLock_);
    const size_t bytes = (fileName_.size() + 1) * sizeof(wchar_t);
    *fileName = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*fileName)
        return E_OUTOFMEMORY;
    std::memcpy(*fileName, fileName_.c_str(), bytes);
    return S_OK;
}

void PictureSource::UpdatePicture(PicturePainter& painter)
{
    if (pin_)
        pin_->UpdatePicture(painter);
}

ComPtr<PictureSource> CreatePictureSource(IUnknown* outer, LONG width, LONG height, REFERENCE_TIME frameDuration,
                                          HRESULT* hr)
{
    HRESULT ignored = S_OK;
    HRESULT& result = hr ? *hr : ignored;
    if (width <= 0 || height <= 0 || width > kMaxWidth || height > kMaxHeight || frameDuration <= 0) {
        result = E_INVALIDARG;
        return nullptr;
    }
    ComPtr<PictureSource> source = CreateOwnFilter<PictureSource>(outer, &result);
    if (!source)
        return nullptr;
    try {
        auto pin = std::make_unique<PictureSourcePin>(*source, width, height, frameDuration);
        source->pin_ = pin.get();
        source->AddPin(std::move(pin));
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
        return nullptr;
    }
    result = S_OK;
    return source;
}
