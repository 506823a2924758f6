// What the list draws through the recording drawing service: the layers of a frame in
// order with their rectangles, clips, looks and effect stacks, the empty list, rating
// stars, now-playing marks, the highlight, and the pane with its buttons.
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/List.h"
#include "LumaroControls/items/ItemsTestHelpers.h"
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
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

std::string Name(const void* handle)
{
    return Narrow(static_cast<const wchar_t*>(handle));
}

// One recorded call in short: the image or font by name, the rectangle, the stack by its
// place in the list's stacks, and the clip for a clipped image.
struct DrawnLayer {
    std::string name;
    ControlRect rect;
    int stack = -1;
    bool clipped = false;

    bool operator==(const DrawnLayer& other) const
    {
        return name == other.name && rect.x == other.rect.x && rect.y == other.rect.y && rect.width == other.rect.width
            && rect.height == other.rect.height && stack == other.stack && clipped == other.clipped;
    }
};

void PrintTo(const DrawnLayer& layer, std::ostream* stream)
{
    *stream << layer.name << " (" << layer.rect.x << ", " << layer.rect.y << ", " << layer.rect.width << ", "
            << layer.rect.height << ") stack " << layer.stack << (layer.clipped ? " clipped" : "");
}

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

    void AddRows(int count, const wchar_t* group = L"")
    {
        for (int row = 0; row < count; ++row) {
            Bstr text(std::wstring(L"row ") + (row < 10 ? L"0" : L"") + std::to_wstring(row));
            Bstr groupText(group);
            Bstr itemClass(L"object.item.audioItem.musicTrack");
            LONG index = -1;
            ASSERT_EQ(
                S_OK,
                list().AddItem(text.Get(), groupText.Get(), itemClass.Get(), liiNil, VARIANT_FALSE, none, &index));
        }
    }

    int StackIndex(IEffectStack* stack) const
    {
        for (int index = 0; index < kListStackCount; ++index) {
            if (list_stack(index) == stack)
                return index;
        }
        return -1;
    }
    IEffectStack* list_stack(int index) const
    {
        return static_cast<List*>(placed.element.Get())->Stack(static_cast<ListStack>(index));
    }

    // The calls of one draw, each as a layer.
    std::vector<DrawnLayer> Layers(const std::vector<DrawCall>& calls) const
    {
        std::vector<DrawnLayer> layers;
        for (const DrawCall& call : calls)
            layers.push_back(
                {call.kind == DrawKind::Text ? Name(call.image) + " " + Narrow(call.text.c_str()) : Name(call.image),
                 call.rect, StackIndex(call.stack), call.clipped});
        return layers;
    }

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
    ControlsTestSite::EffectOf(list().SkinValues().focusInEffect)->running = false;
    ASSERT_EQ(2, list().FocusRow());
    ASSERT_EQ(0, list().TopRow());

    const std::vector<DrawCall> calls = DrawFrame();
    const DrawnLayer divider1{"divider", {1, 11, 90, -1}, kRowsStack};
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
        if (call.kind == DrawKind::Text) {
            EXPECT_EQ((std::vector<LONG>{2, 3, 0, 0}), std::vector<LONG>(call.margins, call.margins + 4));
        }
        if (call.clipped && call.kind == DrawKind::Image) {
            EXPECT_EQ(50, call.clip.height) << "cut to the row area";
        }
    }
}

TEST_F(ListDrawTest, AScrollBetweenRowsCutsTheFirstRowAtTheTopAndMovesTheThumb)
{
    AddRows(20);
    ASSERT_EQ(S_OK, list().SetSelectState(5, 8));
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    ASSERT_EQ(5, list().TopRow());
    auto* glide = ControlsTestSite::EffectOf(list().SkinValues().scrollEffect);
    ASSERT_NE(nullptr, glide);
    glide->running = true;
    glide->hasScrollValue = true;
    glide->scrollValue = 4.5f;

    std::vector<DrawnLayer> backgrounds;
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
    auto* fadeIn = ControlsTestSite::EffectOf(list().SkinValues().focusInEffect);
    ASSERT_TRUE(fadeIn && fadeIn->running);
    const struct {
        BOOL textures;
        const char* from;
        const char* font;
    } cases[] = {{TRUE, "sel", "f-sel"}, {FALSE, "focus", "f-focus"}};
    for (const auto& test : cases) {
        service->textures = test.textures;
        const std::vector<DrawCall> calls = DrawFrame();
        ASSERT_GE(calls.size(), 4u);
        EXPECT_EQ("focus", Name(calls[1].image));
        EXPECT_EQ(test.from, Name(calls[1].from)) << "effects " << test.textures;
        EXPECT_EQ(std::string(test.font) + " row 00", Layers(calls)[3].name);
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
        SkinEffect ListValues::*effect;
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
        list().Reset();
        AddRows(5);
        ASSERT_EQ(S_OK, test.edit(list())) << test.name;
        auto* effect = ControlsTestSite::EffectOf(list().SkinValues().*test.effect);
        ASSERT_TRUE(effect && effect->running) << test.name;
        effect->hasScrollValue = true;
        effect->scrollValue = 4;
        std::vector<LONG> tops;
        for (const DrawnLayer& layer : Layers(DrawFrame())) {
            if (layer.name == "nosel" || layer.name == "alt" || layer.name == "sel")
                tops.push_back(layer.rect.y);
        }
        EXPECT_EQ(test.tops, tops) << test.name;
        effect->running = false;
        effect->hasScrollValue = false;
    }
}

TEST_F(ListDrawTest, EffectStacksAreLoadedOnlyWhileEffectsRun)
{
    AddRows(3);
    ASSERT_EQ(9u, placed.site->stacks.size());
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
    EXPECT_EQ((std::vector<DrawnLayer>{{"back", {0, 0, 92, 50}, kRowsStack},
                                       {"f-empty Nothing here", {0, 0, 100, 50}, kRowsStack}}),
              Layers(DrawFrame()))
        << "never bound";

    ComPtr<items_test::TestItemCollection> collection = MakeComObject<items_test::TestItemCollection>();
    collection->loading = 1;
    ASSERT_EQ(S_OK, list().BindData(static_cast<items_test::ITestItemRows*>(collection.Get()), VARIANT_FALSE, nullptr));
    BOOL redraw = FALSE;
    placed.element->OnTimeElapsed(1000, &redraw);
    EXPECT_EQ((std::vector<DrawnLayer>{{"back", {0, 0, 92, 50}, kRowsStack}}), Layers(DrawFrame()))
        << "a loading collection: only the background, no scroll bar";
}

TEST_F(ListDrawTest, RatingHeadersShowStarsRoundedHalfToEven)
{
    Bstr format(L"");
    ASSERT_EQ(S_OK, list().SetGroupTitleFormat(format.Get(), lsfRating));
    ASSERT_EQ(S_OK, list().BindGroup(VARIANT_TRUE, nullptr));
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
    ASSERT_EQ(S_OK, list().SetItemRes(res.Get(), 1));
    const struct {
        LONG opening;
        const char* mark;
    } cases[] = {{0, "playing"}, {1, "loading"}};
    for (const auto& test : cases) {
        placed.site->players[1] = {L"", L"file:///a.mp3", test.opening};
        std::vector<DrawnLayer> marks;
        for (const DrawnLayer& layer : Layers(DrawFrame())) {
            if (layer.name == "playing" || layer.name == "loading")
                marks.push_back(layer);
        }
        EXPECT_EQ((std::vector<DrawnLayer>{{test.mark, {80, 10, 12, 10}, kRowsStack}}), marks);
    }
}

TEST_F(ListDrawTest, TheHighlightGoesWithTheFocusRowIntoItsStack)
{
    AddRows(3);
    ASSERT_EQ(S_OK, placed.input->Activate(2, 0, 0));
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
    Bstr ids(L"play,delete");
    ASSERT_EQ(S_OK, list().EnableButtons(ids.Get()));
    ASSERT_EQ(S_OK, placed.input->Activate(2, 0, 0));
    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    EXPECT_EQ(S_OK, placed.element->DrawOverlay());
    EXPECT_TRUE(service->Take().empty()) << "no pane while it is closed";

    ASSERT_EQ(2, placed.input->Select(0, 1, 0));
    EXPECT_EQ(S_OK, placed.element->DrawOverlay());
    const std::vector<DrawCall> calls = service->Take();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(DrawKind::GroupRect, calls[0].kind);
    EXPECT_FALSE(calls[0].second);
    EXPECT_TRUE(calls[1].second);
    EXPECT_EQ(10, calls[1].rect.y);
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
    const auto slidingCount = [&] {
        return std::count_if(service->textSliding.begin(), service->textSliding.end(),
                             [](const auto& text) { return text.second; });
    };

    // Every row in view is laid out once; the next frame lays out only the sliding focus row.
    ASSERT_EQ(S_OK, sliding.element->Draw());
    const int firstFrame = service->textLayouts;
    EXPECT_GE(firstFrame, 5);
    EXPECT_EQ(1, slidingCount());
    ASSERT_EQ(S_OK, sliding.element->Draw());
    EXPECT_EQ(firstFrame + 1, service->textLayouts);

    // The focus row's slide asks for a redraw.
    BOOL redraw = FALSE;
    sliding.element->OnTimeElapsed(100, &redraw);
    EXPECT_TRUE(redraw);

    // A focus move hands the slide to the new focus row and lays every row out again.
    ASSERT_EQ(S_OK, sliding.input->Move(mdirDown));
    EXPECT_EQ(1, slidingCount());
    const int beforeMove = service->textLayouts;
    ASSERT_EQ(S_OK, sliding.element->Draw());
    EXPECT_EQ(firstFrame, service->textLayouts - beforeMove);

    // Released text objects are made again at the next draw.
    ASSERT_EQ(S_OK, sliding.element->ReleaseResources());
    EXPECT_TRUE(service->textSliding.empty());
    ASSERT_EQ(S_OK, sliding.element->Draw());
    EXPECT_EQ(1, slidingCount());
    sliding.element->Detach();
}
