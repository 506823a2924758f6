#pragma once
// Where the display rows of an item store lie when they are shown as a grid of equal
// cells: each item row is a cell, a group header takes a whole band of its own and
// starts a new grid row. Sections (one per header) give each group's top, rows and
// height; the content height is their sum, or row pitch × grid rows without grouping.
//
// A "line" is one band of the content from top to bottom: a header band or a grid row
// of cells. Moves by rows and the scroll snapping walk lines.
#include "platform/com/HResult.h"

#include <vector>

struct GridSection {
    // Content y of the header's top.
    LONG top = 0;
    LONG headerRow = 0;
    // Header height + row pitch × rows.
    LONG height = 0;
    // Grid rows of the group's items: ceil(items / columns).
    LONG rows = 0;
    LONG items = 0;
    // Lines above this section's header.
    LONG firstLine = 0;
};

class GridGeometry {
public:
    // The control's layout: cells per grid row, pixels per grid row (gaps included), the
    // header band and the visible height. Values below 1 (0 for the heights) are raised.
    void SetLayout(LONG columns, LONG rowPitch, LONG headerHeight, LONG viewHeight);

    // A row (item or header) inserted at or removed from a display row. Header rows
    // are only ever inserted while grouping; a grid without sections has no groups.
    void RowInserted(LONG row, bool header);
    void RowRemoved(LONG row, bool header);
    // A new record: no rows, no sections, marked dirty.
    void Clear();
    // A new record over rows already shown, with the display rows of their headers in
    // ascending order.
    void Assign(LONG rowCount, const std::vector<LONG>& headerRows);

    LONG Columns() const { return columns_; }
    LONG RowPitch() const { return rowPitch_; }
    LONG HeaderHeight() const { return headerHeight_; }
    LONG ViewHeight() const { return viewHeight_; }
    LONG ContentHeight() const { return contentHeight_; }
    bool Fits() const { return viewHeight_ >= contentHeight_; }
    bool IsDirty() const { return dirty_; }
    void MarkClean() { dirty_ = false; }
    bool Grouped() const { return !sections_.empty(); }
    const std::vector<GridSection>& Sections() const { return sections_; }
    LONG RowCount() const { return rowCount_; }

    // The display row at content y and the pixels of its band above y; past the end,
    // the row count.
    void CellAt(LONG y, LONG* row, LONG* offset) const;
    // Content y of a row's band.
    LONG RowY(LONG row) const;
    // The section of a row and whether it is the header (-1 without grouping).
    LONG SectionOf(LONG row, bool* isHeader = nullptr) const;
    bool IsHeader(LONG row) const;
    bool HasRightNeighbour(LONG row) const;
    bool HasLeftNeighbour(LONG row) const;
    // A cell's column (0 for a header).
    LONG ColumnOf(LONG row) const;
    // First cell of a row's band, and the last row of its group (of the display).
    LONG RowStart(LONG row) const;
    LONG LastOfGroup(LONG row) const;
    // Pixels of a row's band: the header height or the row pitch.
    LONG BandHeight(LONG row) const;

    LONG LineCount() const;
    LONG LineOf(LONG row) const;
    LONG LineStart(LONG line) const;
    // The row of the given column in a line, capped to the line's last cell.
    LONG CellInLine(LONG line, LONG column) const;
    LONG LineY(LONG line) const { return RowY(LineStart(line)); }

private:
    // Items, rows, heights, tops and line numbers of every section from its header row.
    void Relayout();
    LONG GridRows(LONG items) const { return (items + columns_ - 1) / columns_; }

    std::vector<GridSection> sections_;
    LONG rowCount_ = 0;
    LONG columns_ = 1;
    LONG rowPitch_ = 0;
    LONG headerHeight_ = 0;
    LONG viewHeight_ = 0;
    LONG contentHeight_ = 0;
    bool dirty_ = true;
};
