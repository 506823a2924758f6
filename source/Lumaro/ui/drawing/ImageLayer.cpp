/*
 * Draws up to two pictures, or one text, as a textured quad for a control. SetImages requests the
 * pictures through two references and assigns them to two slots; LoadImage decodes a stream, at
 * once or in a queued job, and CompleteLoad hands the result to RenderSlot. DrawClipped then draws
 * what slotA_ and slotB_ hold. Each restart gives a slot a new version, by which a late result is
 * recognised and dropped. The engine lock is taken before the layer's own lock_, and a reference's
 * lock comes last.
 */
#include "Lumaro/ui/drawing/ImageLayer.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/DeviceTextures.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/drawing/LayerQuad.h"
#include "Lumaro/ui/drawing/TextFormat.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/skin/ImageDefinitionName.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "common/ImageOps.h"
#include "idl/OSDScreenMode.h"
#include "platform/d3d/D3DX9.h"
#include "platform/d3d/RenderTexture.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Graphics.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// GIF properties of an animated picture.
constexpr PROPID kLoopCountProperty = 0x5101;

// A slot holds its picture as a texture in osmVMR9 mode and as a DIB surface in the other modes,
// so either one counts.
bool HasPicture(const ImageSlot& slot)
{
    return slot.texture || slot.surface.Bits;
}

} // namespace

// The draw state keeps this layer's address from here until the destructor removes it, and queued
// load jobs carry it too, so the object must stay where it was built.
ImageLayer::ImageLayer(OsdEngine& engine) : engine_(engine)
{
    engine_.Draw().AddImageLayer(this);
}

ImageLayer::~ImageLayer()
{
    // The downloads are cancelled first, outside the engine lock (a work queue's lock
    // comes before it): once cancelled, none delivers into the references.
    for (ImageRef& reference : references_)
        engine_.CancelImageRequest(reference);
    // Under the engine lock no image-load job is handing this layer a picture, and the
    // jobs cancelled here never will.
    CriticalSectionLock engineHold(engine_.EngineLock());
    for (const ImageSlot& slot : slots_)
        if (slot.loadingVersion != 0)
            engine_.CancelImageLoad(slot.loadingVersion);
    engine_.Draw().RemoveImageLayer(this);
}

// The result refers to a member that the next call overwrites; a caller that needs the values for
// longer has to copy them.
const ControlDrawSpace& ImageLayer::DrawSpace()
{
    space_ = engine_.Frame().ControlSpace();
    return space_;
}

std::uint64_t ImageLayer::ChromeClock()
{
    return engine_.Pages().ChromeClock();
}

// The number comes from the frame rather than a counter per slot. It serves as both the slot's
// picture version and the key of its load job, while 0 in loadingVersion means that no load is
// awaited.
std::int64_t ImageLayer::NextLoadVersion()
{
    return engine_.Frame().NextLoadVersion();
}

bool ImageLayer::FillBlack()
{
    return placement_.style && placement_.style->blackFill && blackOption_;
}

// Both callers hold lock_, because DrawClipped reads rect_ under it. The edges of rect_ are in
// raster units, while its Width and Height are the size in output pixels.
void ImageLayer::PlaceAt(LONG parentWidth, LONG parentHeight, LONG left, LONG right, LONG top, LONG bottom,
                         DWORD anchors)
{
    const DrawingScale scale = engine_.Frame().ControlSpace().scale;
    rect_ = LayerRect{};
    rect_.Anchor(parentWidth, parentHeight, left, right, top, bottom, anchors, scale.rasterWidth, scale.rasterHeight,
                 scale.outputWidth, scale.outputHeight);
}

HRESULT ImageLayer::Draw(LONG x, LONG y, float z, IEffectStack* effects, IUnknown* owner)
{
    return DrawClipped(x, y, z, kNoClipOrigin, kNoClipOrigin, kNoClipExtent, kNoClipExtent, effects, owner);
}

// Pictures are stretched to the layer when they are rendered, so drawing only positions the
// finished slots. An empty layer or one without a picture succeeds without drawing.
HRESULT ImageLayer::DrawClipped(LONG x, LONG y, float z, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                                IEffectStack* effects, IUnknown* owner)
{
    CriticalSectionLock engineHold(engine_.EngineLock());
    CriticalSectionLock hold(lock_);
    if (rect_.Empty())
        return S_OK;
    const ImageSlot* a = slotA_ >= 0 && HasPicture(slots_[slotA_]) ? &slots_[slotA_] : nullptr;
    const ImageSlot* b = slotB_ >= 0 && HasPicture(slots_[slotB_]) ? &slots_[slotB_] : nullptr;
    if (!a && !b)
        return S_OK;
    const DrawingScale scale = engine_.Frame().ControlSpace().scale;
    // The position goes from raster to output pixels: with Left 100, x 20, a raster 1280 wide and
    // an output 1920 wide, x0 is 120 * 1920 / 1280 = 180. Width and Height are added unscaled
    // because they are output pixels already. The lower bound of 1 avoids a division by zero.
    const LONG x0 = (rect_.Left + x) * scale.outputWidth / std::max<LONG>(scale.rasterWidth, 1);
    const LONG y0 = (rect_.Top + y) * scale.outputHeight / std::max<LONG>(scale.rasterHeight, 1);
    const RECT clip = engine_.Draw().OutputClip(clipX, clipY, clipWidth, clipHeight);
    auto range = [](const ImageSlot* slot) {
        return slot ? TextureRange{slot->texLeft, slot->texTop, slot->texRight, slot->texBottom} : TextureRange{};
    };
    const LONG mode = engine_.Frame().DisplayMode();
    std::vector<DrawVertex> vertices;
    if (!AppendCroppedQuad(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x0 + rect_.Width),
                           static_cast<float>(y0 + rect_.Height), clip, range(a), range(b), z, mode, vertices))
        return S_OK;
    AlignVerticesToPixels(mode, vertices.data(), vertices.size());
    // A missing picture is passed as version 0 with an empty texture range, so the quad can be
    // built with just one of the two present.
    const std::int64_t versionA = a ? a->raster.version : 0, versionB = b ? b->raster.version : 0;
    if (mode == osmVMR9) {
        // In this mode the blank texture takes the place of a missing picture; the other modes
        // pass a null surface instead.
        IDirect3DTexture9* blank = engine_.Frame().Drawing().blankTexture.Get();
        return engine_.Frame().DrawImage(effects, nullptr, vertices.data(), vertices.size(),
                                         a ? a->texture.Get() : blank, b ? b->texture.Get() : blank, nullptr, nullptr,
                                         versionA, versionB, owner);
    }
    return engine_.Frame().DrawImage(effects, nullptr, vertices.data(), vertices.size(), nullptr, nullptr,
                                     a ? const_cast<DibSurface*>(&a->surface) : nullptr,
                                     b ? const_cast<DibSurface*>(&b->surface) : nullptr, versionA, versionB, owner);
}

// Works in three steps: find or request a reference for each name, assign references to slots,
// then load new pictures and render kept ones again. Returns 1 when the first picture has arrived,
// its request is closed or no first name was given, 0 while it is awaited, and a failure code
// otherwise.
HRESULT ImageLayer::SetImages(const std::wstring& nameA, const std::wstring& nameB, bool useCache, bool asynchronous,
                              const ImageLayerPlacement& placement, bool blackOption)
{
    // The pictures are requested before the engine lock is taken: a request cancels and
    // queues downloads, and a work queue's lock comes before the engine lock.
    // A theme definition's name stands for its picture, which is read at once.
    std::wstring resolved[2] = {nameA, nameB};
    bool waitFor[2] = {asynchronous, asynchronous};
    for (int image = 0; image < 2; ++image) {
        std::wstring path;
        if (ResolveImageDefinitionName(engine_.Resources().CurrentTheme(), resolved[image].c_str(), path)) {
            resolved[image] = std::move(path);
            waitFor[image] = false;
        }
    }
    const std::wstring* names[2] = {&resolved[0], &resolved[1]};
    // One reference serves both images when the names match after resolving. Two empty names don't
    // count as shared, as neither has a picture.
    const bool shared = !resolved[0].empty() && resolved[1] == resolved[0];

    // Names already held keep their references; the others take a free one.
    int referenceOf[2] = {-1, -1};
    for (int image = 0; image < 2; ++image) {
        if (names[image]->empty() || (image == 1 && shared))
            continue;
        for (int r = 0; r < 2; ++r)
            if (r != referenceOf[0] && references_[r].name == *names[image]) {
                referenceOf[image] = r;
                break;
            }
    }
    // Requests start after both names have been looked up, so that a new first name can't
    // overwrite the reference the second still uses. With x and y held in references 0 and 1 and z
    // and x asked for, x keeps reference 0 and z is requested into reference 1.
    bool requested[2] = {false, false};
    for (int image = 0; image < 2; ++image) {
        if (names[image]->empty() || (image == 1 && shared))
            continue;
        if (referenceOf[image] < 0) {
            referenceOf[image] = referenceOf[1 - image] == 0 ? 1 : 0;
            requested[image] = true;
            if (HRESULT hr = engine_.RequestImage(references_[referenceOf[image]], *names[image], useCache,
                                                  waitFor[image], nullptr, nullptr);
                FAILED(hr))
                return hr;
        } else if (HRESULT hr = engine_.RefreshImage(references_[referenceOf[image]]); FAILED(hr)) {
            return hr;
        }
    }
    if (shared)
        referenceOf[1] = referenceOf[0];
    CriticalSectionLock engineHold(engine_.EngineLock());
    blackOption_ = blackOption;
    ImageRef* references[2] = {referenceOf[0] >= 0 ? &references_[referenceOf[0]] : nullptr,
                               referenceOf[1] >= 0 ? &references_[referenceOf[1]] : nullptr};
    const void* keys[2] = {placement.keyA, placement.keyB};
    // The same picture under two different keys still needs two slots, since a slot remembers a
    // single key.
    const bool sameSlot = shared && keys[0] == keys[1];

    // A new placement draws both pictures anew; otherwise a picture already drawn for
    // the same request and key keeps its slot.
    int slotOf[2] = {-1, -1};
    bool fresh[2] = {true, true};
    {
        CriticalSectionLock hold(lock_);
        if (!ready_ || dirty_ || !(placement == placement_)) {
            PlaceAt(placement.parentWidth, placement.parentHeight, placement.left, placement.right, placement.top,
                    placement.bottom, placement.anchors);
            placement_ = placement;
            ready_ = true;
            dirty_ = false;
            // All is drawn anew here, so the slots are simply 0 and 1, or 0 for both when picture
            // and key are the same.
            slotOf[0] = references[0] ? 0 : -1;
            slotOf[1] = !references[1] ? -1 : sameSlot ? slotOf[0] : 1;
        } else {
            for (int image = 0; image < 2; ++image) {
                if (!references[image])
                    continue;
                for (int s = 0; s < 2; ++s) {
                    const ImageSlot& slot = slots_[s];
                    // A slot is kept when it was filled from this reference, for the same key and
                    // the same request. A reference requested in this call is excluded, because it
                    // now stands for another name.
                    if (slot.source == references[image] && slot.key == keys[image]
                        && slot.sourceVersion == references[image]->requestedVersion && !requested[image]) {
                        slotOf[image] = s;
                        fresh[image] = false;
                        break;
                    }
                }
            }
            // Free slots are given out after both images have looked for theirs, so a new picture
            // doesn't take the slot the other one keeps. If the first image keeps slot 1, a new
            // second image gets slot 0.
            for (int image = 0; image < 2; ++image)
                if (references[image] && slotOf[image] < 0)
                    slotOf[image] = image == 1 && sameSlot ? slotOf[0] : slotOf[1 - image] == 0 ? 1 : 0;
        }
        // Both indices change under one hold of lock_, so a draw sees either the old pair or the
        // new one.
        slotA_ = slotOf[0];
        slotB_ = slotOf[1];
    }

    HRESULT result = S_OK;
    // The engine lock is still held, which keeps rect_ and placement_ unchanged while the slots
    // are rendered.
    if (!rect_.Empty()) {
        for (int image = 0; image < 2; ++image) {
            // When both images share a slot, the pass for the first has already filled it.
            if (!references[image] || slotOf[image] < 0 || (image == 1 && slotOf[1] == slotOf[0]))
                continue;
            bool hasPicture = false;
            {
                std::lock_guard guard(references[image]->lock);
                hasPicture = references[image]->current != nullptr;
            }
            // With no stream delivered yet there is nothing to decode, and the slot is left as it
            // is in this call.
            if (!hasPicture)
                continue;
            // A failure doesn't end the loop: the other image still gets its turn, and the last
            // failure is returned after it.
            const HRESULT hr = fresh[image] ? LoadImage(slotOf[image], *references[image], keys[image], waitFor[image])
                                            : RenderSlot(slotOf[image]);
            if (FAILED(hr))
                result = hr;
        }
    }
    if (FAILED(result))
        return result;
    // From here the result concerns the first image alone; the second may still be loading when 1
    // is returned.
    if (!references[0])
        return 1;
    {
        CriticalSectionLock hold(lock_);
        if (slotA_ >= 0 && slots_[slotA_].loadingVersion != 0)
            return 0;
        // A picture that arrived but could not be decoded is never shown: the caller
        // shows what stands in for it.
        if (slotA_ >= 0 && FAILED(slots_[slotA_].loadResult))
            return slots_[slotA_].loadResult;
    }
    std::lock_guard guard(references[0]->lock);
    return references[0]->current || references[0]->closed ? 1 : 0;
}

// Called with the engine lock held. It ties the slot to its reference, request and key, which
// SetImages compares later to decide whether the picture can stay.
HRESULT ImageLayer::LoadImage(LONG slot, ImageRef& reference, const void* key, bool asynchronous)
{
    ImageSlot& target = slots_[slot];
    ComPtr<IStream> picture;
    {
        std::lock_guard guard(reference.lock);
        // Holding the stream itself keeps it alive for the decoding even if the reference moves on
        // to another picture.
        picture = reference.current;
    }
    {
        CriticalSectionLock hold(lock_);
        target.source = &reference;
        target.sourceVersion = reference.requestedVersion;
        target.key = key;
        // The old picture goes before decoding starts, so DrawClipped skips this slot until the
        // new one is ready.
        ReleaseSlotTexture(slot);
    }
    const std::int64_t version = RestartSlot(slot, true);
    // The placement is copied now, while the layer can't change, and a queued job works from that
    // copy.
    const SlotPicturePlacement placement = PicturePlacement(FillBlack());
    if (!asynchronous)
        return CompleteLoad(slot, version, DecodeAndDraw(placement, picture.Get()));

    // The worker reads a stream of its own where the picture's stream can make one.
    ComPtr<IStream> own;
    if (FAILED(picture->Clone(&own)) || !own)
        own = picture;
    auto job = std::make_unique<ImageLoadJob>();
    // The slot's version is the job's key, so RestartSlot and the destructor can cancel the job
    // knowing nothing but loadingVersion.
    job->key = RequestKey::FromTicket(static_cast<std::uint64_t>(version));
    job->layer = this;
    job->imageSlot = slot;
    job->placement = placement;
    job->image = std::move(own);
    if (HRESULT hr = engine_.QueueImageLoad(std::move(job)); FAILED(hr)) {
        CriticalSectionLock hold(lock_);
        // No job will ever deliver this version. Left set, it would make SetImages report the
        // picture as awaited for good.
        target.loadingVersion = 0;
        return hr;
    }
    return S_OK;
}

// Clears the slot's raster state, including any animation, and gives it a new version. With
// loading true that version is also the one CompleteLoad will accept; with false, as for text, no
// load result is accepted.
std::int64_t ImageLayer::RestartSlot(LONG slot, bool loading)
{
    std::int64_t awaited = 0, version = 0;
    {
        CriticalSectionLock hold(lock_);
        ImageSlot& target = slots_[slot];
        // The old load's version is saved before it is overwritten, as it is the key needed to
        // cancel that job once lock_ is released.
        awaited = target.loadingVersion;
        target.raster = RasterSlot{};
        version = target.raster.version = NextLoadVersion();
        target.loadingVersion = loading ? version : 0;
        target.loadResult = S_OK;
    }
    if (awaited != 0)
        engine_.CancelImageLoad(awaited);
    return version;
}

// Uses its arguments and none of the layer's fields, so it can run in a job while the layer
// changes. A stream that can't be decoded returns early, with no picture.
LoadedPicture ImageLayer::DecodeAndDraw(const SlotPicturePlacement& placement, IStream* stream)
{
    LoadedPicture loaded;
    // A picture far larger than the layer decodes at a reduced size that still covers
    // what is drawn of it: the layer itself when the picture fills it (cut or
    // stretched), else the picture fitted into it.
    DecodeOptions reduced;
    reduced.fitWidth = placement.size.cx;
    reduced.fitHeight = placement.size.cy;
    reduced.cover = placement.crop || !placement.keepAspect;
    std::unique_ptr<Bitmap> decoded = ImageOps::DecodeBitmap(stream, reduced);
    if (!decoded)
        return loaded;
    loaded.result = DrawPicture(placement, *decoded, &loaded.picture, &loaded.box);
    // The decoded bitmap is kept just for pictures with more than one time frame. It is handed
    // over after DrawPicture has drawn from it; for a still picture it is freed here.
    if (SUCCEEDED(loaded.result) && decoded->GetFrameCount(FrameDimensionTime) > 1)
        loaded.animation = std::move(decoded);
    return loaded;
}

// Takes over a decoded picture if the slot still waits for it. S_FALSE means the result came too
// late and was dropped.
HRESULT ImageLayer::CompleteLoad(LONG slot, std::int64_t version, LoadedPicture loaded)
{
    {
        CriticalSectionLock hold(lock_);
        ImageSlot& target = slots_[slot];
        // Both numbers must match: a restart replaces the two of them, and ReleasePicture can
        // renew the raster version on its own. In either case the slot has moved on and must not
        // receive this picture.
        if (target.loadingVersion != version || target.raster.version != version)
            return S_FALSE;
        target.loadingVersion = 0;
        // The result is stored as well as returned, since for a queued load SetImages has already
        // returned and can report the failure at its next call.
        target.loadResult = loaded.result;
        if (FAILED(loaded.result))
            return loaded.result;
        target.raster.prepared = std::move(loaded.picture);
        target.raster.preparedVersion = version;
        target.raster.box = loaded.box;
    }
    // The animation is in place before RenderSlot runs, so the first rendering already finds it.
    if (loaded.animation)
        SetAnimation(slot, std::move(loaded.animation));
    return RenderSlot(slot);
}

void ImageLayer::SetAnimation(LONG slot, std::unique_ptr<Bitmap> animation)
{
    CriticalSectionLock hold(lock_);
    RasterSlot& state = slots_[slot].raster;
    state.frameCount = animation->GetFrameCount(FrameDimensionTime);
    // GIF delays are in hundredths of a second, so a stored 5 becomes 50 milliseconds. A negative
    // value counts as 0, which keeps the conversion to DWORD from producing a huge delay.
    state.frameDelay =
        static_cast<DWORD>(std::max<LONG>(ImageOps::GetPropertyInt(*animation, PropertyTagFrameDelay), 0)) * 10;
    state.loopLimit = ImageOps::GetPropertyInt(*animation, kLoopCountProperty);
    // Frame -1 means that no frame has been chosen yet, so frame 0 counts as a change.
    state.currentFrame = -1;
    state.loopCount = 0;
    // The move comes last because the lines above still read from the bitmap.
    state.animation = std::move(animation);
}

HRESULT ImageLayer::RenderSlot(LONG slot)
{
    const ImageLayerStyle* style = placement_.style;
    const ImageDefinition* maskDefinition = style ? style->mask : nullptr;
    const ImageDefinition* overlayDefinition = style ? style->overlay : nullptr;
    // The second overlay applies to the second picture just when it has a slot of its own; a
    // shared slot gets the common overlay.
    if (style && style->secondOverlay && slot == slotB_ && slotB_ != slotA_)
        overlayDefinition = style->secondOverlay;
    const ControlImage mask =
        engine_.Frame().ControlImageOf(maskDefinition, maskDefinition ? maskDefinition->image : nullptr);
    const ControlImage overlay =
        engine_.Frame().ControlImageOf(overlayDefinition, overlayDefinition ? overlayDefinition->image : nullptr);
    const HRESULT hr =
        Render(slot, &mask, &overlay, placement_.warp[0], placement_.warp[1], placement_.warp[2], placement_.warp[3]);
    // S_FALSE is turned into S_OK, so that from CompleteLoad it can stand for a dropped result and
    // nothing else.
    return hr == S_FALSE ? S_OK : hr;
}

// The slot number is ignored because both pictures share one placement.
HRESULT ImageLayer::RenderPicture(LONG, Bitmap& frame, bool fillBlack, std::unique_ptr<Bitmap>* picture, RECT* box)
{
    return DrawPicture(PicturePlacement(fillBlack), frame, picture, box);
}

// Collects by value what DrawPicture needs, so a job needs no access to rect_ or placement_. The
// edges are in raster units and the size in output pixels, with the scale to convert between them.
SlotPicturePlacement ImageLayer::PicturePlacement(bool fillBlack)
{
    SlotPicturePlacement result;
    result.scale = engine_.Frame().ControlSpace().scale;
    result.edges = RECT{rect_.Left, rect_.Top, rect_.Right, rect_.Bottom};
    result.size = SIZE{rect_.Width, rect_.Height};
    std::copy(std::begin(placement_.margins), std::end(placement_.margins), result.margins);
    result.keepAspect = placement_.keepAspect;
    result.crop = placement_.crop;
    result.fillBlack = fillBlack;
    return result;
}

// Draws the picture into a new bitmap of the layer's output size, and returns in box the raster
// rectangle it was fitted to. The fitting is done in raster units and converted to output pixels
// at the end.
HRESULT ImageLayer::DrawPicture(const SlotPicturePlacement& placement, Bitmap& frame, std::unique_ptr<Bitmap>* picture,
                                RECT* box)
{
    const SIZE size = placement.size;
    if (size.cx <= 0 || size.cy <= 0)
        return E_FAIL;
    std::unique_ptr<Bitmap> result;
    if (FAILED(Bitmap::Create(size.cx, size.cy, PixelFormat32bppARGB, &result)))
        return E_OUTOFMEMORY;

    // The box inside the layer (raster pixels), narrowed by the margins.
    const LONG* margins = placement.margins;
    const RECT& edges = placement.edges;
    // The margins are ordered left, right, top, bottom, and a negative one counts as 0, so the box
    // never reaches outside the layer.
    LONG left = std::max<LONG>(margins[0], 0), top = std::max<LONG>(margins[2], 0);
    LONG right = edges.right - edges.left - std::max<LONG>(margins[1], 0);
    LONG bottom = edges.bottom - edges.top - std::max<LONG>(margins[3], 0);
    const LONG pictureWidth = frame.GetWidth(), pictureHeight = frame.GetHeight();
    RectF source{0, 0, static_cast<float>(pictureWidth), static_cast<float>(pictureHeight)};
    const LONG boxWidth = right - left, boxHeight = bottom - top;
    // Sizes of zero or less skip the fitting, which would otherwise divide by them.
    if (placement.keepAspect && boxWidth > 0 && boxHeight > 0 && pictureWidth > 0 && pictureHeight > 0) {
        // Cross-multiplying compares the proportions without rounding, and 64 bits keep large
        // products from overflowing. A 1600 x 900 picture in a 400 x 300 box gives 480000 against
        // 360000, so it is the wider one.
        const bool wider =
            static_cast<std::int64_t>(pictureWidth) * boxHeight > static_cast<std::int64_t>(pictureHeight) * boxWidth;
        if (placement.crop) {
            // The picture is cut to the box's proportions, centred.
            if (wider) {
                // For 1600 x 900 in a 400 x 300 box the cut is 900 * 400 / 300 = 1200 wide and
                // starts at X 200, so 200 pixels go on either side.
                source.Width = static_cast<float>(pictureHeight) * boxWidth / boxHeight;
                source.X = (pictureWidth - source.Width) / 2;
            } else {
                source.Height = static_cast<float>(pictureWidth) * boxHeight / boxWidth;
                source.Y = (pictureHeight - source.Height) / 2;
            }
        } else if (wider) {
            // For 1600 x 900 in a 400 x 300 box the height becomes 400 * 900 / 1600 = 225. The top
            // moves down by 37 and the bottom ends at 262, leaving bars above and below.
            const LONG height = static_cast<LONG>(static_cast<std::int64_t>(boxWidth) * pictureHeight / pictureWidth);
            top += (boxHeight - height) / 2;
            bottom = top + height;
        } else {
            const LONG width = static_cast<LONG>(static_cast<std::int64_t>(boxHeight) * pictureWidth / pictureHeight);
            left += (boxWidth - width) / 2;
            right = left + width;
        }
    }

    Graphics graphics(result.get());
    // The black goes in before the picture, so it shows in the margins and bars and through
    // transparent parts of the picture.
    if (placement.fillBlack)
        graphics.Clear(0xFF000000u);
    graphics.SetInterpolationMode(InterpolationModeBilinear);
    const DrawingScale& scale = placement.scale;
    const float sx = scale.OutputPerRasterX(), sy = scale.OutputPerRasterY();
    // Rounding outwards covers pixels that the box touches in part: at scale 1.5, edges 1 and 3
    // map to 1.5 and 4.5, and the target runs from 1 to 5.
    const float x0 = std::floor(left * sx), y0 = std::floor(top * sy);
    const RectF target{x0, y0, std::ceil(right * sx) - x0, std::ceil(bottom * sy) - y0};
    if (target.Width > 0 && target.Height > 0)
        graphics.DrawImage(frame, target, source);
    *box = RECT{left, top, right, bottom};
    *picture = std::move(result);
    return S_OK;
}

void ImageLayer::ReleaseSlotTexture(LONG slot)
{
    slots_[slot].texture = nullptr;
    slots_[slot].surface.Destroy();
}

// The display mode picks the form that DrawClipped reads in that mode, so the two must use the
// same test.
HRESULT ImageLayer::UploadPicture(LONG slot, Bitmap& picture, LONG width, LONG height)
{
    return engine_.Frame().DisplayMode() == osmVMR9 ? UploadBitmap(slot, picture, width, height)
                                                    : StoreBitmap(slot, picture, width, height);
}

// Copies the bitmap through a system-memory surface into a texture two pixels larger each way,
// with the picture starting at (1, 1). The slot is changed after all steps have succeeded.
HRESULT ImageLayer::UploadBitmap(LONG slot, Bitmap& bitmap, LONG width, LONG height)
{
    FrameState& state = engine_.Frame().Drawing();
    IDirect3DDevice9* device = state.renderDevice ? state.renderDevice.Get() : state.boundDevice.Get();
    if (!device)
        return E_FAIL;
    ImageSlot& target = slots_[slot];
    const ::Rect whole{0, 0, static_cast<int>(width), static_cast<int>(height)};
    BitmapData data;
    if (FAILED(bitmap.LockBits(&whole, ImageLockModeRead, PixelFormat32bppARGB, &data)))
        return E_FAIL;
    ComPtr<IDirect3DSurface9> system;
    ComPtr<IDirect3DTexture9> texture;
    ComPtr<IDirect3DSurface9> level;
    UINT textureWidth = 0, textureHeight = 0;
    const RECT area{0, 0, width, height};
    const POINT corner{1, 1};
    HRESULT hr = CreateSystemMemorySurface(device, width, height, D3DFMT_A8R8G8B8, &system);
    if (SUCCEEDED(hr))
        hr = CreateRenderTexture(device, width + 2, height + 2, D3DFMT_A8R8G8B8, 0, &texture, &textureWidth,
                                 &textureHeight);
    // Source and target areas are equal and no filter is set, so the pixels are copied one to one.
    if (SUCCEEDED(hr))
        hr = D3DXLoadSurfaceFromMemory(system.Get(), nullptr, &area, data.Scan0, D3DFMT_A8R8G8B8,
                                       static_cast<UINT>(data.Stride), nullptr, &area, D3DX_FILTER_NONE, 0);
    // Unlocking comes before the result is looked at, so the bitmap is released on failure as
    // well.
    bitmap.UnlockBits(&data);
    if (SUCCEEDED(hr))
        hr = texture->GetSurfaceLevel(0, &level);
    // Direct3D 9 lets UpdateSurface copy from system memory to the default pool, which is why the
    // pixels take the way through the extra surface.
    if (SUCCEEDED(hr))
        hr = device->UpdateSurface(system.Get(), &area, level.Get(), &corner);
    if (FAILED(hr))
        return hr;
    target.texture = std::move(texture);
    // The coordinates are fractions of the size the texture really got, which can differ from the
    // size asked for. A picture 254 wide in a texture 256 wide runs from 1/256 to 255/256.
    target.texLeft = 1.0f / textureWidth;
    target.texTop = 1.0f / textureHeight;
    target.texRight = static_cast<float>(width + 1) / textureWidth;
    target.texBottom = static_cast<float>(height + 1) / textureHeight;
    return S_OK;
}

HRESULT ImageLayer::StoreBitmap(LONG slot, Bitmap& bitmap, LONG width, LONG height)
{
    ImageSlot& target = slots_[slot];
    if (HRESULT hr = target.surface.Create(nullptr, width + 2, height + 2); FAILED(hr))
        return hr;
    if (HRESULT hr = ImageOps::LockBits(bitmap, *target.surface.Bitmap, 1, 1, width, height); FAILED(hr))
        return hr;
    // Unlike the texture's fractions, these coordinates are whole pixels of the surface: a picture
    // 254 wide runs from 1 to 255.
    target.texLeft = target.texTop = 1;
    target.texRight = static_cast<float>(width + 1);
    target.texBottom = static_cast<float>(height + 1);
    return S_OK;
}

// Clearing source and key keeps SetImages from taking the slot for one that still holds a
// requested picture. The version is renewed if a picture was really there.
void ImageLayer::ReleasePicture(LONG slot)
{
    CriticalSectionLock hold(lock_);
    ImageSlot& target = slots_[slot];
    if (HasPicture(target)) {
        ReleaseSlotTexture(slot);
        target.raster.version = NextLoadVersion();
    }
    target.source = nullptr;
    target.sourceVersion = 0;
    target.key = nullptr;
}

// Gives the name for the first slot while it holds a picture. Text has no source, because DrawText
// clears it, and so yields an empty name.
std::wstring ImageLayer::ShownPictureName()
{
    CriticalSectionLock engineHold(engine_.EngineLock());
    CriticalSectionLock hold(lock_);
    if (slotA_ < 0 || !HasPicture(slots_[slotA_]))
        return {};
    for (ImageRef& reference : references_) {
        if (&reference == slots_[slotA_].source) {
            std::lock_guard guard(reference.lock);
            return reference.name;
        }
    }
    return {};
}

void ImageLayer::ReleaseTextures()
{
    // The references keep their pictures: names that stay the same are drawn from them
    // again at the next SetImages.
    CriticalSectionLock hold(lock_);
    // With ready_ false the next SetImages takes the path that loads both pictures anew, even if
    // the placement is the same.
    ready_ = false;
    for (LONG slot = 0; slot < 2; ++slot)
        ReleaseSlotTexture(slot);
}

// The text always uses slot 0 and covers the whole parent, as all margins are 0. The second slot
// is switched off so that an earlier picture isn't drawn along with it.
HRESULT ImageLayer::SetText(const std::wstring& text, const ThemeFont* style, const ImageDefinition* mask,
                            LONG parentWidth, LONG parentHeight, float angle, float dx, float dy)
{
    CriticalSectionLock engineHold(engine_.EngineLock());
    {
        CriticalSectionLock hold(lock_);
        PlaceAt(parentWidth, parentHeight, 0, 0, 0, 0, 0);
        slotA_ = 0;
        slotB_ = -1;
    }
    if (rect_.Empty())
        return S_OK;
    return DrawText(0, text, style, mask, angle, dx, dy);
}

HRESULT ImageLayer::DrawText(LONG slot, const std::wstring& text, const ThemeFont* style, const ImageDefinition* mask,
                             float angle, float dx, float dy)
{
    ReleasePicture(slot);
    // Restarting with loading false also cancels a picture still being decoded for this slot,
    // which would otherwise replace the text.
    RestartSlot(slot, false);
    std::unique_ptr<Bitmap> bitmap;
    if (FAILED(Bitmap::Create(rect_.Width, rect_.Height, PixelFormat32bppARGB, &bitmap)))
        return E_OUTOFMEMORY;
    const DrawingScale scale = engine_.Frame().ControlSpace().scale;
    // Without text or a font the bitmap stays blank but is still uploaded, so setting an empty
    // text replaces the one before.
    if (!text.empty() && style && style->font && style->font->baseFont) {
        Graphics graphics(bitmap.get());
        graphics.SetInterpolationMode(InterpolationModeBilinear);
        graphics.SetTextRenderingHint(TextRenderingHintAntiAlias);
        graphics.RotateTransform(angle);
        graphics.TranslateTransform(dx, dy);
        graphics.ScaleTransform(scale.OutputPerRasterX(), scale.OutputPerRasterY());
        // The layout reaches as far as the bitmap's corners mapped back to drawing units.
        const double radians = angle * 3.14159265358979323846 / 180.0;
        const double cosine = std::cos(radians), sine = std::sin(radians);
        float right = 0, bottom = 0;
        for (const auto& [px, py] :
             {std::pair{0.0, 0.0}, std::pair{double(rect_.Width), 0.0}, std::pair{0.0, double(rect_.Height)},
              std::pair{double(rect_.Width), double(rect_.Height)}}) {
            const double ux = px / scale.OutputPerRasterX() - dx, uy = py / scale.OutputPerRasterY() - dy;
            // Once the text is rotated, any of the four corners can be the farthest, so the
            // largest value of all is taken. Starting from 0 keeps the layout's size from going
            // negative.
            right = std::max(right, static_cast<float>(ux * cosine + uy * sine));
            bottom = std::max(bottom, static_cast<float>(-ux * sine + uy * cosine));
        }
        StringFormat format;
        TextFormat::ApplySimple(format, *style, engine_.Resources().RightToLeftReading());
        graphics.DrawString(text, *style->font->baseFont, RectF{0, 0, right, bottom}, &format,
                            SolidBrush(ThemeColourToArgb(style->style.colour)));
    }
    if (mask && mask->image) {
        std::unique_ptr<Bitmap> maskPicture;
        // If the mask's bitmap can't be created, the text is shown unmasked rather than not at
        // all.
        if (SUCCEEDED(Bitmap::Create(rect_.Width, rect_.Height, PixelFormat32bppARGB, &maskPicture))) {
            Graphics graphics(maskPicture.get());
            graphics.SetInterpolationMode(InterpolationModeBilinear);
            // The mask's size comes from the edges and is in raster units, while both bitmaps have
            // the output size.
            const LONG width = rect_.Right - rect_.Left, height = rect_.Bottom - rect_.Top;
            engine_.Frame().DrawControlScaled(mask, mask->image, nullptr, nullptr, nullptr, 0, 0, width, height, 0, 0,
                                              0, width, height, &graphics);
            // The mask is applied after the text is complete and before the upload, so the slot
            // receives the finished picture.
            MaskPictureAlpha(*bitmap, *maskPicture);
        }
    }
    return UploadPicture(slot, *bitmap, rect_.Width, rect_.Height);
}
