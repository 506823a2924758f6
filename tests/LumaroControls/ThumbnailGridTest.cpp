// The thumbnail grid against the test site: its layout from the skin's sizes, focus
// moves by rows with the held-key acceleration, the scroll bar zone, wheel and page
// scrolling by pixels, the pane with its buttons, the delete command and a thumb drag on
// a track with no room.
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/grid/Thumbnail.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace controls_test;

namespace {

using Events = std::vector<std::string>;

// 170 x 90 with 40 x 30 cells and a ten-pixel strip: four columns, three rows in view.
constexpr wchar_t kGridSkin[] =
    L"<thumbnail cellwidth='40' cellheight='30' scrollwidth='10' grouprowheight='20' "
    L"scroll-sound='scroll' delete-sound='delete' focus-scroll-sound='fscroll' "
    L"scroll-effect='glide'>"
    L"<pane open-sound='open' close-sound='close' select-sound='pick' button-width='10' button-spacing='2'/>"
    L"<button id='play'/><button id='more'/><button id='delete'/>"
    L"</thumbnail>";

// The control is built from kGridSkin as a member, so it already exists when SetUp sets the site's
// size, and googletest gives each test its own fixture. Eight-argument layout cases aside, the
// tests drive the grid through its input interface and read the result from the grid and from the
// site's event list.
class ThumbnailGridTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The last argument replaces a value already in the environment, so the tests do not
        // depend on the locale settings of the machine that runs them.
        setenv("LC_ALL", "en_US.UTF-8", 1);
        placed.site->width = 170;
        placed.site->height = 90;
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the element is detached
        // while its site still exists. The check covers a control that was not created.
        if (placed.element)
            placed.element->Detach();
    }

    // The cast is unchecked: it relies on the skin's root element being a thumbnail control.
    Thumbnail& grid() { return *static_cast<Thumbnail*>(placed.element.Get()); }

    // Labels restart at "cell 0" on each call, so a second call adds items with repeated texts.
    // Tests tell cells apart by row index, not by text.
    void AddCells(int count, const wchar_t* group = L"")
    {
        for (int cell = 0; cell < count; ++cell) {
            Bstr text(L"cell " + std::to_wstring(cell));
            Bstr groupText(group);
            Bstr empty(L"");
            LONG index = -1;
            // A failed assertion returns from this helper only; the calling test goes on with
            // fewer cells.
            ASSERT_EQ(S_OK,
                      grid().AddItem(text.Get(), groupText.Get(), empty.Get(), liiNil, VARIANT_FALSE, none, &index));
        }
    }

    std::string PaneButtonPressed()
    {
        Bstr id;
        EXPECT_EQ(S_OK, grid().GetPaneButtonPressed(&id));
        return Narrow(id.Get());
    }

    // The HRESULT goes back to the caller so that a failure is reported at the test's own line.
    HRESULT EnableButtons(const wchar_t* ids)
    {
        Bstr text(ids);
        return grid().EnableButtons(text.Get());
    }

    PlacedControl placed{L"thumbnail", kGridSkin};
    Variant none;
};

// This calls the layout function directly and needs no control. The width passed in is already
// without the scroll strip: 160 here matches the fixture's 170 less 10.
TEST(ThumbnailLayoutTest, CellsShrinkToTheLeastCountsAndSpareSpaceWidensTheGaps)
{
    // The first row of fields is the input, the second the expected layout.
    struct Case {
        LONG width, height, cellWidth, cellHeight, padX, padY, columnsMin, rowsMin;
        LONG columns, rows, laidWidth, laidHeight, columnGap, rowGap, xOffset, yOffset;
    };
    // Shrunken cells are the share of the space per column or row, less the least gap: 160 / 5 =
    // 32, less 4, gives 28, and 90 / 4 = 22, less 2, gives 20. In the last case the expected
    // counts differ by axis: 159 columns match (160 - 1) / 1, with the least gap added to the
    // width, while 90 rows match 90 / 1.
    const Case cases[] = {
        {160, 90, 40, 30, 0, 0, 1, 1, 4, 3, 40, 30, 0, 0, 0, 0},
        // Three columns of 40 fit, five are asked for: the cells shrink.
        {160, 90, 40, 30, 4, 0, 5, 1, 5, 3, 28, 30, 4, 0, 0, 0},
        {160, 90, 40, 30, 0, 2, 1, 4, 4, 4, 40, 20, 0, 2, 0, 0},
        // 24 spare pixels in the one row: all into the gap, an eighth above the grid.
        {160, 54, 40, 30, 0, 0, 1, 1, 4, 1, 40, 30, 0, 24, 0, 3},
        // 20 spare pixels per column: the gap takes them, half go before the first.
        {180, 90, 40, 30, 0, 0, 1, 1, 4, 3, 40, 30, 5, 0, 2, 0},
        // A negative least gap as wide as the cell: the pitch counts as 1.
        {160, 90, 1, 1, -1, -1, 1, 1, 159, 90, 1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ThumbnailSizes sizes;
        sizes.cellWidth = c.cellWidth;
        sizes.cellHeight = c.cellHeight;
        sizes.cellPadXMin = c.padX;
        sizes.cellPadYMin = c.padY;
        sizes.columnsMin = c.columnsMin;
        sizes.rowsMin = c.rowsMin;
        const ThumbnailLayout layout = LayOutThumbnails(sizes, c.width, c.height);
        EXPECT_EQ(
            std::make_tuple(layout.columns, layout.rows, layout.cellWidth, layout.cellHeight, layout.columnGap,
                            layout.rowGap, layout.xOffset, layout.yOffset),
            std::make_tuple(c.columns, c.rows, c.laidWidth, c.laidHeight, c.columnGap, c.rowGap, c.xOffset, c.yOffset))
            << c.width << "x" << c.height << " cells " << c.cellWidth << "x" << c.cellHeight;
        // In the last case the cell height plus the least gap is 1 - 1 = 0, so the pitch has to be
        // held at 1 to leave rows a distance apart.
        EXPECT_GE(layout.RowPitch(), 1);
    }
}

TEST_F(ThumbnailGridTest, AnEmptyGridTakesTheFocusOnlyInMode0)
{
    // A direction means focus arriving by a key move, which an empty grid refuses; mode 0 is
    // accepted even though no row can take the focus.
    EXPECT_EQ(S_FALSE, placed.input->Activate(mdirDown, 0, 0));
    EXPECT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    EXPECT_EQ(S_FALSE, placed.input->Move(mdirDown));
    // Drawing has to cope with an active grid whose focus row is -1.
    EXPECT_EQ(S_OK, placed.element->Draw());
    EXPECT_EQ(-1, grid().FocusRow());
}

TEST_F(ThumbnailGridTest, TheScrollBarTakesTheFocusAtTheRowEndOnlyWhenTheContentDoesNotFit)
{
    // Twelve cells make exactly three rows of 30, which equals the height of 90, so there is
    // nothing to scroll.
    AddCells(12);
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    for (int step = 0; step < 3; ++step)
        EXPECT_EQ(S_OK, placed.input->Move(mdirRight));
    EXPECT_EQ(3, grid().FocusRow());
    EXPECT_EQ(S_FALSE, placed.input->Move(mdirRight)) << "everything fits";
    EXPECT_EQ(0, grid().Thumb().height);
    EXPECT_EQ(S_OK, placed.input->Move(mdirDown));
    EXPECT_EQ(7, grid().FocusRow());

    // The thirteenth cell starts a fourth row: the content is now 120 high in a view of 90, and
    // the scroll bar becomes reachable.
    AddCells(1);
    // Taking the events empties the list, so the next check sees only what the move to the scroll
    // bar causes.
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->Move(mdirRight));
    EXPECT_EQ(GridZone::ScrollBar, grid().Zone());
    EXPECT_EQ((Events{"play fscroll"}), placed.site->TakeEvents());
    EXPECT_GT(grid().Thumb().height, 0);
    EXPECT_EQ(S_FALSE, placed.input->Move(mdirRight));
    // Leaving the scroll bar returns to cell 7, the one focused before; that is why the following
    // move left lands on 6.
    EXPECT_EQ(S_OK, placed.input->Move(mdirLeft));
    EXPECT_EQ(GridZone::Cells, grid().Zone());
    EXPECT_EQ(S_OK, placed.input->Move(mdirLeft));
    EXPECT_EQ(6, grid().FocusRow());
}

TEST_F(ThumbnailGridTest, HeldDownStepsOneRowThenAcceleratesAndStartsOverAfterAPause)
{
    AddCells(4 * 45);
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    // The steps add up to 38 rows, and the final press makes 39. With 45 rows the end of the list
    // never cuts a step short.
    const LONG steps[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 5, 5, 5, 10};
    LONG row = 0;
    for (const LONG step : steps) {
        ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
        row += step;
        EXPECT_EQ(4 * row, grid().FocusRow()) << "after a step of " << step;
        // FocusY and ScrollOffset are both measured in the content, so the 30-pixel cell must lie
        // wholly inside the 90-pixel window that starts at the offset.
        EXPECT_GE(grid().FocusY(), grid().ScrollOffset());
        EXPECT_LE(grid().FocusY() + 30, grid().ScrollOffset() + 90) << "the focus stays in view";
        // Presses 100 apart still count as one held key.
        placed.element->OnTimeElapsed(100, nullptr);
    }
    // This comes on top of the 100 from the loop's last pass, and the gap is long enough to end
    // the hold, so the step falls from 10 rows back to 1.
    placed.element->OnTimeElapsed(301, nullptr);
    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    EXPECT_EQ(4 * (row + 1), grid().FocusRow());
}

TEST_F(ThumbnailGridTest, ArrivingUpOrDownTakesTheFocusToTheFarRowInItsColumn)
{
    AddCells(38); // ten grid rows, the last with two cells
    // Row 2 is focused first so that the arrival has a column to keep.
    ASSERT_EQ(S_OK, grid().SetSelectState(0, 2));
    ASSERT_EQ(S_OK, placed.input->Activate(mdirUp, 0, 0));
    EXPECT_EQ(37, grid().FocusRow()) << "column 2 of a two-cell last row: its last cell";
    // The greatest offset is the content less the view: 300 - 90 = 210.
    EXPECT_EQ(210, grid().ScrollOffset());
    EXPECT_EQ(210.0f, grid().DrawnOffset()) << "no animation";
    LONG x = 0;
    LONG y = 0;
    ASSERT_EQ(S_OK, placed.input->GetCenter(&x, &y));
    // Cell 37 is in column 1 of row 9: x is 40 + 20 = 60, and y is 270 - 210 + 15 = 75, so the
    // centre is given relative to the view, not the content.
    EXPECT_EQ(std::make_pair(LONG{60}, LONG{75}), std::make_pair(x, y)) << "the focused cell's centre";
    placed.input->Deactivate();
    ASSERT_EQ(S_OK, placed.input->Activate(mdirDown, 0, 0));
    // The column now comes from cell 37, which is column 1; the earlier column 2 is not
    // remembered.
    EXPECT_EQ(1, grid().FocusRow());
    EXPECT_EQ(0, grid().ScrollOffset());
}

TEST_F(ThumbnailGridTest, TheWheelScrollsOneRowPitchPerNotchAndKeepsTheRemainder)
{
    AddCells(40);
    EXPECT_EQ(S_FALSE, placed.input->OnInput(-120)) << "only while active";
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    // Half a notch moves nothing but is kept; the second half completes -120 and scrolls one row
    // of 30.
    EXPECT_EQ(S_OK, placed.input->OnInput(-60));
    EXPECT_EQ(0, grid().ScrollOffset());
    EXPECT_EQ(S_OK, placed.input->OnInput(-60));
    EXPECT_EQ(30, grid().ScrollOffset());
    EXPECT_EQ(4, grid().FocusRow()) << "the focus comes into view in its column";
    EXPECT_EQ(S_OK, placed.input->OnInput(120));
    EXPECT_EQ(0, grid().ScrollOffset());
    // Row 1 is still in view after scrolling back to 0, so the focus has no reason to move.
    EXPECT_EQ(4, grid().FocusRow());
}

TEST_F(ThumbnailGridTest, PagesScrollByTheGridHeightAndAtTheEndMoveTheFocusToTheLastRow)
{
    AddCells(38); // ten grid rows, the last with two cells: content 300
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    placed.input->Move(mdirRight);
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->OnCommand(vmsgPageDown));
    EXPECT_EQ(90, grid().ScrollOffset());
    // The offset of 90 puts row 3 at the top, and the focus keeps column 1: 3 * 4 + 1 = 13.
    EXPECT_EQ(13, grid().FocusRow());
    EXPECT_EQ((Events{"play scroll", "glide start", "notify 0"}), placed.site->TakeEvents());
    placed.input->OnCommand(vmsgPageDown);
    placed.input->OnCommand(vmsgPageDown);
    // Two more pages would reach 270, but the offset stops at 210. Only a further page down, with
    // no scrolling left, moves the focus to the last row.
    EXPECT_EQ(210, grid().ScrollOffset());
    EXPECT_EQ(S_OK, placed.input->OnCommand(vmsgPageDown));
    EXPECT_EQ(37, grid().FocusRow()) << "column 1 of the last row";
    EXPECT_EQ(S_OK, placed.input->OnCommand(vmsgPageUp));
    EXPECT_EQ(120, grid().ScrollOffset());
}

TEST_F(ThumbnailGridTest, ClearAllAsksToDeleteOnlyWithAnEnabledDeleteButton)
{
    AddCells(5);
    ASSERT_EQ(S_OK, EnableButtons(L"play, delete"));
    // The buttons stand in the skin's order: play, more, delete.
    const std::vector<PaneButton>& buttons = grid().PaneButtons();
    EXPECT_EQ(1, buttons[0].enabled);
    EXPECT_EQ(0, buttons[1].enabled);
    EXPECT_EQ(1, buttons[2].enabled);
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->OnCommand(vmsgClearAll));
    // The command takes the same route as a button press: a sound, a select event, and the
    // button's id for the host to read.
    EXPECT_EQ((Events{"play delete", "select"}), placed.site->TakeEvents());
    EXPECT_EQ("delete", PaneButtonPressed());

    ASSERT_EQ(S_OK, EnableButtons(L""));
    ASSERT_EQ(S_OK, EnableButtons(L"more,\t play\n"));
    // This list leaves out delete, so the command is refused without a sound or an event.
    EXPECT_EQ(S_FALSE, placed.input->OnCommand(vmsgClearAll));
    EXPECT_EQ(Events{}, placed.site->TakeEvents());
}

TEST_F(ThumbnailGridTest, SelectOpensThePaneOnItemsButNotOnHeaders)
{
    Bstr empty(L"");
    // With grouping bound, the three cells of one group get a header at row 0, and focus rows
    // count it: the cells are rows 1 to 3.
    ASSERT_EQ(S_OK, grid().BindGroup(VARIANT_TRUE, empty.Get()));
    AddCells(3, L"Trips");
    ASSERT_EQ(S_OK, EnableButtons(L"play,more"));
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    ASSERT_EQ(0, grid().FocusRow());
    EXPECT_EQ(S_FALSE, placed.input->Select(0, 1, 0)) << "a header has no pane";
    EXPECT_EQ(S_OK, placed.input->Select(0, 0, 0));

    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    ASSERT_EQ(1, grid().FocusRow());
    placed.site->TakeEvents();
    // The second argument asks for the pane. The result 2 is neither S_OK nor S_FALSE and tells
    // the caller that a pane was opened.
    EXPECT_EQ(2, placed.input->Select(0, 1, 0));
    EXPECT_TRUE(grid().IsPaneOpen());
    EXPECT_EQ(GridZone::Pane, grid().Zone());
    EXPECT_EQ(S_FALSE, placed.input->Select(0, 1, 0)) << "more with the pane open";
    EXPECT_EQ(S_OK, placed.input->Move(mdirRight));
    EXPECT_EQ(1, grid().PaneButtonIndex());
    EXPECT_EQ(S_OK, placed.input->Select(0, 0, 0));
    EXPECT_FALSE(grid().IsPaneOpen());
    EXPECT_EQ(GridZone::Pane, grid().Zone()) << "kept until the next change";
    EXPECT_EQ("more", PaneButtonPressed());

    ASSERT_EQ(S_OK, placed.input->Move(mdirRight));
    EXPECT_EQ(GridZone::Cells, grid().Zone());
    // The third argument presses play straight from the cell, with no pane open.
    EXPECT_EQ(S_OK, placed.input->Select(0, 0, 1));
    EXPECT_EQ("play", PaneButtonPressed());
    EXPECT_EQ(S_OK, placed.input->Select(0, 0, 0));
    EXPECT_EQ("", PaneButtonPressed()) << "a plain select goes to the cell";
}

TEST_F(ThumbnailGridTest, ThePointerFocusesAndPressesTheOpenPanesButtons)
{
    Bstr empty(L"");
    ASSERT_EQ(S_OK, grid().BindGroup(VARIANT_TRUE, empty.Get()));
    AddCells(3, L"Trips");
    ASSERT_EQ(S_OK, EnableButtons(L"play,more"));
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    ASSERT_EQ(2, placed.input->Select(0, 1, 0));
    // The pane covers the cell below the 20-pixel header; its buttons 10 wide, 2 apart.
    const ControlRect pane = grid().PaneRect();
    EXPECT_EQ(std::make_tuple(0, 20, 40, 30), std::make_tuple(pane.x, pane.y, pane.width, pane.height));
    EXPECT_EQ(0, grid().PaneButtonIndex());
    placed.site->TakeEvents();
    // Buttons start every 10 + 2 = 12 pixels, so the second covers x from 12 to 22 and the point
    // at 13 hits it.
    EXPECT_EQ(S_OK, placed.input->PointerMoveOverlay(13, 25));
    EXPECT_EQ(1, grid().PaneButtonIndex());
    EXPECT_EQ(S_FALSE, placed.input->PointerMoveOverlay(100, 80)) << "off the pane";
    // x = 1 lies on the first button, while the move above focused the second. A press counts only
    // on the focused one.
    EXPECT_EQ(S_FALSE, placed.input->PointerDown(1, 25)) << "not the focused button";
    EXPECT_EQ(S_OK, placed.input->PointerDown(13, 25));
    EXPECT_EQ(S_OK, placed.input->PointerUp(13, 25));

    // Removing the pane's item closes the pane.
    ASSERT_EQ(S_OK, grid().RemoveItemAt(0));
    // Item indexes leave out headers: item 0 is the cell at row 1, which the pane was opened on.
    EXPECT_FALSE(grid().IsPaneOpen());
    EXPECT_EQ(GridZone::Cells, grid().Zone());
}

TEST_F(ThumbnailGridTest, ASetSelectStateStartsTheViewAtTheTopRowsGridRowWithoutAnimation)
{
    AddCells(40);
    placed.site->TakeEvents();
    ASSERT_EQ(S_OK, grid().SetSelectState(5, 9));
    LONG top = -1;
    EXPECT_EQ(S_OK, grid().GetSelectStateStart(&top));
    // Row 5 is in grid row 1, which starts at cell 4 and lies 30 pixels down. Row 9 is in grid row
    // 2, already in view from there, so the offset stays at 30.
    EXPECT_EQ(4, top);
    EXPECT_EQ(30, grid().ScrollOffset());
    EXPECT_EQ(30.0f, grid().DrawnOffset());
    EXPECT_EQ((Events{"glide stop", "notify 0"}), placed.site->TakeEvents());
    // A top row below zero is accepted and not reported as an error; the focus on the last cell
    // then decides the offset.
    ASSERT_EQ(S_OK, grid().SetSelectState(-3, 39));
    EXPECT_EQ(39, grid().FocusRow());
    EXPECT_EQ(210, grid().ScrollOffset()) << "the focus comes into view";
}

TEST_F(ThumbnailGridTest, DraggingAThumbThatFillsItsTrackDoesNothing)
{
    placed.site->height = 10;
    AddCells(40);
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    const ControlRect thumb = grid().Thumb();
    // The thumb is as high as the 10-pixel track, which leaves 10 - 10 = 0 pixels of travel. A
    // drag cannot be scaled to an offset by dividing by that, so the 7-pixel move must leave the
    // offset at 0.
    ASSERT_EQ(10, thumb.height);
    EXPECT_EQ(S_OK, placed.input->PointerDown(thumb.x + 1, thumb.y + 1));
    EXPECT_EQ(S_OK, placed.input->PointerMove(thumb.x + 1, thumb.y + 8));
    EXPECT_EQ(0, grid().ScrollOffset());
    EXPECT_EQ(S_OK, placed.input->PointerUp(thumb.x + 1, thumb.y + 8));
}

TEST_F(ThumbnailGridTest, ThePointerFocusesTheCellUnderIt)
{
    AddCells(6);
    placed.site->TakeEvents();
    // No Activate comes first: the pointer move itself makes the grid active. The point is in
    // column 45 / 40 = 1 and row 45 / 30 = 1, so cell 4 + 1 = 5.
    EXPECT_EQ(S_OK, placed.input->PointerMove(45, 45));
    EXPECT_EQ(5, grid().FocusRow()) << "second row, second column";
    EXPECT_TRUE(grid().IsActive());
    // Column 3 of row 1 would be cell 7, but the six cells end at 5.
    EXPECT_EQ(S_FALSE, placed.input->PointerMove(125, 45)) << "past the last cell";
    EXPECT_EQ(S_OK, placed.input->PointerDown(5, 5));
    EXPECT_EQ(0, grid().FocusRow());
    EXPECT_EQ(S_OK, placed.input->PointerUp(5, 5));
}

}
