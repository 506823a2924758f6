#pragma once
// The host's text object: one text laid out in a font (a font handle of the skin values
// and a size step) inside a box, measured, drawn into a layer and slid as a marquee when
// it does not fit. Controls keep one per run or per row; the drawing context makes them
// through IOsdTextObjectSource, which it answers by QueryInterface.
#include "platform/com/Unknown.h"

struct IEffectStack;

// What one layout takes. The offsets move the text inside its box (the marquee's offset
// goes through offsetX); clipState 1 cuts the top, 2 the bottom, 3 both.
struct TextObjectLayout {
    const wchar_t* text = nullptr;
    void* font = nullptr;
    LONG sizeDelta = 0;
    LONG boxWidth = 0;
    LONG boxHeight = 0;
    LONG left = 0;
    LONG right = 0;
    LONG top = 0;
    LONG bottom = 0;
    LONG insetMask = 0;
    float offsetX = 0;
    float offsetY = 0;
    BOOL wrap = FALSE;
    BOOL noBreak = FALSE;
    BOOL pathEllipsis = FALSE;
    LONG clipState = 0;
    BOOL measureOnly = FALSE;
};

// What a layout reports.
struct TextObjectSize {
    LONG lineCount = 0;
    float width = 0;
    float height = 0;
    float ascent = 0;
};

struct IOsdTextObject : IUnknown {
    static constexpr GUID Iid = MakeGuid("2F171910-15DF-4CD5-A8CF-02E885257A88");

    // Lays the text out (cached while the inputs stay the same) and reports its size.
    virtual HRESULT SetText(const TextObjectLayout* layout, TextObjectSize* size) = 0;
    // Draws the laid-out text at the control origin into the layer.
    virtual HRESULT Draw(LONG x, LONG y, IEffectStack* layer) = 0;
    virtual HRESULT DrawClipped(LONG x, LONG y, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                                IEffectStack* layer) = 0;
    // Configures the marquee (step in pixels per second after a pause of start ms, held
    // stop ms at the end) and resets its offset to 0.
    virtual HRESULT SetSliding(BOOL on, LONG startMilliseconds, LONG stopMilliseconds, LONG step) = 0;
    // Advances the marquee: wrapped when a pass ended and the offset went back to 0.
    virtual HRESULT Tick(DWORD elapsedMilliseconds, BOOL* wrapped, float* offset, BOOL* changed) = 0;
};

struct IOsdTextObjectSource : IUnknown {
    static constexpr GUID Iid = MakeGuid("5C0E4B52-8E7A-4F0B-9C61-3A2D7B6E1F48");

    virtual HRESULT CreateTextObject(IOsdTextObject** textObject) = 0;
};
