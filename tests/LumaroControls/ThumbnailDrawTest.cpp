// What the thumbnail grid draws through the recording drawing service: a grouped frame
// of header bands, cells in their looks and a cut bottom row, the thumb; the highlight
// gliding from the cell the focus left; rating stars; the no-content text of an empty
// bound grid; and the pane over a cell at the edge, moved inside the control.
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/ItemPictureTestHelpers.h"
#include "LumaroControls/grid/Thumbnail.h"
#include "LumaroControls/items/ItemsTestHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/com/TaskMem.h"
#include "platform/com/TaskString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace controls_test;

namespace {

// 130 x 60 with 40 x 30 cells and a ten-pixel strip: three columns, two rows in view;
// headers 20 high with a two-pixel margin below.
constexpr wchar_t kGridDrawSkin[] =
    L"<thumbnail cellwidth='40' cellheight='30' scrollwidth='10' grouprowheight='20' groupmargin='2' "
    L"image-back='back' image-nosel='nosel' image-sel='sel' image-focus='focus' image-pressed='pressed' "
    L"font-nosel='f-nosel' font-sel='f-sel' font-focus='f-focus' font-pressed='f-pressed' margin-text='0,0,20,0' "
    L"image-group-nosel='g-nosel' image-group-sel='g-sel' image-group-focus='g-focus' "
    L"image-group-pressed='g-pressed' image-group-divider='divider' margin-group-divider='2,2,0,1' "
    L"font-group='f-group' margin-group='4,0,0,0' image-scroll-back='track' image-scroll-nosel='thumb' "
    L"image-scroll-focus='thumb-focus' margin-scroll='1,1,2,2' image-star-back='star-back' "
    L"image-star-half='star-half' image-star-on='star-on' count-star='5' spacing-star='1' margin-stars='60,0,2,2' "
    L"image-overlay1='overlay1' margin-overlay='30,0,0,20' image-nowplaying='playing' "
    L"margin-nowplaying='0,30,0,20' font-nocontent='f-empty' text-nocontent='Nothing here' "
    L"margin-pane='-15,-15,-15,-15' focus-move-effect='glide' focus-in-effect='fade-in' "
    L"focus-out-effect='fade-out' pressed-effect='push' image-switch-effect='switch' image-mat='mat' "
    L"image-mat-mask='mask' crop='true'>"
    L"<pane image-back='pane' font='f-pane' image-button-nosel='b-nosel' image-button-focus='b-focus' "
    L"image-button-pressed='b-pressed' button-width='10' button-spacing='2' margin-button-group='2,2,30,2' "
    L"text-adjust='near'/>"
    L"<button id='play'/><button id='more'/><button id='delete'/>"
    L"<image id='object.item.imageItem' src='picture-class'/>"
    L"</thumbnail>";

std::vector<std::string> LinesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    }
    return found;
}

class ThumbnailDrawTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("LC_ALL", "en_US.UTF-8", 1);
        placed.site->width = 130;
        placed.site->height = 60;
        // Icons name files that the test's skin cannot resolve: give them names here. The
        // class image's path is what a picture request falls back to.
        GiveIcon(L"image", L"object.item.imageItem", &ClassImage::source, L"picture-class");
        GivePath(L"object.item.imageItem", L"class.png");
        GiveIcon(L"button", L"play", &PaneButton::iconNosel, L"i-play");
        GiveIcon(L"button", L"play", &PaneButton::iconFocus, L"i-play-focus");
    }
    void TearDown() override
    {
        if (placed.element)
            placed.element->Detach();
    }

    Thumbnail& grid() { return *static_cast<Thumbnail*>(placed.element.Get()); }

    template <class Record>
    void GiveIcon(const wchar_t* child, const wchar_t* id, SkinHandle Record::*icon, const wchar_t* name)
    {
        Bstr childName(child);
        Bstr childId(id);
        void* record = nullptr;
        ASSERT_EQ(S_OK, grid().FindChild(childName.Get(), childId.Get(), &record));
        ASSERT_NE(nullptr, record);
        (static_cast<Record*>(record)->*icon).handle = const_cast<wchar_t*>(name);
    }

    void GivePath(const wchar_t* id, const wchar_t* path)
    {
        Bstr childName(L"image");
        Bstr childId(id);
        void* record = nullptr;
        ASSERT_EQ(S_OK, grid().FindChild(childName.Get(), childId.Get(), &record));
        SkinHandle& source = static_cast<ClassImage*>(record)->source;
        CoTaskMemFree(source.name);
        source.name = CopyTaskText(path);
    }

    void AddCell(const std::wstring& text, const wchar_t* group, const wchar_t* itemClass = L"")
    {
        Bstr caption(text);
        Bstr groupText(group);
        Bstr classText(itemClass);
        LONG index = -1;
        ASSERT_EQ(S_OK,
                  grid().AddItem(caption.Get(), groupText.Get(), classText.Get(), liiNil, VARIANT_FALSE, none, &index));
    }

    // Twenty cells in two groups (four, then sixteen), the third a picture with a class
    // image; the focus on the second cell, the control active and the glide stopped.
    void FillAndFocus()
    {
        ASSERT_EQ(S_OK, grid().BindGroup(VARIANT_TRUE, nullptr));
        for (int cell = 0; cell < 4; ++cell)
            AddCell(L"A" + std::to_wstring(cell), L"A", cell == 2 ? L"object.item.imageItem.photo" : L"");
        for (int cell = 0; cell < 16; ++cell)
            AddCell(L"B" + std::to_wstring(cell), L"B");
        ASSERT_EQ(S_OK, grid().SetSelectState(0, 2));
        ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
        StopEffects();
        placed.site->TakeDraws();
    }

    TestControlEffect* Glide() { return ControlsTestSite::EffectOf(grid().SkinValues().focusMoveEffect); }
    void StopEffects()
    {
        const ThumbnailValues& values = grid().SkinValues();
        for (const SkinEffect* effect :
             {&values.focusMoveEffect, &values.focusInEffect, &values.focusOutEffect, &values.pressedEffect})
            ControlsTestSite::EffectOf(*effect)->running = false;
    }

    // The lines of the draw without the layers' reset and load.
    std::vector<std::string> Frame()
    {
        std::vector<std::string> drawn;
        for (std::string& line : placed.Drawn()) {
            if (line.rfind("L", 0) != 0)
                drawn.push_back(std::move(line));
        }
        return drawn;
    }

    PlacedControl placed{L"thumbnail", kGridDrawSkin};
    Variant none;
};

TEST_F(ThumbnailDrawTest, AGroupedFrameDrawsHeaderBandsCellsInTheirLooksACutBottomRowAndTheThumb)
{
    FillAndFocus();
    ASSERT_EQ(S_OK, grid().ShowOverlayImage(1, liiShowOverlay1));
    Bstr res(L"file:///a3.jpg");
    ASSERT_EQ(S_OK, grid().SetItemRes(res.Get(), 3));
    placed.site->players[0] = {L"file:///a3.jpg", L"", 0};
    EXPECT_EQ((std::vector<std::string>{
                  "image back/back 0,0 130x60 L0",
                  // Header A: its band, a divider at its top and its bottom edge.
                  "image g-nosel/g-nosel 0,0 120x18 L0",
                  "image divider/divider 2,0 116x-1 L0",
                  "image divider/divider 2,18 116x-1 L0",
                  "image nosel/nosel 0,20 40x30 L0",
                  "image focus/focus 40,20 40x30 L1",
                  "image nosel/nosel 80,20 40x30 L0",
                  // The fourth cell starts in view and is cut at its bottom.
                  "image nosel/nosel 0,50 40x30 clip 0,0 120x60 L0",
                  "text 'A' f-group 0,0 120x18 margin 4,0,0,0/0 L0",
                  "image overlay1/overlay1 30,20 10x10 L0",
                  "text 'A0' f-nosel 0,20 40x30 margin 0,0,20,0/0 L0",
                  "text 'A1' f-focus 40,20 40x30 margin 0,0,20,0/0 L0",
                  // The class image stands in for the picture.
                  "icon picture-class/picture-class 80,20 40x30 margin 0,0,0,0/0 L0",
                  "text 'A2' f-nosel 80,20 40x30 margin 0,0,20,0/0 L0",
                  "image playing/playing 0,50 10x10 clip 0,0 120x60 L0",
                  "text 'A3' f-nosel 0,50 40x30 margin 0,0,20,0/0 L0",
                  // 60 of 280 pixels in view: the least thumb on a 56-pixel track.
                  "image track/track 120,0 10x60 L0",
                  "image thumb/thumb 121,2 8x16 L3",
              }),
              Frame());

    // Inactive, the focused cell shows as selected; scrolled down a row, the thumb moves.
    ASSERT_EQ(S_OK, placed.input->Deactivate());
    StopEffects();
    ASSERT_EQ(S_OK, grid().SetSelectState(5, 5));
    const std::vector<std::string> frame = Frame();
    EXPECT_NE(frame.end(), std::find(frame.begin(), frame.end(), "image g-sel/g-sel 0,0 120x18 L1")) << "header B";
    EXPECT_EQ("image thumb/thumb 121,16 8x16 L3", frame.back()) << "offset 80 of 220: 2 + (56 - 16) x 80 / 220";
}

TEST_F(ThumbnailDrawTest, TheFocusHighlightGlidesFromTheCellTheFocusLeft)
{
    FillAndFocus();
    ASSERT_EQ(S_OK, placed.input->Move(mdirRight));
    ASSERT_TRUE(Glide()->running);
    StopEffects();
    Glide()->running = true;
    Glide()->hasScrollValue = true;
    Glide()->scrollValue = -10;
    const std::vector<std::string> frame = Frame();
    // The new cell's own background is left out; the highlight stands 10 pixels back on
    // each axis, as the effect answers, and comes last.
    EXPECT_EQ((std::vector<std::string>{"image focus/focus 70,10 40x30 clip 0,0 120x60 L1"}),
              LinesStartingWith(frame, "image focus"));
    EXPECT_EQ((std::vector<std::string>{"image nosel/nosel 0,20 40x30 L0", "image nosel/nosel 40,20 40x30 L0",
                                        "image nosel/nosel 0,50 40x30 clip 0,0 120x60 L0"}),
              LinesStartingWith(frame, "image nosel"));

    Glide()->running = false;
    EXPECT_EQ((std::vector<std::string>{"image focus/focus 80,20 40x30 L1"}),
              LinesStartingWith(Frame(), "image focus"));
}

TEST_F(ThumbnailDrawTest, RunningStateEffectsLoadTheLayersAndBlendFromTheLookTheyLeave)
{
    FillAndFocus();
    ASSERT_EQ(S_OK, placed.input->Move(mdirRight));
    Glide()->running = false;
    const auto looks = [&] {
        std::vector<std::string> shown;
        for (const std::string& line : placed.Drawn()) {
            if (line.rfind("L1", 0) == 0 || line.rfind("L2", 0) == 0 || line.find("40,20 40x30") != std::string::npos
                || line.find("80,20 40x30") != std::string::npos)
                shown.push_back(line);
        }
        return shown;
    };
    // Focus in on the new cell blends from the selected look; the cell left blends from
    // the focused look in its own layer.
    EXPECT_EQ((std::vector<std::string>{
                  "L1 clear",
                  "L2 clear",
                  "L1 add fade-in",
                  "L2 add fade-out",
                  "image nosel/focus 40,20 40x30 L2",
                  "image focus/sel 80,20 40x30 L1",
                  "text 'A1' f-focus 40,20 40x30 margin 0,0,20,0/0 L0",
                  "icon picture-class/picture-class 80,20 40x30 margin 0,0,0,0/0 L0",
                  "text 'A2' f-sel 80,20 40x30 margin 0,0,20,0/0 L0",
              }),
              looks());

    // A press: the frame clears the press mark; the pressed effect's look is left.
    StopEffects();
    ASSERT_EQ(S_OK, placed.input->Select(0, 0, 0));
    EXPECT_EQ((std::vector<std::string>{
                  "L1 clear",
                  "L2 clear",
                  "L1 add push",
                  "L2 add fade-out",
                  "image nosel/nosel 40,20 40x30 L0",
                  "image focus/pressed 80,20 40x30 L1",
                  "text 'A1' f-nosel 40,20 40x30 margin 0,0,20,0/0 L0",
                  "icon picture-class/picture-class 80,20 40x30 margin 0,0,0,0/0 L0",
                  "text 'A2' f-pressed 80,20 40x30 margin 0,0,20,0/0 L0",
              }),
              looks());
    EXPECT_FALSE(grid().IsPressed());
}

TEST_F(ThumbnailDrawTest, WithoutEffectsAFrameLagsHalfAHeaderBehindTheLastSlide)
{
    FillAndFocus();
    placed.site->xcard = true;
    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    ASSERT_EQ(1, grid().Slide());
    ASSERT_EQ(40, grid().ScrollOffset()) << "header B focused";
    // Drawn at offset 30: the first row of A cut at the top, header B at the bottom.
    EXPECT_EQ((std::vector<std::string>{
                  "image back/back 0,0 130x60 L0",
                  "image nosel/nosel 0,-10 40x30 clip 0,0 120x60 L0",
                  "image nosel/nosel 40,-10 40x30 clip 0,0 120x60 L0",
                  "image nosel/nosel 80,-10 40x30 clip 0,0 120x60 L0",
                  "image nosel/nosel 0,20 40x30 L0",
                  "image g-focus/g-focus 0,50 120x18 clip 0,0 120x60 L1",
                  "image divider/divider 2,50 116x-1 clip 0,0 120x60 L0",
                  "image divider/divider 2,68 116x-1 clip 0,0 120x60 L0",
                  "text 'A0' f-nosel 0,-10 40x30 margin 0,0,20,0/0 L0",
                  "text 'A1' f-nosel 40,-10 40x30 margin 0,0,20,0/0 L0",
                  "icon picture-class/picture-class 80,-10 40x30 margin 0,0,0,0/0 L0",
                  "text 'A2' f-nosel 80,-10 40x30 margin 0,0,20,0/0 L0",
                  "text 'A3' f-nosel 0,20 40x30 margin 0,0,20,0/0 L0",
                  "text 'B' f-group 0,50 120x18 margin 4,0,0,0/0 L0",
                  "image track/track 120,0 10x60 L0",
                  "image thumb/thumb 121,9 8x16 L3",
              }),
              Frame());

    BOOL redraw = FALSE;
    ASSERT_EQ(S_OK, placed.element->OnTimeElapsed(50, &redraw));
    ASSERT_EQ(0, grid().Slide());
    EXPECT_EQ((std::vector<std::string>{"image g-focus/g-focus 0,40 120x18 L1"}),
              LinesStartingWith(Frame(), "image g-focus"));
}

TEST_F(ThumbnailDrawTest, ARatingHeaderShowsStarsInsteadOfItsTitle)
{
    Bstr format(L"");
    ASSERT_EQ(S_OK, grid().SetGroupTitleFormat(format.Get(), lsfRating));
    ASSERT_EQ(S_OK, grid().BindGroup(VARIANT_TRUE, nullptr));
    AddCell(L"rated", L"2.5");
    const std::vector<std::string> frame = Frame();
    EXPECT_EQ((std::vector<std::string>{}), LinesStartingWith(frame, "text '2.5'"));
    // Five stars with a pixel between them in 60 x 14; 2.5 gives two full and a half.
    EXPECT_EQ((std::vector<std::string>{
                  "image star-back/star-back 60,2 11x14 L0", "image star-on/star-on 60,2 11x14 L0",
                  "image star-back/star-back 72,2 11x14 L0", "image star-on/star-on 72,2 11x14 L0",
                  "image star-back/star-back 84,2 11x14 L0", "image star-half/star-half 84,2 11x14 L0",
                  "image star-back/star-back 96,2 11x14 L0", "image star-back/star-back 108,2 11x14 L0"}),
              LinesStartingWith(frame, "image star"));
}

TEST_F(ThumbnailDrawTest, AnEmptyBoundGridShowsTheNoContentTextAfterASecond)
{
    ComPtr<items_test::TestItemCollection> collection = MakeComObject<items_test::TestItemCollection>();
    ASSERT_EQ(S_OK, grid().BindData(static_cast<items_test::ITestItemRows*>(collection.Get()), VARIANT_FALSE, nullptr));
    EXPECT_EQ((std::vector<std::string>{"image back/back 0,0 130x60 L0"}), Frame()) << "just bound";
    BOOL redraw = FALSE;
    ASSERT_EQ(S_OK, placed.element->OnTimeElapsed(1000, &redraw));
    EXPECT_EQ((std::vector<std::string>{"image back/back 0,0 130x60 L0",
                                        "text 'Nothing here' f-empty 0,0 130x60 margin 0,0,0,0/0 L0"}),
              Frame());
}

TEST_F(ThumbnailDrawTest, ThePaneOverACellAtTheEdgeIsClippedThereAndMovedInsideTheControl)
{
    FillAndFocus();
    Bstr enabled(L"play,delete");
    ASSERT_EQ(S_OK, grid().EnableButtons(enabled.Get()));
    ASSERT_EQ(S_OK, placed.input->Move(mdirRight));
    ASSERT_EQ(2, placed.input->Select(0, 1, 0));
    EXPECT_EQ((std::vector<std::string>{}), LinesStartingWith(Frame(), "image pane")) << "the first pass leaves it out";
    placed.site->drawing->Take();
    ASSERT_EQ(S_OK, placed.element->DrawOverlay());
    // The cell (80, 20, 40, 30) grown by 15 on each side is the first clip; moved inside
    // the control it is the second, and the pane.
    std::vector<std::string> clips;
    for (const DrawCall& call : placed.site->drawing->Take()) {
        if (call.kind == DrawKind::GroupRect)
            clips.push_back(std::to_string(call.second) + ": " + std::to_string(call.rect.x) + ","
                            + std::to_string(call.rect.y) + " " + std::to_string(call.rect.width) + "x"
                            + std::to_string(call.rect.height));
    }
    EXPECT_EQ((std::vector<std::string>{"0: 65,5 70x60", "1: 60,0 70x60"}), clips);
    EXPECT_EQ((std::vector<std::string>{
                  "L5 clear",
                  "L6 clear",
                  "L7 clear",
                  "L8 clear",
                  "L8 add switch",
                  "image pane/pane 60,0 70x60 L5",
                  "icon picture-class/picture-class 60,0 70x60 margin 0,0,0,0/0 L5",
                  // The caption takes the disabled button's room on the left ("text-adjust" near).
                  "text 'A2' f-pane 48,0 82x60 margin 0,0,0,0/0 L5",
                  // The enabled buttons side by side from the left of the button row, the
                  // focused one in its own layer; "delete" has no icon.
                  "image b-focus/b-focus 62,30 10x28 L6",
                  "icon i-play-focus/i-play-focus 62,30 10x28 margin 0,0,0,0/0 L5",
                  "image b-nosel/b-nosel 74,30 10x28 L5",
              }),
              placed.site->TakeDraws());
}

TEST_F(ThumbnailDrawTest, ACellShowsItsPictureOnceReadyAndItsClassImageWhileItIsMissing)
{
    FillAndFocus();
    const struct {
        const char* path;
        PictureLoad load;
        bool pictureDrawn;
    } cases[] = {
        {"ready.jpg", {}, true},
        {"coming.jpg", {100, S_OK}, false},
        {"broken.jpg", {0, E_FAIL}, false},
        {"", {}, false},
    };
    for (const auto& test : cases) {
        const std::wstring path(test.path, test.path + std::strlen(test.path));
        placed.site->drawing->pictures.loads[path] = test.load;
        Bstr image(path);
        ASSERT_EQ(S_OK, grid().SetItemImage(image.Get(), 2));
        const std::vector<std::string> frame = Frame();
        const std::string picture = PictureAskedFor(frame, test.path);
        const bool classImage =
            std::find(frame.begin(), frame.end(), "icon picture-class/picture-class 80,20 40x30 margin 0,0,0,0/0 L0")
            != frame.end();
        if (*test.path) {
            // Asked in the cell's box, with the class image as the stand-in, mask and mat.
            ASSERT_FALSE(picture.empty()) << test.path;
            EXPECT_EQ(
                1U, LinesStartingWith(frame, picture + " request " + test.path + "/class.png mask mask mat mat").size())
                << test.path;
            EXPECT_EQ((PictureGeometry{40, 30}), placed.site->drawing->pictures.lastGeometry);
        } else {
            EXPECT_EQ("", PictureAskedFor(frame, "")) << "an item without a picture asks for none";
        }
        EXPECT_EQ(test.pictureDrawn, !LinesStartingWith(frame, picture + " draw 80,20 L4").empty() && *test.path)
            << test.path;
        EXPECT_EQ(!test.pictureDrawn, classImage) << test.path;
    }
}

TEST_F(ThumbnailDrawTest, APictureThatWaitedFourDrawsComesInThroughItsSwitchEffectButALatePngDoesNot)
{
    FillAndFocus();
    const struct {
        const char* path;
        int loadingRequests;
        bool switches;
    } cases[] = {
        {"now.jpg", 0, false},  {"soon.jpg", 3, false}, {"late.jpg", 4, true},
        {"later.jpg", 9, true}, {"late.PNG", 9, false},
    };
    for (const auto& test : cases) {
        const std::wstring path(test.path, test.path + std::strlen(test.path));
        placed.site->drawing->pictures.loads[path] = {test.loadingRequests, S_OK};
        Bstr image(path);
        ASSERT_EQ(S_OK, grid().SetItemImage(image.Get(), 2));
        placed.site->TakeEvents();
        for (int draw = 0; draw < test.loadingRequests; ++draw) {
            placed.Drawn();
            ASSERT_EQ(LinesStartingWith(placed.site->TakeEvents(), "switch start"), std::vector<std::string>{})
                << test.path;
        }
        const std::vector<std::string> arrived = placed.Drawn();
        const std::string picture = PictureAskedFor(arrived, test.path);
        EXPECT_EQ(test.switches ? 1U : 0U, LinesStartingWith(placed.site->TakeEvents(), "switch start").size())
            << test.path;
        // The picture layer carries the slot's own switch effect when the picture is drawn.
        const auto draw = std::find(arrived.begin(), arrived.end(), picture + " draw 80,20 L4");
        ASSERT_NE(arrived.end(), draw) << test.path;
        ASSERT_GE(draw - arrived.begin(), 2);
        EXPECT_EQ("L4 clear", *(draw - 2));
        EXPECT_EQ("L4 add switch", *(draw - 1));
    }
}

TEST_F(ThumbnailDrawTest, ThePanesLatePictureComesInThroughItsOwnSwitchEffect)
{
    FillAndFocus();
    placed.site->drawing->pictures.loads[L"late.jpg"] = {4, S_OK};
    Bstr image(L"late.jpg");
    ASSERT_EQ(S_OK, grid().SetItemImage(image.Get(), 2));
    Bstr enabled(L"play");
    ASSERT_EQ(S_OK, grid().EnableButtons(enabled.Get()));
    ASSERT_EQ(S_OK, placed.input->Move(mdirRight));
    ASSERT_EQ(2, placed.input->Select(0, 1, 0));
    placed.site->TakeDraws();
    placed.site->TakeEvents();
    for (int draw = 0; draw < 4; ++draw) {
        ASSERT_EQ(S_OK, placed.element->DrawOverlay());
        ASSERT_EQ(LinesStartingWith(placed.site->TakeEvents(), "switch start"), std::vector<std::string>{});
    }
    placed.site->TakeDraws();
    ASSERT_EQ(S_OK, placed.element->DrawOverlay());
    EXPECT_EQ(1U, LinesStartingWith(placed.site->TakeEvents(), "switch start").size());
    // The picture goes into the pane's picture layer, which carries the pane slot's clone.
    const std::vector<std::string> drawn = placed.site->TakeDraws();
    const auto picture = std::find_if(drawn.begin(), drawn.end(), [](const std::string& line) {
        return line.starts_with("P") && line.ends_with(" draw 60,0 L8");
    });
    ASSERT_NE(drawn.end(), picture);
    EXPECT_NE(drawn.end(), std::find(drawn.begin(), picture, "L8 add switch"));
}

TEST_F(ThumbnailDrawTest, APictureAskedInPlaceOfOneStillLoadingStartsItsWaitsOver)
{
    FillAndFocus();
    placed.site->drawing->pictures.loads[L"stuck.jpg"] = {100, S_OK};
    Bstr stuck(L"stuck.jpg");
    ASSERT_EQ(S_OK, grid().SetItemImage(stuck.Get(), 2));
    for (int draw = 0; draw < 5; ++draw)
        placed.Drawn();
    placed.site->TakeEvents();
    // The cell's new picture is there at once: the old one's waits do not make it late.
    Bstr now(L"now.jpg");
    ASSERT_EQ(S_OK, grid().SetItemImage(now.Get(), 2));
    const std::vector<std::string> frame = placed.Drawn();
    EXPECT_EQ(1U, LinesStartingWith(frame, PictureAskedFor(frame, "now.jpg") + " draw 80,20 L4").size());
    EXPECT_EQ(LinesStartingWith(placed.site->TakeEvents(), "switch start"), std::vector<std::string>{});
}

TEST_F(ThumbnailDrawTest, PicturesOfEightEntriesOnEitherSideOfTheViewAreAskedForAhead)
{
    for (int cell = 0; cell < 60; ++cell) {
        AddCell(L"C" + std::to_wstring(cell), L"");
        Bstr image(L"c" + std::to_wstring(cell) + L".jpg");
        ASSERT_EQ(S_OK, grid().SetItemImage(image.Get(), cell));
    }
    const auto path = [](LONG entry) { return "c" + std::to_string(entry) + ".jpg"; };
    const struct {
        LONG top;
        LONG firstDrawn;
        LONG lastDrawn;
    } cases[] = {
        {0, 0, 5},
        {30, 30, 35},
        {57, 54, 59},
    };
    for (const auto& test : cases) {
        ASSERT_EQ(S_OK, grid().SetSelectState(test.top, test.top));
        std::vector<std::string> expected;
        for (LONG entry = test.firstDrawn; entry <= test.lastDrawn; ++entry)
            expected.push_back(path(entry));
        // Ahead: the eight before the first drawn, nearest first, then the eight after the last.
        for (LONG entry = test.firstDrawn - 1; entry >= 0 && entry >= test.firstDrawn - 8; --entry)
            expected.push_back(path(entry));
        for (LONG entry = test.lastDrawn + 1; entry < 60 && entry <= test.lastDrawn + 8; ++entry)
            expected.push_back(path(entry));
        const std::vector<std::string> frame = Frame();
        EXPECT_EQ(expected, RequestedPaths(frame)) << "top " << test.top;
        EXPECT_EQ(static_cast<std::size_t>(test.lastDrawn - test.firstDrawn + 1),
                  LinesStartingWith(frame, "P").size() - expected.size())
            << "only the cells in view are drawn";
    }
}

TEST_F(ThumbnailDrawTest, PictureSlotsAreReusedAsTheGridScrollsAndLetGoWhenItIsReset)
{
    for (int cell = 0; cell < 200; ++cell) {
        AddCell(L"C" + std::to_wstring(cell), L"");
        Bstr image(L"c" + std::to_wstring(cell) + L".jpg");
        ASSERT_EQ(S_OK, grid().SetItemImage(image.Get(), cell));
    }
    PictureRecords& pictures = placed.site->drawing->pictures;
    const std::string first = PictureAskedFor(Frame(), "c0.jpg");
    const int made = pictures.made;
    ASSERT_GT(made, 0);
    // Far down, the slot that held the first picture holds another: the first one is let
    // go, and no picture object is made for the new rows.
    ASSERT_EQ(S_OK, grid().SetSelectState(150, 150));
    const std::vector<std::string> far = Frame();
    EXPECT_EQ(made, pictures.made);
    EXPECT_EQ("", PictureAskedFor(far, "c0.jpg"));
    EXPECT_EQ(1U, LinesStartingWith(far, first + " request ").size()) << "reused for a row in view or ahead";

    ASSERT_EQ(S_OK, placed.element->ReleaseResources());
    EXPECT_EQ(0, pictures.alive);
    Frame();
    EXPECT_GT(pictures.alive, 0) << "made again at the next draw";
    ASSERT_EQ(S_OK, grid().Reset());
    EXPECT_EQ(0, pictures.alive);
}
} // namespace
