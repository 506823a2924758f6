/*
 * Loads a named picture into a bordered bitmap, then makes the drawable form from it.
 * ImageTextureSource::Load has to run first, as CreateFromImage does nothing while there is no
 * source. With a device the pixels go from the bitmap to a system memory surface and from there to
 * the texture; without one they are copied straight into the surface.
 */
#include "Lumaro/ui/resources/ImageTexture.h"

#include "Lumaro/ui/drawing/DeviceTextures.h"
#include "common/ImageOps.h"
#include "platform/d3d/Direct3DDevice.h"
#include "platform/d3d/RenderTexture.h"
#include "platform/gfx/Graphics.h"

HRESULT ImageTexture::CreateFromImage(IDirect3DDevice9* device)
{
    const int width = source ? source->GetWidth() : 0;
    const int height = source ? source->GetHeight() : 0;
    if (width <= 0 || height <= 0)
        return S_OK;
    if (!device) {
        if (HRESULT hr = surface.Create(nullptr, width, height); FAILED(hr))
            return hr;
        scaleX = static_cast<float>(width);
        scaleY = static_cast<float>(height);
        return ImageOps::LockBits(*source, *surface.Bitmap, 0, 0, width, height);
    }
    ComPtr<IDirect3DSurface9> upload;
    HRESULT hr = CreateSystemMemorySurface(device, width, height, D3DFMT_A8R8G8B8, &upload);
    if (FAILED(hr))
        return hr;
    const Rect whole{0, 0, width, height};
    BitmapData data;
    if (FAILED(hr = source->LockBits(&whole, ImageLockModeRead, PixelFormat32bppARGB, &data)))
        return hr;
    // Stride counts bytes and the writer takes 32-bit pixels: a row of 264 bytes is 66 pixels.
    hr = WriteSurfacePixels(upload.Get(), RECT{0, 0, width, height}, static_cast<const std::uint32_t*>(data.Scan0),
                            data.Stride / 4);
    // Unlocking comes before the result is tested, so a failed write does not leave the source
    // locked.
    source->UnlockBits(&data);
    if (FAILED(hr))
        return hr;
    UINT textureWidth = 0, textureHeight = 0;
    ComPtr<IDirect3DTexture9> created;
    if (FAILED(hr = CreateRenderTexture(device, width, height, D3DFMT_A8R8G8B8, 0, &created, &textureWidth,
                                        &textureHeight)))
        return hr;
    ComPtr<IDirect3DSurface9> level;
    if (FAILED(hr = created->GetSurfaceLevel(0, &level)))
        return hr;
    if (FAILED(hr = device->UpdateSurface(upload.Get(), nullptr, level.Get(), nullptr)))
        return hr;
    // The member is replaced only after the upload succeeded; a failure before this keeps the
    // earlier texture and scale. A picture 300 wide in a texture of 512 gives a scaleX of about
    // 0.586.
    texture = std::move(created);
    scaleX = static_cast<float>(width) / static_cast<float>(textureWidth);
    scaleY = static_cast<float>(height) / static_cast<float>(textureHeight);
    return S_OK;
}

HRESULT ImageTextureSource::Load(ImageTexture& texture, const ImageLoadSettings& settings)
{
    if (texture.name.empty())
        return E_FAIL;
    if (texture.source)
        return S_OK;
    HRESULT result = S_OK;
    std::unique_ptr<Bitmap> picture = ImageLoader::DecodePicture(texture.name, settings, &result);
    // The source stays null here, so a later call tries the download again, whereas a picture that
    // could not be had is stored as an empty source and not retried.
    if (result == E_ABORT)
        return E_ABORT;
    const int width = picture ? picture->GetWidth() : 0;
    const int height = picture ? picture->GetHeight() : 0;
    std::unique_ptr<Bitmap> bordered;
    // A picture of 100 x 50 gets a bitmap of 102 x 52 and is drawn unscaled at 1, 1; no picture
    // gives 2 x 2.
    if (FAILED(Bitmap::Create(width + 2, height + 2, PixelFormat32bppARGB, &bordered)))
        return E_OUTOFMEMORY;
    if (picture && width > 0 && height > 0) {
        Graphics graphics(bordered.get());
        graphics.SetInterpolationMode(InterpolationModeBilinear);
        graphics.DrawImage(*picture, Rect{1, 1, width, height});
    }
    texture.source = std::move(bordered);
    return S_OK;
}
