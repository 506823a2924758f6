/*
 * Maps display rows to content positions, columns and lines, and back. SetLayout() supplies the
 * sizes, while Assign(), RowInserted() and RowRemoved() keep the row count and the header rows;
 * each of them ends in Relayout(), which derives the other section fields. The queries then find a
 * section by binary search over header rows, tops or first lines, so the sections must stay in
 * ascending order. Without sections they fall back to plain arithmetic over one run of cells.
 */
#include "LumaroControls/items/GridGeometry.h"

#include <algorithm>

void GridGeometry::SetLayout(LONG columns, LONG rowPitch, LONG headerHeight, LONG viewHeight)
{
    // Columns and row pitch are divisors in the queries, so neither may be 0.
    columns_ = std::max(columns, LONG{1});
    rowPitch_ = std::max(rowPitch, LONG{1});
    headerHeight_ = std::max(headerHeight, LONG{0});
    viewHeight_ = std::max(viewHeight, LONG{0});
    Relayout();
}

// The layout sizes are kept; only the record of rows goes.
void GridGeometry::Clear()
{
    sections_.clear();
    rowCount_ = 0;
    contentHeight_ = 0;
    dirty_ = true;
}

void GridGeometry::Assign(LONG rowCount, const std::vector<LONG>& headerRows)
{
    Clear();
    rowCount_ = rowCount;
    for (const LONG row : headerRows)
        sections_.push_back(GridSection{0, row, 0, 0, 0, 0});
    Relayout();
}

// Later headers move down before the new one is inserted, or it would be shifted as well. With
// headers at 0 and 5, a header inserted at 5 turns them into 0, 5 and 6.
void GridGeometry::RowInserted(LONG row, bool header)
{
    ++rowCount_;
    auto later = std::lower_bound(sections_.begin(), sections_.end(), row,
                                  [](const GridSection& section, LONG at) { return section.headerRow < at; });
    for (auto section = later; section != sections_.end(); ++section)
        ++section->headerRow;
    if (header)
        sections_.insert(later, GridSection{0, row, 0, 0, 0, 0});
    Relayout();
}

void GridGeometry::RowRemoved(LONG row, bool header)
{
    rowCount_ = std::max(rowCount_ - 1, LONG{0});
    auto at = std::lower_bound(sections_.begin(), sections_.end(), row,
                               [](const GridSection& section, LONG r) { return section.headerRow < r; });
    // After the erase, the iterator stands at the next section, so the loop below shifts just the
    // headers behind the removed row.
    if (header && at != sections_.end() && at->headerRow == row)
        at = sections_.erase(at);
    for (auto section = at; section != sections_.end(); ++section) {
        if (section->headerRow > row)
            --section->headerRow;
    }
    Relayout();
}

void GridGeometry::Relayout()
{
    if (sections_.empty()) {
        contentHeight_ = rowPitch_ * GridRows(rowCount_);
        return;
    }
    LONG top = 0;
    LONG line = 0;
    for (std::size_t index = 0; index < sections_.size(); ++index) {
        GridSection& section = sections_[index];
        const LONG end = index + 1 < sections_.size() ? sections_[index + 1].headerRow : rowCount_;
        section.items = std::max(end - section.headerRow - 1, LONG{0});
        section.rows = GridRows(section.items);
        section.height = headerHeight_ + rowPitch_ * section.rows;
        section.top = top;
        section.firstLine = line;
        top += section.height;
        line += 1 + section.rows;
    }
    contentHeight_ = top;
}

LONG GridGeometry::SectionOf(LONG row, bool* isHeader) const
{
    if (isHeader)
        *isHeader = false;
    if (sections_.empty() || row < 0 || row >= rowCount_)
        return -1;
    // This finds the first header beyond the row, and the section before it owns the row. A row
    // ahead of the first header has no section and gives -1.
    auto after = std::upper_bound(sections_.begin(), sections_.end(), row,
                                  [](LONG r, const GridSection& section) { return r < section.headerRow; });
    if (after == sections_.begin())
        return -1;
    const auto index = static_cast<LONG>(after - sections_.begin()) - 1;
    if (isHeader)
        *isHeader = sections_[static_cast<std::size_t>(index)].headerRow == row;
    return index;
}

bool GridGeometry::IsHeader(LONG row) const
{
    bool header = false;
    SectionOf(row, &header);
    return header;
}

void GridGeometry::CellAt(LONG y, LONG* row, LONG* offset) const
{
    *row = 0;
    *offset = 0;
    if (y < 0)
        return;
    // This return also guards the divisions below: before SetLayout() the pitch is 0, but so is
    // the content height.
    if (y >= contentHeight_) {
        *row = rowCount_;
        return;
    }
    if (sections_.empty()) {
        *row = std::min(columns_ * (y / rowPitch_), rowCount_);
        *offset = y % rowPitch_;
        return;
    }
    auto after = std::upper_bound(sections_.begin(), sections_.end(), y,
                                  [](LONG at, const GridSection& section) { return at < section.top; });
    // Where sections share a top, because one has no height, the last of them is taken, which is
    // the one that contains y.
    const GridSection& section = *(after == sections_.begin() ? after : after - 1);
    const LONG inside = y - section.top;
    if (inside < headerHeight_) {
        *row = section.headerRow;
        *offset = inside;
        return;
    }
    *row = section.headerRow + 1 + ((inside - headerHeight_) / rowPitch_) * columns_;
    *offset = (inside - headerHeight_) % rowPitch_;
}

LONG GridGeometry::RowY(LONG row) const
{
    row = std::max(row, LONG{0});
    if (sections_.empty())
        return (row / columns_) * rowPitch_;
    bool header = false;
    // The row is capped for the search only, so a row just past the end is still placed in the
    // last section.
    const LONG index = SectionOf(std::min(row, rowCount_ - 1), &header);
    if (index < 0)
        return contentHeight_;
    const GridSection& section = sections_[static_cast<std::size_t>(index)];
    if (row == section.headerRow)
        return section.top;
    return section.top + headerHeight_ + ((row - section.headerRow - 1) / columns_) * rowPitch_;
}

LONG GridGeometry::ColumnOf(LONG row) const
{
    if (sections_.empty())
        return std::max(row, LONG{0}) % columns_;
    bool header = false;
    const LONG index = SectionOf(row, &header);
    if (index < 0 || header)
        return 0;
    return (row - sections_[static_cast<std::size_t>(index)].headerRow - 1) % columns_;
}

LONG GridGeometry::RowStart(LONG row) const
{
    if (sections_.empty())
        return columns_ * (std::max(row, LONG{0}) / columns_);
    bool header = false;
    const LONG index = SectionOf(row, &header);
    if (index < 0)
        return 0;
    if (header)
        return row;
    return row - ColumnOf(row);
}

LONG GridGeometry::LastOfGroup(LONG row) const
{
    // Ungrouped rows and the last section both end at the last display row; an empty grid gives
    // -1.
    const LONG index = SectionOf(row);
    if (index < 0 || static_cast<std::size_t>(index) + 1 >= sections_.size())
        return rowCount_ - 1;
    return sections_[static_cast<std::size_t>(index) + 1].headerRow - 1;
}

bool GridGeometry::HasRightNeighbour(LONG row) const
{
    if (row < 0 || row >= rowCount_ || IsHeader(row))
        return false;
    // A band can end at the last column or, when it is only partly filled, at the end of its
    // group.
    return ColumnOf(row) + 1 < columns_ && row + 1 <= LastOfGroup(row);
}

bool GridGeometry::HasLeftNeighbour(LONG row) const
{
    if (row < 0 || row >= rowCount_ || IsHeader(row))
        return false;
    return ColumnOf(row) > 0;
}

LONG GridGeometry::BandHeight(LONG row) const
{
    return IsHeader(row) ? headerHeight_ : rowPitch_;
}

LONG GridGeometry::LineCount() const
{
    if (sections_.empty())
        return GridRows(rowCount_);
    const GridSection& last = sections_.back();
    return last.firstLine + 1 + last.rows;
}

LONG GridGeometry::LineOf(LONG row) const
{
    if (sections_.empty())
        return std::max(row, LONG{0}) / columns_;
    bool header = false;
    const LONG index = SectionOf(row, &header);
    if (index < 0)
        return 0;
    const GridSection& section = sections_[static_cast<std::size_t>(index)];
    return header ? section.firstLine : section.firstLine + 1 + (row - section.headerRow - 1) / columns_;
}

LONG GridGeometry::LineStart(LONG line) const
{
    line = std::clamp(line, LONG{0}, std::max(LineCount() - 1, LONG{0}));
    if (sections_.empty())
        return line * columns_;
    auto after = std::upper_bound(sections_.begin(), sections_.end(), line,
                                  [](LONG at, const GridSection& section) { return at < section.firstLine; });
    const GridSection& section = *(after - 1);
    const LONG inside = line - section.firstLine;
    return inside == 0 ? section.headerRow : section.headerRow + 1 + (inside - 1) * columns_;
}

LONG GridGeometry::CellInLine(LONG line, LONG column) const
{
    const LONG start = LineStart(line);
    // A header fills its line, so the column is ignored.
    if (IsHeader(start))
        return start;
    // In a short band the column is cut back: from start 4 in a group ending at row 5, column 2
    // gives row 5.
    return std::min(start + std::clamp(column, LONG{0}, columns_ - 1), LastOfGroup(start));
}
