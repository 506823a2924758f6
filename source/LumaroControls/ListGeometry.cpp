/*
 * Turns the site's rectangle, the margins and the row height into the rectangles that drawing and
 * pointer input share. ViewRows is the base: the row area, the strip, the track and the thumb take
 * their heights from it in turn, so a change there moves them all. RowAt and DraggedTopRow go the
 * other way, from a pointer position back to a row. The free functions at the end lay out stars,
 * pane buttons, pane text and highlights from the values passed in, and nothing here keeps state
 * between calls.
 */
#include "LumaroControls/ListGeometry.h"

#include "LumaroControls/ValueStep.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

LONG SafeRowHeight(LONG rowHeight)
{
    // The row height is a divisor below, so a height of 0 must not get through.
    return std::max(rowHeight, LONG{1});
}

} // namespace

LONG ListGeometry::ViewRows() const
{
    // The division drops a partly visible row: 330 high with margins of 10 and 10 and rows of 50
    // gives 310 / 50 = 6. Margins larger than the site would give a negative count, hence the
    // floor of 0.
    return std::max((site.height - marginTop - marginBottom) / SafeRowHeight(rowHeight), LONG{0});
}

ControlRect ListGeometry::RowArea() const
{
    return {site.x, site.y, site.width - scrollWidth, marginTop + ViewRows() * SafeRowHeight(rowHeight) + marginBottom};
}

ControlRect ListGeometry::RowsBox() const
{
    return {site.x, site.y + marginTop, site.width - scrollWidth, ViewRows() * SafeRowHeight(rowHeight)};
}

LONG ListGeometry::RowAt(LONG x, LONG y, LONG topRow) const
{
    const ControlRect box = RowsBox();
    if (!box.Contains(x, y))
        return -1;
    // In a list shorter than the view this can name a row past the last one, so callers compare it
    // with the row count.
    return topRow + (y - box.y) / SafeRowHeight(rowHeight);
}

ControlRect ListGeometry::RowRect(LONG row, float drawnPosition) const
{
    const LONG height = SafeRowHeight(rowHeight);
    const float top = static_cast<float>(site.y + marginTop) + (static_cast<float>(row) - drawnPosition) * height;
    return {site.x, static_cast<LONG>(std::floor(top)), site.width - scrollWidth, height};
}

ControlRect ListGeometry::Strip() const
{
    return {site.x + site.width - scrollWidth, site.y, scrollWidth, RowArea().height};
}

bool ListGeometry::InStrip(LONG x, LONG y) const
{
    return scrollWidth > 0 && Strip().Contains(x, y);
}

ControlRect ListGeometry::Track() const
{
    const ControlRect strip = Strip();
    return {strip.x, strip.y + marginScroll.top, strip.width, strip.height - marginScroll.top - marginScroll.bottom};
}

ControlRect ListGeometry::Thumb(LONG rows, LONG topRow) const
{
    const ControlRect track = Track();
    const LONG view = ViewRows();
    // Besides hiding the thumb when all rows fit, this keeps both divisors below above zero.
    if (rows <= view || rows <= 0)
        return {};
    // The product is taken in long long so that it can't overflow a LONG. A track of 300 with 6 of
    // 60 rows in view gives 30; with 600 rows it gives 3, which the next line raises to 16, or to
    // the track's height if that is less.
    const LONG wanted = static_cast<LONG>(static_cast<long long>(track.height) * view / rows);
    const LONG length = std::min(std::max(wanted, kMinimumThumbLength), std::max(track.height, LONG{0}));
    const LONG free = track.height - length;
    // The last possible top row, rows - view, puts the thumb exactly at the track's end.
    const LONG offset = static_cast<LONG>(static_cast<long long>(free) * topRow / (rows - view));
    return {track.x + marginScroll.left, track.y + offset, track.width - marginScroll.left - marginScroll.right,
            length};
}

LONG ListGeometry::DraggedTopRow(LONG rows, LONG grabY, LONG grabTopRow, LONG y) const
{
    const LONG view = ViewRows();
    const LONG free = Track().height - Thumb(rows, grabTopRow).height;
    if (free <= 0 || rows <= view)
        return grabTopRow;
    // With 270 pixels free and 54 rows out of view, 10 pixels of travel move the top by 2 rows.
    // The result isn't limited to the list's range; MoveFocus does that.
    return grabTopRow + static_cast<LONG>(static_cast<long long>(y - grabY) * (rows - view) / free);
}

ControlRect ListGeometry::PaneRect(LONG paneRow, LONG topRow, const SkinMargin& marginPane) const
{
    const LONG height = SafeRowHeight(rowHeight);
    return {site.x + marginPane.left, site.y + marginTop + (paneRow - topRow) * height + marginPane.top,
            site.width - scrollWidth - marginPane.left - marginPane.right, height - marginPane.top - marginPane.bottom};
}

std::vector<DrawnRow> ListGeometry::RowsToDraw(float drawnPosition, LONG rows) const
{
    std::vector<DrawnRow> drawn;
    const LONG height = SafeRowHeight(rowHeight);
    const float first = std::floor(std::max(drawnPosition, 0.0f));
    const LONG areaTop = site.y + marginTop;
    const LONG areaBottom = areaTop + ViewRows() * height + marginBottom;
    // The first row starts above the area by the fraction already scrolled off: position 2.25 with
    // rows 40 high starts row 2 ten pixels up.
    LONG top = static_cast<LONG>(std::floor(static_cast<float>(areaTop) - (drawnPosition - first) * height));
    for (LONG row = static_cast<LONG>(first); row < rows && top < areaBottom; ++row, top += height) {
        LONG clip = kClipNone;
        // Tested before the rows above, so a row to which both apply gets kClipBelow.
        if (top + height >= areaBottom - marginBottom && row + 1 < rows)
            clip = kClipBelow;
        else if (drawn.empty() && row > 0)
            clip = kClipAbove;
        drawn.push_back({row, top, clip});
    }
    return drawn;
}

std::vector<StarLook> RatingStars(const std::wstring& title, LONG count)
{
    wchar_t* end = nullptr;
    double value = std::wcstod(title.c_str(), &end);
    if (end == title.c_str() || !std::isfinite(value))
        value = 0;
    // Counted in half stars: "3.5" gives 7, so stars 0 to 2 are on, star 3 is half and star 4 is
    // back.
    const LONG lit = RoundHalfEven(static_cast<float>(2.0 * value));
    std::vector<StarLook> looks;
    for (LONG star = 0; star < std::max(count, LONG{1}); ++star) {
        if (2 * star + 1 < lit)
            looks.push_back(StarLook::On);
        else if (2 * star < lit)
            looks.push_back(StarLook::Half);
        else
            looks.push_back(StarLook::Back);
    }
    return looks;
}

std::vector<ControlRect> StarBoxes(const ControlRect& box, LONG count, LONG spacing)
{
    count = std::max(count, LONG{1});
    const LONG width = (box.width - (count - 1) * spacing) / count;
    std::vector<ControlRect> boxes;
    for (LONG star = 0; star < count; ++star)
        boxes.push_back({box.x + star * (width + spacing), box.y, width, box.height});
    return boxes;
}

std::vector<ControlRect> PaneButtonRects(const ControlRect& box, const std::vector<bool>& enabled, LONG width,
                                         LONG spacing, LONG align)
{
    const LONG shown = static_cast<LONG>(std::count(enabled.begin(), enabled.end(), true));
    const LONG rowWidth = shown > 0 ? shown * width + (shown - 1) * spacing : 0;
    LONG x = box.x;
    if (align == 1)
        x += box.width - rowWidth;
    else if (align == 2)
        x += box.width / 2 - rowWidth / 2;
    std::vector<ControlRect> rects;
    for (bool on : enabled) {
        if (!on) {
            // The empty entry keeps the later indexes equal to the button numbers.
            rects.push_back({});
            continue;
        }
        rects.push_back({x, box.y, width, box.height});
        x += width + spacing;
    }
    return rects;
}

ControlRect PaneTextBox(const ControlRect& pane, const std::vector<bool>& enabled, LONG width, LONG spacing,
                        LONG adjust)
{
    const LONG disabled = static_cast<LONG>(std::count(enabled.begin(), enabled.end(), false));
    LONG room = disabled * (width + spacing);
    // With every button disabled there is one gap fewer than buttons: three of width 30 and
    // spacing 5 free 100, whereas two of three free 70.
    if (disabled > 0 && disabled == static_cast<LONG>(enabled.size()))
        room = disabled * width + (disabled - 1) * spacing;
    ControlRect box = pane;
    if (adjust == 0) {
        box.x -= room;
        box.width += room;
    } else if (adjust == 1) {
        box.width += room;
    }
    return box;
}

ControlRect HighlightRect(const ControlRect& row, float begin, float end)
{
    const LONG left = row.x + TrackOffset(row.width, begin);
    const LONG right = row.x + TrackOffset(row.width, end);
    return {left, row.y, right - left, row.height};
}
