/*
 * Turns stored image bytes into the JPEG to send. Prepare decodes them, passes an unscaled JPEG
 * through untouched, and otherwise encodes again, at the size FitIntoBox gives when scaling is
 * wanted.
 */
#include "Lumaro/library/online/UploadPicture.h"

#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImageEncoder.h"

namespace {

bool IsJpeg(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}

UploadPicture::Size UploadPicture::FitIntoBox(Size picture, Size box)
{
    const bool landscapeBox = box.width > box.height;
    const bool portraitBox = box.height > box.width;
    if ((landscapeBox && picture.width < picture.height) || (portraitBox && picture.width > picture.height))
        std::swap(box.width, box.height);
    // Compares proportions without fractions. For 2000x4000 in a 1024x768 box, the box turns to
    // 768x1024; 4000 * 768 exceeds 2000 * 1024, so height decides and the result is 512x1024.
    // Smaller pictures are enlarged: 300x200 becomes 1024x682, rounded down.
    if (picture.height * box.width > picture.width * box.height)
        return {picture.width * box.height / picture.height, box.height};
    return {box.width, picture.height * box.width / picture.width};
}

HRESULT UploadPicture::Prepare(std::vector<std::uint8_t> stored, bool resize, Size box,
                               std::vector<std::uint8_t>* picture)
{
    SurfacePtr surface;
    // Even a JPEG that will be sent as stored is decoded first, so unreadable data is turned away
    // here.
    if (FAILED(DecodeImage(stored, DecodeOptions{}, &surface)))
        return S_FALSE;
    Bitmap decoded(std::move(surface));
    const Size size{static_cast<unsigned>(decoded.GetWidth()), static_cast<unsigned>(decoded.GetHeight())};
    // FitIntoBox divides by these sizes, so zero must not get through.
    if (size.width == 0 || size.height == 0)
        return S_FALSE;
    const bool scale = resize && box.width != 0 && box.height != 0;
    if (!scale && IsJpeg(stored)) {
        *picture = std::move(stored);
        return S_OK;
    }
    if (!scale)
        return EncodeJpeg(decoded.Surface(), picture);

    const Size target = FitIntoBox(size, box);
    std::unique_ptr<Bitmap> scaled;
    HRESULT hr =
        Bitmap::Create(static_cast<int>(target.width), static_cast<int>(target.height), PixelFormat32bppARGB, &scaled);
    std::unique_ptr<Graphics> graphics;
    if (SUCCEEDED(hr))
        hr = Graphics::FromImage(scaled.get(), &graphics);
    // Source copy writes the picture's pixels as they are instead of blending them with the new
    // bitmap.
    if (SUCCEEDED(hr))
        hr = graphics->SetCompositingMode(CompositingModeSourceCopy);
    if (SUCCEEDED(hr))
        hr = graphics->SetInterpolationMode(InterpolationModeBilinear);
    if (SUCCEEDED(hr))
        hr = graphics->DrawImage(decoded, Rect{0, 0, static_cast<int>(target.width), static_cast<int>(target.height)});
    // The drawing object is released before the encoder reads the bitmap it draws on.
    graphics.reset();
    if (SUCCEEDED(hr))
        hr = EncodeJpeg(scaled->Surface(), picture);
    return hr;
}
