#pragma once
// The text object the engine hands controls: one text layer of the engine, laid out
// from the control's layout record (kept while the record stays the same), uploaded
// only when the layout, its offsets or its fade change, drawn into the frame's draw
// list and scrolled as a marquee. The layer stays in the engine's text-layer list while
// the object lives; controls let their objects go before the engine goes.
#include "Lumaro/ui/drawing/TextLayer.h"
#include "idl/TextObject.h"
#include "platform/com/ComObject.h"

#include <string>

class OsdEngine;

class HostTextObject final : public ComObject<IOsdTextObject> {
public:
    explicit HostTextObject(OsdEngine& engine);

    HRESULT SetText(const TextObjectLayout* layout, TextObjectSize* size) override;
    HRESULT Draw(LONG x, LONG y, IEffectStack* layer) override;
    HRESULT DrawClipped(LONG x, LONG y, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                        IEffectStack* layer) override;
    HRESULT SetSliding(BOOL on, LONG startMilliseconds, LONG stopMilliseconds, LONG step) override;
    HRESULT Tick(DWORD elapsedMilliseconds, BOOL* wrapped, float* offset, BOOL* changed) override;

    // The text layer's options of a layout: wrapping lays the text out on several lines,
    // where no-break trims it at characters instead of words; a path ellipsis only
    // shortens a single line.
    static TextLayerOptions LayerOptions(BOOL wrap, BOOL noBreak, BOOL pathEllipsis);

private:
    // The record's values that decide the layout, compared to keep it.
    struct LayoutKey {
        std::wstring text;
        LONG highlightFirst = 0;
        LONG highlightCount = -1;
        const void* font = nullptr;
        LONG sizeDelta = 0;
        const void* secondFont = nullptr;
        LONG secondSizeDelta = 0;
        LONG boxWidth = 0;
        LONG boxHeight = 0;
        LONG left = 0;
        LONG right = 0;
        LONG top = 0;
        LONG bottom = 0;
        LONG insetMask = 0;
        BOOL wrap = FALSE;
        BOOL noBreak = FALSE;
        BOOL pathEllipsis = FALSE;

        bool operator==(const LayoutKey&) const = default;
    };

    void LayOut(const LayoutKey& key);
    // Renders both fonts' texts into their slots; the first failure.
    HRESULT Upload(LONG fade);

    OsdEngine& engine_;
    TextLayer layer_;
    LayoutKey key_;
    bool laidOut_ = false;
    bool measured_ = false;
    bool uploaded_ = false;
    float offsetX_ = 0;
    float offsetY_ = 0;
    LONG fade_ = 0;
};
