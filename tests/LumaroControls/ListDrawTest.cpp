// What the list draws through the recording drawing service: the layers of a frame in
// order with their rectangles, clips, looks and effect stacks, the empty list, rating
// stars, now-playing marks, the highlight, and the pane with its buttons.
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/ItemPictureTestHelpers.h"
#include "LumaroControls/List.h"
#include "LumaroControls/items/ItemsTestHelpers.h"
#include "platform/com/Bstr.h"
#include "platform/com/TaskMem.h"
#include "platform/com/TaskString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <ostream>

using namespace controls_test;

namespace {

// 100 x 50 with ten-pixel rows and an eight-pixel scroll strip: five rows in view.
constexpr wchar_t kDrawSkin[] =
    L"<list rowheight='10' scrollwidth='8' image-back='back' image-nosel='nosel' image-nosel-alt='alt' "
    L"image-sel='sel' image-focus='focus' image-pressed='pressed' font-nosel='f-nosel' font-sel='f-sel' "
    L"font-focus='f-focus' font-pressed='f-pressed' margin-text='2,3,0,0' image-divider='divider' "
    L"margin-divider='1,1,1,0' image-highlight='light' image-scroll-back='track' image-scroll-nosel='thumb' "
    L"image-scroll-focus='thumb-focus' image-group='group' font-group='f-group' image-star-back='star-back' "
    L"image-star-half='star-half' image-star-on='star-on' count-star='5' margin-stars='0,0,0,0' "
    L"image-nowplaying='playing' image-loading='loading' margin-nowplaying='80,0,0,0' scroll-effect='glide' "
    L"font-nocontent='f-empty' text-nocontent='Nothing here' focus-in-effect='fade-in' "
    L"item-delete-effect='gone' item-move-effect='swap'>"
    L"<pane image-back='pane' font='f-pane' image-button-nosel='b-nosel' image-button-focus='b-focus' "
    L"image-button-pressed='b-pressed' button-width='20' button-spacing='4' button-align='far' text-adjust='near'/>"
    L"<button id='play' icon-button-nosel='i-play' icon-button-focus='i-play-focus'/>"
    L"<button id='more' icon-button-nosel='i-more'/><button id='delete' icon-button-nosel='i-delete'/>"
    L"<image id='object.item.audioItem' src='audio'/>"
    L"</list>";

// In these tests an image or font handle is a pointer to its wide name, so casting it back gives
// text that can be compared.
std::string Name(const void* handle)
{
    return Narrow(static_cast<const wchar_t*>(handle));
}

// One recorded call in short: the image or font by name, the rectangle, the stack by its
// place in the list's stacks, and the clip for a clipped image.
struct DrawnLayer {
    // For a text call this is the font name, a space and the text drawn, such as "f-nosel row 00".
    std::string name;
    ControlRect rect;
    // Stays -1 for a call whose stack is not one of the list's own, such as a group rectangle.
    int stack = -1;
    bool clipped = false;

    // Compares each field, the rectangle by its four numbers, so that whole frames can be checked
    // as vectors, order included.
    bool operator==(const DrawnLayer& other) const
    {
        return name == other.name && rect.x == other.rect.x && rect.y == other.rect.y && rect.width == other.rect.width
            && rect.height == other.rect.height && stack == other.stack && clipped == other.clipped;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DrawnLayer. Without it a mismatch would print the raw bytes of the layers.
void PrintTo(const DrawnLayer& layer, std::ostream* stream)
{
    *stream << layer.name << " (" << layer.rect.x << ", " << layer.rect.y << ", " << layer.rect.width << ", "
            << layer.rect.height << ") stack " << layer.stack << (layer.clipped ? " clipped" : "");
}

// A test puts the list into a state through its interfaces, calls DrawFrame and compares the
// recorded calls as layers. The list is created from the skin along with the fixture's members;
// SetUp then gives its site the height and the recording service, which must happen before the
// first draw.
class ListDrawTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("LC_ALL", "en_US.UTF-8", 1);
        placed.site->height = 50;
        placed.site->drawService = service;
        // Icons name files that the test's skin cannot resolve: give them names here.
        GiveIcon(L"image", L"object.item.audioItem", &ClassImage::source, L"audio");
        GiveIcon(L"button", L"play", &PaneButton::iconNosel, L"i-play");
        GiveIcon(L"button", L"play", &PaneButton::iconFocus, L"i-play-focus");
        GiveIcon(L"button", L"delete", &PaneButton::iconNosel, L"i-delete");
    }
    void TearDown() override
    {
        if (placed.element)
            placed.element->Detach();
    }

    List& list() { return *static_cast<List*>(placed.element.Get()); }

    // FindChild hands the record back as an untyped pointer, so Record has to match the child
    // name: ClassImage for "image", PaneButton for "button". The compiler cannot check that
    // pairing. The handle is set to the name literal itself, which lives as long as the program
    // and is never freed here.
    template <class Record>
    void GiveIcon(const wchar_t* child, const wchar_t* id, SkinHandle Record::*icon, const wchar_t* name)
    {
        Bstr childName(child);
        Bstr childId(id);
        void* record = nullptr;
        ASSERT_EQ(S_OK, list().FindChild(childName.Get(), childId.Get(), &record));
        ASSERT_NE(nullptr, record);
        (static_cast<Record*>(record)->*icon).handle = const_cast<wchar_t*>(name);
    }

    // Adds rows to the end of the list. A failed assertion leaves only this function, so the
    // calling test goes on with fewer rows.
    void AddRows(int count, const wchar_t* group = L"")
    {
        for (int row = 0; row < count; ++row) {
            // Numbers are padded to two digits, "row 07" and "row 12", to match the texts in the
            // expected layers.
            Bstr text(std::wstring(L"row ") + (row < 10 ? L"0" : L"") + std::to_wstring(row));
            Bstr groupText(group);
            Bstr itemClass(L"object.item.audioItem.musicTrack");
            LONG index = -1;
            ASSERT_EQ(
                S_OK,
                list().AddItem(text.Get(), groupText.Get(), itemClass.Get(), liiNil, VARIANT_FALSE, none, &index));
        }
    }

    // Turns a stack pointer into its place in the list by comparing identities, so an expected
    // layer can use the ListStack names. A stack that is not the list's gives -1.
    int StackIndex(IEffectStack* stack) const
    {
        for (int index = 0; index < kListStackCount; ++index) {
            if (list_stack(index) == stack)
                return index;
        }
        return -1;
    }
    // The cast is repeated here because list() is not const and the callers of this function are.
    IEffectStack* list_stack(int index) const
    {
        return static_cast<List*>(placed.element.Get())->Stack(static_cast<ListStack>(index));
    }

    // The calls of one draw, each as a layer.
    std::vector<DrawnLayer> Layers(const std::vector<DrawCall>& calls) const
    {
        std::vector<DrawnLayer> layers;
        // Text calls carry their font in the image field, so the font name comes first and the
        // text is added to it.
        for (const DrawCall& call : calls)
            layers.push_back(
                {call.kind == DrawKind::Text ? Name(call.image) + " " + Narrow(call.text.c_str()) : Name(call.image),
                 call.rect, StackIndex(call.stack), call.clipped});
        return layers;
    }

    // Take hands over what was recorded and leaves the service empty, so each call returns the
    // layers of one frame.
    std::vector<DrawCall> DrawFrame()
    {
        EXPECT_EQ(S_OK, placed.element->Draw());
        return service->Take();
    }

    PlacedControl placed{L"list", kDrawSkin};
    ComPtr<RecordingDrawService> service = MakeComObject<RecordingDrawService>();
    Variant none;
};

TEST_F(ListDrawTest, FiveOfTwentyRowsDrawInLayersWithTheFocusRowInItsOwnStack)
{
    AddRows(20);
    ASSERT_EQ(S_OK, placed.input->Activate(2, 0, 0));
    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    // The focus move started this effect. While it runs the row would blend from its earlier look
    // and keep the f-sel font, so it is stopped to get the settled frame.
    ControlsTestSite::EffectOf(list().SkinValues().focusInEffect)->running = false;
    ASSERT_EQ(2, list().FocusRow());
    ASSERT_EQ(0, list().TopRow());

    const std::vector<DrawCall> calls = DrawFrame();
    // The margins 1,1,1,0 move the divider from the top of row 1 at y 10 to x 1, y 11 and take 2
    // from the width of 92. The first row has no divider above it.
    const DrawnLayer divider1{"divider", {1, 11, 90, -1}, kRowsStack};
    // Rows are 92 wide because the scroll strip takes 8 of the 100 pixels. Each row draws its
    // background, class icon, text and then divider, with nosel and alt taking turns by row index.
    // Only the background of the focus row goes into the focus row's stack; its icon and text stay
    // with the other rows. The scroll bar comes last, and its thumb has a stack of its own.
    const std::vector<DrawnLayer> expected = {
        {"back", {0, 0, 92, 50}, kRowsStack},
        {"nosel", {0, 0, 92, 10}, kRowsStack},
        {"audio", {0, 0, 92, 10}, kRowsStack},
        {"f-nosel row 00", {0, 0, 92, 10}, kRowsStack},
        {"alt", {0, 10, 92, 10}, kRowsStack},
        {"audio", {0, 10, 92, 10}, kRowsStack},
        {"f-nosel row 01", {0, 10, 92, 10}, kRowsStack},
        divider1,
        {"focus", {0, 20, 92, 10}, kFocusRowStack},
        {"audio", {0, 20, 92, 10}, kRowsStack},
        {"f-focus row 02", {0, 20, 92, 10}, kRowsStack},
        {"divider", {1, 21, 90, -1}, kRowsStack},
        {"alt", {0, 30, 92, 10}, kRowsStack},
        {"audio", {0, 30, 92, 10}, kRowsStack},
        {"f-nosel row 03", {0, 30, 92, 10}, kRowsStack},
        {"divider", {1, 31, 90, -1}, kRowsStack},
        // The last row in view is cut at the bottom: more rows follow.
        {"nosel", {0, 40, 92, 10}, kRowsStack, true},
        {"audio", {0, 40, 92, 10}, kRowsStack, true},
        {"f-nosel row 04", {0, 40, 92, 10}, kRowsStack},
        {"divider", {1, 41, 90, -1}, kRowsStack, true},
        {"track", {92, 0, 8, 50}, kRowsStack},
        // 50 * 5 / 20 is below the shortest thumb.
        {"thumb", {92, 0, 8, 16}, kScrollBarStack},
    };
    EXPECT_EQ(expected, Layers(calls));
    for (const DrawCall& call : calls) {
        // The text margins travel with the call and do not shrink the rectangle, which is why the
        // text layers above have the full row size.
        if (call.kind == DrawKind::Text) {
            EXPECT_EQ((std::vector<LONG>{2, 3, 0, 0}), std::vector<LONG>(call.margins, call.margins + 4));
        }
        // The clip is the row area, 50 high, and not the height of the row that is cut.
        if (call.clipped && call.kind == DrawKind::Image) {
            EXPECT_EQ(50, call.clip.height) << "cut to the row area";
        }
    }
}

TEST_F(ListDrawTest, AScrollBetweenRowsCutsTheFirstRowAtTheTopAndMovesTheThumb)
{
    AddRows(20);
    // Row 5 becomes the top row and row 8 the focus row.
    ASSERT_EQ(S_OK, list().SetSelectState(5, 8));
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    ASSERT_EQ(5, list().TopRow());
    auto* glide = ControlsTestSite::EffectOf(list().SkinValues().scrollEffect);
    ASSERT_NE(nullptr, glide);
    // The running effect supplies the position the rows are drawn at, while the list's top row is
    // already 5. With 4.5, row r lies at (r - 4.5) * 10: row 4 at -5, row 8 at 35 and row 9 at 45.
    // Six rows are touched, and the first and last of them are cut.
    glide->running = true;
    glide->hasScrollValue = true;
    glide->scrollValue = 4.5f;

    std::vector<DrawnLayer> backgrounds;
    // Only row backgrounds and the thumb are kept, one layer for each row, so the positions can be
    // read without icons, texts and dividers.
    for (const DrawnLayer& layer : Layers(DrawFrame())) {
        if (layer.name == "nosel" || layer.name == "alt" || layer.name == "focus" || layer.name == "thumb")
            backgrounds.push_back(layer);
    }
    const std::vector<DrawnLayer> expected = {
        {"nosel", {0, -5, 92, 10}, kRowsStack, true},
        {"alt", {0, 5, 92, 10}, kRowsStack},
        {"nosel", {0, 15, 92, 10}, kRowsStack},
        {"alt", {0, 25, 92, 10}, kRowsStack},
        {"focus", {0, 35, 92, 10}, kFocusRowStack},
        {"alt", {0, 45, 92, 10}, kRowsStack, true},
        // The thumb stands for the top row, not the drawn position: (50 - 16) * 5 / 15.
        {"thumb", {92, 11, 8, 16}, kScrollBarStack},
    };
    EXPECT_EQ(expected, backgrounds);
}

TEST_F(ListDrawTest, TheFocusRowBlendsFromTheLookItsRunningEffectLeaves)
{
    AddRows(3);
    ASSERT_EQ(S_OK, placed.input->Activate(2, 0, 0));
    // Activating the list gives row 0 the focus and starts this effect, which is left running so
    // that the blend can be seen.
    auto* fadeIn = ControlsTestSite::EffectOf(list().SkinValues().focusInEffect);
    ASSERT_TRUE(fadeIn && fadeIn->running);
    // With textures the focus background blends from the selected look and the text still has the
    // selected font. Without them both the source image and the font are already those of the
    // focus look.
    const struct {
        BOOL textures;
        const char* from;
        const char* font;
    } cases[] = {{TRUE, "sel", "f-sel"}, {FALSE, "focus", "f-focus"}};
    for (const auto& test : cases) {
        service->textures = test.textures;
        const std::vector<DrawCall> calls = DrawFrame();
        ASSERT_GE(calls.size(), 4u);
        // Call 0 is the list's background, 1 the focus row's background, 2 its icon and 3 its
        // text.
        EXPECT_EQ("focus", Name(calls[1].image));
        EXPECT_EQ(test.from, Name(calls[1].from)) << "effects " << test.textures;
        EXPECT_EQ(std::string(test.font) + " row 00", Layers(calls)[3].name);
        // The effect is in the stack in both rounds. A frame without textures does not reset the
        // stacks, so the second round still finds what the first one loaded.
        const auto& loaded = placed.site->stacks[kFocusRowStack]->effects;
        EXPECT_EQ((std::vector<IEffect*>{fadeIn}), loaded);
    }
}

TEST_F(ListDrawTest, ItemEffectsOpenGapsAndTradeRowPlaces)
{
    // Each effect's scroll stage answers 4: a gap of 4 pixels, a move 4 pixels along.
    const struct {
        const char* name;
        std::function<HRESULT(List&)> edit;
        // A pointer to member lets each case name the skin effect that its edit has to start.
        SkinEffect ListValues::*effect;
        // Deleting leaves four rows: the first stays at 0, and those below the gap move from 10,
        // 20 and 30 to 14, 24 and 34. A move keeps five rows, and the two that trade places are
        // drawn at 10 + 4 and 20 - 4, whichever direction was asked for.
        std::vector<LONG> tops;
    } cases[] = {
        {"delete row 1",
         [](List& list) { return list.RemoveItemAt(1); },
         &ListValues::itemDeleteEffect,
         {0, 14, 24, 34}},
        {"move row 2 up",
         [](List& list) { return list.MoveItem(2, VARIANT_TRUE); },
         &ListValues::itemMoveEffect,
         {0, 14, 16, 30, 40}},
        {"move row 1 down",
         [](List& list) { return list.MoveItem(1, VARIANT_FALSE); },
         &ListValues::itemMoveEffect,
         {0, 14, 16, 30, 40}},
    };
    for (const auto& test : cases) {
        // Each case starts from five new rows, because the edit before it removed or moved some.
        list().Reset();
        AddRows(5);
        ASSERT_EQ(S_OK, test.edit(list())) << test.name;
        auto* effect = ControlsTestSite::EffectOf(list().SkinValues().*test.effect);
        ASSERT_TRUE(effect && effect->running) << test.name;
        effect->hasScrollValue = true;
        effect->scrollValue = 4;
        std::vector<LONG> tops;
        for (const DrawnLayer& layer : Layers(DrawFrame())) {
            // The list is not activated in this test, so no row has the focus look, but a selected
            // one may show "sel".
            if (layer.name == "nosel" || layer.name == "alt" || layer.name == "sel")
                tops.push_back(layer.rect.y);
        }
        EXPECT_EQ(test.tops, tops) << test.name;
        // Both move cases share one effect. It has to be stopped here, or the check that it is
        // running would pass in the next case without the edit having started it.
        effect->running = false;
        effect->hasScrollValue = false;
    }
}

TEST_F(ListDrawTest, EffectStacksAreLoadedOnlyWhileEffectsRun)
{
    AddRows(3);
    // Makes sure the site has made its stacks before they are indexed below.
    ASSERT_EQ(9u, placed.site->stacks.size());
    // The first frame resets each row stack once. The frame without textures must leave the counts
    // at 1, which shows that it did not touch the stacks.
    DrawFrame();
    for (int stack = 0; stack < kRowStackCount; ++stack)
        EXPECT_EQ(1, placed.site->stacks[static_cast<std::size_t>(stack)]->clears) << stack;

    service->textures = FALSE;
    DrawFrame();
    for (int stack = 0; stack < kRowStackCount; ++stack)
        EXPECT_EQ(1, placed.site->stacks[static_cast<std::size_t>(stack)]->clears) << "not reset: " << stack;
}

TEST_F(ListDrawTest, AnEmptyListDrawsItsBackgroundAndTheNoContentTextOnlyWhenItShowsIt)
{
    // The background keeps clear of the scroll strip at 92 pixels, but the text gets the full
    // width of 100.
    EXPECT_EQ((std::vector<DrawnLayer>{{"back", {0, 0, 92, 50}, kRowsStack},
                                       {"f-empty Nothing here", {0, 0, 100, 50}, kRowsStack}}),
              Layers(DrawFrame()))
        << "never bound";

    // A bound collection that is still loading is not the same as an empty list: the text about
    // missing content would be wrong while items may yet come, so only the background remains.
    ComPtr<items_test::TestItemCollection> collection = MakeComObject<items_test::TestItemCollection>();
    collection->loading = 1;
    ASSERT_EQ(S_OK, list().BindData(static_cast<items_test::ITestItemRows*>(collection.Get()), VARIANT_FALSE, nullptr));
    BOOL redraw = FALSE;
    // Time has to pass for the list before the frame is checked; the redraw answer is needed for
    // the call but is not looked at.
    placed.element->OnTimeElapsed(1000, &redraw);
    EXPECT_EQ((std::vector<DrawnLayer>{{"back", {0, 0, 92, 50}, kRowsStack}}), Layers(DrawFrame()))
        << "a loading collection: only the background, no scroll bar";
}

TEST_F(ListDrawTest, RatingHeadersShowStarsRoundedHalfToEven)
{
    Bstr format(L"");
    // Set once for all cases, so the rating format has to survive the Reset in the loop; the
    // grouping is bound again after each one.
    ASSERT_EQ(S_OK, list().SetGroupTitleFormat(format.Get(), lsfRating));
    ASSERT_EQ(S_OK, list().BindGroup(VARIANT_TRUE, nullptr));
    // Ratings are rounded to half stars. 3.5 is seven halves, so three full stars and a half. 1.25
    // is two and a half halves, which goes to the even two and gives one full star; rounding up
    // would have shown a half star as well.
    const struct {
        const wchar_t* title;
        std::vector<std::string> stars;
    } cases[] = {
        {L"3.5", {"star-on", "star-on", "star-on", "star-half", "star-back"}},
        {L"1.25", {"star-on", "star-back", "star-back", "star-back", "star-back"}},
        {L"0", {"star-back", "star-back", "star-back", "star-back", "star-back"}},
    };
    for (const auto& test : cases) {
        list().Reset();
        ASSERT_EQ(S_OK, list().BindGroup(VARIANT_TRUE, nullptr));
        AddRows(1, test.title);
        std::vector<std::string> shown;
        for (const DrawnLayer& layer : Layers(DrawFrame())) {
            if (layer.name.rfind("star-", 0) != 0)
                continue;
            // Each place draws its empty star first and then, if it is earned, a full or half star
            // over it. The later one replaces the last entry, so the result has one name for each
            // of the five places. This needs the empty star to come first.
            if (layer.name == "star-back")
                shown.push_back(layer.name);
            else
                shown.back() = layer.name;
        }
        EXPECT_EQ(test.stars, shown) << Narrow(test.title);
    }
}

TEST_F(ListDrawTest, NowPlayingMarksFollowThePlayersRes)
{
    AddRows(3);
    Bstr res(L"file:///a.mp3");
    // Only row 1 gets the address, so a single mark is expected and the other two rows stay
    // without one.
    ASSERT_EQ(S_OK, list().SetItemRes(res.Get(), 1));
    const struct {
        LONG opening;
        const char* mark;
    } cases[] = {{0, "playing"}, {1, "loading"}};
    for (const auto& test : cases) {
        // The player reports the same address as the row. A value other than zero for opening
        // changes the mark from playing to loading, with no change to the list itself.
        placed.site->players[1] = {L"", L"file:///a.mp3", test.opening};
        std::vector<DrawnLayer> marks;
        for (const DrawnLayer& layer : Layers(DrawFrame())) {
            if (layer.name == "playing" || layer.name == "loading")
                marks.push_back(layer);
        }
        // The left margin of 80 leaves 92 - 80 = 12 pixels at the right end of row 1.
        EXPECT_EQ((std::vector<DrawnLayer>{{test.mark, {80, 10, 12, 10}, kRowsStack}}), marks);
    }
}

TEST_F(ListDrawTest, TheHighlightGoesWithTheFocusRowIntoItsStack)
{
    AddRows(3);
    ASSERT_EQ(S_OK, placed.input->Activate(2, 0, 0));
    // The two numbers are fractions of the row's width: 0.25 * 92 = 23 is the left edge, and the
    // half between 0.25 and 0.75 is 46 wide.
    ASSERT_EQ(S_OK, list().SetHighlight(0, 0.25f, 0.75f));
    std::vector<DrawnLayer> lights;
    for (const DrawnLayer& layer : Layers(DrawFrame())) {
        if (layer.name == "light")
            lights.push_back(layer);
    }
    EXPECT_EQ((std::vector<DrawnLayer>{{"light", {23, 0, 46, 10}, kFocusRowStack}}), lights);
}

TEST_F(ListDrawTest, ThePaneDrawsFarAlignedButtonsAndATextBoxGrownToTheLeft)
{
    AddRows(3);
    // Two of the three buttons are enabled. "more" stays disabled and is expected to take no place
    // among the buttons.
    Bstr ids(L"play,delete");
    ASSERT_EQ(S_OK, list().EnableButtons(ids.Get()));
    ASSERT_EQ(S_OK, placed.input->Activate(2, 0, 0));
    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    EXPECT_EQ(S_OK, placed.element->DrawOverlay());
    EXPECT_TRUE(service->Take().empty()) << "no pane while it is closed";

    // Opening the pane is answered with 2 and not with S_OK, so a plain success check would not
    // tell the two apart.
    ASSERT_EQ(2, placed.input->Select(0, 1, 0));
    EXPECT_EQ(S_OK, placed.element->DrawOverlay());
    const std::vector<DrawCall> calls = service->Take();
    ASSERT_GE(calls.size(), 2u);
    // The overlay begins with two group rectangles, told apart by their second flag, before the
    // pane's own layers. They have no image and no stack of the list, hence the empty names and -1
    // below.
    EXPECT_EQ(DrawKind::GroupRect, calls[0].kind);
    EXPECT_FALSE(calls[0].second);
    EXPECT_TRUE(calls[1].second);
    EXPECT_EQ(10, calls[1].rect.y);
    // Far alignment fills from the right edge at 92: "delete" takes 72 to 92, and "play" lies a
    // spacing of 4 further left, from 48 to 68. "play" is the first button and has the focus, so
    // its background alone goes into the focused button's stack.
    const std::vector<DrawnLayer> expected = {
        {"", {0, 10, 92, 10}, -1},
        {"", {0, 10, 92, 10}, -1},
        {"pane", {0, 10, 92, 10}, kPaneStack},
        {"audio", {0, 10, 92, 10}, kPaneStack},
        // One disabled button: its width and spacing go to the text on the left.
        {"f-pane row 01", {-24, 10, 116, 10}, kPaneStack},
        {"b-focus", {48, 10, 20, 10}, kFocusedButtonStack},
        {"i-play-focus", {48, 10, 20, 10}, kPaneStack},
        {"b-nosel", {72, 10, 20, 10}, kPaneStack},
        {"i-delete", {72, 10, 20, 10}, kPaneStack},
    };
    EXPECT_EQ(expected, Layers(calls));
}

TEST_F(ListDrawTest, DrawingNeedsASiteAndDrawsNothingWithoutADrawingContext)
{
    AddRows(3);
    // A site without a drawing service is a quiet case: both calls succeed and nothing is
    // recorded. A control with no site at all fails instead.
    placed.site->drawService.Reset();
    EXPECT_EQ(S_OK, placed.element->Draw());
    EXPECT_EQ(S_OK, placed.element->DrawOverlay());
    EXPECT_TRUE(service->calls.empty());

    ComPtr<IControlElement> bare = CreateControl(L"list");
    EXPECT_EQ(E_FAIL, bare->Draw());
    EXPECT_EQ(E_FAIL, bare->DrawOverlay());
}

} // namespace

TEST_F(ListDrawTest, RowTextsAreKeptPerRowAndOnlyTheFocusRowSlides)
{
    // A list of its own whose rows slide.
    PlacedControl sliding(L"list",
                          L"<list rowheight='10' scrollwidth='8' font-nosel='f-nosel' font-focus='f-focus' "
                          L"sliding-start='100' sliding-stop='100' sliding-step='50'/>");
    sliding.site->height = 50;
    sliding.site->drawService = service;
    List& slidingList = *static_cast<List*>(sliding.element.Get());
    for (int row = 0; row < 20; ++row) {
        Bstr text(L"row " + std::to_wstring(row));
        LONG index = -1;
        ASSERT_EQ(S_OK, slidingList.AddItem(text.Get(), nullptr, nullptr, liiNil, VARIANT_FALSE, none, &index));
    }
    ASSERT_EQ(S_OK, sliding.input->Activate(2, 0, 0));
    // The service keeps an entry for each text object with a flag that tells whether it slides;
    // this counts the flags that are set.
    const auto slidingCount = [&] {
        return std::count_if(service->textSliding.begin(), service->textSliding.end(),
                             [](const auto& text) { return text.second; });
    };

    // Every row in view is laid out once; the next frame lays out only the sliding focus row.
    ASSERT_EQ(S_OK, sliding.element->Draw());
    // Kept as the cost of laying out a whole frame, to compare with the frame after the focus
    // move.
    const int firstFrame = service->textLayouts;
    EXPECT_GE(firstFrame, 5);
    EXPECT_EQ(1, slidingCount());
    ASSERT_EQ(S_OK, sliding.element->Draw());
    // The texts of the other rows are reused, so a second frame costs a single layout. If row
    // texts were not kept between frames, this count would grow by the whole of firstFrame.
    EXPECT_EQ(firstFrame + 1, service->textLayouts);

    // The focus row's slide asks for a redraw.
    BOOL redraw = FALSE;
    // The elapsed time equals the sliding-start of 100, so the slide is due to begin.
    sliding.element->OnTimeElapsed(100, &redraw);
    EXPECT_TRUE(redraw);

    // A focus move hands the slide to the new focus row and lays every row out again.
    ASSERT_EQ(S_OK, sliding.input->Move(mdirDown));
    // Checked before the next draw: the old focus row has already stopped sliding by then, so two
    // rows never slide at once.
    EXPECT_EQ(1, slidingCount());
    const int beforeMove = service->textLayouts;
    ASSERT_EQ(S_OK, sliding.element->Draw());
    EXPECT_EQ(firstFrame, service->textLayouts - beforeMove);

    // Released text objects are made again at the next draw.
    ASSERT_EQ(S_OK, sliding.element->ReleaseResources());
    // Releasing must remove the text objects themselves and not just stop them, so the service has
    // no entries left.
    EXPECT_TRUE(service->textSliding.empty());
    ASSERT_EQ(S_OK, sliding.element->Draw());
    EXPECT_EQ(1, slidingCount());
    // TearDown detaches only the fixture's own list, so this one is detached here.
    sliding.element->Detach();
}

namespace {

// 100 x 50 with ten-pixel rows showing pictures: five rows in view, the pane over a row.
constexpr wchar_t kListPictureSkin[] =
    L"<list rowheight='10' scrollwidth='8' showThumbnail='true' image-mat='mat' image-mat-mask='mask' "
    L"margin-image='1,70,1,1' margin-mat='2,2,2,2' crop='true' image-switch-effect='switch' image-nosel='nosel' "
    L"font-nosel='f-nosel' pane-on-effect='pane-on'>"
    L"<pane image-back='pane' margin-image='0,40,0,0'/><button id='play'/>"
    L"<image id='object.item.audioItem' src='audio'/>"
    L"</list>";

// These tests read frames as text lines from the site's own drawing records, not from a
// RecordingDrawService. Load decides how a path will answer, SetPicture gives it to a row, and
// each Drawn call produces one frame in which the pictures are asked for again.
class ListPictureTest : public testing::Test {
protected:
    void SetUp() override
    {
        placed.site->height = 50;
        Bstr childName(L"image");
        Bstr childId(L"object.item.audioItem");
        void* record = nullptr;
        ASSERT_EQ(S_OK, list().FindChild(childName.Get(), childId.Get(), &record));
        // The class icon by name for the draws, and its path for the picture requests.
        SkinHandle& icon = static_cast<ClassImage*>(record)->source;
        icon.handle = const_cast<wchar_t*>(L"audio");
        // The name is task memory owned by the record. The old one is freed before it is replaced,
        // and the new one is allocated the same way so that it can be released like any other. The
        // handle above is a literal and must not be freed.
        CoTaskMemFree(icon.name);
        icon.name = CopyTaskText(L"audio.png");
    }
    void TearDown() override { placed.element->Detach(); }

    List& list() { return *static_cast<List*>(placed.element.Get()); }

    // Rows "row <n>" with pictures "c<n>.jpg".
    void AddRows(int count, const wchar_t* itemClass = L"object.item.audioItem.musicTrack")
    {
        for (int row = 0; row < count; ++row) {
            Bstr text(L"row " + std::to_wstring(row));
            Bstr group(L"");
            Bstr classText(itemClass);
            LONG index = -1;
            // The picture goes to the index the list returns, not to the loop counter: a second
            // call continues the rows but starts its picture names at c0 again.
            ASSERT_EQ(S_OK,
                      list().AddItem(text.Get(), group.Get(), classText.Get(), liiNil, VARIANT_FALSE, none, &index));
            SetPicture(index, "c" + std::to_string(row) + ".jpg");
        }
    }
    void SetPicture(LONG index, const std::string& path)
    {
        // Widens character by character, which is enough for the plain ASCII names used here.
        Bstr image(std::wstring(path.begin(), path.end()));
        ASSERT_EQ(S_OK, list().SetItemImage(image.Get(), index));
    }
    PictureRecords& Pictures() { return placed.site->drawing->pictures; }
    // Sets how requests for the path are answered: the number of requests that still find it
    // loading, then the final result. {100, S_OK} stays loading through a test, {0, E_FAIL} fails
    // at once and an empty value is ready at once. It has to be set before the draw that asks.
    void Load(const std::string& path, PictureLoad load)
    {
        Pictures().loads[std::wstring(path.begin(), path.end())] = load;
    }

    PlacedControl placed{L"list", kListPictureSkin};
    Variant none;
};

// The lines of one frame that the other frame lacks (each line counted as often as it
// occurs), sorted.
std::vector<std::string> LinesNotIn(std::vector<std::string> frame, std::vector<std::string> other)
{
    // set_difference needs both ranges sorted. They are copies, so the caller's frames keep their
    // drawing order. A line that occurs twice in the first and once in the second is left once.
    std::sort(frame.begin(), frame.end());
    std::sort(other.begin(), other.end());
    std::vector<std::string> missing;
    std::set_difference(frame.begin(), frame.end(), other.begin(), other.end(), std::back_inserter(missing));
    return missing;
}

} // namespace

TEST_F(ListPictureTest, ARowShowsItsPictureOnceReadyAndItsClassIconWhileItIsMissing)
{
    AddRows(2);
    // Only the second row changes from case to case; the first keeps c0.jpg, so its request is
    // present in each frame.
    const struct {
        const char* path;
        PictureLoad load;
        // What the second row's picture asks for; empty for no request.
        const char* request;
        bool pictureDrawn;
    } cases[] = {
        {"ready.jpg", {}, "ready.jpg/audio.png mask mask mat mat -> ready", true},
        {"coming.jpg", {100, S_OK}, "coming.jpg/audio.png mask mask mat mat -> loading", false},
        {"broken.jpg", {0, E_FAIL}, "broken.jpg/audio.png mask mask mat mat -> failed", false},
        // A ".png" brings its own transparency.
        {"cover.PNG", {}, "cover.PNG/audio.png mask - mat - -> ready", true},
        {"", {}, "", false},
    };
    for (const auto& test : cases) {
        Load(test.path, test.load);
        SetPicture(1, test.path);
        const std::vector<std::string> frame = placed.Drawn();
        const std::string picture = PictureAskedFor(frame, test.path);
        if (*test.request) {
            ASSERT_FALSE(picture.empty()) << test.path;
            EXPECT_EQ(1U, LinesBeginningWith(frame, picture + " request " + test.request).size()) << test.path;
            // The row's box with the picture and mat margins.
            EXPECT_EQ((PictureGeometry{92, 10, {1, 70, 1, 1}, 0, {2, 2, 2, 2}}), Pictures().lastGeometry);
        } else {
            // With an empty path PictureAskedFor finds nothing either, so the picture counts as
            // not drawn and the icon must be there.
            EXPECT_EQ(RequestedPaths(frame), std::vector<std::string>{"c0.jpg"}) << "no picture, no request";
        }
        const bool drawn = !picture.empty() && !LinesBeginningWith(frame, picture + " draw 0,10 L1").empty();
        const bool icon =
            std::find(frame.begin(), frame.end(), "icon audio/audio 0,10 92x10 margin 1,70,1,1/0 L0") != frame.end();
        // The two checks together demand that a row shows either its picture or its class icon,
        // never both and never neither.
        EXPECT_EQ(test.pictureDrawn, drawn) << test.path;
        EXPECT_EQ(!test.pictureDrawn, icon) << test.path;
    }

    // Without a class icon the picture falls back to itself.
    AddRows(1, L"object.container");
    SetPicture(2, "own.jpg");
    const std::vector<std::string> frame = placed.Drawn();
    EXPECT_EQ(1U, LinesBeginningWith(frame, PictureAskedFor(frame, "own.jpg") + " request own.jpg/own.jpg ").size());
}

TEST_F(ListPictureTest, APictureThatWaitedFiveDrawsComesInThroughTheRowsSwitchEffect)
{
    AddRows(1);
    // Four waiting draws are still few enough for the picture to appear directly; the fifth is the
    // limit from which the switch effect starts.
    const struct {
        const char* path;
        int loadingRequests;
        bool switches;
    } cases[] = {
        {"now.jpg", 0, false},
        {"soon.jpg", 4, false},
        {"late.jpg", 5, true},
        {"later.jpg", 8, true},
    };
    for (const auto& test : cases) {
        Load(test.path, {test.loadingRequests, S_OK});
        SetPicture(0, test.path);
        // Throws away what earlier cases left, so the events read later belong to this case alone.
        placed.site->TakeEvents();
        // Each draw asks once, so these frames use up the loading answers exactly and the next
        // draw finds the picture ready.
        for (int draw = 0; draw < test.loadingRequests; ++draw) {
            const std::vector<std::string> waiting = placed.Drawn();
            ASSERT_TRUE(LinesBeginningWith(waiting, PictureAskedFor(waiting, test.path) + " draw").empty());
        }
        // The effect must not start during the wait, only in the frame in which the picture
        // arrives.
        EXPECT_EQ(LinesBeginningWith(placed.site->TakeEvents(), "switch start"), std::vector<std::string>{})
            << test.path;
        const std::vector<std::string> arrived = placed.Drawn();
        EXPECT_EQ(test.switches ? 1U : 0U, LinesBeginningWith(placed.site->TakeEvents(), "switch start").size())
            << test.path;
        // The pictures stack carries the row's own switch effect: loaded, asked, drawn.
        const std::string picture = PictureAskedFor(arrived, test.path);
        const auto draw = std::find(arrived.begin(), arrived.end(), picture + " draw 0,0 L1");
        ASSERT_NE(arrived.end(), draw) << test.path;
        // The three lines before the draw are read below, so there must be at least three.
        ASSERT_GE(draw - arrived.begin(), 3);
        // The stack is reset and given the effect before the picture is asked for and drawn. This
        // holds in each case, also where the effect is loaded but not started.
        EXPECT_EQ("L1 clear", *(draw - 3));
        EXPECT_EQ("L1 add switch", *(draw - 2));
        EXPECT_EQ(0U, (draw - 1)->rfind(picture + " request ", 0));
    }
}

TEST_F(ListPictureTest, RowsReuseTheirPicturesAsTheListScrollsAndLetThemGoWhenReleased)
{
    AddRows(30);
    const std::vector<std::string> frame = placed.Drawn();
    EXPECT_EQ((std::vector<std::string>{"c0.jpg", "c1.jpg", "c2.jpg", "c3.jpg", "c4.jpg"}), RequestedPaths(frame));
    // Five rows are in view, but a scroll between rows can show parts of six, so the cache has six
    // entries and the first draw makes a picture for each.
    const int made = Pictures().made;
    EXPECT_EQ(6, made) << "one per row cache entry";

    // Scrolled down, the rows in view take the entries of the rows that left (row
    // modulo six) and no picture object is made.
    ASSERT_EQ(S_OK, list().SetSelectState(20, 20));
    const LONG top = list().TopRow();
    // Far enough down that none of the rows from the first frame is still in view.
    ASSERT_GT(top, 10);
    const std::vector<std::string> scrolled = placed.Drawn();
    std::vector<std::string> shown;
    for (LONG row = top; row < top + 5; ++row) {
        const std::string path = "c" + std::to_string(row) + ".jpg";
        shown.push_back(path);
        // Entry 5 was not asked for in the first frame, which showed only rows 0 to 4, so there is
        // no earlier name to compare it with. Row 20, for example, must use entry 20 % 6 = 2, the
        // object that showed c2.jpg.
        if (row % 6 != 5) {
            EXPECT_EQ(PictureAskedFor(frame, "c" + std::to_string(row % 6) + ".jpg"), PictureAskedFor(scrolled, path));
        }
    }
    EXPECT_EQ(shown, RequestedPaths(scrolled));
    EXPECT_EQ(made, Pictures().made);

    ASSERT_EQ(S_OK, placed.element->ReleaseResources());
    // Releasing lets go of all six objects, also the one that was not in view.
    EXPECT_EQ(0, Pictures().alive);
    placed.Drawn();
    EXPECT_EQ(6, Pictures().alive) << "made again at the next draw";
}

TEST_F(ListPictureTest, APictureArrivingLaterChangesOnlyItsOwnRow)
{
    AddRows(5);
    // Settles the list with its first pictures before single rows are changed.
    placed.Drawn();
    const struct {
        const char* path;
        int loadingRequests;
        bool switches;
    } cases[] = {
        {"soon.jpg", 2, false},
        {"late.jpg", 6, true},
    };
    for (const auto& test : cases) {
        Load(test.path, {test.loadingRequests, S_OK});
        SetPicture(2, test.path);
        // After the loop this holds the last frame in which the picture was still loading, the one
        // directly before it arrives.
        std::vector<std::string> waiting;
        for (int draw = 0; draw < test.loadingRequests; ++draw)
            waiting = placed.Drawn();
        placed.site->TakeEvents();
        const std::vector<std::string> arrived = placed.Drawn();
        const std::string picture = PictureAskedFor(arrived, test.path);
        ASSERT_FALSE(picture.empty()) << test.path;
        const std::string request = picture + " request " + test.path + "/audio.png mask mask mat mat -> ";
        // The other rows draw as they did; the third row's picture takes its class icon's place.
        EXPECT_EQ(LinesNotIn(arrived, waiting),
                  (std::vector<std::string>{picture + " draw 0,20 L1", request + "ready"}))
            << test.path;
        EXPECT_EQ(LinesNotIn(waiting, arrived),
                  (std::vector<std::string>{request + "loading", "icon audio/audio 0,20 92x10 margin 1,70,1,1/0 L0"}))
            << test.path;
        // Only the late row's own clone of the switch effect starts.
        EXPECT_EQ(test.switches ? 1U : 0U, LinesBeginningWith(placed.site->TakeEvents(), "switch start").size())
            << test.path;
    }
}

TEST_F(ListPictureTest, ArtTheCollectionReportsLaterChangesOnlyThatRow)
{
    ComPtr<items_test::TestItemCollection> tracks = MakeComObject<items_test::TestItemCollection>();
    for (int track = 0; track < 5; ++track) {
        items_test::TestRow row{{L"dc:title", L"row " + std::to_wstring(track)},
                                {L"upnp:class", L"object.item.audioItem.musicTrack"}};
        // The third track has no picture yet.
        if (track != 2)
            row[L"art"] = L"c" + std::to_wstring(track) + L".jpg";
        tracks->rows.push_back(row);
    }
    ASSERT_EQ(S_OK, list().BindData(static_cast<items_test::ITestItemRows*>(tracks.Get()), VARIANT_FALSE, nullptr));
    // The frame compared below is the second one, so the work of the first draw after binding does
    // not show up as a difference.
    placed.Drawn();
    const std::vector<std::string> before = placed.Drawn();
    EXPECT_EQ((std::vector<std::string>{"c0.jpg", "c1.jpg", "c3.jpg", "c4.jpg"}), RequestedPaths(before));
    const std::string icon = "icon audio/audio 0,20 92x10 margin 1,70,1,1/0 L0";
    EXPECT_EQ(1, std::count(before.begin(), before.end(), icon)) << "the row without a picture shows its class icon";

    // The other values are copied from the old row, so the art is the only thing that changes. The
    // list is not bound again and learns of it from the collection alone.
    items_test::TestRow found = tracks->rows[2];
    found[L"art"] = L"found.jpg";
    tracks->Change(2, found);
    const std::vector<std::string> after = placed.Drawn();
    const std::string picture = PictureAskedFor(after, "found.jpg");
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(LinesNotIn(after, before),
              (std::vector<std::string>{picture + " draw 0,20 L1",
                                        picture
                                            + " request found.jpg/audio.png mask mask "
                                              "mat mat -> ready"}));
    // The row had no request before, so its class icon is the only line that disappears.
    EXPECT_EQ(LinesNotIn(before, after), std::vector<std::string>{icon});
}

TEST_F(ListPictureTest, ARowScrolledAwayDropsItsRequestAndItsWaits)
{
    AddRows(12);
    // The first row's picture does not come while it is in view.
    Load("c0.jpg", {100, S_OK});
    std::vector<std::string> frame;
    // Six draws are more than the five that make a picture late. If the count stayed with the
    // entry, the next picture to use it would start the switch effect.
    for (int draw = 0; draw < 6; ++draw)
        frame = placed.Drawn();
    const std::string entry = PictureAskedFor(frame, "c0.jpg");
    ASSERT_FALSE(entry.empty());
    ASSERT_TRUE(LinesBeginningWith(frame, entry + " draw").empty());

    // Rows 4 to 8 in view: the seventh row takes the first row's entry (six entries).
    ASSERT_EQ(S_OK, list().SetSelectState(4, 7));
    ASSERT_EQ(4, list().TopRow());
    placed.site->TakeEvents();
    const std::vector<std::string> scrolled = placed.Drawn();
    EXPECT_EQ(entry, PictureAskedFor(scrolled, "c6.jpg"));
    EXPECT_EQ((std::vector<std::string>{"c4.jpg", "c5.jpg", "c6.jpg", "c7.jpg", "c8.jpg"}), RequestedPaths(scrolled))
        << "the row that left is asked for no more";
    // Its picture is there at once: the waits of the picture the entry asked for before
    // do not make it late.
    EXPECT_EQ(1U, LinesBeginningWith(scrolled, entry + " draw 0,20 L1").size());
    EXPECT_EQ(LinesBeginningWith(placed.site->TakeEvents(), "switch start"), std::vector<std::string>{});
}

TEST_F(ListPictureTest, ThePaneShowsTheItemsPictureInItsOwnBox)
{
    AddRows(3);
    Bstr ids(L"play");
    ASSERT_EQ(S_OK, list().EnableButtons(ids.Get()));
    ASSERT_EQ(S_OK, placed.input->Activate(2, 0, 0));
    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    ASSERT_EQ(2, placed.input->Select(0, 1, 0));
    // Drops the lines recorded so far, so that the next read has only those of the overlay.
    placed.site->TakeDraws();
    ASSERT_EQ(S_OK, placed.element->DrawOverlay());
    const std::vector<std::string> pane = placed.site->TakeDraws();
    const std::string picture = PictureAskedFor(pane, "c1.jpg");
    ASSERT_FALSE(picture.empty());
    // The box is the row's 92 x 10, but the picture margins are the pane's own 0,40,0,0 in place
    // of the row's 1,70,1,1. The mat margins are still those of the list.
    EXPECT_EQ((PictureGeometry{92, 10, {0, 40, 0, 0}, 0, {2, 2, 2, 2}}), Pictures().lastGeometry);
    EXPECT_EQ(1U, LinesBeginningWith(pane, picture + " draw 0,10 L6").size()) << "into the pane picture stack";
    EXPECT_EQ(0U, LinesBeginningWith(pane, "icon audio").size()) << "the picture takes the class icon's place";

    // The picture was ready a moment ago. The pane asks for it again at each draw, so the new
    // answer takes effect in the next overlay without any change to the item.
    Load("c1.jpg", {0, E_FAIL});
    ASSERT_EQ(S_OK, placed.element->DrawOverlay());
    EXPECT_EQ(1U,
              LinesBeginningWith(placed.site->TakeDraws(), "icon audio/audio 0,10 92x10 margin 0,40,0,0/0 L5").size())
        << "a failed picture leaves the class icon";
}
