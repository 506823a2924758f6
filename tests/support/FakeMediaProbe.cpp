/*
 * Plays a media probe from preset read-outs. Create hands the object out as a raw pointer in a
 * MediaProbePtr, and Destroy ends its life; GrabFrame encodes a blank bitmap both to a file and to
 * a memory stream.
 */
#include "support/FakeMediaProbe.h"

#include <memory>

#include "common/ImageEncoderClsid.h"
#include "platform/com/ComPtr.h"
#include "platform/gfx/Bitmap.h"

namespace test_support {

MediaProbePtr FakeMediaProbe::Create(ProbeReadouts readouts)
{
    return MediaProbePtr(std::make_unique<FakeMediaProbe>(std::move(readouts)).release());
}

void FakeMediaProbe::Destroy()
{
    // Takes ownership back, so the object is freed on return, after the callback it holds has run.
    std::unique_ptr<FakeMediaProbe> self(this);
    if (readouts_.onClose)
        readouts_.onClose();
}

HRESULT FakeMediaProbe::GrabFrame(const wchar_t* target, ThumbnailRecord* frame)
{
    // S_FALSE counts as success for FAILED, so it needs its own test to return without a picture.
    if (FAILED(readouts_.grabResult) || readouts_.grabResult == S_FALSE)
        return readouts_.grabResult;
    std::unique_ptr<Bitmap> picture;
    HRESULT hr = Bitmap::Create(readouts_.frameWidth, readouts_.frameHeight, PixelFormat24bppRGB, &picture);
    if (FAILED(hr))
        return hr;
    CLSID jpeg{};
    if (GetImageEncoderClsid(L"image/jpeg", &jpeg) < 0)
        return E_FAIL;
    ComPtr<IStream> stream;
    hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(hr))
        hr = picture->Save(stream.Get(), jpeg);
    if (SUCCEEDED(hr))
        hr = picture->Save(target, jpeg);
    if (FAILED(hr))
        return hr;
    STATSTG statistics{};
    stream->Stat(&statistics, STATFLAG_NONAME);
    // Saving leaves the position behind the data; rewinding lets the receiver read from the start.
    const LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    frame->path = target;
    frame->size = static_cast<DWORD>(statistics.cbSize.QuadPart);
    frame->width = static_cast<DWORD>(readouts_.frameWidth);
    frame->height = static_cast<DWORD>(readouts_.frameHeight);
    frame->source = std::move(stream);
    return S_OK;
}

} // namespace test_support
