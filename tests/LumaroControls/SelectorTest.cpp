// The selector strip against the test site: cells in view for the width, focus moves
// that stay inside the window, window moves by pages at both ends, the wide focused cell
// only while active, the now-playing search over the two players, and the pointer.
#include "LumaroControls/grid/Selector.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/ItemPictureTestHelpers.h"
#include "idl/Vmsg.h"
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace controls_test;

namespace {

using Events = std::vector<std::string>;

// 100 wide with 5-pixel margins, cells of 20 (30 when focused) at least 4 apart: three
// cells in view, gaps of 7 (5 beside the wide cell).
// Captions in "f-nosel" and "f-sel", the now-playing mark in the right 10 pixels.
constexpr wchar_t kStripSkin[] = L"<selector cellwidth='20' cellwidth-sel='30' cellpadmin='4' margin='5,5' "
                                 L"scroll-sound='scroll' scroll-effect='glide' src-empty='empty.png' "
                                 L"font-nosel='f-nosel' font-sel='f-sel' image-nowplaying='playing' "
                                 L"margin-nowplaying='10,0,0,0'/>";

class SelectorTest : public testing::Test {
protected:
    void SetUp() override { placed.site->width = 100; }
    void TearDown() override
    {
        if (placed.element)
            placed.element->Detach();
    }

    Selector& strip() { return *static_cast<Selector*>(placed.element.Get()); }

    void AddCells(int count)
    {
        for (int cell = 0; cell < count; ++cell) {
            Bstr text(L"cover " + std::to_wstring(cell));
            Bstr res(L"file:///cover" + std::to_wstring(cell));
            LONG index = -1;
            ASSERT_EQ(S_OK, strip().AddItem(text.Get(), none, &index));
            ASSERT_EQ(S_OK, strip().SetItemRes(res.Get(), index));
        }
    }

    std::pair<LONG, LONG> Window() { return {strip().TopRow(), strip().FocusRow()}; }

    PlacedControl placed{L"selector", kStripSkin};
    Variant none;
};

TEST(SelectorLayoutTest, TheWidthGivesTheCellsInViewAndSpreadsTheGaps)
{
    struct Case {
        LONG width, cellWidth, cellWidthSel, padMin;
        LONG cells, gap, wideGap;
    };
    const Case cases[] = {
        {100, 20, 30, 4, 3, 7, 5},
        // Too narrow for one cell: one cell, both gaps the least gap.
        {20, 20, 30, 4, 1, 4, 4},
        // A negative least gap as wide as a cell: the pitch counts as 1.
        {30, 5, 5, -5, 25, -4, -4},
    };
    for (const Case& c : cases) {
        const SelectorLayout layout = LayOutSelector(c.width, 5, 5, c.cellWidth, c.cellWidthSel, c.padMin);
        EXPECT_EQ(std::make_tuple(layout.cells, layout.gap, layout.wideGap), std::make_tuple(c.cells, c.gap, c.wideGap))
            << c.width;
    }
}

TEST_F(SelectorTest, TheFocusMovesInsideTheWindowAndTheWindowMovesByPages)
{
    AddCells(10);
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    EXPECT_EQ(S_OK, placed.input->Move(mdirRight));
    EXPECT_EQ(S_OK, placed.input->Move(mdirRight));
    EXPECT_EQ(S_FALSE, placed.input->Move(mdirRight)) << "the last visible cell";
    EXPECT_EQ(S_FALSE, placed.input->Move(mdirDown));
    EXPECT_EQ(std::make_pair(LONG{0}, LONG{2}), Window());
    placed.site->TakeEvents();

    EXPECT_EQ(S_OK, placed.input->OnCommand(vmsgPageDown));
    EXPECT_EQ(std::make_pair(LONG{3}, LONG{5}), Window());
    EXPECT_EQ((Events{"play scroll", "glide start"}), placed.site->TakeEvents()) << "moves raise no focus change";
    EXPECT_EQ(1, strip().Slide());
    EXPECT_EQ(S_OK, strip().PageDown());
    EXPECT_EQ(S_OK, strip().PageDown());
    EXPECT_EQ(std::make_pair(LONG{7}, LONG{9}), Window()) << "the window stops at the end, the focus keeps its place";
    placed.input->Move(mdirLeft);
    placed.input->Move(mdirLeft);
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->OnCommand(vmsgPageDown));
    EXPECT_EQ(std::make_pair(LONG{7}, LONG{9}), Window()) << "at the end the focus goes to the last entry";
    EXPECT_EQ((Events{"sound 0"}), placed.site->TakeEvents());

    placed.input->Move(mdirLeft);
    EXPECT_EQ(S_OK, strip().PageUp());
    EXPECT_EQ(std::make_pair(LONG{4}, LONG{5}), Window());
    strip().PageUp();
    EXPECT_EQ(std::make_pair(LONG{1}, LONG{2}), Window());
    strip().PageUp();
    EXPECT_EQ(std::make_pair(LONG{0}, LONG{1}), Window()) << "near the start the focus keeps its place";
    strip().PageUp();
    EXPECT_EQ(std::make_pair(LONG{0}, LONG{0}), Window());
    EXPECT_EQ(S_FALSE, placed.input->OnCommand(vmsgClearAll));
}

TEST_F(SelectorTest, OnlyTheActiveFocusIsWideAndMoreOrTypingDoNothing)
{
    AddCells(4);
    EXPECT_EQ(20, strip().PictureBox(0).width);
    EXPECT_EQ(12, strip().PictureBox(0).x);
    ASSERT_EQ(S_OK, placed.input->Activate(mdirLeft, 0, 0));
    EXPECT_EQ(2, strip().FocusRow()) << "arriving leftwards: the last visible cell";
    EXPECT_EQ(30, strip().PictureBox(2).width);
    EXPECT_EQ(10 + 2 * 25, strip().PictureBox(2).x);
    EXPECT_EQ(ControlRect{}.width, strip().PictureBox(3).width) << "outside the window";

    EXPECT_EQ(S_FALSE, placed.input->Select(0, 1, 0));
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->OnKey(L'a'));
    EXPECT_EQ(S_FALSE, placed.input->OnKey(13));
    EXPECT_EQ(Events{}, placed.site->TakeEvents());
    EXPECT_EQ(2, strip().FocusRow());
    EXPECT_EQ(S_OK, placed.input->Select(0, 0, 0));
    EXPECT_TRUE(strip().IsPressed());

    EXPECT_EQ(S_OK, placed.input->Deactivate());
    EXPECT_EQ(20, strip().PictureBox(2).width);
}

TEST_F(SelectorTest, NowPlayingLooksAtTheSecondPlayerFirst)
{
    AddCells(6);
    placed.site->players[0] = {L"file:///cover1", L""};
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, strip().ShowNowPlaying());
    EXPECT_EQ(1, strip().FocusRow());
    EXPECT_EQ((Events{"notify 0"}), placed.site->TakeEvents());

    placed.site->players[1] = {L"", L"file:///cover5"};
    strip().ShowNowPlaying();
    EXPECT_EQ(std::make_pair(LONG{3}, LONG{5}), Window()) << "the window follows the focus";

    placed.site->players[0] = {};
    placed.site->players[1] = {L"file:///other", L""};
    placed.site->TakeEvents();
    strip().ShowNowPlaying();
    EXPECT_EQ(5, strip().FocusRow());
    EXPECT_EQ(Events{}, placed.site->TakeEvents());
}

TEST_F(SelectorTest, TheStripDrawsFromTheCellLeftOfTheWindowWithTheActiveFocusWide)
{
    AddCells(6);
    placed.site->players[1] = {L"", L"file:///cover3", 0};
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    ASSERT_EQ(S_OK, placed.input->Move(mdirRight));
    const auto frame = [&] {
        std::vector<std::string> drawn;
        for (std::string& line : placed.Drawn()) {
            if (line.rfind("L", 0) != 0)
                drawn.push_back(std::move(line));
        }
        return drawn;
    };
    // Active: gaps of 5 from x 10; the wide focus; drawing goes on past the window until
    // a wide cell, a normal cell and a gap beyond it (x 135).
    EXPECT_EQ((std::vector<std::string>{
                  "text 'cover 0' f-nosel 10,0 20x20 margin 0,0,0,0/0 L0",
                  "text 'cover 1' f-sel 35,0 30x20 margin 0,0,0,0/0 L0",
                  "text 'cover 2' f-nosel 70,0 20x20 margin 0,0,0,0/0 L0",
                  "image playing/playing 105,0 10x20 L1",
                  "text 'cover 3' f-nosel 95,0 20x20 margin 0,0,0,0/0 L0",
                  "text 'cover 4' f-nosel 120,0 20x20 margin 0,0,0,0/0 L0",
              }),
              frame());
    // Each picture box is handed as both clips before its cell draws.
    placed.site->drawing->Take();
    ASSERT_EQ(S_OK, placed.element->Draw());
    placed.site->TakeDraws();
    std::vector<LONG> clipX;
    for (const DrawCall& call : placed.site->drawing->Take()) {
        if (call.kind == DrawKind::GroupRect)
            clipX.push_back(call.rect.x);
    }
    EXPECT_EQ((std::vector<LONG>{10, 10, 35, 35, 70, 70, 95, 95, 120, 120}), clipX);

    // Inactive: gaps of 7 from x 12, the focus at normal width in "f-nosel", up to x 133.
    ASSERT_EQ(S_OK, placed.input->Deactivate());
    EXPECT_EQ((std::vector<std::string>{
                  "text 'cover 0' f-nosel 12,0 20x20 margin 0,0,0,0/0 L0",
                  "text 'cover 1' f-nosel 39,0 20x20 margin 0,0,0,0/0 L0",
                  "text 'cover 2' f-nosel 66,0 20x20 margin 0,0,0,0/0 L0",
                  "image playing/playing 103,0 10x20 L1",
                  "text 'cover 3' f-nosel 93,0 20x20 margin 0,0,0,0/0 L0",
                  "text 'cover 4' f-nosel 120,0 20x20 margin 0,0,0,0/0 L0",
              }),
              frame());
}

TEST_F(SelectorTest, ThePointerFocusesAPictureBoxWithoutAFocusChange)
{
    AddCells(5);
    const ControlRect second = strip().PictureBox(1);
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->PointerMove(second.x + 1, 10));
    EXPECT_EQ(1, strip().FocusRow());
    EXPECT_TRUE(strip().IsActive());
    EXPECT_EQ((Events{"sound 0"}), placed.site->TakeEvents());
    EXPECT_EQ(S_FALSE, placed.input->PointerMove(1, 10)) << "in the margin";

    const ControlRect focused = strip().PictureBox(1);
    EXPECT_EQ(S_OK, placed.input->PointerDown(focused.x + 1, 10));
    EXPECT_EQ(S_OK, placed.input->PointerUp(focused.x + 1, 10));
    const ControlRect third = strip().PictureBox(2);
    EXPECT_EQ(S_OK, placed.input->PointerDown(focused.x + 1, 10));
    EXPECT_EQ(S_FALSE, placed.input->PointerUp(third.x + 1, 10));
    EXPECT_EQ(2, strip().FocusRow()) << "a release on another cell moves the focus there";
}

}

namespace {

// The strip of three cells in view with pictures: mats by size and a switch effect.
constexpr wchar_t kPictureStripSkin[] =
    L"<selector cellwidth='20' cellwidth-sel='30' cellpadmin='4' margin='5,5' image-mat='mat' "
    L"image-mat-sel='mat-sel' image-mat-mask='mask' margin-image='1,1,1,5' margin-image-sel='0,0,0,5' "
    L"image-switch-effect='switch'/>";

class SelectorPictureTest : public testing::Test {
protected:
    void SetUp() override
    {
        placed.site->width = 100;
        Bstr empty(L"empty.png");
        ASSERT_EQ(S_OK, strip().SetSrcEmpty(empty.Get()));
    }
    void TearDown() override { placed.element->Detach(); }

    Selector& strip() { return *static_cast<Selector*>(placed.element.Get()); }

    // Cells "cover <n>" with pictures "c<n>.jpg", except the ones listed without.
    void AddCells(int count, std::vector<int> without = {})
    {
        for (int cell = 0; cell < count; ++cell) {
            Bstr text(L"cover " + std::to_wstring(cell));
            LONG index = -1;
            ASSERT_EQ(S_OK, strip().AddItem(text.Get(), none, &index));
            if (std::find(without.begin(), without.end(), cell) != without.end())
                continue;
            Bstr image(L"c" + std::to_wstring(cell) + L".jpg");
            ASSERT_EQ(S_OK, strip().SetItemImage(image.Get(), index));
        }
    }
    PictureRecords& Pictures() { return placed.site->drawing->pictures; }

    PlacedControl placed{L"selector", kPictureStripSkin};
    Variant none;
};

} // namespace

TEST_F(SelectorPictureTest, ACellShowsItsPictureInBothSizesOnceReadyAndSrcEmptyMeanwhile)
{
    AddCells(6, {3});
    Pictures().loads[L"c1.jpg"] = {100, S_OK};
    Pictures().loads[L"c2.jpg"] = {0, E_FAIL};
    // Only the wide picture is missing: the cell is not ready either.
    std::vector<std::string> frame = placed.Drawn();
    const std::string empty = PictureAskedFor(frame, "empty.png");
    ASSERT_FALSE(empty.empty());
    // "src-empty" in both sizes, then each cell in both sizes: the normal one falling back
    // to "src-empty", the wide one to the picture itself.
    EXPECT_EQ((std::vector<std::string>{empty + " request empty.png/- mask mask mat mat -> ready"}),
              LinesBeginningWith(frame, empty + " request "));
    EXPECT_EQ(
        1U,
        LinesBeginningWith(frame, PictureAskedFor(frame, "c0.jpg") + " request c0.jpg/empty.png mask mask mat mat ")
            .size());
    EXPECT_EQ(1U, std::count(frame.begin(), frame.end(), "P3 request c0.jpg/c0.jpg mask mask mat mat-sel -> ready"));
    // The focus (inactive, at normal width) draws into its own layer.
    const struct {
        const char* cell;
        const char* at;
        bool picture;
    } cells[] = {{"c0.jpg", "12,0 L2", true},
                 {"c1.jpg", "39,0 L1", false},
                 {"c2.jpg", "66,0 L1", false},
                 {"", "93,0 L1", false},
                 {"c4.jpg", "120,0 L1", true}};
    for (const auto& cell : cells) {
        const std::string drawn = cell.picture ? PictureAskedFor(frame, cell.cell) : empty;
        EXPECT_EQ(1U, std::count(frame.begin(), frame.end(), drawn + " draw " + cell.at)) << cell.cell;
    }

    // Active, the focus is wide and shows its wide picture, or the wide "src-empty".
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    frame = placed.Drawn();
    EXPECT_EQ(1U, std::count(frame.begin(), frame.end(), "P1 request empty.png/- mask mask mat mat-sel -> ready"));
    EXPECT_EQ(1U, std::count(frame.begin(), frame.end(), "P3 draw 10,0 L2")) << "the focus's wide picture";
    ASSERT_EQ(S_OK, placed.input->Move(mdirRight));
    frame = placed.Drawn();
    EXPECT_EQ(1U, std::count(frame.begin(), frame.end(), "P1 draw 35,0 L2")) << "the wide src-empty";
}

TEST_F(SelectorPictureTest, APictureThatWaitedFourDrawsComesInThroughItsSwitchEffect)
{
    // The second cell: the first is the focus, with a layer of its own.
    AddCells(2);
    const struct {
        const char* path;
        int loadingRequests;
        bool switches;
    } cases[] = {{"now.jpg", 0, false}, {"soon.jpg", 3, false}, {"late.jpg", 4, true}, {"later.jpg", 7, true}};
    for (const auto& test : cases) {
        const std::wstring path(test.path, test.path + std::strlen(test.path));
        Pictures().loads[path] = {test.loadingRequests, S_OK};
        Bstr image(path);
        ASSERT_EQ(S_OK, strip().SetItemImage(image.Get(), 1));
        placed.site->TakeEvents();
        for (int draw = 0; draw < test.loadingRequests; ++draw)
            placed.Drawn();
        EXPECT_EQ(LinesBeginningWith(placed.site->TakeEvents(), "switch start"), std::vector<std::string>{})
            << test.path;
        const std::vector<std::string> arrived = placed.Drawn();
        EXPECT_EQ(test.switches ? 1U : 0U, LinesBeginningWith(placed.site->TakeEvents(), "switch start").size())
            << test.path;
        // The cell's layer carries the slot's own switch effect.
        EXPECT_EQ(1U, std::count(arrived.begin(), arrived.end(), "L1 add switch")) << test.path;
        EXPECT_EQ(1U, LinesBeginningWith(arrived, PictureAskedFor(arrived, test.path) + " draw 39,0 L1").size())
            << test.path;
    }
}

TEST_F(SelectorPictureTest, PicturesOfEightEntriesOnEitherSideOfTheStripAreAskedForAhead)
{
    AddCells(40);
    const auto path = [](int entry) { return "c" + std::to_string(entry) + ".jpg"; };
    const struct {
        LONG first;
        int firstDrawn;
        int lastDrawn;
    } cases[] = {{0, 0, 4}, {20, 19, 24}, {37, 36, 39}};
    for (const auto& test : cases) {
        ASSERT_EQ(S_OK, strip().SetSelectState(test.first, test.first));
        // Both sizes of every drawn cell, then ahead in the normal size: the eight before
        // the first drawn, nearest first, and the eight after the last.
        std::vector<std::string> expected{"empty.png", "empty.png"};
        for (int entry = test.firstDrawn; entry <= test.lastDrawn; ++entry) {
            expected.push_back(path(entry));
            expected.push_back(path(entry));
        }
        for (int entry = test.firstDrawn - 1; entry >= 0 && entry >= test.firstDrawn - 8; --entry)
            expected.push_back(path(entry));
        for (int entry = test.lastDrawn + 1; entry < 40 && entry <= test.lastDrawn + 8; ++entry)
            expected.push_back(path(entry));
        EXPECT_EQ(expected, RequestedPaths(placed.Drawn())) << "first " << test.first;
    }
}

TEST_F(SelectorPictureTest, PictureSlotsAreLetGoOnReleaseResetAndUnbind)
{
    AddCells(5);
    placed.Drawn();
    // At least 32 slots of two pictures each, and "src-empty" in two sizes.
    EXPECT_EQ(66, Pictures().alive);
    const std::function<HRESULT()> releases[] = {
        [&] { return placed.element->ReleaseResources(); },
        [&] { return strip().UnbindData(); },
        [&] { return strip().Reset(); },
    };
    for (const auto& release : releases) {
        placed.Drawn();
        ASSERT_EQ(S_OK, release());
        EXPECT_EQ(0, Pictures().alive);
    }
}
