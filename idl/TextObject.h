#pragma once
// The host's text object: one text laid out in a font (a font handle of the skin values
// and a size step) inside a box, measured, drawn into a layer and slid as a marquee when
// it does not fit. Controls keep one per run or per row; the drawing context's
// CreateTextLayer makes them.
#include "platform/com/Unknown.h"

struct IEffectStack;

// What one layout takes. The box is boxWidth x boxHeight with its edges inset by left,
// right, top and bottom, each measured from the far side when its bit of insetMask is
// set (1 left, 2 right, 4 top, 8 bottom). offsetX places the text along its row (a
// positive one moves it right); the marquee's offset, which Tick reports as 0 or less,
// is handed back through it. offsetY is how far the view has scrolled past the text's
// top (a positive one moves it up). clipState 1 fades the top, 2 the bottom, 3 both.
// Only the highlight range (first, count; count -1 for all) of the text shows. The
// second font (the same as the first when null) is drawn beside it for a blend from one
// font to the other.
struct TextObjectLayout {
    const wchar_t* text = nullptr;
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
    // Advances the marquee: the offset to lay the text out with (0 or less), whether it
    // changed, and wrapped when a pass ended and the offset went back to 0.
    virtual HRESULT Tick(DWORD elapsedMilliseconds, BOOL* wrapped, float* offset, BOOL* changed) = 0;
};
