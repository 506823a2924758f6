/*
 * Finds the encoder for a MIME type, saves the picture into a growing memory stream and hands that
 * stream over once every step has succeeded.
 */
#include "medialib/art/EncodeBitmap.h"

#include "common/ImageEncoderClsid.h"
#include "platform/gfx/Bitmap.h"

HRESULT EncodeBitmap(const Bitmap& bitmap, std::wstring_view mimeType, ComPtr<IStream>& encoded, std::uint64_t* size)
{
    CLSID encoder{};
    if (GetImageEncoderClsid(mimeType, &encoder) < 0)
        return E_FAIL;
    ComPtr<IStream> stream;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = bitmap.Save(stream.Get(), encoder);
    STATSTG statistics{};
    // STATFLAG_NONAME leaves out the name, which the caller would otherwise have to free.
    if (SUCCEEDED(hr) && size)
        hr = stream->Stat(&statistics, STATFLAG_NONAME);
    const LARGE_INTEGER start{};
    // Saving moves the position past the data, so a reader would otherwise start at the end.
    if (SUCCEEDED(hr))
        hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        return hr;
    if (size)
        *size = statistics.cbSize.QuadPart;
    encoded = std::move(stream);
    return S_OK;
}
