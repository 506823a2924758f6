#pragma once
// Drawing theme images for controls: an image definition's quads for a target
// rectangle either painted into a 2D surface (from the picture's atlas cell) or turned
// into layer vertices with atlas texture coordinates; and the re-rendering of an image
// layer's slot for upload, with its animation frames, alpha mask, keystone warp and
// overlay.
#include "Lumaro/ui/drawing/ControlQuads.h"
#include "platform/kernel/CriticalSection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Graphics;
struct DibSurface;

// Where control pictures are drawn: the drawing spaces, the display mode (an
// OSDScreenMode), the viewport (raster pixels) and the atlas pages with their pixels.
struct ControlDrawSpace {
    DrawingScale scale;
    LONG displayMode = 0;
    RECT viewport = {-16000, -16000, 16000, 16000};
    LONG pageWidth = 1024;
    LONG pageHeight = 1024;
    // The page's pixels, or null while it has none.
    std::function<const DibSurface*(LONG page)> atlasPage;
};

// An image definition's picture as it is drawn now: how the definition cuts it and its
// atlas place for the current display; no place is no picture.
struct ControlImage {
    SliceLayout layout;
    const ImageAtlasPlace* place = nullptr;
};

// Paints the quads into surface, within its clip narrowed to the clip rectangle (output
// pixels), from the atlas cell of the first quad's picture; without a surface appends
// the quads' vertices cropped to the clip. S_OK.
HRESULT DrawControlQuads(const ControlDrawSpace& space, Graphics* surface, const std::vector<ControlQuad>& quads,
                         float z, const RECT& clip, std::vector<DrawVertex>* vertices);

// Draws image a (image b when a has no picture, with b's layout) into the raster
// rectangle: the clip (raster pixels) is cut to the rectangle and, without a surface, to
// the viewport; each cell's quads then go to DrawControlQuads. Nothing for two images
// without pictures.
HRESULT DrawControlImage(const ControlDrawSpace& space, const ControlImage& a, const ControlImage& b,
                         std::vector<DrawVertex>* vertices, LONG x, LONG y, LONG width, LONG height, float z,
                         LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight, Graphics* surface);

// How a picture is drawn into an image layer's slot: the drawing spaces, the layer's
// edges (raster pixels) and size (output pixels), the margins that narrow the picture's
// box (left, right, top, bottom; raster pixels), the aspect options and opaque black
// under the picture. An image-load job carries a copy, so its worker draws without the
// layer.
struct SlotPicturePlacement {
    DrawingScale scale;
    RECT edges = {};
    SIZE size = {};
    LONG margins[4] = {};
    bool keepAspect = false;
    bool crop = false;
    bool fillBlack = false;
};

// What re-rendering reads and changes of an image slot.
struct RasterSlot {
    std::int64_t version = 0;
    // The picture made for the slot (a loaded picture drawn at its placement, or a
    // text), the slot version it was made for and its box in raster pixels within the
    // layer.
    std::unique_ptr<Bitmap> prepared;
    std::int64_t preparedVersion = 0;
    RECT box = {};
    // An animated picture: its frames, the delay between them (ms), the passes to show
    // (0 for ever), the frame shown (-1 before the first), the passes done and the
    // chrome clock when the frame was shown.
    std::unique_ptr<Bitmap> animation;
    unsigned frameCount = 0;
    DWORD frameDelay = 0;
    LONG loopLimit = 0;
    LONG currentFrame = -1;
    LONG loopCount = 0;
    std::uint64_t frameTime = 0;
};

// The re-rendering of an image layer's slots. The layer provides its lock, its slots,
// its size and the drawing of a picture at the slot's placement and the upload.
class ControlRasterizer {
public:
    virtual ~ControlRasterizer() = default;

    // Takes the slot's prepared picture (or draws the animation's current frame),
    // masks its alpha with the mask image, warps it when a warp value is positive
    // (negative ones count as 0) or else draws the overlay image over it, and uploads
    // it under a new slot version. S_FALSE when there was no picture, else the upload's
    // result.
    HRESULT Render(LONG slot, const ControlImage* mask, const ControlImage* overlay, LONG w1, LONG w2, LONG w3,
                   LONG w4);

protected:
    virtual CriticalSection& LayerLock() = 0;
    virtual RasterSlot& SlotState(LONG slot) = 0;
    virtual const ControlDrawSpace& DrawSpace() = 0;
    // The layer's size in output pixels.
    virtual SIZE LayerSize() = 0;
    virtual std::uint64_t ChromeClock() = 0;
    virtual std::int64_t NextLoadVersion() = 0;
    // The layer's style and options ask for pictures over opaque black.
    virtual bool FillBlack() = 0;
    // Draws a frame with the slot's stored placement: the picture and its box.
    virtual HRESULT RenderPicture(LONG slot, Bitmap& frame, bool fillBlack, std::unique_ptr<Bitmap>* picture,
                                  RECT* box) = 0;
    // Releases the slot's texture and surface.
    virtual void ReleaseSlotTexture(LONG slot) = 0;
    // Makes the slot's texture (Direct3D mode) or surface from the picture.
    virtual HRESULT UploadPicture(LONG slot, Bitmap& picture, LONG width, LONG height) = 0;

private:
    // Steps 1 to 4 under the layer's lock: the picture to render, if any.
    std::unique_ptr<Bitmap> TakePicture(RasterSlot& state, LONG slot, RECT* box);
};

// Scales every pixel of picture by the mask's alpha / 256 (over the area both cover).
void MaskPictureAlpha(Bitmap& picture, const Bitmap& mask);
