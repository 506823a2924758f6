#pragma once
// An image layer of a control: up to two pictures (a file, a web picture or a rendered
// text) placed in a rectangle of the control, each drawn at the layer's size into a
// slot of its own and kept there as a texture (Direct3D mode) or a surface (the other
// modes) until a picture or the placement changes. Slot versions come from the
// engine's load counter, so the frame's change detection compares versions, not pixels.
// The engine's picture object owns the layer, and controls let it go before the engine goes; the calls take the
// engine lock, and the layer's own lock guards its slots while the rasterizer
// re-renders them. An asynchronous load is decoded and drawn by the engine's image-load
// worker, which hands the picture to its slot under the engine lock unless the slot has
// moved on to a newer version or the layer went (both cancel the job by its version).
#include "Lumaro/ui/drawing/ControlRasterizer.h"
#include "Lumaro/ui/drawing/DibSurface.h"
#include "Lumaro/ui/drawing/LayerRect.h"
#include "Lumaro/ui/resources/ImageRef.h"
#include "platform/com/ComPtr.h"
#include "platform/d3d/Direct3DDevice9.h"

#include <cstdint>
#include <string>

class OsdEngine;
struct ImageDefinition;
struct IEffectStack;
struct ThemeFont;

// What a layer's style adds to its pictures: opaque black under them (with the black
// option of SetImages), an alpha mask and an overlay drawn over them; the second picture,
// when it has a slot of its own, takes the second overlay when one is set.
struct ImageLayerStyle {
    bool blackFill = false;
    const ImageDefinition* mask = nullptr;
    const ImageDefinition* overlay = nullptr;
    const ImageDefinition* secondOverlay = nullptr;
};

// Where and how SetImages places the pictures. Edges are raster pixels inside a parent
// of parentWidth x parentHeight, each measured from the far side when its anchor bit is
// set (LayerRect::Anchor); margins (left, right, top, bottom) narrow the picture's box;
// warp (left top, left bottom, right top, right bottom) bends it; keepAspect fits the
// picture into its box and crop fills the box, cut to the box's proportions.
struct ImageLayerPlacement {
    const ImageLayerStyle* style = nullptr;
    const void* keyA = nullptr;
    const void* keyB = nullptr;
    LONG parentWidth = 0;
    LONG parentHeight = 0;
    LONG left = 0;
    LONG right = 0;
    LONG top = 0;
    LONG bottom = 0;
    DWORD anchors = 0;
    LONG margins[4] = {};
    LONG warp[4] = {};
    bool keepAspect = false;
    bool crop = false;

    bool operator==(const ImageLayerPlacement&) const = default;
};

// One picture of the layer as it is drawn now.
struct ImageSlot {
    // The key of SetImages the picture was made for.
    const void* key = nullptr;
    ComPtr<IDirect3DTexture9> texture;
    // left, top, right, bottom: normalised in the texture, pixels in the surface.
    float texLeft = 0, texTop = 0, texRight = 0, texBottom = 0;
    DibSurface surface;
    // The reference and its request the picture was drawn from.
    const ImageRef* source = nullptr;
    std::int64_t sourceVersion = 0;
    // The version, the prepared picture and the animation.
    RasterSlot raster;
    // The version an image-load job draws the picture for; 0 when none is awaited.
    std::int64_t loadingVersion = 0;
    // How the last load ended: a failure when the picture could not be decoded or drawn,
    // so that the layer answers that it cannot show it.
    HRESULT loadResult = S_OK;
};

// A picture decoded and drawn at a slot's placement: the result, the picture and its
// box (raster pixels in the layer), and the decoded picture when it is animated.
struct LoadedPicture {
    HRESULT result = E_OUTOFMEMORY;
    std::unique_ptr<Bitmap> picture;
    RECT box = {};
    std::unique_ptr<Bitmap> animation;
};

class ImageLayer final : public ControlRasterizer {
public:
    // Joins the engine's list of image layers.
    explicit ImageLayer(OsdEngine& engine);
    // Cancels the slots' loads and the references' downloads and leaves the list.
    ~ImageLayer() override;
    ImageLayer(const ImageLayer&) = delete;
    ImageLayer& operator=(const ImageLayer&) = delete;

    HRESULT Draw(LONG x, LONG y, float z, IEffectStack* effects, IUnknown* owner = nullptr);
    // Appends the pictures as one layer at (x, y) (raster pixels) cut to the clip
    // (raster x, y, width, height); nothing for an empty rectangle, without slots or
    // outside the clip. owner is kept by the draw list while it holds the layer.
    HRESULT DrawClipped(LONG x, LONG y, float z, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                        IEffectStack* effects, IUnknown* owner = nullptr);
    // Requests the pictures of the names (an empty name for none; the same name twice
    // shares one picture) and draws them at the placement. Names already held keep their
    // references, and pictures already drawn for the same request and key keep their
    // slots and are not uploaded again. 1 when picture A is complete, 0 while it is
    // still coming, or a failure (also when picture A's file is gone or is no picture).
    HRESULT SetImages(const std::wstring& nameA, const std::wstring& nameB, bool useCache, bool asynchronous,
                      const ImageLayerPlacement& placement, bool blackOption);
    // Picture A becomes the text in the style's colour and font, turned by angle degrees
    // and moved by (dx, dy); with a mask definition the text keeps only the mask's alpha.
    HRESULT SetText(const std::wstring& text, const ThemeFont* style, const ImageDefinition* mask, LONG parentWidth,
                    LONG parentHeight, float angle, float dx, float dy);
    // Lets go of both slots' textures and surfaces; the next SetImages draws them anew.
    void ReleaseTextures();

    // Decodes the stream and draws it at the placement; any thread, no lock.
    static LoadedPicture DecodeAndDraw(const SlotPicturePlacement& placement, IStream* stream);
    // Gives the slot the picture loaded for version, under the engine lock, and renders
    // it; S_FALSE when the slot no longer waits for that version. A failed load only
    // ends the wait.
    HRESULT CompleteLoad(LONG slot, std::int64_t version, LoadedPicture loaded);

    // The name of the picture that picture A is drawn from now; empty while the layer
    // draws none. Takes the engine lock.
    std::wstring ShownPictureName();

    bool Ready() const { return ready_; }
    const LayerRect& Rect() const { return rect_; }
    const ImageSlot& Slot(int index) const { return slots_[index]; }
    // The slot picture A and picture B are drawn from; -1 for none.
    int SlotOfA() const { return slotA_; }
    int SlotOfB() const { return slotB_; }

protected:
    CriticalSection& LayerLock() override { return lock_; }
    RasterSlot& SlotState(LONG slot) override { return slots_[slot].raster; }
    const ControlDrawSpace& DrawSpace() override;
    SIZE LayerSize() override { return {rect_.Width, rect_.Height}; }
    std::uint64_t ChromeClock() override;
    std::int64_t NextLoadVersion() override;
    bool FillBlack() override;
    HRESULT RenderPicture(LONG slot, Bitmap& frame, bool fillBlack, std::unique_ptr<Bitmap>* picture,
                          RECT* box) override;
    void ReleaseSlotTexture(LONG slot) override;
    HRESULT UploadPicture(LONG slot, Bitmap& picture, LONG width, LONG height) override;

private:
    // Decodes the reference's picture into the slot under a new version and renders it,
    // or with asynchronous leaves that to an image-load job.
    HRESULT LoadImage(LONG slot, ImageRef& reference, const void* key, bool asynchronous);
    // Gives the slot a new version with no prepared picture or animation, awaiting a
    // load for it when loading is set; the load it awaited before is cancelled.
    std::int64_t RestartSlot(LONG slot, bool loading);
    // How pictures are drawn into the slots now.
    SlotPicturePlacement PicturePlacement(bool fillBlack);
    static HRESULT DrawPicture(const SlotPicturePlacement& placement, Bitmap& frame, std::unique_ptr<Bitmap>* picture,
                               RECT* box);
    // Keeps an animated picture's frames with the slot.
    void SetAnimation(LONG slot, std::unique_ptr<Bitmap> animation);
    HRESULT RenderSlot(LONG slot);
    HRESULT DrawText(LONG slot, const std::wstring& text, const ThemeFont* style, const ImageDefinition* mask,
                     float angle, float dx, float dy);
    HRESULT UploadBitmap(LONG slot, Bitmap& bitmap, LONG width, LONG height);
    HRESULT StoreBitmap(LONG slot, Bitmap& bitmap, LONG width, LONG height);
    void ReleasePicture(LONG slot);
    void PlaceAt(LONG parentWidth, LONG parentHeight, LONG left, LONG right, LONG top, LONG bottom, DWORD anchors);

    OsdEngine& engine_;
    CriticalSection lock_;
    ControlDrawSpace space_;
    bool ready_ = false;
    bool dirty_ = false;
    bool blackOption_ = false;
    ImageLayerPlacement placement_;
    LayerRect rect_;
    int slotA_ = -1;
    int slotB_ = -1;
    ImageSlot slots_[2];
    ImageRef references_[2];
};
