#pragma once
// An image texture of the engine: a picture named by the skin (effects' highlights),
// loaded once into a source with a one-pixel transparent border and made into a
// texture of the device, or a surface of the software display modes.
#include "Lumaro/ui/drawing/DibSurface.h"
#include "Lumaro/ui/resources/ImageLoader.h"
#include "platform/com/ComPtr.h"
#include "platform/d3d/Direct3DDevice9.h"

#include <memory>
#include <string>

struct ImageTexture {
    std::wstring name;
    // The picture with its border, until the engine's tables go.
    std::unique_ptr<Bitmap> source;
    ComPtr<IDirect3DTexture9> texture;
    DibSurface surface;
    // With a device the picture's share of the texture (sizes may be raised to powers
    // of two); without one the picture's size.
    float scaleX = 0;
    float scaleY = 0;

    // Makes the drawable form of the source: with a device a render texture holding the
    // picture at its corner, else a surface of the picture's size. Nothing for a source
    // without area.
    HRESULT CreateFromImage(IDirect3DDevice9* device);
};

struct ImageTextureSource {
    // Loads the texture's source unless it has one: a web picture of a trusted host
    // (E_ABORT when the download was cancelled), a library resource or a file; what
    // cannot be had loads as an empty picture. E_FAIL without a name, E_OUTOFMEMORY when
    // the source cannot be made.
    static HRESULT Load(ImageTexture& texture, const ImageLoadSettings& settings);
};
