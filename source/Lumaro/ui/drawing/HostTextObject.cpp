/*
 * Lays out, measures, renders and draws one text for a control, redoing only the stages whose
 * input changed. SetText compares a LayoutKey with the last one and runs LayOut on a difference,
 * then measures and uploads unless only the size is wanted. The flags laidOut_, measured_ and
 * uploaded_ record how far the current text has come, and clearing one makes the next SetText
 * repeat that stage. The public methods that touch this state take the engine lock; LayOut and
 * Upload take none and rely on SetText holding it.
 */
#include "Lumaro/ui/drawing/HostTextObject.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/LayerQuad.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"

HostTextObject::HostTextObject(OsdEngine& engine) : engine_(engine), layer_(engine.Frame().TextHost())
{}

// Wrapping decides which trimming applies: noBreak counts only with it and pathEllipsis only
// without it, so the two options are never on together.
TextLayerOptions HostTextObject::LayerOptions(BOOL wrap, BOOL noBreak, BOOL pathEllipsis)
{
    TextLayerOptions options;
    options.multiLine = wrap != FALSE;
    options.characterTrimming = noBreak != FALSE && wrap != FALSE;
    options.pathEllipsis = pathEllipsis != FALSE && wrap == FALSE;
    return options;
}

void HostTextObject::LayOut(const LayoutKey& key)
{
    // Each inset is measured from the near edge, or from the far one when its bit is set.
    const LONG mask = key.insetMask;
    // In a box 200 wide, a left of 10 puts the edge at 10, or at 190 with bit 1 set. A right of 10
    // puts it at 190, or at 10 with bit 2 set.
    const LONG left = mask & 1 ? key.boxWidth - key.left : key.left;
    const LONG right = mask & 2 ? key.right : key.boxWidth - key.right;
    const LONG top = mask & 4 ? key.boxHeight - key.top : key.top;
    const LONG bottom = mask & 8 ? key.bottom : key.boxHeight - key.bottom;
    layer_.SetText(key.text);
    layer_.SetRange(key.highlightFirst, key.highlightCount);
    layer_.SetBox(left, top, right, bottom);
    const TextLayerOptions options = LayerOptions(key.wrap, key.noBreak, key.pathEllipsis);
    layer_.SetOptions(options);
    // Both slots hold pictures of the previous layout.
    layer_.ReleaseSlot(layer_.Slot(0));
    layer_.ReleaseSlot(layer_.Slot(1));
    if (const auto* font = static_cast<const ThemeFont*>(key.font))
        layer_.MeasureMetrics(*font, key.sizeDelta);
    const TextMetrics& metrics = layer_.Metrics();
    // Comes after MeasureMetrics, because the scroll compares the box with the text's measured
    // size.
    layer_.Scroll().SetLayout(static_cast<float>(right - left), static_cast<float>(bottom - top), metrics.textWidth,
                              metrics.textHeight, options.multiLine, options.pathEllipsis);
    key_ = key;
    laidOut_ = true;
    // Forces a measure and an upload at the next full SetText, even if measure-only calls with the
    // same key come first.
    measured_ = false;
}

// Needs a laid-out key with a font; SetText refuses a null one before getting here.
HRESULT HostTextObject::Upload(LONG fade)
{
    IDirect3DDevice9* device = engine_.Frame().UploadDevice();
    const auto* first = static_cast<const ThemeFont*>(key_.font);
    const auto* second = static_cast<const ThemeFont*>(key_.secondFont);
    HRESULT result = layer_.Upload(layer_.Slot(0), *first, key_.sizeDelta, fade, device);
    // The second font only gets a slot of its own when it differs from the first.
    if (second && (second != first || key_.secondSizeDelta != key_.sizeDelta)) {
        // The second font is uploaded even if the first failed, but the first failure is the one
        // reported.
        if (HRESULT hr = layer_.Upload(layer_.Slot(1), *second, key_.secondSizeDelta, fade, device); SUCCEEDED(result))
            result = hr;
    } else {
        layer_.ReleaseSlot(layer_.Slot(1));
    }
    fade_ = fade;
    // A failure leaves this false, so the next full SetText tries again, although the layer is
    // marked ready either way.
    uploaded_ = SUCCEEDED(result);
    layer_.SetReady(true);
    return result;
}

HRESULT HostTextObject::SetText(const TextObjectLayout* layout, TextObjectSize* size)
{
    if (!layout || !size)
        return E_POINTER;
    if (!layout->font)
        return E_INVALIDARG;
    // The offsets, clipState and measureOnly stay out of the key: changing them does not lay the
    // text out again.
    LayoutKey key;
    key.text = layout->text ? layout->text : L"";
    key.highlightFirst = layout->highlightFirst;
    key.highlightCount = layout->highlightCount;
    key.font = layout->font;
    key.sizeDelta = layout->sizeDelta;
    key.secondFont = layout->secondFont;
    key.secondSizeDelta = layout->secondSizeDelta;
    key.boxWidth = layout->boxWidth;
    key.boxHeight = layout->boxHeight;
    key.left = layout->left;
    key.right = layout->right;
    key.top = layout->top;
    key.bottom = layout->bottom;
    key.insetMask = layout->insetMask;
    key.wrap = layout->wrap;
    key.noBreak = layout->noBreak;
    key.pathEllipsis = layout->pathEllipsis;

    CriticalSectionLock hold(engine_.EngineLock());
    if (!laidOut_ || !(key == key_))
        LayOut(key);
    HRESULT result = S_OK;
    if (!layout->measureOnly) {
        // A new layout or offset moves the text inside its bitmap, and released textures
        // may come from a new viewport: measure and render it again. The layer scrolls by
        // insets: text moved right is scrolled by a negative one.
        if (!measured_ || !layer_.Ready() || layout->offsetX != offsetX_ || layout->offsetY != offsetY_) {
            // Only the horizontal offset changes sign: offsets of 5 and 3 are measured as -5 and
            // 3.
            layer_.Measure(*static_cast<const ThemeFont*>(key_.font), key_.sizeDelta, -layout->offsetX,
                           layout->offsetY);
            measured_ = true;
            uploaded_ = false;
        }
        offsetX_ = layout->offsetX;
        offsetY_ = layout->offsetY;
        layer_.Scroll().SetOffset(-offsetX_, offsetY_);
        // A changed clipState alone renders again without measuring.
        if (!uploaded_ || !layer_.Ready() || fade_ != layout->clipState)
            result = Upload(layout->clipState);
    }
    // Filled in even when the upload failed, so the caller has a size along with the error.
    const TextMetrics& metrics = layer_.Metrics();
    size->lineCount = metrics.linesFilled;
    size->width = metrics.textWidth;
    size->height = metrics.textHeight;
    size->ascent = metrics.ascent;
    return result;
}

HRESULT HostTextObject::Draw(LONG x, LONG y, IEffectStack* layer)
{
    // The constants stand for no clipping, so both draw methods share one path and one lock.
    return DrawClipped(x, y, kNoClipOrigin, kNoClipOrigin, kNoClipExtent, kNoClipExtent, layer);
}

HRESULT HostTextObject::DrawClipped(LONG x, LONG y, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                                    IEffectStack* layer)
{
    CriticalSectionLock hold(engine_.EngineLock());
    // The draw list keeps this object while it holds the layer's picture.
    return layer_.Draw(x, y, 0, clipX, clipY, clipWidth, clipHeight, layer, static_cast<IOsdTextObject*>(this));
}

HRESULT HostTextObject::SetSliding(BOOL on, LONG startMilliseconds, LONG stopMilliseconds, LONG step)
{
    CriticalSectionLock hold(engine_.EngineLock());
    // When Set reports true, the next SetText runs LayOut even for an equal key, which gives the
    // scroll its box and text sizes again.
    if (layer_.Scroll().Set(on ? 1 : 0, startMilliseconds, stopMilliseconds, step))
        laidOut_ = false;
    return S_OK;
}

HRESULT HostTextObject::Tick(DWORD elapsedMilliseconds, BOOL* wrapped, float* offset, BOOL* changed)
{
    CriticalSectionLock hold(engine_.EngineLock());
    float scrolled = 0;
    layer_.Scroll().Advance(elapsedMilliseconds, wrapped, &scrolled, changed);
    // Given in the sign SetText expects for offsetX: a scroll of 3 is returned as -3, which
    // SetText turns back into 3 for the layer.
    if (offset)
        *offset = -scrolled;
    return S_OK;
}
