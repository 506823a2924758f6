// The item store's grid mode: the geometry follows every row inserted or removed, and
// the scroll offset and focus y follow the top and focus rows.
#include "LumaroControls/items/ItemData.h"

#include <algorithm>

void ItemData::SetGridMode(bool on)
{
    gridMode_ = on;
    // ResetGrid reads the flag, so it is set first; switching off then only clears the geometry
    // and the offsets.
    ResetGrid();
}

void ItemData::ResetGrid()
{
    // Clearing comes before the test, so with the mode off or without rows no old position is left
    // behind.
    grid_.Clear();
    scrollOffset_ = 0;
    scrollInBand_ = 0;
    focusY_ = 0;
    if (!gridMode_ || rows_.empty())
        return;
    std::vector<LONG> headerRows;
    for (LONG row = 0; row < RowCount(); ++row) {
        if (rows_[static_cast<std::size_t>(row)].IsHeader())
            headerRows.push_back(row);
    }
    grid_.Assign(RowCount(), headerRows);
    FollowGridRows();
}

void ItemData::SetGridLayout(LONG columns, LONG rowPitch, LONG headerHeight, LONG viewHeight)
{
    if (!gridMode_)
        return;
    grid_.SetLayout(columns, rowPitch, headerHeight, viewHeight);
    grid_.MarkClean();
    // The pixels scrolled into the top band were measured against the old heights, so the top row
    // starts flush with the view under the new layout.
    scrollInBand_ = 0;
    FollowGridRows();
}

void ItemData::FollowGridRows()
{
    if (!gridMode_)
        return;
    if (rows_.empty()) {
        scrollOffset_ = 0;
        scrollInBand_ = 0;
        focusY_ = 0;
        return;
    }
    // Only the local copy is clamped; topRow_ itself stays as the control set it.
    const LONG top = std::clamp(topRow_, LONG{0}, RowCount() - 1);
    // A band 40 pixels high allows 0 to 39 here. The inner max keeps the upper bound from falling
    // below 0 for a band without height, which clamp does not allow.
    scrollInBand_ = std::clamp(scrollInBand_, LONG{0}, std::max(grid_.BandHeight(top) - 1, LONG{0}));
    scrollOffset_ = grid_.RowY(top) + scrollInBand_;
    focusY_ = focusRow_ >= 0 && focusRow_ < RowCount() ? grid_.RowY(focusRow_) : 0;
}

// Moves row and y together so that they cannot disagree. Callers check the grid mode first, and no
// focus hook is called here.
void ItemData::SetFocusInGrid(LONG row)
{
    focusRow_ = row;
    focusY_ = row >= 0 ? grid_.RowY(row) : 0;
}

void ItemData::AlignTopToRowStart()
{
    if (!gridMode_ || rows_.empty())
        return;
    topRow_ = grid_.RowStart(std::clamp(topRow_, LONG{0}, RowCount() - 1));
    scrollInBand_ = 0;
    FollowGridRows();
}

void ItemData::SetScrollOffset(LONG offset, bool snap, int direction)
{
    if (!gridMode_ || rows_.empty())
        return;
    offset = std::max(offset, LONG{0});
    LONG row = 0;
    LONG inBand = 0;
    grid_.CellAt(offset, &row, &inBand);
    // Past the last row the last band is taken with all the remaining distance: if it starts at
    // 200, offset 230 leaves 30 in the band.
    if (row >= RowCount()) {
        row = grid_.LineStart(grid_.LineCount() - 1);
        inBand = offset - grid_.RowY(row);
    }
    // With bands at 80 and 120, offset 95 snaps to 80 when direction is negative and to 120 when
    // it is positive. Direction 0, or moving forward in the last band, keeps the 15 pixels.
    if (snap && inBand > 0) {
        const LONG next = grid_.LineOf(row) + 1;
        if (direction < 0) {
            inBand = 0;
        } else if (direction > 0 && next < grid_.LineCount()) {
            row = grid_.LineStart(next);
            inBand = 0;
        }
    }
    topRow_ = grid_.RowStart(row);
    scrollInBand_ = inBand;
    scrollOffset_ = grid_.RowY(topRow_) + inBand;
}

void ItemData::ClampScroll()
{
    if (!gridMode_)
        return;
    if (grid_.ContentHeight() < scrollOffset_ + grid_.ViewHeight()) {
        // Content 500 and view 200 turn offset 350 into 300, and SetScrollOffset moves the top row
        // along. Content shorter than the view gives a negative offset, which the last branch
        // turns into 0.
        scrollOffset_ = grid_.ContentHeight() - grid_.ViewHeight();
        if (scrollOffset_ >= 0)
            SetScrollOffset(scrollOffset_, false, 0);
    }
    if (scrollOffset_ < 0) {
        scrollOffset_ = 0;
        scrollInBand_ = 0;
        topRow_ = 0;
    }
}

void ItemData::KeepFocusInView()
{
    if (!gridMode_ || focusRow_ < 0 || focusRow_ >= RowCount())
        return;
    const LONG bottom = focusY_ + grid_.BandHeight(focusRow_);
    if (focusY_ < scrollOffset_) {
        topRow_ = grid_.RowStart(focusRow_);
        scrollInBand_ = 0;
        scrollOffset_ = focusY_;
    } else if (bottom > scrollOffset_ + grid_.ViewHeight()) {
        // Focus y 300, band 40 and view 200 give offset 140, the band's bottom edge meeting the
        // view's. With a view of 30 the min picks 300, so a band taller than the view shows its
        // top.
        SetScrollOffset(std::min(focusY_, bottom - grid_.ViewHeight()), false, 0);
    }
}

void ItemData::BringFocusToView()
{
    if (!gridMode_ || focusRow_ < 0 || focusRow_ >= RowCount())
        return;
    const LONG lastLine = grid_.LineCount() - 1;
    const LONG viewBottom = scrollOffset_ + grid_.ViewHeight();
    auto lineBottom = [&](LONG line) { return grid_.LineY(line) + grid_.BandHeight(grid_.LineStart(line)); };
    LONG row = 0;
    LONG inBand = 0;
    LONG line = 0;
    if (focusY_ < scrollOffset_) {
        grid_.CellAt(scrollOffset_, &row, &inBand);
        // A band partly scrolled out at the top is passed over for the next one, unless it is the
        // last.
        line = std::min(grid_.LineOf(std::min(row, RowCount() - 1)) + (inBand > 0 ? 1 : 0), lastLine);
        // A header at the top gives way to its first item row when that row is in view.
        if (grid_.IsHeader(grid_.LineStart(line)) && line < lastLine && lineBottom(line + 1) <= viewBottom)
            ++line;
    } else if (focusY_ + grid_.BandHeight(focusRow_) > viewBottom) {
        // The view's bottom edge is exclusive: offset 100 with view 200 looks up y 299. If that
        // band is cut off, the line above is taken.
        grid_.CellAt(std::max(viewBottom - 1, LONG{0}), &row, &inBand);
        line = std::min(grid_.LineOf(std::min(row, RowCount() - 1)), lastLine);
        if (lineBottom(line) > viewBottom && line > 0)
            --line;
    } else {
        return;
    }
    // FocusColumn still reads the old focus row here, which is how the column is kept.
    SetFocusInGrid(grid_.CellInLine(line, FocusColumn()));
}

bool ItemData::MoveFocusInRow(LONG d)
{
    if (!gridMode_ || focusRow_ < 0 || focusRow_ >= RowCount())
        return false;
    const LONG old = focusRow_;
    const LONG start = grid_.RowStart(focusRow_);
    LONG target = focusRow_ + d;
    if (d < 0) {
        target = std::max(target, start);
    } else {
        // A header fills its band alone, so the next band starts one row on. With 4 columns, start
        // 8 and focus 10, a move by 5 aims at 15 but stops at 12, or at 11 when the group ends
        // there.
        const LONG nextStart = start + (grid_.IsHeader(focusRow_) ? 1 : grid_.Columns());
        target = std::min({target, nextStart, grid_.LastOfGroup(focusRow_)});
    }
    SetFocusInGrid(target);
    return focusRow_ != old;
}

bool ItemData::MoveFocusByRows(LONG d)
{
    if (!gridMode_ || focusRow_ < 0 || focusRow_ >= RowCount())
        return false;
    const LONG old = focusRow_;
    const LONG line = grid_.LineOf(focusRow_) + d;
    if (line < 0 && grid_.Grouped())
        SetFocusInGrid(0);
    else
        SetFocusInGrid(grid_.CellInLine(std::clamp(line, LONG{0}, grid_.LineCount() - 1), FocusColumn()));
    return focusRow_ != old;
}

bool ItemData::MoveFocusHome()
{
    if (!gridMode_ || rows_.empty())
        return false;
    const LONG old = focusRow_;
    FocusFirstRow(FocusColumn());
    return focusRow_ != old;
}

bool ItemData::MoveFocusEnd()
{
    if (!gridMode_ || rows_.empty())
        return false;
    const LONG lastLine = grid_.LineCount() - 1;
    // Any cell of the last band counts as the end, so the focus stays put. Without a focus the
    // first test keeps -1 away from LineOf, and column 0 is used below.
    if (focusRow_ >= 0 && grid_.LineOf(focusRow_) == lastLine)
        return false;
    const LONG old = focusRow_;
    FocusLastRow(FocusColumn());
    return focusRow_ != old;
}

void ItemData::FocusLastRow(LONG column)
{
    if (!gridMode_ || rows_.empty())
        return;
    SetFocusInGrid(grid_.CellInLine(grid_.LineCount() - 1, column));
}

void ItemData::FocusFirstRow(LONG column)
{
    if (!gridMode_ || rows_.empty())
        return;
    SetFocusInGrid(grid_.Grouped() ? 0 : grid_.CellInLine(0, column));
}
