#pragma once
// The measuring, rendering and upload of a text layer's text: its box and bitmap size
// measured with the font of a theme style, the text drawn with outline, shadow, a
// visible character range and a fade where it overflows, and the drawing uploaded into
// one of two texture slots (a texture in the Direct3D mode, a 32-bit surface in the
// others). The caller holds the engine lock; the layer's preparation sets its text,
// range, box and options before measuring.
#include "Lumaro/ui/drawing/DibSurface.h"
#include "Lumaro/ui/drawing/TextFormat.h"
#include "Lumaro/ui/drawing/TextLayerHost.h"
#include "Lumaro/ui/drawing/TextLayerScroll.h"
#include "platform/com/ComPtr.h"
#include "platform/d3d/Direct3DDevice9.h"

#include <cstdint>
#include <string>

struct ThemeFont;
class Font;
class Graphics;

struct TextTextureSlot {
    const ThemeFont* style = nullptr;
    LONG delta = 0;
    // The rendered text, its rows top first.
    DibSurface surface;
    ComPtr<IDirect3DTexture9> texture;
    ComPtr<IDirect3DSurface9> systemSurface;
    // left, top, right, bottom: normalised inside the texture, pixels in the surface.
    float textureRect[4] = {};
    std::int64_t version = 0;
    LONG key = 0;
};

struct TextMetrics {
    int linesFilled = 0;
    float textWidth = 0;
    float textHeight = 0;
    // In pixels of the font's em.
    float ascent = 0;
    float descent = 0;
    // The size of an "A".
    float charWidth = 0;
    float charHeight = 0;
};

class TextLayer {
public:
    explicit TextLayer(TextLayerHost& host);
    ~TextLayer();
    TextLayer(const TextLayer&) = delete;
    TextLayer& operator=(const TextLayer&) = delete;

    // What the preparation sets. The box is in raster pixels; a range of (0, -1) is the
    // whole text.
    void SetText(std::wstring text) { text_ = std::move(text); }
    void SetBox(LONG left, LONG top, LONG right, LONG bottom);
    void SetRange(LONG first, LONG count);
    void SetOptions(const TextLayerOptions& options) { options_ = options; }

    // The text's size, lines, ascent, descent and the size of "A" with the style's
    // font for delta; all 0 without a font.
    void MeasureMetrics(const ThemeFont& style, LONG delta);
    // The box the text takes inside the layer's box, moved by the insets, and the size
    // of its bitmap in output pixels; 1 when either changed (both slots released), else 0.
    int Measure(const ThemeFont& style, LONG delta, float insetX, float insetY);
    // Draws the text into the 32-bit picture of target, laid out in rectangle (raster
    // pixels under the output scaling) with the layer's insets.
    HRESULT Render(DeviceContext* target, const ThemeFont& style, LONG delta, const RectF& rectangle, LONG key);
    // Renders the measured box into the slot's surface at its origin and, in the
    // Direct3D mode, into the slot's texture through device; the slot takes a new
    // version. The first failing device call's result.
    HRESULT Upload(TextTextureSlot& slot, const ThemeFont& style, LONG delta, LONG key, IDirect3DDevice9* device);
    // Releases the slot's texture and system-memory surface and its surface.
    void ReleaseSlot(TextTextureSlot& slot);
    // Releases both slots' device objects and clears the ready flag: the next
    // preparation measures and renders the text again.
    void ReleaseTextures();
    // Appends the rendered text as one layer with its top-left corner moved by (x, y)
    // (raster pixels), cut to the clip (raster x, y, width, height); nothing unless the
    // layer is ready, has a measured box and a slot with a picture. owner is kept by the
    // layer while the draw list holds it.
    HRESULT Draw(LONG x, LONG y, float z, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                 IEffectStack* effects, IUnknown* owner = nullptr);

    const TextMetrics& Metrics() const { return metrics_; }
    const RectF& MeasuredBox() const { return measured_; }
    LONG BitmapWidth() const { return bitmapWidth_; }
    LONG BitmapHeight() const { return bitmapHeight_; }
    TextTextureSlot& Slot(int index) { return slots_[index]; }
    bool Ready() const { return ready_; }
    void SetReady(bool ready) { ready_ = ready; }
    TextLayerScroll& Scroll() { return scroll_; }

private:
    bool HasRange() const { return rangeFirst_ != 0 || rangeCount_ != -1; }
    TextFit Fit() const;
    // The format and the font for the style; null without a font.
    const Font* PrepareFormat(const ThemeFont& style, LONG delta, StringFormat& format) const;
    void ScaleToOutput(Graphics& graphics) const;
    // Narrows the clip to the visible range's characters.
    void ClipToRange(Graphics& graphics, const Font& font, const RectF& layout, const StringFormat& format) const;
    HRESULT DrawOutline(DeviceContext* target, const Font& font, const RectF& layout, const RectF& clip,
                        const StringFormat& format, std::uint32_t argb) const;
    // Fades the target's pixels out towards the edges where the scroll hides text.
    HRESULT ApplyFade(DeviceContext* target, const RectF& layout, LONG key) const;
    HRESULT UploadToDevice(TextTextureSlot& slot, IDirect3DDevice9* device);

    TextLayerHost& host_;
    std::wstring text_;
    LONG rangeFirst_ = 0;
    LONG rangeCount_ = -1;
    LONG left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    TextLayerOptions options_;
    RectF measured_;
    float insetX_ = 0;
    float insetY_ = 0;
    LONG bitmapWidth_ = 0;
    LONG bitmapHeight_ = 0;
    TextMetrics metrics_;
    TextTextureSlot slots_[2];
    bool ready_ = false;
    TextLayerScroll scroll_;
};
