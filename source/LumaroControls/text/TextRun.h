#pragma once
// One run of a Text control's text: its font slot and size step, its kind, its decoded
// text, the host text object that measures and draws it, and where the layouts put it.
#include "idl/TextObject.h"
#include "platform/com/ComPtr.h"

#include <string>

enum class TextRunKind : int {
    Plain = 0,
    Separator = 1,
    Link = 2,
};

struct TextRun {
    // 1 to 5 for "font1" to "font5"; 0 for a separator, which has no font.
    int font = 1;
    TextRunKind kind = TextRunKind::Plain;
    LONG lineCount = 0;
    std::wstring text;
    ComPtr<IOsdTextObject> textObject;
    float width = 0;
    float height = 0;
    float ascent = 0;
    float x = 0;
    // The marquee's offset of a single-line run, added to x when it is drawn.
    float slideOffset = 0;
    LONG sizeDelta = 0;
    LONG y = 0;
    // The line's height on a line's first run (multilinelink), else 0.
    LONG lineStart = 0;

    bool IsLink() const { return kind == TextRunKind::Link; }
    bool IsSeparator() const { return kind == TextRunKind::Separator; }
};
