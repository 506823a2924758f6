// The item store in grid mode: where each row lies, the content height as rows come and
// go (with and without groups), focus moves by cells, rows, Home and End, and the scroll
// offset snapped, clamped and following the focus. Every step is checked against a walk
// over the rows that lays the cells out again from nothing.
#include "LumaroControls/items/ItemsTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

using namespace items_test;

namespace {

// Cell rows are 100 high and the view 300, so three whole rows fit. The header's 30 differs from
// the pitch, so taking one for the other shows up in the sums.
constexpr LONG kPitch = 100;
constexpr LONG kHeader = 30;
constexpr LONG kView = 300;

// What breaks the grid's equalities, or empty: every row's y and the content height as
// a fresh walk over the rows gives them, one section per header, the scroll offset at the
// top row's band and the focus y at the focus row's.
std::string CheckGrid(const ItemData& items)
{
    std::ostringstream failure;
    const GridGeometry& grid = items.Grid();
    const auto& rows = items.Rows();
    const LONG columns = grid.Columns();
    LONG y = 0;
    LONG column = 0;
    std::size_t headers = 0;
    for (LONG row = 0; row < static_cast<LONG>(rows.size()); ++row) {
        const bool header = rows[static_cast<std::size_t>(row)].IsHeader();
        // A header starts on a line of its own, so a grid row that is only partly filled is closed
        // first. With column at 0 the last row is already closed, and adding a pitch would leave a
        // gap.
        if (header && column > 0) {
            y += grid.RowPitch();
            column = 0;
        }
        if (grid.RowY(row) != y)
            failure << "row " << row << " at " << grid.RowY(row) << " not " << y << "; ";
        if (grid.IsHeader(row) != header)
            failure << "row " << row << " header flag; ";
        LONG at = -1;
        LONG offset = -1;
        // The y of a row has to lead back to the first row of its band, at offset 0. For the third
        // cell of a band that is two rows earlier, hence RowStart and not the row itself.
        grid.CellAt(y, &at, &offset);
        if (at != grid.RowStart(row) || offset != 0)
            failure << "CellAt(" << y << ") " << at << "+" << offset << "; ";
        if (header) {
            ++headers;
            y += grid.HeaderHeight();
        } else if (++column == columns) {
            // A full row is closed here, so a column above 0 after the loop means that a last,
            // partly filled row still has to be counted.
            column = 0;
            y += grid.RowPitch();
        }
    }
    if (column > 0)
        y += grid.RowPitch();
    if (grid.ContentHeight() != y)
        failure << "content " << grid.ContentHeight() << " not " << y << "; ";
    if (grid.Sections().size() != headers)
        failure << grid.Sections().size() << " sections for " << headers << " headers; ";
    if (grid.RowCount() != items.RowCount())
        failure << "grid rows " << grid.RowCount() << "; ";
    // The offset must be exactly the top row's y. A scroll that ends inside a band fails here, so
    // a test has to align the top before it calls this. An empty store has offset 0.
    const LONG top = items.RowCount() > 0 ? grid.RowY(items.TopRow()) : 0;
    if (items.ScrollOffset() != top)
        failure << "offset " << items.ScrollOffset() << " not " << top << "; ";
    // A negative focus row means no focus, and its y is then 0.
    const LONG focus = items.FocusRow() >= 0 ? grid.RowY(items.FocusRow()) : 0;
    if (items.FocusY() != focus)
        failure << "focus y " << items.FocusY() << " not " << focus << "; ";
    return failure.str();
}

class GridGeometryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The last argument replaces a value that is already set, so the run does not depend on
        // the locale variables of the shell that starts it.
        setenv("LC_ALL", "en_US.UTF-8", 1);
        items->SetGridMode(true);
        Layout(4);
    }

    // Only the column count varies here. A test that needs another view height calls SetGridLayout
    // itself.
    void Layout(LONG columns) { items->SetGridLayout(columns, kPitch, kHeader, kView); }
    void Add(const wchar_t* group = L"")
    {
        LONG index = -1;
        const std::wstring text = L"item" + std::to_wstring(++serial);
        // The running number keeps the texts distinct. A failed ASSERT leaves this helper only,
        // not the test that called it.
        ASSERT_EQ(S_OK, items->AddItem(text.c_str(), group, L"object.item", liiNil, false, none, &index));
    }
    void AddMany(int count, const wchar_t* group = L"")
    {
        for (int added = 0; added < count; ++added)
            Add(group);
    }
    // Comparing with an empty string makes a failure print the collected differences.
    void Check() { EXPECT_EQ("", CheckGrid(*items)); }

    ComPtr<HookRecordingItems> items = MakeComObject<HookRecordingItems>();
    Variant none;
    int serial = 0;
};

TEST_F(GridGeometryTest, AnInsertGrowsTheContentOnlyWhenItStartsAGridRow)
{
    AddMany(4);
    EXPECT_EQ(kPitch, items->Grid().ContentHeight());
    // The fifth item of four columns opens a second grid row, 100 to 200; the sixth fits into it.
    // Two removals leave four items and one row again.
    Add();
    EXPECT_EQ(2 * kPitch, items->Grid().ContentHeight());
    Add();
    EXPECT_EQ(2 * kPitch, items->Grid().ContentHeight());
    Check();
    ASSERT_EQ(S_OK, items->RemoveItemAt(0));
    ASSERT_EQ(S_OK, items->RemoveItemAt(0));
    EXPECT_EQ(kPitch, items->Grid().ContentHeight());
    Check();
}

TEST_F(GridGeometryTest, RemovingTheOnlyItemOfAGroupTakesItsHeaderAndSection)
{
    items->SetGrouping(true);
    AddMany(5, L"X");
    Add(L"Y");
    AddMany(2, L"Z");
    ASSERT_EQ(3u, items->Grid().Sections().size());
    const LONG before = items->Grid().ContentHeight();
    // X takes two cell rows for its five items, Y and Z one each: 3 x 30 + 4 x 100 = 490.
    EXPECT_EQ(3 * kHeader + 4 * kPitch, before);
    // The index counts items and not rows: 0 to 4 are in X, so 5 is the one in Y, though headers
    // put it at row 7. Its header and its cell row go together, 130 in all.
    ASSERT_EQ(S_OK, items->RemoveItemAt(5));
    EXPECT_EQ(2u, items->Grid().Sections().size());
    EXPECT_EQ(before - kHeader - kPitch, items->Grid().ContentHeight());
    // The section of Z moves up one place. Its header now follows the header of X and five items,
    // so it is row 6, at 30 + 2 x 100 = 230.
    EXPECT_EQ(6, items->Grid().Sections()[1].headerRow);
    EXPECT_EQ(kHeader + 2 * kPitch, items->Grid().Sections()[1].top);
    Check();
}

TEST_F(GridGeometryTest, ContentYFindsHeadersAndCellsOfTheirBands)
{
    Layout(3);
    items->SetGrouping(true);
    AddMany(4, L"X"); // rows 0 header, 1-3, 4
    AddMany(2, L"Y"); // rows 5 header, 6-7
    struct Case {
        LONG y, row, offset;
    };
    // The bands start at 0, 30, 130, 230 and 260. The last unit of a band still belongs to it, as
    // 129 does to row 1 at offset 99. At 360, the end of the content, the answer is row 8, one
    // past the last.
    for (const Case& c : {Case{0, 0, 0}, Case{29, 0, 29}, Case{30, 1, 0}, Case{129, 1, 99}, Case{130, 4, 0},
                          Case{230, 5, 0}, Case{260, 6, 0}, Case{359, 6, 99}, Case{360, 8, 0}}) {
        LONG row = -1;
        LONG offset = -1;
        items->Grid().CellAt(c.y, &row, &offset);
        EXPECT_EQ(c.row, row) << "y " << c.y;
        EXPECT_EQ(c.offset, offset) << "y " << c.y;
    }
    bool header = false;
    EXPECT_EQ(1, items->Grid().SectionOf(5, &header));
    EXPECT_TRUE(header);
    EXPECT_EQ(0, items->Grid().SectionOf(4, &header));
    EXPECT_FALSE(header);
    // Neighbours are within one grid row: 3 fills the last column, 4 is alone in its row, and the
    // header at 0 has none.
    EXPECT_TRUE(items->Grid().HasRightNeighbour(2));
    EXPECT_FALSE(items->Grid().HasRightNeighbour(3));
    EXPECT_FALSE(items->Grid().HasRightNeighbour(4));
    EXPECT_FALSE(items->Grid().HasLeftNeighbour(4));
    EXPECT_TRUE(items->Grid().HasLeftNeighbour(7));
    EXPECT_FALSE(items->Grid().HasRightNeighbour(0));
    Check();
}

enum class Op { Right, Left, Down, Up, Home, End };

struct MoveCase {
    LONG from;
    Op op;
    // Not used for Home and End, whose cases give 0.
    LONG by;
    LONG to;
    bool moved;
};

bool Apply(ItemData& items, Op op, LONG by)
{
    switch (op) {
    case Op::Right:
        return items.MoveFocusInRow(by);
    case Op::Left:
        return items.MoveFocusInRow(-by);
    case Op::Down:
        return items.MoveFocusByRows(by);
    case Op::Up:
        return items.MoveFocusByRows(-by);
    case Op::Home:
        return items.MoveFocusHome();
    case Op::End:
        return items.MoveFocusEnd();
    }
    // Every Op returns above; this line covers a value outside the enum, which C++ allows, and so
    // ends the function with a result.
    return false;
}

TEST_F(GridGeometryTest, FocusMovesWithoutGroupsKeepTheColumnAndStopAtTheEdges)
{
    Layout(3);
    AddMany(8); // [0 1 2] [3 4 5] [6 7]
    // The sideways moves are not mirror images: right from 2 goes on to 3, but left from 3 stays.
    // Right by 5 from 0 stops at 3, the start of the next row. Down from 5 finds no third column
    // in the last row and takes its last cell, 7.
    const std::vector<MoveCase> cases = {
        {2, Op::Right, 1, 3, true}, {3, Op::Left, 1, 3, false}, {4, Op::Left, 1, 3, true}, {7, Op::Right, 1, 7, false},
        {0, Op::Right, 5, 3, true}, {4, Op::Down, 1, 7, true},  {5, Op::Down, 1, 7, true}, {7, Op::Down, 1, 7, false},
        {1, Op::Up, 1, 1, false},   {7, Op::Up, 5, 1, true},    {5, Op::Home, 0, 2, true}, {1, Op::End, 0, 7, true},
        {6, Op::End, 0, 6, false},  {2, Op::End, 0, 7, true},
    };
    for (const MoveCase& c : cases) {
        items->SetFocusRow(c.from);
        items->ClampToRows();
        EXPECT_EQ(c.moved, Apply(*items, c.op, c.by)) << "from " << c.from << " op " << static_cast<int>(c.op);
        EXPECT_EQ(c.to, items->FocusRow()) << "from " << c.from << " op " << static_cast<int>(c.op);
        EXPECT_EQ(items->Grid().RowY(c.to), items->FocusY());
    }
}

TEST_F(GridGeometryTest, FocusMovesWithGroupsCountHeadersAsRows)
{
    Layout(3);
    items->SetGrouping(true);
    AddMany(4, L"X"); // 0 [1 2 3] [4]
    AddMany(2, L"Y"); // 5 [6 7]
    // Right from 4 stays, because a header follows and not a cell. Down from 2 lands on 4, the one
    // cell of its row. Home from 7 ends on the header at 0, while End keeps the column: from 1 to
    // 6.
    const std::vector<MoveCase> cases = {
        {2, Op::Down, 1, 4, true},   {4, Op::Down, 1, 5, true},  {5, Op::Down, 1, 6, true},  {6, Op::Up, 1, 5, true},
        {1, Op::Up, 1, 0, true},     {0, Op::Up, 1, 0, false},   {3, Op::Up, 5, 0, true},    {3, Op::Right, 1, 4, true},
        {4, Op::Right, 1, 4, false}, {1, Op::Left, 1, 1, false}, {7, Op::Down, 9, 7, false}, {2, Op::Down, 9, 7, true},
        {1, Op::End, 0, 6, true},    {7, Op::Home, 0, 0, true},  {6, Op::End, 0, 6, false},
    };
    for (const MoveCase& c : cases) {
        items->SetFocusRow(c.from);
        items->ClampToRows();
        EXPECT_EQ(c.moved, Apply(*items, c.op, c.by)) << "from " << c.from << " op " << static_cast<int>(c.op);
        EXPECT_EQ(c.to, items->FocusRow()) << "from " << c.from << " op " << static_cast<int>(c.op);
    }
    // Column 2 does not exist in the last row, so its last cell takes the focus. The first row is
    // a header, which takes it for any column.
    items->FocusLastRow(2);
    EXPECT_EQ(7, items->FocusRow());
    items->FocusFirstRow(2);
    EXPECT_EQ(0, items->FocusRow());
}

TEST_F(GridGeometryTest, TheScrollOffsetSnapsClampsAndFollowsTheFocus)
{
    Layout(3);
    AddMany(30); // ten grid rows: content 1000, view 300
    struct Case {
        LONG offset;
        bool snap;
        int direction;
        LONG expected;
        LONG top;
    };
    // 150 lies inside the band from 100 to 200; the direction picks which edge it snaps to. At 950
    // no later band start exists, so the offset stays, even beyond the 700 at which the view
    // reaches the content's end. Clamping is a separate call.
    for (const Case& c : {Case{150, true, -1, 100, 3}, Case{150, true, 1, 200, 6}, Case{150, false, 0, 150, 3},
                          Case{950, true, 1, 950, 27}}) {
        items->SetScrollOffset(c.offset, c.snap, c.direction);
        EXPECT_EQ(c.expected, items->ScrollOffset()) << c.offset;
        EXPECT_EQ(c.top, items->TopRow()) << c.offset;
    }
    items->ClampScroll();
    EXPECT_EQ(700, items->ScrollOffset());
    EXPECT_EQ(21, items->TopRow());

    // The least scroll that shows the focus band, down and up.
    items->SetScrollOffset(0, true, -1);
    // Row 16 is in the band from 500 to 600. Its lower edge needs an offset of 600 - 300 = 300,
    // where row 9 starts.
    items->SetFocusRow(16);
    items->ClampToRows();
    items->KeepFocusInView();
    EXPECT_EQ(300, items->ScrollOffset());
    EXPECT_EQ(9, items->TopRow());
    items->SetFocusRow(1);
    items->ClampToRows();
    items->KeepFocusInView();
    EXPECT_EQ(0, items->ScrollOffset());
    EXPECT_EQ(0, items->TopRow());

    // After a page scroll the focus comes into view in its column.
    items->SetScrollOffset(400, true, -1);
    // The focus was at row 1, above the view. It moves to the top visible band, which starts at
    // row 12, and keeps column 1: row 13.
    items->BringFocusToView();
    EXPECT_EQ(13, items->FocusRow());
    items->SetScrollOffset(0, true, -1);
    // The other way round: row 28 is below the view, so the focus goes to the last visible band,
    // rows 6 to 8, in column 1.
    items->SetFocusRow(28);
    items->ClampToRows();
    items->BringFocusToView();
    EXPECT_EQ(7, items->FocusRow());
    Check();
}

TEST_F(GridGeometryTest, AHeaderAtTheTopTakesTheFocusOnlyWhenItsFirstRowIsOutOfView)
{
    Layout(3);
    items->SetGrouping(true);
    AddMany(9, L"X"); // 0 [1..3] [4..6] [7..9]: header 0..30, rows to 330
    AddMany(6, L"Y"); // 10 at 330, [11..13] 360, [14..15] 460
    items->SetFocusRow(1);
    items->ClampToRows();
    // The view covers 330 to 630, which holds the header of Y and its whole first cell row at 360
    // to 460, so the focus passes over the header to 11.
    items->SetScrollOffset(330, true, -1);
    items->BringFocusToView();
    EXPECT_EQ(11, items->FocusRow());
    // With a height of 90 the view ends at 420 and cuts that cell row off, so the header is the
    // one whole band left to take the focus.
    items->SetGridLayout(3, kPitch, kHeader, 90);
    items->SetFocusRow(1);
    items->ClampToRows();
    items->SetScrollOffset(330, true, -1);
    items->BringFocusToView();
    EXPECT_EQ(10, items->FocusRow());
}

TEST_F(GridGeometryTest, ARandomRunOfGroupedEditsKeepsTheGridEqualities)
{
    // The fixed seed repeats the run, at least with the same standard library, whose distribution
    // decides how the numbers are drawn.
    std::mt19937 random(75);
    auto pick = [&](int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random); };
    items->SetGrouping(true);
    Layout(3);
    // Counts the stored items and not the rows, which also include headers and change with the
    // filter. The item indexes below are drawn from it.
    LONG count = 0;
    for (int step = 0; step < 3000; ++step) {
        const std::wstring group(1, static_cast<wchar_t>(L'P' + pick(4)));
        const std::wstring text = std::wstring(1, static_cast<wchar_t>(L'a' + pick(3))) + std::to_wstring(step);
        // Below five items only inserts are drawn, so removing and replacing have an item to pick.
        // From 40 on an insert becomes a removal, which keeps the walk in the check short.
        int kind = count < 5 ? pick(3) : pick(12);
        if (count >= 40 && kind <= 2)
            kind = 3;
        if (kind <= 2) {
            ASSERT_EQ(S_OK,
                      items->InsertItemAt(text.c_str(), group.c_str(), L"object.item", liiNil, none,
                                          pick(static_cast<int>(count) + 1)));
            ++count;
        } else if (kind <= 4) {
            ASSERT_EQ(S_OK, items->RemoveItemAt(pick(static_cast<int>(count))));
            --count;
        } else if (kind <= 6) {
            // A changed group: the rule may split a group under a new header.
            ASSERT_EQ(S_OK,
                      items->SetItemAt(text.c_str(), group.c_str(), L"object.item", liiNil, none,
                                       pick(static_cast<int>(count))));
        } else if (kind == 7) {
            const wchar_t filter[2] = {pick(3) == 0 ? L'\0' : static_cast<wchar_t>(L'a' + pick(3)), 0};
            items->SetFilter(filter, true);
        } else if (kind == 8) {
            Layout(1 + pick(5));
        } else if (kind == 9) {
            items->SetScrollOffset(pick(1000), true, -1);
            items->BringFocusToView();
        } else if (kind == 10) {
            items->MoveFocusByRows(pick(7) - 3);
            items->KeepFocusInView();
            items->AlignTopToRowStart();
        } else {
            items->MoveFocusInRow(pick(5) - 2);
            items->ClampScroll();
            // Clamping stops at the content height less the view, which can lie inside a band: 430
            // of content and 300 of view give 130, possibly part way down a row. The check wants a
            // band's start.
            items->AlignTopToRowStart();
        }
        // The recorded events are not looked at here; without this they would pile up over 3000
        // steps.
        items->events.clear();
        ASSERT_EQ("", CheckGrid(*items)) << "step " << step;
    }
}

}
