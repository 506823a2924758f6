/*
 * Measures a text in raster pixels, draws it into a bitmap of output pixels and copies that to a
 * texture in the Direct3D mode. MeasureMetrics comes first, because its sizes decide the alignment
 * of later formats and the length of the fades. Measure then fixes the box, the insets and the
 * bitmap size that Upload relies on. Upload clears a slot's surface and lets Render draw outline
 * or shadow, text and fade in that order. Slots keep their surfaces and textures between uploads
 * until a new size releases them.
 */
#include "Lumaro/ui/drawing/TextLayer.h"

#include "Lumaro/ui/drawing/DeviceTextures.h"
#include "Lumaro/ui/drawing/DrawingGeometry.h"
#include "Lumaro/ui/drawing/TextFade.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "idl/OSDScreenMode.h"
#include "platform/d3d/D3DX9.h"
#include "platform/d3d/RenderTexture.h"
#include "platform/gfx/Graphics.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// Wide enough that a layout rectangle never limits the text along that side.
constexpr float kUnlimitedExtent = 4294967296.0f;

// The offsets an outline is stamped at: the ring around the text, or the 5 x 5 square
// without its centre when outlines are thick.
std::vector<POINT> OutlineOffsets(bool thick)
{
    // A reach of 1 gives 9 - 1 = 8 offsets, a reach of 2 gives 25 - 1 = 24; each one costs a full
    // blend in DrawOutline.
    const LONG reach = thick ? 2 : 1;
    std::vector<POINT> offsets;
    for (LONG y = -reach; y <= reach; ++y)
        for (LONG x = -reach; x <= reach; ++x)
            if (x != 0 || y != 0)
                offsets.push_back({x, y});
    return offsets;
}

} // namespace

TextLayer::TextLayer(TextLayerHost& host) : host_(host)
{
    // The host keeps this raw pointer until the destructor takes it back, so the host has to
    // outlive the layer.
    host_.AddTextLayer(this);
}

TextLayer::~TextLayer()
{
    host_.RemoveTextLayer(this);
}

void TextLayer::SetBox(LONG left, LONG top, LONG right, LONG bottom)
{
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
}

// A negative count with a first other than 0 means the rest of the text; ClipToRange works out the
// length.
void TextLayer::SetRange(LONG first, LONG count)
{
    rangeFirst_ = first;
    rangeCount_ = count;
}

TextFit TextLayer::Fit() const
{
    // The text size is that of the last MeasureMetrics. While it is still 0 the text counts as
    // fitting, so the style's horizontal alignment applies.
    return {static_cast<float>(right_ - left_), static_cast<float>(bottom_ - top_), metrics_.textWidth,
            metrics_.textHeight};
}

const Font* TextLayer::PrepareFormat(const ThemeFont& style, LONG delta, StringFormat& format) const
{
    if (!style.font)
        return nullptr;
    TextFormat::Apply(format, style, options_, Fit(), host_.RightToLeft());
    return style.font->GetSizedFont(delta);
}

void TextLayer::ScaleToOutput(Graphics& graphics) const
{
    const DrawingScale scale = host_.Scale();
    // Layout stays in raster pixels and the transform does the scaling: at a scale of 1.5 a box
    // 100 wide covers 150 bitmap pixels.
    graphics.ScaleTransform(scale.OutputPerRasterX(), scale.OutputPerRasterY());
}

void TextLayer::MeasureMetrics(const ThemeFont& style, LONG delta)
{
    // Cleared before PrepareFormat, which reads these sizes through Fit: otherwise the previous
    // text's size would choose the alignment of this measurement. An early return also leaves
    // zeros.
    metrics_ = {};
    StringFormat format;
    const Font* font = PrepareFormat(style, delta, format);
    std::unique_ptr<Bitmap> dib;
    std::unique_ptr<Graphics> graphics;
    // Nothing is drawn into this one-pixel bitmap; it exists to give the measuring a Graphics.
    if (!font || FAILED(Bitmap::Create(1, 1, PixelFormat32bppARGB, &dib))
        || FAILED(Graphics::FromImage(dib.get(), &graphics)))
        return;
    graphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    ScaleToOutput(*graphics);
    const float left = static_cast<float>(left_), top = static_cast<float>(top_);
    // One side is left open so that the true extent comes out, even beyond the box: wrapped text
    // keeps its width and grows in height, a single line keeps its height and grows in width. Fit
    // later compares these sizes with the box.
    const RectF layout = options_.multiLine ? RectF{left, top, static_cast<float>(right_ - left_), kUnlimitedExtent}
                                            : RectF{left, top, kUnlimitedExtent, static_cast<float>(bottom_ - top_)};
    RectF box;
    int lines = 0;
    if (SUCCEEDED(graphics->MeasureString(text_, *font, layout, &format, &box, nullptr, &lines))) {
        metrics_.textWidth = box.Width;
        metrics_.textHeight = box.Height;
        metrics_.linesFilled = lines;
    }
    RectF charBox;
    if (SUCCEEDED(
            graphics->MeasureString(L"A", *font, RectF{0, 0, kUnlimitedExtent, kUnlimitedExtent}, &format, &charBox))) {
        metrics_.charWidth = charBox.Width;
        metrics_.charHeight = charBox.Height;
    }
    const FontFamilyMetrics& family = font->GetFamilyMetrics();
    // The family's values are in design units, so they are divided by the em height and multiplied
    // by the font size: an ascent of 1854 in an em of 2048 at size 20 gives about 18.1. The check
    // avoids a division by zero.
    if (family.emHeight > 0) {
        metrics_.ascent = static_cast<float>(family.cellAscent) / family.emHeight * font->GetSize();
        metrics_.descent = static_cast<float>(family.cellDescent) / family.emHeight * font->GetSize();
    }
}

int TextLayer::Measure(const ThemeFont& style, LONG delta, float insetX, float insetY)
{
    RectF measured;
    StringFormat format;
    std::unique_ptr<Bitmap> dib;
    std::unique_ptr<Graphics> graphics;
    if (const Font* font = PrepareFormat(style, delta, format); font
        && SUCCEEDED(Bitmap::Create(1, 1, PixelFormat32bppARGB, &dib))
        && SUCCEEDED(Graphics::FromImage(dib.get(), &graphics))) {
        graphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
        ScaleToOutput(*graphics);
        const float leftInset = host_.RightToLeft() ? 0 : insetX;
        const RectF layout{left_ - leftInset, top_ - insetY, right_ - left_ + insetX, bottom_ - top_ + insetY};
        RectF box;
        if (SUCCEEDED(graphics->MeasureString(text_, *font, layout, &format, &box))) {
            const RectF limits{static_cast<float>(left_), static_cast<float>(top_), static_cast<float>(right_ - left_),
                               static_cast<float>(bottom_ - top_)};
            // Text outside the layer's box must not enlarge the bitmap. A text from 10 to 250 in a
            // box from 10 to 110 is cut to a width of 100; with an inset of 3 its X is then stored
            // as 7, and Upload and Draw add the 3 back.
            IntersectRectF(&measured, box, limits);
            measured.X -= insetX;
            measured.Y -= insetY;
        }
    }
    insetX_ = insetX;
    insetY_ = insetY;
    // The bitmap holds the box in output pixels: a new viewport may change it alone.
    const DrawingScale scale = host_.Scale();
    // Rounded up so that a partly covered last column or row still has a pixel: 33.2 raster pixels
    // at a scale of 1.5 are 49.8, hence 50.
    const LONG bitmapWidth = static_cast<LONG>(std::ceil(measured.Width * scale.OutputPerRasterX()));
    const LONG bitmapHeight = static_cast<LONG>(std::ceil(measured.Height * scale.OutputPerRasterY()));
    // The result speaks of size and position alone: a different text with the same box also
    // returns 0 and keeps the slots, with their old drawing, until the next Upload.
    if (measured.X == measured_.X && measured.Y == measured_.Y && measured.Width == measured_.Width
        && measured.Height == measured_.Height && bitmapWidth == bitmapWidth_ && bitmapHeight == bitmapHeight_)
        return 0;
    measured_ = measured;
    bitmapWidth_ = bitmapWidth;
    bitmapHeight_ = bitmapHeight;
    // Upload and UploadToDevice reuse what a slot already holds without comparing sizes, so
    // objects made for the old bitmap size have to go here.
    ReleaseSlot(slots_[0]);
    ReleaseSlot(slots_[1]);
    return 1;
}

void TextLayer::ClipToRange(Graphics& graphics, const Font& font, const RectF& layout, const StringFormat& format) const
{
    if (!HasRange())
        return;
    // The range is set on a copy, since the caller goes on drawing with the unchanged format.
    StringFormat ranged = format;
    // With 12 characters and a first of 4, a negative count becomes 8. A first beyond the end
    // would give a negative length, which is raised to 0 below.
    const LONG count = rangeCount_ < 0 ? static_cast<LONG>(text_.size()) - rangeFirst_ : rangeCount_;
    const CharacterRange range{static_cast<int>(rangeFirst_), static_cast<int>(std::max<LONG>(count, 0))};
    Region region;
    // The whole text is still laid out and drawn, so the visible characters stay where they would
    // be without a range; the clip hides the others. If measuring fails the clip stays as it was
    // and the whole text shows.
    if (SUCCEEDED(ranged.SetMeasurableCharacterRanges(1, &range))
        && SUCCEEDED(graphics.MeasureCharacterRanges(text_, font, layout, ranged, 1, &region)))
        graphics.IntersectClip(region);
}

// Draws the text once into a scratch surface as large as the target, then stamps that surface at
// each offset. The offsets are bitmap pixels, so the outline keeps its thickness whatever the
// output scale.
HRESULT TextLayer::DrawOutline(DeviceContext* target, const Font& font, const RectF& layout, const RectF& clip,
                               const StringFormat& format, std::uint32_t argb) const
{
    const Bitmap* picture = target->GetBitmap();
    DibSurface outline;
    if (HRESULT result = outline.Create(nullptr, picture->GetWidth(), picture->GetHeight()); FAILED(result))
        return result;
    std::unique_ptr<Graphics> graphics;
    if (HRESULT result = Graphics::FromDc(outline.Dc.get(), &graphics); FAILED(result))
        return result;
    graphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    ScaleToOutput(*graphics);
    graphics->SetClip(clip);
    ClipToRange(*graphics, font, layout, format);
    graphics->SetCompositingMode(CompositingModeSourceCopy);
    graphics->DrawString(text_, font, layout, &format, SolidBrush(argb));
    // The constant alpha of 255 leaves the blending to each pixel's own alpha, so the soft edges
    // of the glyphs survive and overlapping stamps add up to a closed ring.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (const POINT& offset : OutlineOffsets(host_.ThickOutline()))
        AlphaBlend(target, offset.x, offset.y, outline.Width, outline.Height, outline.Dc.get(), 0, 0, outline.Width,
                   outline.Height, blend);
    return S_OK;
}

HRESULT TextLayer::ApplyFade(DeviceContext* target, const RectF& layout, LONG key) const
{
    BOOL left = FALSE, right = FALSE, up = FALSE, down = FALSE;
    scroll_.GetFlags(key, &left, &right, &up, &down);
    // The scroll reckons from the start of the reading direction, which is the right edge here, so
    // its hidden start and end change sides.
    if (host_.RightToLeft())
        std::swap(left, right);
    if (!left && !right && !up && !down)
        return S_OK;
    const Bitmap* picture = target->GetBitmap();
    DibSurface mask;
    if (HRESULT result = mask.Create(nullptr, picture->GetWidth(), picture->GetHeight()); FAILED(result))
        return result;
    std::unique_ptr<Graphics> graphics;
    if (HRESULT result = Graphics::FromDc(mask.Dc.get(), &graphics); FAILED(result))
        return result;
    ScaleToOutput(*graphics);
    graphics->SetCompositingMode(CompositingModeSourceCopy);
    const std::unique_ptr<Brush> brush = MakeFadeBrush(0xFFFFFFFFu, measured_.Width, measured_.Height, left, right, up,
                                                       down, metrics_.charWidth, metrics_.charHeight);
    graphics->FillRectangle(*brush, layout);
    // Drawing on the mask has to be over before its bits are read below.
    graphics.reset();
    // The pixels are premultiplied: alpha x m / 256 with straight colours x 255 / 256 is
    // every premultiplied colour x m x 255 / 65536.
    cairo_surface_flush(picture->Surface());
    for (int y = 0; y < mask.Height; ++y) {
        std::uint32_t* row = SurfaceRow(picture->Surface(), y);
        const std::uint32_t* maskRow = mask.Bits + static_cast<size_t>(y) * mask.Width;
        for (int x = 0; x < mask.Width; ++x) {
            // Just the mask's alpha counts. For a pixel 0xFF804020 and m = 128 the results are a =
            // 127, r = 63, g = 31, b = 15. The colour factor is slightly below the alpha factor,
            // so no colour ends up above its alpha, as premultiplied pixels require. The largest
            // product, 255 x 255 x 255, fits in 32 bits.
            const std::uint32_t m = maskRow[x] >> 24;
            const std::uint32_t p = row[x];
            const std::uint32_t a = (p >> 24) * m / 256;
            const std::uint32_t r = ((p >> 16) & 0xFF) * m * 255 / 65536;
            const std::uint32_t g = ((p >> 8) & 0xFF) * m * 255 / 65536;
            const std::uint32_t b = (p & 0xFF) * m * 255 / 65536;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Cairo has to be told of pixels written behind its back, just as the flush above was needed
    // before reading them.
    cairo_surface_mark_dirty(picture->Surface());
    return S_OK;
}

HRESULT TextLayer::Render(DeviceContext* target, const ThemeFont& style, LONG delta, const RectF& rectangle, LONG key)
{
    StringFormat format;
    const Font* font = PrepareFormat(style, delta, format);
    if (!font || !target || !target->GetBitmap())
        return S_OK;
    const float insetX = host_.RightToLeft() ? 0 : insetX_;
    const RectF layout{rectangle.X - insetX, rectangle.Y - insetY_ + 1, rectangle.Width + insetX,
                       rectangle.Height + insetY_};
    const std::uint32_t textArgb = ThemeColourToArgb(style.style.colour);
    const std::uint32_t secondArgb = ThemeColourToArgb(style.style.secondColour);
    // The outline goes down first because its stamps also cover the inside of the glyphs; the text
    // drawn later hides that part. A value of 2 selects the shadow further down, and other values
    // draw the text alone.
    if (style.style.outline == 1)
        if (HRESULT result = DrawOutline(target, *font, layout, rectangle, format, secondArgb); FAILED(result))
            return result;

    std::unique_ptr<Graphics> graphics;
    if (HRESULT result = Graphics::FromDc(target, &graphics); FAILED(result))
        return result;
    graphics->SetCompositingMode(CompositingModeSourceOver);
    graphics->SetTextRenderingHint(TextRenderingHintAntiAlias);
    graphics->ResetTransform();
    ScaleToOutput(*graphics);
    graphics->SetClip(rectangle);
    ClipToRange(*graphics, *font, layout, format);
    if (style.style.outline == 2) {
        // The shift is in raster pixels under the transform, so unlike the outline the shadow's
        // distance grows with the output scale.
        const RectF shadow{layout.X + 1, layout.Y + 1, layout.Width, layout.Height};
        graphics->DrawString(text_, *font, shadow, &format, SolidBrush(secondArgb));
    }
    graphics->DrawString(text_, *font, layout, &format, SolidBrush(textArgb));
    // Ends the drawing before ApplyFade changes the same pixels directly. The fade comes last so
    // that it takes outline and shadow along with the text.
    graphics.reset();
    return ApplyFade(target, layout, key);
}

HRESULT TextLayer::Upload(TextTextureSlot& slot, const ThemeFont& style, LONG delta, LONG key, IDirect3DDevice9* device)
{
    // Taken before anything can fail, so a failed upload also changes the version.
    slot.version = host_.NextLoadVersion();
    HRESULT result = S_OK;
    if (style.font && measured_.Width > 0 && measured_.Height > 0 && bitmapWidth_ > 0 && bitmapHeight_ > 0) {
        if (!slot.surface.Bits)
            result = slot.surface.Create(nullptr, bitmapWidth_, bitmapHeight_);
        if (SUCCEEDED(result)) {
            // A reused surface still holds the last drawing, and Render blends over what is there.
            std::fill_n(slot.surface.Bits, static_cast<size_t>(slot.surface.Width) * slot.surface.Height, 0u);
            cairo_surface_mark_dirty(slot.surface.Bitmap->Surface());
            // Moves the layout so that the measured text starts at the bitmap's corner. With the
            // box at 10, a stored X of 37 and an inset of 3, the text starts at 40, so the origin
            // is -30.
            const RectF origin{-(measured_.X + insetX_ - left_), -(measured_.Y + insetY_ - top_),
                               static_cast<float>(right_ - left_), static_cast<float>(bottom_ - top_)};
            result = Render(slot.surface.Dc.get(), style, delta, origin, key);
        }
        if (SUCCEEDED(result) && host_.DisplayMode() == osmVMR9 && device)
            result = UploadToDevice(slot, device);
    }
    if (host_.DisplayMode() != osmVMR9) {
        slot.textureRect[0] = slot.textureRect[1] = 0;
        slot.textureRect[2] = static_cast<float>(bitmapWidth_);
        slot.textureRect[3] = static_cast<float>(bitmapHeight_);
    }
    // Recorded even after a failure or when there was nothing to draw. The style is kept by
    // address, so the slot does not own it.
    slot.style = &style;
    slot.delta = delta;
    slot.key = key;
    return result;
}

// Copies the surface's pixels to a system-memory surface and from there to the texture, since
// UpdateSurface takes its source from system memory and writes to the default pool. Both objects
// are made once and reused until the slot is released.
HRESULT TextLayer::UploadToDevice(TextTextureSlot& slot, IDirect3DDevice9* device)
{
    const UINT width = static_cast<UINT>(slot.surface.Width), height = static_cast<UINT>(slot.surface.Height);
    if (!slot.systemSurface)
        if (HRESULT result = CreateSystemMemorySurface(device, width, height, D3DFMT_A8R8G8B8, &slot.systemSurface);
            FAILED(result))
            return result;
    if (!slot.texture) {
        UINT realWidth = 0, realHeight = 0;
        // The two extra pixels each way leave a border of one pixel around the text. The texture
        // may come out larger than asked, so the coordinates use its real size: a bitmap 100 wide
        // in a texture 128 wide spans 1/128 to 101/128.
        HRESULT result = CreateRenderTexture(device, bitmapWidth_ + 2, bitmapHeight_ + 2, D3DFMT_A8R8G8B8, 0,
                                             &slot.texture, &realWidth, &realHeight);
        if (FAILED(result) || realWidth == 0 || realHeight == 0) {
            std::fill(std::begin(slot.textureRect), std::end(slot.textureRect), 0.0f);
            return FAILED(result) ? result : E_FAIL;
        }
        slot.textureRect[0] = 1.0f / realWidth;
        slot.textureRect[1] = 1.0f / realHeight;
        slot.textureRect[2] = static_cast<float>(bitmapWidth_ + 1) / realWidth;
        slot.textureRect[3] = static_cast<float>(bitmapHeight_ + 1) / realHeight;
    }
    const RECT area{0, 0, bitmapWidth_, bitmapHeight_};
    if (HRESULT result = D3DXLoadSurfaceFromMemory(slot.systemSurface.Get(), nullptr, &area, slot.surface.Bits,
                                                   D3DFMT_A8R8G8B8, 4 * width, nullptr, &area, D3DX_FILTER_NONE, 0);
        FAILED(result))
        return result;
    ComPtr<IDirect3DSurface9> level;
    if (HRESULT result = slot.texture->GetSurfaceLevel(0, &level); FAILED(result))
        return result;
    // Puts the bitmap inside the border, where textureRect expects it.
    const POINT corner{1, 1};
    return device->UpdateSurface(slot.systemSurface.Get(), &area, level.Get(), &corner);
}

// The slot's style, key, version and texture coordinates stay; without surface and texture Draw no
// longer takes it for a picture.
void TextLayer::ReleaseSlot(TextTextureSlot& slot)
{
    slot.texture = nullptr;
    slot.systemSurface = nullptr;
    slot.surface.Destroy();
}

void TextLayer::ReleaseTextures()
{
    // The 32-bit surfaces do not belong to the device and stay, so the next Upload can draw into
    // them again.
    for (TextTextureSlot& slot : slots_) {
        slot.texture = nullptr;
        slot.systemSurface = nullptr;
    }
    ready_ = false;
}
