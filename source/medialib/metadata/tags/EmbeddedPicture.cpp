#include "medialib/metadata/tags/EmbeddedPicture.h"

#include <memory>

#include "common/ImageEncoderClsid.h"
#include "medialib/art/ImageTypes.h"
#include "medialib/store/paths/PathSplit.h"
#include "platform/com/ComPtr.h"
#include "platform/com/MemoryStream.h"
#include "platform/gfx/Bitmap.h"

HRESULT ConvertEmbeddedPicture(std::span<const BYTE> bytes, std::wstring_view mediaPath, ResourceInfo& art)
{
    ComPtr<IStream> source;
    HRESULT result = MemoryStream::CreateBorrowed(bytes, source.GetAddressOf());
    if (FAILED(result))
        return result;
    std::unique_ptr<Bitmap> bitmap;
    result = Bitmap::FromStream(source.Get(), &bitmap);
    if (FAILED(result))
        return result;
    if (bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0)
        return E_FAIL;

    CLSID jpegEncoder{};
    if (GetImageEncoderClsid(L"image/jpeg", &jpegEncoder) < 0)
        return E_FAIL;
    ComPtr<IStream> jpeg;
    result = CreateStreamOnHGlobal(nullptr, TRUE, jpeg.GetAddressOf());
    if (FAILED(result))
        return result;
    result = bitmap->Save(jpeg.Get(), jpegEncoder);
    if (FAILED(result))
        return result;
    STATSTG statistics{};
    result = jpeg->Stat(&statistics, STATFLAG_NONAME);
    if (FAILED(result))
        return result;
    // Whoever reads the picture next starts at its first byte.
    result = jpeg->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    if (FAILED(result))
        return result;

    const PathParts parts = SplitPath(mediaPath);
    art.path = parts.drive + parts.folder + parts.name + L".jpg";
    art.pictureStream = std::move(jpeg);
    art.size = statistics.cbSize.QuadPart;
    art.width = static_cast<DWORD>(bitmap->GetWidth());
    art.height = static_cast<DWORD>(bitmap->GetHeight());
    art.kind = 5;
    art.resolved = TRUE;
    ImageTypeFromExtension(L".jpg", &art.kind, &art.mimeType, &art.protocolInfo);
    return S_OK;
}
