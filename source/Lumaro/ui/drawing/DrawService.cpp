// The engine's drawing service to controls: theme images drawn straight into the
// frame's draw list from the atlas, images placed in rectangles, texts drawn once, and
// the long-lived text and picture objects controls create.
#include "Lumaro/ui/drawing/DrawService.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/drawing/HostPictureObject.h"
#include "Lumaro/ui/drawing/HostTextObject.h"
#include "Lumaro/ui/drawing/LayerQuad.h"
#include "Lumaro/ui/drawing/LayerRect.h"
#include "Lumaro/ui/drawing/TextLayer.h"
#include "Lumaro/ui/skin/AnimatedImage.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "platform/com/ComObject.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

// Keeps a text drawn once alive while the draw list holds its layer.
class OnceDrawnText final : public ComObject<IUnknown> {
public:
    explicit OnceDrawnText(TextLayerHost& host) : layer(host) {}
    // Held by value, so the layer lives exactly as long as the references to this object.
    TextLayer layer;
};

// Answers null both for a missing image and for a place without width or height, so callers have
// one pointer to test. The second place belongs to full-screen display, the first to any other.
const ImageAtlasPlace* PlaceWithPicture(const ImageResource* image, bool fullScreen)
{
    if (!image)
        return nullptr;
    const ImageAtlasPlace& place = image->places[fullScreen ? 1 : 0];
    return place.width > 0 && place.height > 0 ? &place : nullptr;
}

} // namespace

// Only references are kept, so the engine, its lock and the frame renderer must outlive the
// service.
DrawService::DrawService(OsdEngine& engine, CriticalSection& engineLock, FrameRenderer& frame)
        : engine_(engine),
          engineLock_(engineLock),
          frame_(frame)
{}

HRESULT DrawService::QueryInterface(REFIID riid, void** object)
{
    return engine_.QueryInterface(riid, object);
}

// TRUE in every mode except osmXcard, whereas DrawImageItems and DrawImagePair single out osmVMR9.
// The two tests part in a mode that is neither.
HRESULT DrawService::IsTextureOutput(BOOL* textures)
{
    if (!textures)
        return E_POINTER;
    *textures = frame_.DisplayMode() != osmXcard;
    return S_OK;
}

HRESULT DrawService::DrawImage(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width,
                               LONG height, LONG z, BOOL texturesOnly, IEffectStack* effects)
{
    // The rectangle is given twice, as the target and as its own clip, so the clip takes nothing
    // away from the picture.
    const DrawImageItem item{a, b, x, y, width, height, z, x, y, width, height};
    return DrawImageList(&item, 1, texturesOnly, effects);
}

HRESULT DrawService::DrawImageRef(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width,
                                  LONG height, const LONG placement[5], BOOL texturesOnly, IEffectStack* effects)
{
    if (!placement)
        return E_POINTER;
    // The placement array holds z first, then the clip's x, y, width and height. Unlike DrawImage,
    // this lets the caller show only part of the target rectangle.
    const DrawImageItem item{
        a, b, x, y, width, height, placement[0], placement[1], placement[2], placement[3], placement[4]};
    return DrawImageList(&item, 1, texturesOnly, effects);
}

HRESULT DrawService::DrawImageTransformed(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y,
                                          LONG width, LONG height, LONG z, const float* matrix, IEffectStack* effects)
{
    const DrawImageItem item{a, b, x, y, width, height, z, x, y, width, height};
    D3DXMATRIX world;
    // The matrix is 16 floats in the row order of D3DXMATRIX::m. Without one the local stays
    // unset, which is why a null pointer, not its address, is passed on below.
    if (matrix)
        std::memcpy(&world.m[0][0], matrix, sizeof world.m);
    return DrawImageItems(&item, 1, FALSE, matrix ? &world : nullptr, effects);
}

HRESULT DrawService::DrawImageList(const DrawImageItem* items, LONG count, BOOL texturesOnly, IEffectStack* effects)
{
    return DrawImageItems(items, count, texturesOnly, nullptr, effects);
}

HRESULT DrawService::DrawImageItems(const DrawImageItem* items, LONG count, BOOL texturesOnly, const D3DXMATRIX* matrix,
                                    IEffectStack* effects)
{
    // A null list is an error only when items are promised; with a count of zero or less it simply
    // draws nothing.
    if (!items && count > 0)
        return E_POINTER;
    CriticalSectionLock hold(engineLock_);
    // Items meant for textures only are left out of the other display modes, and the caller still
    // gets success.
    if (frame_.DisplayMode() != osmVMR9 && texturesOnly)
        return S_OK;
    // Read once before the loop, so all items of one call pick their animation frames at the same
    // clock value.
    const auto clock = static_cast<std::int64_t>(engine_.Pages().PageClock());
    HRESULT result = S_OK;
    // A negative count must become 0 before the cast to size_t, which would otherwise turn it into
    // a huge length.
    for (const DrawImageItem& item : std::span(items, static_cast<size_t>(std::max<LONG>(count, 0)))) {
        if (item.width <= 0 || item.height <= 0)
            continue;
        // Each definition shows its own frame of the page clock.
        const ImageResource* imageA = item.a ? CurrentFrameImage(*item.a, clock, frame_.DisplayMode()) : nullptr;
        // Either image may be missing; the vertices are then made from the other one, and the
        // missing one reaches DrawImagePair as null.
        const ImageResource* imageB = item.b ? CurrentFrameImage(*item.b, clock, frame_.DisplayMode()) : nullptr;
        std::vector<DrawVertex> vertices;
        // The image's rectangle and its clip travel separately. No vertices come back when nothing
        // is left to show, and the item then adds no layer.
        frame_.DrawControlScaled(item.a, imageA, item.b, imageB, &vertices, item.x, item.y, item.width, item.height,
                                 static_cast<float>(item.z), item.clipX, item.clipY, item.clipWidth, item.clipHeight,
                                 nullptr);
        if (!vertices.empty())
            result = DrawImagePair(vertices, imageA, imageB, matrix, effects);
    }
    return result;
}

HRESULT DrawService::DrawImagePair(std::vector<DrawVertex>& vertices, const ImageResource* a, const ImageResource* b,
                                   const D3DXMATRIX* matrix, IEffectStack* effects)
{
    FrameState& state = frame_.Drawing();
    const bool fullScreen = engine_.Input().FullScreenDisplay();
    // Page -1 stands for a missing image and fails the range checks below, so it never indexes the
    // page lists.
    const LONG pageA = a ? a->places[fullScreen ? 1 : 0].page : -1;
    const LONG pageB = b ? b->places[fullScreen ? 1 : 0].page : -1;
    IDirect3DTexture9* texture0 = nullptr;
    IDirect3DTexture9* texture1 = nullptr;
    DibSurface* source0 = nullptr;
    DibSurface* source1 = nullptr;
    if (frame_.DisplayMode() == osmVMR9) {
        auto pageTexture = [&](LONG page) -> IDirect3DTexture9* {
            return page >= 0 && static_cast<size_t>(page) < state.pageTextures.size()
                ? state.pageTextures[static_cast<size_t>(page)].Get()
                : nullptr;
        };
        // A Direct3D layer is drawn only with all its textures set, so one missing page is
        // replaced by the blank texture. With image a on a loaded page and b null, texture0 is
        // that page and texture1 the blank one. When neither page has a texture, both stay null.
        if (pageTexture(pageA) || pageTexture(pageB)) {
            texture0 = pageTexture(pageA) ? pageTexture(pageA) : state.blankTexture.Get();
            texture1 = pageTexture(pageB) ? pageTexture(pageB) : state.blankTexture.Get();
        }
    } else {
        source0 = pageA >= 0 ? state.atlas.Page(static_cast<size_t>(pageA)) : nullptr;
        source1 = pageB >= 0 ? state.atlas.Page(static_cast<size_t>(pageB)) : nullptr;
    }
    // This shifts the caller's own vertices in place, so the same vector must not be passed
    // through here twice.
    AlignVerticesToPixels(frame_.DisplayMode(), vertices.data(), vertices.size());
    // The image versions go along because layers are compared by version, not by pixels; a missing
    // image counts as version 0.
    return frame_.DrawImage(effects, matrix, vertices.data(), vertices.size(), texture0, texture1, source0, source1,
                            a ? a->version : 0, b ? b->version : 0, nullptr);
}

RECT DrawService::OutputClip(LONG x, LONG y, LONG width, LONG height) const
{
    // The cut works on the by-value parameters and comes before the scaling, since the clip and
    // the viewport are both in raster units here. A clip that misses the viewport gets a negative
    // size, which puts right before left or bottom before top.
    ClipToViewport(frame_.Viewport(), x, y, width, height);
    const DrawingScale scale = frame_.ControlSpace().scale;
    const float sx = scale.OutputPerRasterX(), sy = scale.OutputPerRasterY();
    const LONG left = NearestPixel(x * sx), top = NearestPixel(y * sy);
    // The size is rounded by itself and added to the rounded origin, so the right edge can differ
    // from a directly rounded one. At a scale of 1.5, x 1 and width 1 give left 2 and right 2 + 2
    // = 4, while the edge at raster 2 would round to 3.
    return RECT{left, top, left + NearestPixel(width * sx), top + NearestPixel(height * sy)};
}

// Takes no lock itself: the four overloads and variants that take a pointer hold the engine lock
// around this call.
HRESULT DrawService::DrawImageInRect(const DrawImageRect& rect)
{
    const bool fullScreen = engine_.Input().FullScreenDisplay();
    const ImageAtlasPlace* placeA = PlaceWithPicture(rect.a, fullScreen);
    const ImageAtlasPlace* placeB = PlaceWithPicture(rect.b, fullScreen);
    if (!placeA && !placeB)
        return S_OK;
    // Each anchor bit measures its edge from the opposite side: 1 for left, 2 for right, 4 for
    // top, 8 for bottom. With x 100, width 200 and a left offset of 30, the left edge is 130
    // without bit 1 and 270 with it; a right offset of 20 gives 280 without bit 2 and 120 with it.
    LONG left = rect.anchors & 1 ? rect.x + rect.width - rect.left : rect.x + rect.left;
    LONG right = rect.anchors & 2 ? rect.x + rect.right : rect.x + rect.width - rect.right;
    LONG top = rect.anchors & 4 ? rect.y + rect.height - rect.top : rect.y + rect.top;
    LONG bottom = rect.anchors & 8 ? rect.y + rect.bottom : rect.y + rect.height - rect.bottom;
    // Positive extra margins move every edge inwards, whichever side it was anchored to.
    left += rect.extraLeft;
    top += rect.extraTop;
    right -= rect.extraRight;
    bottom -= rect.extraBottom;
    // Offsets and margins may use up the whole rectangle or cross over; that counts as nothing to
    // draw, not as an error.
    if (left >= right || top >= bottom)
        return S_OK;

    const DrawingScale scale = frame_.ControlSpace().scale;
    // At least 1, because both sizes are divisors below.
    const LONG rasterWidth = std::max<LONG>(scale.rasterWidth, 1), rasterHeight = std::max<LONG>(scale.rasterHeight, 1);
    // Positions are cut to whole pixels, in 64 bits so that the product cannot overflow, while
    // sizes are rounded. From a raster width of 720 to an output width of 1080, a left of 101
    // becomes 151 and a width of 101 becomes 152, both from 151.5.
    LONG x = static_cast<LONG>(static_cast<std::int64_t>(left) * scale.outputWidth / rasterWidth);
    LONG y = static_cast<LONG>(static_cast<std::int64_t>(top) * scale.outputHeight / rasterHeight);
    LONG width = NearestPixel(static_cast<float>(right - left) * scale.outputWidth / rasterWidth);
    LONG height = NearestPixel(static_cast<float>(bottom - top) * scale.outputHeight / rasterHeight);
    const RECT clip = OutputClip(rect.clipX, rect.clipY, rect.clipWidth, rect.clipHeight);

    if (rect.keepAspect) {
        // When both images have a picture, the shape of image a decides for both.
        const ImageResource* shown = placeA ? rect.a : rect.b;
        const float factor = frame_.Drawing().sizes.horizontalAspectFactor / shown->aspectRatio;
        // The factor is the height wanted for each pixel of width. With factor 0.5, a box of 400 x
        // 100 would need height 200, so the width shrinks to 200 and x moves by 100. A box of 400
        // x 300 keeps its width, takes height 200 and moves down by 50.
        if (static_cast<LONG>(width * factor) > height) {
            const auto fitted = static_cast<LONG>(height / factor);
            x += (width - fitted) / 2;
            width = fitted;
        } else {
            const auto fitted = static_cast<LONG>(width * factor);
            y += (height - fitted) / 2;
            height = fitted;
        }
    }

    const std::vector<ControlQuad> quads{ControlQuad{placeA, placeB, x, y, x + width, y + height}};
    std::vector<DrawVertex> vertices;
    frame_.DrawControl(nullptr, quads, 0, clip, &vertices);
    if (vertices.empty())
        return S_OK;
    // An image without a usable place is passed as null, so neither its page nor its version
    // enters the layer.
    return DrawImagePair(vertices, placeA ? rect.a : nullptr, placeB ? rect.b : nullptr, nullptr, rect.effects);
}

HRESULT DrawService::DrawImageInRect(const DrawImageRect* rect)
{
    if (!rect)
        return E_POINTER;
    // Works on a copy, since the caller's record is const. Margins and clip in the record are
    // ignored here, whatever they hold.
    DrawImageRect plain = *rect;
    plain.extraLeft = plain.extraRight = plain.extraTop = plain.extraBottom = 0;
    plain.clipX = plain.clipY = kNoClipOrigin;
    plain.clipWidth = plain.clipHeight = kNoClipExtent;
    CriticalSectionLock hold(engineLock_);
    return DrawImageInRect(plain);
}

HRESULT DrawService::DrawImageInRectInset(const DrawImageRect* rect)
{
    if (!rect)
        return E_POINTER;
    // Keeps the record's extra margins but ignores its clip.
    DrawImageRect inset = *rect;
    inset.clipX = inset.clipY = kNoClipOrigin;
    inset.clipWidth = inset.clipHeight = kNoClipExtent;
    CriticalSectionLock hold(engineLock_);
    return DrawImageInRect(inset);
}

HRESULT DrawService::DrawImageInRectClipped(const DrawImageRect* rect)
{
    if (!rect)
        return E_POINTER;
    // Keeps the record's clip but ignores its extra margins.
    DrawImageRect clipped = *rect;
    clipped.extraLeft = clipped.extraRight = clipped.extraTop = clipped.extraBottom = 0;
    CriticalSectionLock hold(engineLock_);
    return DrawImageInRect(clipped);
}

HRESULT DrawService::DrawImageInRectEx(const DrawImageRect* rect)
{
    if (!rect)
        return E_POINTER;
    // Margins and clip both count here, so the caller must have filled in every field of the
    // record.
    CriticalSectionLock hold(engineLock_);
    return DrawImageInRect(*rect);
}

// Detach gives the new object's reference to the caller, who has to release it.
HRESULT DrawService::CreateTextLayer(IOsdTextObject** layer)
{
    if (!layer)
        return E_POINTER;
    *layer = MakeComObject<HostTextObject>(engine_).Detach();
    return S_OK;
}

HRESULT DrawService::CreateImageLayer(IOsdPictureObject** layer)
{
    if (!layer)
        return E_POINTER;
    *layer = MakeComObject<HostPictureObject>(engine_).Detach();
    return S_OK;
}

HRESULT DrawService::DrawText(const TextDrawRequest* request)
{
    if (!request)
        return E_POINTER;
    // A request without text or style is a successful call that draws nothing.
    if (!request->text || !request->style)
        return S_OK;
    CriticalSectionLock hold(engineLock_);
    const ComPtr<OnceDrawnText> text = MakeComObject<OnceDrawnText>(frame_.TextHost());
    TextLayer& layer = text->layer;
    const DrawingScale scale = frame_.ControlSpace().scale;
    LayerRect box;
    box.Anchor(request->boxWidth, request->boxHeight, request->left, request->right, request->top, request->bottom,
               request->anchors, scale.rasterWidth, scale.rasterHeight, scale.outputWidth, scale.outputHeight);
    if (box.Empty())
        return S_OK;
    const ThemeFont& style = *request->style;
    // Text, range and box are set before the measuring, and the measuring comes before the upload.
    // SetReady follows only an upload that succeeded.
    layer.SetText(request->text);
    layer.SetRange(request->rangeFirst, request->rangeCount);
    layer.SetBox(box.Left, box.Top, box.Right, box.Bottom);
    layer.MeasureMetrics(style, 0);
    layer.Measure(style, 0, 0, 0);
    if (HRESULT hr = layer.Upload(layer.Slot(0), style, 0, request->key, frame_.UploadDevice()); FAILED(hr))
        return hr;
    layer.SetReady(true);
    // The text object goes along as the layer's owner; without it the layer would die with the
    // local reference when this method returns.
    return layer.Draw(request->x, request->y, static_cast<float>(request->z), kNoClipOrigin, kNoClipOrigin,
                      kNoClipExtent, kNoClipExtent, request->effects, text.Get());
}
