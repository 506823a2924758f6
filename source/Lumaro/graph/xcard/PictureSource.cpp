/*
 * Pushes one picture per frame period from a buffer that the playback engine repaints.
 * UpdatePicture paints and raises a count under the picture lock; FillFrame, on the streaming
 * thread, copies the picture while the count is above zero and otherwise has TellRepeat mark the
 * sample as a repeat. The filter downstream is looked up when the pin connects and let go when it
 * disconnects. CreatePictureSource must make the filter, because it also adds the pin.
 */
#include "Lumaro/graph/xcard/PictureSource.h"

#include "Lumaro/graph/filters/FilterCreation.h"
#include "platform/com/TaskString.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/Rgb32Picture.h"

#include <cstring>
#include <limits>
#include <new>

namespace {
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
    // Both are refused before the base class is asked, whatever it would answer.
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
    return IsRgb32SourceType(type) ? S_OK : E_INVALIDARG;
}

HRESULT PictureSourcePin::GetMediaType(int position, CMediaType* type)
{
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    if (!type)
        return E_POINTER;
    return MakeRgb32SourceType(width_, height_, type) ? S_OK : E_OUTOFMEMORY;
}

HRESULT PictureSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    return RequestFixedBuffers(allocator, request, 1, static_cast<LONG>(ImageSize()));
}

HRESULT PictureSourcePin::FillFrame(IMediaSample*, DWORD, BYTE* buffer, DWORD* size)
{
    // A 720 x 576 picture needs 1,658,880 bytes.
    if (*size < ImageSize())
        return E_FAIL;
    // Called under the pin lock, which covers the elapsed time.
    if (restart_.exchange(false))
        elapsed_ = 0;
    bool sent = false;
    {
        // The lock keeps a half-painted picture from being copied.
        CriticalSectionLock lock(pictureLock_);
        // Two updates between frames leave a count of 2, so the next two frames both carry the
        // latest picture as new.
        if (waiting_ > 0) {
            std::memcpy(buffer, picture_.data(), ImageSize());
            --waiting_;
            sent = true;
        }
    }
    *size = ImageSize();
    // A repeat leaves the buffer unwritten, so the filter downstream must hear of it before the
    // sample arrives. The picture lock is already released for this call.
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
        // The target stays null when that filter does not take repeats; the connection succeeds
        // all the same. QueryPinInfo returned a reference on the filter, which is released here.
        info.pFilter->QueryInterface(IPictureRepeat::Iid, reinterpret_cast<void**>(repeatTarget_.GetAddressOf()));
        info.pFilter->Release();
    }
    return S_OK;
}

HRESULT PictureSourcePin::BreakConnect()
{
    // Ends the reference on the filter downstream, so that it does not outlast the connection.
    repeatTarget_ = nullptr;
    return FramePushPin::BreakConnect();
}

void PictureSourcePin::UpdatePicture(PicturePainter& painter)
{
    // The painter runs with the lock held, so a slow one holds up the streaming thread in
    // FillFrame.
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
    // The name is kept although the load fails, and GetCurFile returns it.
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
    *fileName = CopyTaskText(fileName_.c_str());
    return *fileName ? S_OK : E_OUTOFMEMORY;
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
    // Lets the code below store a result whether or not the caller passed a pointer.
    HRESULT& result = hr ? *hr : ignored;
    // These limits also keep the conversions to unsigned sizes in the pin from seeing a negative
    // value.
    if (width <= 0 || height <= 0 || width > kMaxWidth || height > kMaxHeight || frameDuration <= 0) {
        result = E_INVALIDARG;
        return nullptr;
    }
    ComPtr<PictureSource> source = CreateOwnFilter<PictureSource>(outer, &result);
    if (!source)
        return nullptr;
    try {
        auto pin = std::make_unique<PictureSourcePin>(*source, width, height, frameDuration);
        // The plain pointer is taken before the move, which empties the unique pointer; the filter
        // owns the pin from then on.
        source->pin_ = pin.get();
        source->AddPin(std::move(pin));
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
        return nullptr;
    }
    result = S_OK;
    return source;
}
