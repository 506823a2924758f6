/*
 * Turns picture bytes into JPEG streams by decoding, scaling where needed, and encoding.
 * MakeFileThumbnail chains DecodeForThumbnail and EncodeFileThumbnail, which calls
 * ScaleToThumbnail for large pictures; MakeJpegCopy decodes without a size hint and does not
 * scale. No state is kept between calls, and a failing step's HRESULT is returned at once.
 */
#include "medialib/art/PictureProducts.h"

#include "medialib/art/EncodeBitmap.h"
#include "medialib/art/Thumbnail.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImageGeometry.h"

HRESULT DecodeForThumbnail(std::span<const std::uint8_t> picture, std::unique_ptr<Bitmap>* bitmap)
{
    // The bitmap may come out smaller than the stored picture, so its width and height need not be
    // the picture's own.
    return Bitmap::FromBytes(picture, bitmap, DecodeOptions{kThumbnailSide, kThumbnailSide});
}

HRESULT ScaleToThumbnail(const Bitmap& picture, std::unique_ptr<Bitmap>* thumbnail)
{
    // A 1200 x 800 picture becomes 300 x 200.
    const ImageSize size = FitWithin(picture.GetWidth(), picture.GetHeight(), kThumbnailSide, kThumbnailSide);
    if (HRESULT result = Bitmap::Create(size.width, size.height, PixelFormat32bppARGB, thumbnail); FAILED(result))
        return result;
    std::unique_ptr<Graphics> graphics;
    if (HRESULT result = Graphics::FromImage(thumbnail->get(), &graphics); FAILED(result))
        return result;
    // Source copy writes the pixels with their alpha instead of blending them with what the new
    // bitmap holds.
    graphics->SetCompositingMode(CompositingModeSourceCopy);
    graphics->SetInterpolationMode(InterpolationModeBilinear);
    return graphics->DrawImage(picture, Rect{0, 0, size.width, size.height});
}

HRESULT EncodeFileThumbnail(const Bitmap& picture, ComPtr<IStream>& jpeg)
{
    // Both sides must fit: 300 x 300 is encoded as it is, 301 x 200 is scaled.
    if (picture.GetWidth() <= kThumbnailSide && picture.GetHeight() <= kThumbnailSide)
        return EncodeBitmap(picture, L"image/jpeg", jpeg);
    std::unique_ptr<Bitmap> thumbnail;
    if (HRESULT result = ScaleToThumbnail(picture, &thumbnail); FAILED(result))
        return result;
    return EncodeBitmap(*thumbnail, L"image/jpeg", jpeg);
}

HRESULT MakeFileThumbnail(std::span<const std::uint8_t> picture, ComPtr<IStream>& jpeg)
{
    std::unique_ptr<Bitmap> bitmap;
    if (HRESULT result = DecodeForThumbnail(picture, &bitmap); FAILED(result))
        return result;
    return EncodeFileThumbnail(*bitmap, jpeg);
}

HRESULT MakeJpegCopy(std::span<const std::uint8_t> picture, ComPtr<IStream>& jpeg)
{
    std::unique_ptr<Bitmap> bitmap;
    if (HRESULT result = Bitmap::FromBytes(picture, &bitmap); FAILED(result))
        return result;
    return EncodeBitmap(*bitmap, L"image/jpeg", jpeg);
}
