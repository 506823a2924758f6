#pragma once
// A memory drawing context in the manner of the Windows GDI: the 32-bit picture
// selected into it is the target and the source of block transfers, and its clip
// rectangle limits what transfers and graphics made on it draw. Coordinates are pixels.
#include <memory>
#include <optional>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/RasterOps.h"

// The blend of AlphaBlend: source-over with a constant alpha, source pixels carrying
// their own (premultiplied) alpha.
struct BLENDFUNCTION {
    BYTE BlendOp = 0;
    BYTE BlendFlags = 0;
    BYTE SourceConstantAlpha = 255;
    BYTE AlphaFormat = 0;
};
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;

class DeviceContext {
public:
    static HRESULT Create(std::unique_ptr<DeviceContext>* context);

    // Selects the picture (null for none) and returns the one selected before. The
    // picture must stay alive while it is selected.
    Bitmap* SelectBitmap(Bitmap* bitmap);
    Bitmap* GetBitmap() const { return bitmap_; }

    // Null removes the clip.
    void SetClipRect(const Rect* rectangle);
    const std::optional<Rect>& GetClipRect() const { return clip_; }
    // Whether any part of the rectangle lies inside the clip and the picture.
    bool RectVisible(const Rect& rectangle) const;

private:
    Bitmap* bitmap_ = nullptr;
    std::optional<Rect> clip_;
};

// Blends the source rectangle, stretched to the destination rectangle, over the
// destination. Only AC_SRC_OVER with AC_SRC_ALPHA; false for anything else, for
// contexts without pictures and for rectangles without area or outside the source.
bool AlphaBlend(DeviceContext* destination, int x, int y, int width, int height, DeviceContext* source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, BLENDFUNCTION blend);
// Copies the source rectangle, stretched by nearest pixels, onto the destination. Only
// SRCCOPY.
bool StretchBlt(DeviceContext* destination, int x, int y, int width, int height, DeviceContext* source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop);
