#pragma once
// Where the list's parts lie: rows in view, the row area, the scroll-bar strip with its
// track and thumb, the pane over a row, the rows a frame draws with their clip states,
// rating stars, the pane's button row and text box. Pure arithmetic over the site's
// rectangle and the skin's sizes, shared by input and drawing.
#include "LumaroControls/ControlNotify.h"
#include "idl/SkinAttributes.h"

#include <string>
#include <vector>

// A thumb is never shorter than this.
inline constexpr LONG kMinimumThumbLength = 16;

// How a drawn row is clipped: rows hidden above it, or rows following below it (also
// when both apply).
enum ListClip : LONG { kClipNone = 0, kClipAbove = 1, kClipBelow = 2 };

struct DrawnRow {
    LONG row = 0;
    LONG top = 0;
    LONG clip = kClipNone;
};

enum class StarLook { Back, Half, On };

class ListGeometry {
public:
    ControlRect site;
    // The space above the first row and below the last ("margin").
    LONG marginTop = 0;
    LONG marginBottom = 0;
    LONG rowHeight = 1;
    LONG scrollWidth = 0;
    SkinMargin marginScroll{};

    // V: the whole rows in view (0 when the rows have no room).
    LONG ViewRows() const;
    bool AllFit(LONG rows) const { return ViewRows() >= rows; }
    // Left of the strip, the margins and the whole rows in view.
    ControlRect RowArea() const;
    // The whole rows in view only.
    ControlRect RowsBox() const;
    // The row in view under (x, y), counted from the display's first row; -1 elsewhere.
    LONG RowAt(LONG x, LONG y, LONG topRow) const;
    ControlRect RowRect(LONG row, float drawnPosition) const;

    ControlRect Strip() const;
    bool InStrip(LONG x, LONG y) const;
    ControlRect Track() const;
    ControlRect Thumb(LONG rows, LONG topRow) const;
    // The top row a thumb drag asks for: the grab's top row moved by the pointer's travel
    // scaled from the free track to the rows out of view. The grab's top row when the
    // track has no room beyond the thumb.
    LONG DraggedTopRow(LONG rows, LONG grabY, LONG grabTopRow, LONG y) const;

    ControlRect PaneRect(LONG paneRow, LONG topRow, const SkinMargin& marginPane) const;

    // The rows a frame draws from the (fractional) drawn position.
    std::vector<DrawnRow> RowsToDraw(float drawnPosition, LONG rows) const;
};

// The looks of count stars for a rating title: I = 2v rounded half to even; star k is
// on when 2k + 1 < I, half when 2k < I. A title that is no number counts as 0.
std::vector<StarLook> RatingStars(const std::wstring& title, LONG count);
// The boxes of count stars spaced inside box.
std::vector<ControlRect> StarBoxes(const ControlRect& box, LONG count, LONG spacing);

// The rectangles of the enabled pane buttons (empty for a disabled one) in the button
// box, aligned near (0), far (1) or centre (2).
std::vector<ControlRect> PaneButtonRects(const ControlRect& box, const std::vector<bool>& enabled, LONG width,
                                         LONG spacing, LONG align);
// The pane text box grown by the room of the disabled buttons: to the left for near
// (0), to the right for far (1), unchanged otherwise.
ControlRect PaneTextBox(const ControlRect& pane, const std::vector<bool>& enabled, LONG width, LONG spacing,
                        LONG adjust);

// The highlighted span of a row: x + trunc(width * begin) to x + trunc(width * end).
ControlRect HighlightRect(const ControlRect& row, float begin, float end);
