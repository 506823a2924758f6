// The list against the test site: its geometry, keys, commands, the wheel and the
// pointer moving focus and view, the pane and its buttons, progress mode, the animated
// scroll, a bound collection followed live and let go at Detach, and the values the
// drawing pass reads (stars, pane layout, late pictures, no-content text, now-playing
// marks, class icons).
#include "LumaroControls/List.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/ImageList.h"
#include "LumaroControls/KeyboardLayouts.h"
#include "LumaroControls/items/ItemsTestHelpers.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace controls_test;

namespace {

using Events = std::vector<std::string>;

// 100 x 50 with ten-pixel rows and an eight-pixel scroll strip: five rows in view.
constexpr wchar_t kListSkin[] = L"<list rowheight='10' scrollwidth='8' scroll-sound='scroll' delete-sound='delete' "
                                L"scroll-effect='glide' marker-move-effect='marker' highlight-effect='shine'>"
                                L"<pane button-width='20' button-spacing='4' button-align='far' text-adjust='near'/>"
                                L"<button id='play'/><button id='more'/><button id='delete'/>"
                                L"<image id='object.item.audioItem' src='audio'/><image id='object.item' src='item'/>"
                                L"</list>";

// Each test gets its own list made from kListSkin on a test site. Input goes in through
// placed.input, and the site records what the list asks of it as short event strings. TakeEvents
// hands those over and empties the record, so tests drain it before the step they want to check.
class ListTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("LC_ALL", "en_US.UTF-8", 1);
        // With the skin's ten-pixel rows this gives a view of five rows, so twenty rows have 15 as
        // their last top row. Many expected numbers below rest on this height.
        placed.site->height = 50;
    }
    void TearDown() override
    {
        // The check is needed because a test may detach and release the element itself, as the
        // bound collection test does.
        if (placed.element)
            placed.element->Detach();
    }

    // The cast holds only because the skin is placed as L"list". It must not be used once
    // placed.element has been reset.
    List& list() { return *static_cast<List*>(placed.element.Get()); }

    // Row numbers below ten get a leading zero, giving "row 00" to "row 19". The ASSERT inside
    // ends only this helper when it fails; the calling test goes on with fewer rows.
    void AddRows(int count, const wchar_t* prefix = L"row ")
    {
        for (int row = 0; row < count; ++row) {
            Bstr text(std::wstring(prefix) + (row < 10 ? L"0" : L"") + std::to_wstring(row));
            Bstr empty(L"");
            LONG index = -1;
            ASSERT_EQ(S_OK, list().AddItem(text.Get(), empty.Get(), empty.Get(), liiNil, VARIANT_FALSE, none, &index));
        }
    }

    std::string PaneButtonPressed()
    {
        Bstr id;
        EXPECT_EQ(S_OK, list().GetPaneButtonPressed(&id));
        return Narrow(id.Get());
    }

    // Takes the ids as one comma-separated string, the way a script passes them.
    HRESULT EnableButtons(const wchar_t* ids)
    {
        Bstr text(ids);
        return list().EnableButtons(text.Get());
    }

    PlacedControl placed{L"list", kListSkin};
    Variant none;
};

// Reaches IDispatch through ITestItemRows. The cast adds no reference, so the caller's ComPtr has
// to keep the collection alive.
IDispatch* ScriptFace(items_test::TestItemCollection* collection)
{
    return static_cast<items_test::ITestItemRows*>(collection);
}

// The site is 100 wide in each case. rows and topRow are the input of the thumb calculation; view
// and thumb are the expected results.
struct GeometryCase {
    LONG height;
    LONG rowHeight;
    LONG rows;
    LONG topRow;
    LONG view;
    ControlRect thumb;
};

TEST(ListGeometryTest, ViewRowsAndTheThumbFollowTheSiteAndTheRows)
{
    // Five of six rows give a thumb of 50 * 5 / 6 = 41 pixels, while longer lists stop shrinking
    // at 16. Its y is the free track times the top row over the last top row: 34 * 15 / 15 = 34.
    // In the 55-pixel case the track is still the 50 pixels of whole rows, so y is 34 * 100 / 195
    // = 17. When all rows fit, the rectangle is empty.
    const GeometryCase cases[] = {
        {50, 10, 20, 0, 5, {92, 0, 8, 16}},     {50, 10, 20, 15, 5, {92, 34, 8, 16}}, {50, 10, 5, 0, 5, {}},
        {55, 10, 200, 100, 5, {92, 17, 8, 16}}, {50, 10, 6, 1, 5, {92, 9, 8, 41}},    {10, 2, 20, 3, 5, {92, 0, 8, 10}},
        {5, 10, 20, 0, 0, {92, 0, 8, 0}},
    };
    for (const GeometryCase& test : cases) {
        ListGeometry geometry;
        geometry.site = {0, 0, 100, test.height};
        geometry.rowHeight = test.rowHeight;
        geometry.scrollWidth = 8;
        EXPECT_EQ(geometry.ViewRows(), test.view) << test.height << " " << test.rows;
        const ControlRect thumb = geometry.Thumb(test.rows, test.topRow);
        EXPECT_EQ(std::make_tuple(thumb.x, thumb.y, thumb.width, thumb.height),
                  std::make_tuple(test.thumb.x, test.thumb.y, test.thumb.width, test.thumb.height))
            << test.height << " " << test.rows << " " << test.topRow;
    }
}

// Dragging scales pointer movement by the free part of the track. Here five two-pixel rows make a
// ten-pixel track that the thumb fills, so no free pixels are left to divide by.
TEST(ListGeometryTest, AThumbThatFillsItsTrackDragsNothing)
{
    ListGeometry geometry;
    geometry.site = {0, 0, 100, 10};
    geometry.rowHeight = 2;
    geometry.scrollWidth = 8;
    // The pointer goes from 2 to 9, yet the top row passed in, 3, comes back unchanged.
    EXPECT_EQ(geometry.DraggedTopRow(20, 2, 3, 9), 3);
    geometry.site.height = 50;
    geometry.rowHeight = 10;
    EXPECT_EQ(geometry.DraggedTopRow(20, 10, 0, 27), 7) << "17 pixels of 34 free: half of 15 rows";
}

// Rows are placed from a fractional top position, so a view halfway through a scroll shows one row
// more than fits, cut at both ends.
TEST(ListGeometryTest, AFrameDrawsTheRowsFromTheDrawnPositionWithTheirClipStates)
{
    ListGeometry geometry;
    geometry.site = {0, 0, 100, 60};
    geometry.marginTop = 5;
    geometry.marginBottom = 5;
    geometry.rowHeight = 10;
    std::vector<std::tuple<LONG, LONG, LONG>> drawn;
    // The margins leave 5 to 55 for rows. Row 2 lands at 5 + (2 - 2.5) * 10 = 0 and crosses the
    // upper edge; row 7 lands at 50 and ends at 60, past the lower one.
    for (const DrawnRow& row : geometry.RowsToDraw(2.5f, 20))
        drawn.emplace_back(row.row, row.top, row.clip);
    EXPECT_EQ(drawn,
              (std::vector<std::tuple<LONG, LONG, LONG>>{
                  {2, 0, kClipAbove}, {3, 10, 0}, {4, 20, 0}, {5, 30, 0}, {6, 40, 0}, {7, 50, kClipBelow}}));
    drawn.clear();
    // With fewer rows than the view holds, drawing stops after the last row instead of filling the
    // height.
    for (const DrawnRow& row : geometry.RowsToDraw(0, 3))
        drawn.emplace_back(row.row, row.top, row.clip);
    EXPECT_EQ(drawn, (std::vector<std::tuple<LONG, LONG, LONG>>{{0, 5, 0}, {1, 15, 0}, {2, 25, 0}}));

    // Row 7 with top row 5 is two rows down: 5 + 20 + 1 for the upper pane margin gives y 26. The
    // side margins take 2 and 3 from the width, the others 1 each from the row height.
    const SkinMargin pane{2, 3, 1, 1, 0};
    const ControlRect rect = geometry.PaneRect(7, 5, pane);
    EXPECT_EQ(std::make_tuple(rect.x, rect.y, rect.width, rect.height), std::make_tuple(2, 26, 95, 8));
}

// The title is doubled and rounded to whole half stars. 3.5 becomes 7 halves, three full stars and
// a half; 1.25 becomes 2.5 and rounds to 2, one star; 0.75 becomes 1.5 and also rounds to 2. Text
// that is not a number counts as zero, and a star count of 0 gives a single lit star.
TEST(ListGeometryTest, RatingStarsRoundTwiceTheTitleHalfToEven)
{
    using S = StarLook;
    const struct {
        const wchar_t* title;
        LONG count;
        std::vector<StarLook> looks;
    } cases[] = {
        {L"3.5", 5, {S::On, S::On, S::On, S::Half, S::Back}},
        {L"1.25", 5, {S::On, S::Back, S::Back, S::Back, S::Back}},
        {L"0.75", 2, {S::On, S::Back}},
        {L"0", 5, {S::Back, S::Back, S::Back, S::Back, S::Back}},
        {L"none", 2, {S::Back, S::Back}},
        {L"4", 0, {S::On}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(RatingStars(test.title, test.count), test.looks) << Narrow(test.title);
    // Four gaps of 2 leave 50 of the 58 pixels, so each star is 10 wide and the next begins 12
    // further on.
    const std::vector<ControlRect> boxes = StarBoxes({10, 0, 58, 12}, 5, 2);
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(std::make_tuple(boxes[1].x, boxes[1].width, boxes[4].x), std::make_tuple(22, 10, 58));
}

// A disabled button keeps its place in the result with width 0, so indexes still match the button
// records. The two enabled ones need 20 + 4 + 20 = 44 pixels, which leaves 56 before them for
// align 1 and 28 for align 2.
TEST(ListGeometryTest, PaneButtonsAlignInTheirBoxAndDisabledOnesLendTheirRoomToTheText)
{
    const ControlRect box{0, 0, 100, 10};
    const std::vector<bool> middleOff{true, false, true};
    const struct {
        LONG align;
        LONG first;
        LONG last;
    } cases[] = {{0, 0, 24}, {1, 56, 80}, {2, 28, 52}};
    for (const auto& test : cases) {
        const std::vector<ControlRect> rects = PaneButtonRects(box, middleOff, 20, 4, test.align);
        ASSERT_EQ(rects.size(), 3u);
        EXPECT_EQ(std::make_tuple(rects[0].x, rects[1].width, rects[2].x), std::make_tuple(test.first, 0, test.last))
            << test.align;
    }
    // The last argument is the text adjustment. One disabled button frees 20 + 4 = 24 pixels: with
    // 0 the box starts that much further left, with 1 it only has to be wider, and with 2 it stays
    // as it was. Two disabled buttons free 20 + 4 + 20 = 44.
    const ControlRect pane{50, 5, 100, 10};
    EXPECT_EQ(PaneTextBox(pane, middleOff, 20, 4, 0).x, 26);
    EXPECT_EQ(PaneTextBox(pane, middleOff, 20, 4, 0).width, 124);
    EXPECT_EQ(PaneTextBox(pane, middleOff, 20, 4, 1).width, 124);
    EXPECT_EQ(PaneTextBox(pane, middleOff, 20, 4, 2).width, 100);
    EXPECT_EQ(PaneTextBox(pane, {false, false}, 20, 4, 1).width, 144) << "all disabled: no spacing after the last";
    // The fractions are parts of the text box's width: a quarter of 99 is 24.75, so the span
    // starts at 34 after truncation.
    const ControlRect highlight = HighlightRect({10, 0, 99, 10}, 0.25f, 0.5f);
    EXPECT_EQ(std::make_tuple(highlight.x, highlight.width), std::make_tuple(34, 25));
}

// Reserve reports whether the number of entries changed. TakeLayout reports whether the row needs
// a new layout and claims the entry at row modulo count, so with six entries rows 0 and 6 push
// each other out.
TEST(ListGeometryTest, RowEntriesAreReusedModuloTheirCountAndLatePicturesComeThroughTheEffect)
{
    ListRowCache cache;
    EXPECT_TRUE(cache.Reserve(6));
    EXPECT_FALSE(cache.Reserve(6));
    EXPECT_TRUE(cache.TakeLayout(0));
    EXPECT_FALSE(cache.TakeLayout(0)) << "the same row keeps its layout";
    EXPECT_TRUE(cache.TakeLayout(6)) << "row 6 takes row 0's entry";
    EXPECT_TRUE(cache.TakeLayout(0));
    cache.MarkAllForLayout();
    EXPECT_TRUE(cache.TakeLayout(0));

    // waits belongs to the caller, one count per picture. Each frame without the picture adds one
    // up to the limit, and the picture's arrival compares the count with the limit and sets it
    // back to 0.
    LONG waits = 0;
    EXPECT_FALSE(PictureArrivedLate(waits, true, 5)) << "ready at once: drawn without the effect";
    for (int frame = 0; frame < 7; ++frame)
        EXPECT_FALSE(PictureArrivedLate(waits, false, 5));
    EXPECT_EQ(waits, 5);
    EXPECT_TRUE(PictureArrivedLate(waits, true, 5)) << "late: through the switch effect";
    EXPECT_EQ(waits, 0);
    for (int frame = 0; frame < 4; ++frame)
        PictureArrivedLate(waits, false, 5);
    EXPECT_FALSE(PictureArrivedLate(waits, true, 5)) << "four frames are not late";
    // The limit is now 4, the same as the four frames waited before, so this also fails if the
    // count from that step were carried over.
    for (int frame = 0; frame < 6; ++frame)
        PictureArrivedLate(waits, false, 4, false);
    EXPECT_FALSE(PictureArrivedLate(waits, true, 4)) << "waits that do not count never make a picture late";
}

// The dot is part of the ending: "png" alone does not match, while ".png" with nothing before it
// does.
TEST(ListGeometryTest, PngPicturesAreKnownByTheirEndingInAnyCase)
{
    const struct {
        const wchar_t* path;
        bool png;
    } cases[] = {
        {L"/art/cover.jpg", false},
        {L"/art/cover.PNG", true},
        {L"/art/cover.png", true},
        {L"png", false},
        {L".png", true},
        {L"", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(IsPngName(test.path), test.png) << Narrow(test.path);
}

// Until the view reaches its last top row, the focus stays at most three rows below the top, which
// keeps the fifth row visible as a look ahead. At top row 15 there is nothing more to show, and
// the focus may go on to the last row.
TEST_F(ListTest, MovingDownKeepsARowOfContextUntilTheEnd)
{
    AddRows(20);
    ASSERT_EQ(S_OK, placed.input->Activate(mdirDown, 0, 0));
    for (int step = 0; step < 19; ++step) {
        ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
        placed.element->OnTimeElapsed(400, nullptr);
        EXPECT_LE(list().TopRow(), 15);
        if (list().TopRow() < 15) {
            EXPECT_LE(list().FocusRow(), list().TopRow() + 3);
        }
    }
    EXPECT_EQ(list().FocusRow(), 19);
    // S_FALSE is the list's answer for input it did not use, as opposed to S_OK for input it
    // handled.
    EXPECT_EQ(placed.input->Move(mdirDown), S_FALSE) << "nothing moved and the step is 1";
    EXPECT_EQ(placed.input->Move(mdirLeft), S_FALSE);
}

TEST_F(ListTest, PagingAndTheWheelMoveTheView)
{
    AddRows(20);
    ASSERT_EQ(S_OK, placed.input->Activate(mdirDown, 0, 0));
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->OnCommand(vmsgPageDown));
    EXPECT_EQ(std::make_pair(list().TopRow(), list().FocusRow()), std::make_pair(5, 6))
        << "from the first row of the view one row further";
    // The page move records other events as well, so these two are searched for instead of
    // comparing the whole list.
    const Events events = placed.site->TakeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "play scroll"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "notify 0"), events.end());

    placed.element->OnTimeElapsed(400, nullptr);
    EXPECT_EQ(S_OK, placed.input->OnCommand(vmsgPageUp));
    EXPECT_EQ(list().TopRow(), 0);
    placed.element->OnTimeElapsed(400, nullptr);
    // One wheel notch is 120, and a negative value scrolls down. Smaller amounts are saved up: the
    // first 60 moves nothing, the second completes a notch.
    EXPECT_EQ(S_OK, placed.input->OnInput(-360));
    EXPECT_EQ(list().TopRow(), 3) << "-360: three rows down";
    EXPECT_EQ(S_OK, placed.input->OnInput(60));
    EXPECT_EQ(list().TopRow(), 3);
    EXPECT_EQ(S_OK, placed.input->OnInput(60));
    EXPECT_EQ(list().TopRow(), 2) << "60 twice: one row up";
    EXPECT_EQ(placed.input->OnCommand(vmsg0), S_FALSE);
}

// The apple rows are 0 to 7 and the banana rows 8 to 15. Typing b brings row 8 into view with one
// row of context below it, hence top row 5.
TEST_F(ListTest, TypedCharactersAndDigitKeysMoveTheFocusQuietly)
{
    AddRows(8, L"apple ");
    AddRows(8, L"banana ");
    ASSERT_EQ(S_OK, placed.input->Activate(mdirDown, 0, 0));
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->OnKey(L'b'));
    EXPECT_EQ(list().FocusRow(), 8);
    EXPECT_EQ(list().TopRow(), 5);
    EXPECT_EQ(placed.input->OnKey(L'\n'), S_FALSE);
    EXPECT_EQ(S_OK, placed.input->OnKey(L'x')) << "handled without a match";
    EXPECT_EQ(list().FocusRow(), 8);
    // The digit search takes its letters from these layouts, so they have to be loaded before the
    // vmsg2 command. The object is shared by the whole process and keeps them for later tests.
    KeyboardLayouts::Shared().LoadFrom(LUMARO_CONTROLS_LAYOUT_DIR "/");
    EXPECT_EQ(S_OK, placed.input->OnCommand(vmsg2)) << "the 2 key's letters start with a";
    EXPECT_EQ(list().FocusRow(), 0) << "on from the focus, round to the first a";
    EXPECT_EQ(list().TopRow(), 0);
    EXPECT_EQ(placed.site->TakeEvents(), Events{}) << "no notification, effect or sound";
}

// The button records follow the skin's order: 0 is play, 1 is more, 2 is delete. The steps build
// on each other, since the list remembers which buttons are enabled.
TEST_F(ListTest, PaneButtonsAnswerTheSelectAndTheDeleteCommand)
{
    AddRows(3);
    ASSERT_EQ(S_OK, placed.input->Activate(mdirDown, 0, 0));
    EXPECT_EQ(placed.input->OnCommand(vmsgClearAll), S_FALSE) << "no enabled delete button";
    EXPECT_EQ(placed.input->Select(0, 0, 0), S_OK) << "no enabled buttons: the row is pressed";
    EXPECT_EQ(placed.input->Select(0, 1, 0), S_FALSE);

    EXPECT_EQ(S_OK, EnableButtons(L"delete"));
    // Enabling adds to what is already enabled, so delete stays on. Blanks around an id are
    // dropped, and an id without a button is ignored.
    EXPECT_EQ(S_OK, EnableButtons(L" play ,nothing"));
    // This is a reference, so the checks at the end of the test read the list's current flags
    // through it.
    const std::vector<PaneButton>& buttons = list().PaneButtons();
    EXPECT_EQ(std::make_tuple(buttons[0].enabled, buttons[1].enabled, buttons[2].enabled), std::make_tuple(1, 0, 1));
    placed.site->TakeEvents();
    // The command works without the pane being open: the list plays the skin's delete sound, then
    // reports a select with delete as the pressed button.
    EXPECT_EQ(S_OK, placed.input->OnCommand(vmsgClearAll));
    EXPECT_EQ(placed.site->TakeEvents(), (Events{"play delete", "select"}));
    EXPECT_EQ(PaneButtonPressed(), "delete");

    EXPECT_EQ(S_OK, placed.input->Select(0, 0, 0));
    EXPECT_EQ(PaneButtonPressed(), "") << "a plain row select";
    EXPECT_EQ(S_OK, placed.input->Select(0, 0, 1));
    EXPECT_EQ(PaneButtonPressed(), "play");

    // The answer 2 tells an opened pane apart from a handled select (S_OK) and a refused one
    // (S_FALSE).
    EXPECT_EQ(2, placed.input->Select(0, 1, 0)) << "more opens the pane";
    EXPECT_TRUE(list().IsPaneOpen());
    EXPECT_EQ(list().PaneButtonIndex(), 0);
    EXPECT_EQ(S_OK, placed.input->Move(mdirRight));
    EXPECT_EQ(list().PaneButtonIndex(), 2) << "past the disabled button";
    // The scroll strip leaves 92 pixels. Two enabled buttons with their gap take 44, so the first
    // starts at 48 and the other at 48 + 24 = 72.
    const std::vector<ControlRect> rects = list().PaneButtonRects();
    EXPECT_EQ(std::make_tuple(rects[0].x, rects[2].x), std::make_tuple(48, 72)) << "far: at the box's right end";
    EXPECT_EQ(list().PaneTextRect().x, -24) << "near: the text takes the disabled button's room";
    placed.site->TakeEvents();
    // With the pane open, the same plain select presses the button the pane stands on, here index
    // 2, and closes the pane.
    EXPECT_EQ(S_OK, placed.input->Select(0, 0, 0));
    EXPECT_FALSE(list().IsPaneOpen());
    EXPECT_EQ(PaneButtonPressed(), "delete");
    const Events events = placed.site->TakeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "yield 0"), events.end());

    EXPECT_EQ(S_OK, EnableButtons(L""));
    EXPECT_EQ(std::make_tuple(buttons[0].enabled, buttons[2].enabled), std::make_tuple(0, 0));
}

// The steps form one sequence; each expected row depends on the view left by the one before. A
// pointer y is turned into a row by y / 10 plus the top row.
TEST_F(ListTest, ThePointerFocusesRowsHoversAtTheEdgesAndPagesOnTheTrack)
{
    AddRows(20);
    EXPECT_EQ(placed.input->OnInput(-120), S_FALSE) << "the wheel needs the focus";
    ASSERT_EQ(S_OK, placed.input->Activate(mdirDown, 0, 0));
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->PointerMove(10, 25));
    EXPECT_EQ(list().FocusRow(), 2);
    EXPECT_EQ(placed.site->TakeEvents(), (Events{"glide stop", "sound 0", "notify 0"}));
    EXPECT_EQ(S_OK, placed.input->PointerMove(10, 45));
    EXPECT_EQ(list().FocusRow(), 2) << "the last row in view with rows below: hover";
    EXPECT_EQ(placed.input->PointerDown(10, 45), S_FALSE) << "refused while hovering";
    placed.element->OnTimeElapsed(10, nullptr);
    EXPECT_EQ(list().FocusRow(), 2) << "no step while the chrome is hidden";
    // Hover steps run only while the site reports its chrome as shown.
    placed.site->chromeShown = 1;
    placed.element->OnTimeElapsed(10, nullptr);
    EXPECT_EQ(list().FocusRow(), 3) << "the first step at the next tick";
    placed.element->OnTimeElapsed(10, nullptr);
    EXPECT_EQ(list().FocusRow(), 3);
    // 10 + 290 ms make 300 ms since the first step, which is when the next one falls due. Focus 4
    // needs top row 1 to keep a row of context below it.
    placed.element->OnTimeElapsed(290, nullptr);
    EXPECT_EQ(std::make_pair(list().TopRow(), list().FocusRow()), std::make_pair(1, 4));
    // Leaving the edge row ends the hover, so the press that follows is accepted. With top row 1,
    // y 15 is row 2.
    EXPECT_EQ(S_OK, placed.input->PointerMove(10, 15));
    EXPECT_EQ(list().FocusRow(), 2);
    EXPECT_EQ(S_OK, placed.input->PointerDown(10, 35));
    EXPECT_EQ(list().FocusRow(), 4);
    EXPECT_EQ(list().Effects().previousFocusRow, 2);
    EXPECT_EQ(list().Effects().row, StateEffect::FocusIn);
    EXPECT_EQ(S_OK, placed.input->PointerUp(10, 35));
    // x 95 lies in the scroll strip, which starts at 92. At top row 1 the thumb covers 2 to 18, so
    // y 45 is below it and the view moves five rows, from 1 to 6.
    EXPECT_EQ(S_OK, placed.input->PointerDown(95, 45));
    EXPECT_EQ(list().TopRow(), 6) << "below the thumb: a page down";
    EXPECT_EQ(S_OK, placed.input->PointerDown(95, 25)) << "on the thumb (13 to 29): grabbed";
    // The drag runs from 25 to 42 and counts from the top row at the grab: 6 + 7 = 13.
    EXPECT_EQ(S_OK, placed.input->PointerMove(95, 42));
    EXPECT_EQ(list().TopRow(), 13) << "17 of 34 free pixels: 7 of 15 rows";
    EXPECT_EQ(S_OK, placed.input->PointerUp(95, 42));
}

TEST_F(ListTest, ATenPixelTrackWithADraggedThumbMovesNothing)
{
    placed.site->height = 10;
    // This second control is not covered by TearDown, so the test detaches it itself.
    PlacedControl tight(L"list", L"<list rowheight='2' scrollwidth='8'/>");
    tight.site->height = 10;
    List& control = *static_cast<List*>(tight.element.Get());
    for (int row = 0; row < 20; ++row) {
        Bstr text(L"row");
        LONG index = -1;
        control.AddItem(text.Get(), nullptr, nullptr, liiNil, VARIANT_FALSE, none, &index);
    }
    ASSERT_EQ(S_OK, tight.input->Activate(mdirDown, 0, 0));
    // The thumb fills the ten-pixel track, so any y in the strip grabs it and none of them causes
    // a page move.
    EXPECT_EQ(S_OK, tight.input->PointerDown(95, 5));
    EXPECT_EQ(S_OK, tight.input->PointerMove(95, 9));
    EXPECT_EQ(control.TopRow(), 0);
    tight.element->Detach();
}

// Input is refused with S_FALSE, except typed characters, which are answered with S_OK. The view
// and the marker then move only through SetSelectState, whose arguments are the top row and the
// focus row.
TEST_F(ListTest, ProgressModeTakesNoInputAndMovesTheMarker)
{
    AddRows(20);
    ASSERT_EQ(S_OK, list().SetProgressMode(1));
    EXPECT_EQ(placed.input->Activate(mdirDown, 0, 0), S_FALSE);
    EXPECT_EQ(placed.input->Move(mdirDown), S_FALSE);
    EXPECT_EQ(placed.input->OnCommand(vmsgPageDown), S_FALSE);
    EXPECT_EQ(placed.input->Select(0, 0, 0), S_FALSE);
    EXPECT_EQ(placed.input->PointerMove(10, 25), S_FALSE);
    EXPECT_EQ(S_OK, placed.input->OnKey(L'r'));
    placed.site->TakeEvents();

    ASSERT_EQ(S_OK, list().SetSelectState(0, 2));
    EXPECT_EQ(placed.site->TakeEvents(), (Events{"notify 0", "marker start"}));
    auto* marker = ControlsTestSite::EffectOf(list().SkinValues().markerMoveEffect);
    // While the effect runs, its value is the marker's position in rows from the top of the view:
    // 1.5 * 10 = 15. Once it stops, the marker stands on its row, 2 * 10 = 20.
    marker->hasScrollValue = true;
    marker->scrollValue = 1.5f;
    EXPECT_EQ(list().ProgressMarkerRect().y, 15);
    marker->running = false;
    EXPECT_EQ(list().ProgressMarkerRect().y, 20);
    // The focus is again two rows below the top, so the marker keeps its place on screen and only
    // the view scrolls.
    ASSERT_EQ(S_OK, list().SetSelectState(10, 12));
    EXPECT_EQ(placed.site->TakeEvents(), (Events{"notify 0", "glide start"})) << "same distance: no marker move";
}

// The argument of DrawnPosition chooses the source: true follows the running scroll effect, false
// the list's own half-row slide. Both must end exactly on the top row.
TEST_F(ListTest, TheDrawnPositionFollowsTheScrollEffectToTheTopRow)
{
    AddRows(20);
    ASSERT_EQ(S_OK, placed.input->Activate(mdirDown, 0, 0));
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->OnCommand(vmsgPageDown));
    auto* glide = ControlsTestSite::EffectOf(list().SkinValues().scrollEffect);
    ASSERT_TRUE(glide && glide->running);
    glide->hasScrollValue = true;
    glide->scrollValue = 2.5f;
    EXPECT_EQ(list().DrawnPosition(true), 2.5f);
    glide->running = false;
    EXPECT_EQ(list().DrawnPosition(true), 5.0f);

    placed.element->OnTimeElapsed(400, nullptr);
    // The page down left top row 5 and focus 6. The third move brings the focus to 9, past the
    // context limit of 5 + 3, so the view moves to 6 and is drawn at 5.5 until the next tick.
    EXPECT_EQ(S_OK, placed.input->Move(mdirDown));
    EXPECT_EQ(S_OK, placed.input->Move(mdirDown));
    EXPECT_EQ(S_OK, placed.input->Move(mdirDown));
    EXPECT_EQ(list().Slide(), 1);
    EXPECT_EQ(list().DrawnPosition(false), list().TopRow() - 0.5f) << "without effects half a row behind";
    BOOL redraw = FALSE;
    placed.element->OnTimeElapsed(10, &redraw);
    EXPECT_TRUE(redraw);
    EXPECT_EQ(list().DrawnPosition(false), static_cast<float>(list().TopRow()));
}

TEST_F(ListTest, ABoundCollectionMovesTheViewAndIsLetGoAtDetach)
{
    ComPtr<items_test::TestItemCollection> collection = MakeComObject<items_test::TestItemCollection>();
    for (int row = 0; row < 20; ++row)
        collection->rows.push_back({{L"dc:title", L"t" + std::to_wstring(row)}, {L"res", L"r" + std::to_wstring(row)}});
    Bstr noGroup(L"other");
    ASSERT_EQ(S_OK, list().BindData(ScriptFace(collection.Get()), VARIANT_FALSE, noGroup.Get()));
    EXPECT_EQ(collection->SinkCount(), 1u);
    EXPECT_EQ(list().NoGroupTitle(), L"other");
    ASSERT_EQ(S_OK, list().SetSelectState(10, 12));
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    placed.site->TakeEvents();

    // Removing from the end leaves 17 rows, whose last top row is 12, so the view at 10 and the
    // focus on 12 are still valid.
    collection->Remove(19);
    collection->Remove(18);
    collection->Remove(17);
    EXPECT_EQ(list().RowCount(), 17);
    EXPECT_LE(list().TopRow(), 12) << "the view stays inside the rows";
    EXPECT_EQ(list().FocusRow(), 12);
    collection->Insert(0, {{L"dc:title", L"new"}});
    EXPECT_EQ(list().RowCount(), 18);
    const Events events = placed.site->TakeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "notify 1"), events.end());

    ASSERT_EQ(S_OK, EnableButtons(L"play"));
    ASSERT_EQ(2, placed.input->Select(0, 1, 0));
    ASSERT_TRUE(list().IsPaneOpen());
    // Remove counts the collection's rows, so the pane's row in the list is first turned into its
    // data index.
    collection->Remove(list().DataIndex(list().PaneRow()));
    EXPECT_FALSE(list().IsPaneOpen()) << "the pane's row went away";

    placed.element->Detach();
    EXPECT_EQ(collection->SinkCount(), 0u) << "Detach unbinds";
    EXPECT_EQ(list().RowCount(), 0);
    // The element is released only after the last use of list(). Being empty, it also keeps
    // TearDown from detaching a second time.
    placed.element.Reset();
}

// The effect fades from a remembered old span to the new one, and the list keeps that memory for
// one row at a time. Row indexes must lie within the rows, so with three rows 3 is already
// refused.
TEST_F(ListTest, AHighlightChangeRemembersTheOldSpanForItsEffect)
{
    AddRows(3);
    EXPECT_EQ(list().SetHighlight(3, 0, 1), E_INVALIDARG);
    EXPECT_EQ(list().SetHighlight(-1, 0, 1), E_INVALIDARG);
    placed.site->TakeEvents();
    ASSERT_EQ(S_OK, list().SetHighlight(1, 0.25f, 0.5f));
    EXPECT_EQ(placed.site->TakeEvents(), Events{"shine start"});
    EXPECT_EQ(list().Rows()[1].highlightEnd, 0.5f);
    ASSERT_EQ(S_OK, list().SetHighlight(1, 0.25f, 0.5f));
    EXPECT_EQ(placed.site->TakeEvents(), Events{}) << "unchanged: no effect";
    ASSERT_EQ(S_OK, list().SetHighlight(2, 0.5f, 0.75f));
    EXPECT_EQ(std::make_tuple(list().Effects().highlightRow, list().Effects().highlightOldEnd),
              std::make_tuple(2, 0.0f));
    // The old end stays 0 and does not become 0.75, the value set just before, because the effect
    // still starts from what was last drawn.
    ASSERT_EQ(S_OK, list().SetHighlight(2, 0.75f, 1.0f));
    EXPECT_EQ(list().Effects().highlightOldEnd, 0.0f) << "the same row: the drawn values stay the old ones";
}

TEST_F(ListTest, TheNoContentTextWaitsForABoundListAndNotForAnUnboundOne)
{
    EXPECT_TRUE(list().ShowsNoContent()) << "never bound: at once";
    ComPtr<items_test::TestItemCollection> collection = MakeComObject<items_test::TestItemCollection>();
    ASSERT_EQ(S_OK, list().BindData(ScriptFace(collection.Get()), VARIANT_FALSE, nullptr));
    EXPECT_FALSE(list().ShowsNoContent());
    placed.element->OnTimeElapsed(999, nullptr);
    EXPECT_FALSE(list().ShowsNoContent());
    // This tick brings the total to exactly 1000 ms, which is already enough.
    placed.element->OnTimeElapsed(1, nullptr);
    EXPECT_TRUE(list().ShowsNoContent()) << "after 1000 ms";
    // Loading wins even though the waiting time has passed.
    collection->loading = 1;
    EXPECT_FALSE(list().ShowsNoContent()) << "a loading collection draws only the background";
}

// A row is marked when its res equals the player's. A bound collection narrows this to its current
// row, so a matching res is not enough there. The player keeps opening set from the first half,
// which is why the mark comes back as Loading.
TEST_F(ListTest, NowPlayingMarksFollowTheCollectionsCurrentRowAndThePlayersRes)
{
    AddRows(3);
    Bstr res(L"file:///b");
    ASSERT_EQ(S_OK, list().SetItemRes(res.Get(), 1));
    placed.site->players[1].second = L"file:///b";
    EXPECT_EQ(list().NowPlayingMarkOf(0), NowPlayingMark::None);
    EXPECT_EQ(list().NowPlayingMarkOf(1), NowPlayingMark::Playing) << "unbound: every row is a candidate";
    placed.site->players[1].opening = 1;
    EXPECT_EQ(list().NowPlayingMarkOf(1), NowPlayingMark::Loading);

    ComPtr<items_test::TestItemCollection> collection = MakeComObject<items_test::TestItemCollection>();
    collection->rows = {{{L"res", L"file:///a"}}, {{L"res", L"file:///b"}}};
    ASSERT_EQ(S_OK, list().BindData(ScriptFace(collection.Get()), VARIANT_FALSE, nullptr));
    EXPECT_EQ(list().NowPlayingMarkOf(1), NowPlayingMark::None) << "the collection answers -1";
    collection->SetCurrentIndex(1);
    EXPECT_EQ(list().NowPlayingMarkOf(1), NowPlayingMark::Loading);
    // Row 0 is now the candidate but holds another res, and row 1 matches the player without being
    // current, so row 1 loses its mark.
    collection->SetCurrentIndex(0);
    EXPECT_EQ(list().NowPlayingMarkOf(1), NowPlayingMark::None);
}

// The lookup cuts the class name at its last dot until an image in the skin matches.
// "object.item.videoItem" has none of its own and ends at "object.item"; "object.container"
// shortens to "object" and finds nothing, which gives a null pointer.
TEST_F(ListTest, ClassIconsFallBackToTheNearestParentClass)
{
    const struct {
        const wchar_t* itemClass;
        const char* image;
    } cases[] = {
        {L"object.item.audioItem.musicTrack", "object.item.audioItem"},
        {L"object.item.audioItem", "object.item.audioItem"},
        {L"object.item.videoItem", "object.item"},
        {L"object.container", nullptr},
        {L"", nullptr},
    };
    for (const auto& test : cases) {
        const ClassImage* image = list().ClassImageFor(test.itemClass);
        EXPECT_EQ(image ? Narrow(image->id.Get()) : "none", test.image ? test.image : "none") << Narrow(test.itemClass);
    }
}

TEST_F(ListTest, ScriptsReachTheListByNameAndEveryFaceIsOneObject)
{
    ComPtr<IDispatch> dispatch = Face<IDispatch>(placed.element.Get());
    ASSERT_TRUE(dispatch);
    // Scripts may have stored these numbers, so each name must keep its id. The lower-case entry
    // shows that lookup ignores case.
    const struct {
        const wchar_t* name;
        DISPID id;
    } cases[] = {{L"EnableButtons", 1023},
                 {L"getpanebuttonpressed", 1025},
                 {L"SetGroupingProperties", 907},
                 {L"BindData", 902},
                 {L"visible", 100}};
    for (const auto& test : cases) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(test.name)};
        // Starting from DISPID_UNKNOWN keeps an id from an earlier round from passing for a
        // result.
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id)) << Narrow(test.name);
        EXPECT_EQ(id, test.id) << Narrow(test.name);
    }
    Variant argument;
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocString(L"more");
    DISPPARAMS parameters{&argument, nullptr, 1, 0};
    // 1023 is the id found for EnableButtons above, so this is the call a script makes, with its
    // one argument in the Variant.
    EXPECT_EQ(S_OK, dispatch->Invoke(1023, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr));
    EXPECT_EQ(list().PaneButtons()[1].enabled, 1);

    // The pointer holds no reference of its own, as the temporary ComPtr lets go at the end of the
    // line; placed.element keeps the object alive. COM requires that asking any interface of an
    // object for IUnknown gives this same pointer.
    IUnknown* identity = Face<IUnknown>(placed.element.Get()).Get();
    EXPECT_EQ(Face<IUnknown>(Face<ILumaroList>(identity).Get()).Get(), identity);
    EXPECT_EQ(Face<IUnknown>(Face<ILumaroList2>(identity).Get()).Get(), identity);
    EXPECT_EQ(Face<IUnknown>(Face<IListFilter>(identity).Get()).Get(), identity);
    EXPECT_EQ(Face<IUnknown>(Face<IItemData>(identity).Get()).Get(), identity);
    EXPECT_EQ(Face<IUnknown>(Face<IListDataSink>(identity).Get()).Get(), identity);
    EXPECT_EQ(Face<IUnknown>(Face<IControlChildren>(identity).Get()).Get(), identity);
    Bstr typeName;
    ASSERT_EQ(S_OK, Face<ILumaroList>(identity)->get_type(&typeName));
    EXPECT_EQ(typeName.view(), L"list");

    // The clone copies the enabled flags along with the button records, so more, enabled through
    // Invoke, is enabled there too. It is a separate control and needs its own Detach.
    ComPtr<IControlElement> clone;
    ASSERT_EQ(S_OK, placed.element->Clone(&clone));
    const List& copy = *static_cast<List*>(clone.Get());
    ASSERT_EQ(copy.PaneButtons().size(), 3u) << "the clone has the child records";
    EXPECT_EQ(copy.PaneButtons()[1].enabled, 1);
    clone->Detach();
}

} // namespace
