// The menu against the test site: items from the element's children (with the loader's
// before-id, after-id and delete), scripts renaming, reordering and hiding them, the
// selection set by name before any draw, key moves keeping a row of context, the kept
// selection, select with more and play, disabled items, the wheel and the edge
// auto-scroll of a resting pointer.
#include "LumaroControls/menu/Menu.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

using namespace controls_test;

namespace {

using Events = std::vector<std::string>;

// Ten-pixel rows in a 30-pixel site: three of the six items in view; icons in the first
// and last ten pixels of a row.
constexpr wchar_t kMenuSkin[] = L"<menu rowheight='10' scroll-effect='glide' image-nosel='nosel' image-sel='sel' "
                                L"image-focus='focus' image-pressed='pressed' image-divider='divider' "
                                L"margin-divider='2,2,0,1' font-nosel='f-nosel' font-sel='f-sel' font-focus='f-focus' "
                                L"font-disabled='f-off' margin-icon='0,90,0,0' margin-icon2='90,0,0,0'>"
                                L"<item id='music' action='go music'>Music</item>"
                                L"<item id='pictures'>Pictures</item>"
                                L"<item id='videos'>Videos</item>"
                                L"<item id='radio'>Radio</item>"
                                L"<item id='tv' before-id='music'>TV</item>"
                                L"<item id='settings'>Settings</item>"
                                L"<item id='news' after-id='music'>News</item>"
                                L"<item id='radio' delete='yes'/>"
                                L"</menu>";

// Reads the captions through GetCount and GetItemText, so the list holds the shown items in their
// shown order. A hidden item is left out, which is why the tests check the raw list separately.
std::vector<std::string> ShownTexts(Menu& menu)
{
    std::vector<std::string> texts;
    LONG count = 0;
    menu.GetCount(&count);
    for (LONG index = 0; index < count; ++index) {
        Bstr text;
        EXPECT_EQ(S_OK, menu.GetItemText(index, &text));
        texts.push_back(Narrow(text.Get()));
    }
    return texts;
}

class MenuTest : public testing::Test {
protected:
    // SetUp runs after the fixture's members are built, so the control is already placed when the
    // height changes. Thirty pixels over ten-pixel rows give the three-row view that the expected
    // Top values rest on.
    void SetUp() override { placed.site->height = 30; }

    // The cast is unchecked and holds only because placed is created with the "menu" element name.
    Menu& menu() { return *static_cast<Menu*>(placed.element.Get()); }

    // GoogleTest builds a new fixture for each test, so renamed, moved or hidden items never carry
    // over to the next one.
    PlacedControl placed{L"menu", kMenuSkin};
};

// Two moves down put the focus on item 2 and the top at 1, so the view holds "Music", "News" and
// "Pictures" at y 0, 10 and 20. That one frame covers a row the focus has left, a focused row and
// a disabled row.
TEST_F(MenuTest, RowsDrawTheirLooksDividersAtTheEdgesOfMoreRowsCaptionsAndThenIcons)
{
    Bstr itemName(L"item");
    Bstr newsId(L"news");
    void* record = nullptr;
    ASSERT_EQ(S_OK, menu().FindChild(itemName.Get(), newsId.Get(), &record));
    // FindChild hands the record out as void*, so the cast relies on "item" naming MenuItem
    // records.
    auto* news = static_cast<MenuItem*>(record);
    // String literals stand in for image handles and come back as names in the drawn lines, as in
    // "icon f-news/n-news". Nothing may write through these pointers.
    news->iconNosel.handle = const_cast<wchar_t*>(L"n-news");
    news->iconSel.handle = const_cast<wchar_t*>(L"s-news");
    news->iconFocus.handle = const_cast<wchar_t*>(L"f-news");
    Bstr picturesId(L"pictures");
    ASSERT_EQ(S_OK, menu().EnableItem(picturesId.Get(), VARIANT_FALSE));
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    ASSERT_EQ(S_OK, placed.input->Move(mdirDown));
    ASSERT_EQ(std::make_pair(LONG{2}, LONG{1}), std::make_pair(menu().Focus(), menu().Top()));
    // The second move took the top from 0 to 1 and so started the glide. It is marked as stopped
    // before drawing, as the rows are expected at their resting places.
    ControlsTestSite::EffectOf(menu().SkinValues().scrollEffect)->running = false;
    // With a start position of 0, rfind tests for a prefix only: lines that begin with "L" are
    // dropped, while a line that merely ends in "L2" stays.
    const auto frame = [&] {
        std::vector<std::string> drawn;
        for (std::string& line : placed.Drawn()) {
            if (line.rfind("L", 0) != 0)
                drawn.push_back(std::move(line));
        }
        return drawn;
    };
    // The comparison is ordered: each row gives its image, any divider and its text, and the icon
    // follows after all the rows. The divider's 96 pixels are the row's 100 less the left and
    // right margins of 2.
    EXPECT_EQ((std::vector<std::string>{
                  // "TV" lies above: a divider on the first row; the row the focus left
                  // in its own layer.
                  "image nosel/nosel 0,0 100x10 L2",
                  "image divider/divider 2,0 96x-1 L0",
                  "text 'Music' f-nosel 0,0 100x10 margin 0,0,0,0/0 L0",
                  "image focus/focus 0,10 100x10 L1",
                  "text 'News' f-focus 0,10 100x10 margin 0,0,0,0/0 L0",
                  // The last row reaches the end with "Videos" below; disabled, it takes "f-off".
                  "image nosel/nosel 0,20 100x10 L0",
                  "image divider/divider 2,20 96x-1 L0",
                  "text 'Pictures' f-off 0,20 100x10 margin 0,0,0,0/0 L0",
                  "icon f-news/n-news 0,10 100x10 margin 0,90,0,0/0 L3",
              }),
              frame());

    // Inactive, the focused row shows as the selected one.
    ASSERT_EQ(S_OK, placed.input->Deactivate());
    const std::vector<std::string> inactive = frame();
    // The size is asserted first because the checks below index up to 8. The frame has the same
    // nine lines as before, with the focused row's image at 3, its text at 4 and the icon at 8.
    ASSERT_EQ(9u, inactive.size());
    EXPECT_EQ("image sel/sel 0,10 100x10 L0", inactive[3]);
    EXPECT_EQ("text 'News' f-sel 0,10 100x10 margin 0,0,0,0/0 L0", inactive[4]);
    EXPECT_EQ("icon s-news/n-news 0,10 100x10 margin 0,90,0,0/0 L3", inactive[8]);
}

// "tv" goes in front of "music" and "news" directly behind it, although both are declared later.
// The second "radio" element removes the first, so seven declared items leave six.
TEST_F(MenuTest, ItemsComeInDocumentOrderAsTheLoaderPlacesThem)
{
    EXPECT_EQ((std::vector<std::string>{"TV", "Music", "News", "Pictures", "Videos", "Settings"}), ShownTexts(menu()));
    LONG raw = 0;
    EXPECT_EQ(S_OK, menu().GetRawCount(&raw));
    EXPECT_EQ(6, raw);
    Bstr id;
    EXPECT_EQ(S_OK, menu().GetItemId(2, &id));
    EXPECT_EQ("news", Narrow(id.Get()));
    // Index 6 is one past the last of the six items and is refused.
    EXPECT_EQ(E_INVALIDARG, menu().GetItemId(6, &id));
}

TEST_F(MenuTest, ScriptsRenameMoveAndHideItemsByExactId)
{
    // The second row differs from the first only in the case of one letter, and both calls must
    // refuse it, as they must an empty id.
    const struct {
        const wchar_t* id;
        HRESULT setText;
        HRESULT hide;
    } ids[] = {{L"videos", S_OK, S_OK}, {L"Videos", E_INVALIDARG, E_INVALIDARG}, {L"", E_INVALIDARG, E_INVALIDARG}};
    for (const auto& test : ids) {
        Bstr id(test.id);
        Bstr text(L"Films");
        EXPECT_EQ(test.setText, menu().SetItemText(id.Get(), text.Get())) << Narrow(test.id);
        // VARIANT_FALSE leaves the item shown, so this checks how the id is matched without
        // changing the list compared below.
        EXPECT_EQ(test.hide, menu().CustomHideItem(id.Get(), VARIANT_FALSE)) << Narrow(test.id);
    }
    Bstr settings(L"settings");
    // "Settings" goes from index 5 to 0 and the five others each shift down by one. The highest
    // index accepted is one less than the raw count.
    EXPECT_EQ(S_OK, menu().MoveItem(settings.Get(), 0));
    EXPECT_EQ(E_INVALIDARG, menu().MoveItem(settings.Get(), 6)) << "the raw count is past the end";
    EXPECT_EQ((std::vector<std::string>{"Settings", "TV", "Music", "News", "Pictures", "Films"}), ShownTexts(menu()));

    // Hiding the focused item leaves the focus index alone; the raw list keeps it.
    ASSERT_EQ(S_OK, menu().SetSelection(2));
    // After the move above, index 2 is "Music", the item now hidden. The focus index stays 2,
    // where the shown list then has "News".
    Bstr music(L"music");
    EXPECT_EQ(S_OK, menu().CustomHideItem(music.Get(), VARIANT_TRUE));
    EXPECT_EQ(2, menu().Focus());
    LONG count = 0;
    menu().GetCount(&count);
    EXPECT_EQ(5, count);
    menu().GetRawCount(&count);
    EXPECT_EQ(6, count);
    Bstr rawText;
    // "Music" is at raw index 1 although it was shown at index 2, so MoveItem changes the shown
    // order and leaves the raw list in the loader's order.
    EXPECT_EQ(S_OK, menu().GetRawItemText(1, &rawText));
    EXPECT_EQ("Music", Narrow(rawText.Get()));

    // An unknown id is no error here, unlike in SetItemText: the call returns S_OK and the focus
    // stays.
    Bstr unknown(L"nothing");
    EXPECT_EQ(S_OK, menu().SetSelectionById(unknown.Get()));
    EXPECT_EQ(2, menu().Focus());
    // The item is still found under its id "videos" after its caption became "Films". With "Music"
    // hidden it is the fifth shown item, index 4.
    Bstr films(L"videos");
    EXPECT_EQ(S_OK, menu().SetSelectionById(films.Get()));
    EXPECT_EQ(4, menu().Focus());

    // Attach restores the document order and the declared captions; hidden items stay hidden.
    placed.element->Attach();
    EXPECT_EQ((std::vector<std::string>{"TV", "News", "Pictures", "Videos", "Settings"}), ShownTexts(menu()));
}

// Goes through IDispatch as a script would, with no activation or drawing first, so the selection
// must not depend on a layout having been made.
TEST_F(MenuTest, ScriptsSetTheSelectionByNameBeforeAnyDraw)
{
    ComPtr<IDispatch> dispatch = Face<IDispatch>(placed.element.Get());
    ASSERT_TRUE(dispatch);
    // GetIDsOfNames takes pointers to non-const characters, so the name is an array and not a
    // literal.
    wchar_t name[] = L"SetSelection";
    wchar_t* names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
    EXPECT_EQ(1000, id);
    // 3 and 0 are taken as they are, while 99 is past the end and becomes 5, the last index.
    for (const LONG wanted : {LONG{3}, LONG{0}, LONG{99}}) {
        Variant argument;
        argument.vt = VT_I4;
        argument.lVal = wanted;
        DISPPARAMS parameters{&argument, nullptr, 1, 0};
        EXPECT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr));
        LONG selection = -1;
        EXPECT_EQ(S_OK, menu().GetSelection(&selection));
        EXPECT_EQ(std::min(wanted, LONG{5}), selection);
    }
}

// The top moves only when the focus would reach the bottom row with more items below. Focus 1
// leaves the top at 0; focus 2 would be the last of rows 0 to 2, so the top becomes 1 and the
// glide starts.
TEST_F(MenuTest, KeyMovesKeepOneRowOfContextAndNotify)
{
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    EXPECT_EQ(S_FALSE, placed.input->Move(mdirUp)) << "at item 0";
    // Drops the events raised so far, so that the next check sees those of one move only.
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->Move(mdirDown));
    EXPECT_EQ(0, menu().Top());
    EXPECT_EQ((Events{"sound 0", "notify 0"}), placed.site->TakeEvents());
    EXPECT_EQ(S_OK, placed.input->Move(mdirDown));
    EXPECT_EQ(2, menu().Focus());
    EXPECT_EQ(1, menu().Top()) << "one row stays visible below the focus";
    EXPECT_EQ((Events{"sound 0", "notify 0", "glide start"}), placed.site->TakeEvents());
    // Three of the five moves take the focus from 2 to 5 and the other two find no item. The top
    // ends at 3, six items less three rows, and no row of context is left below.
    for (int step = 0; step < 5; ++step)
        placed.input->Move(mdirDown);
    EXPECT_EQ(5, menu().Focus());
    EXPECT_EQ(3, menu().Top());
    EXPECT_EQ(S_FALSE, placed.input->Move(mdirDown));
    EXPECT_EQ(S_FALSE, placed.input->Move(mdirLeft));
    EXPECT_EQ(E_NOTIMPL, placed.input->OnCommand(1));

    // The wheel scrolls the view by rows, the focus moving along.
    EXPECT_EQ(S_OK, placed.input->OnInput(240));
    EXPECT_EQ(1, menu().Top());
    EXPECT_EQ(2, menu().Focus());
}

TEST_F(MenuTest, AKeptSelectionStaysWhileTheFocusMovesAndTakesItBackOnLeaving)
{
    // Uses a control of its own because keepselect is declared in the skin. All three rows fit in
    // the view, so scrolling plays no part.
    PlacedControl kept{L"menu",
                       L"<menu rowheight='10' keepselect='true'><item id='a'>A</item><item id='b'>B</item>"
                       L"<item id='c'>C</item></menu>"};
    kept.site->height = 30;
    Menu& menu = *static_cast<Menu*>(kept.element.Get());
    ASSERT_EQ(S_OK, kept.input->Activate(0, 0, 0));
    ASSERT_EQ(S_OK, kept.input->Move(mdirDown));
    EXPECT_EQ(S_OK, kept.input->Select(0, 0, 0));
    EXPECT_EQ(1, menu.Selection());
    // From here the focus is 2 and the selection 1. Deactivate must bring the focus back to the
    // selection.
    ASSERT_EQ(S_OK, kept.input->Move(mdirDown));
    LONG selection = -1;
    menu.GetSelection(&selection);
    EXPECT_EQ(1, selection);
    EXPECT_EQ(2, menu.Focus());
    EXPECT_EQ(S_OK, kept.input->Deactivate());
    EXPECT_EQ(1, menu.Focus());
}

TEST_F(MenuTest, MoreAsksThePageToCustomizeAndDisabledItemsRefuseSelect)
{
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    placed.site->TakeEvents();
    // The second argument asks for more: the page gets notify 11 and the call still returns
    // S_FALSE. The third argument, play, returns S_FALSE too but raises no event.
    EXPECT_EQ(S_FALSE, placed.input->Select(0, 1, 0));
    EXPECT_EQ((Events{"notify 11"}), placed.site->TakeEvents());
    EXPECT_EQ(S_FALSE, placed.input->Select(0, 0, 1));
    EXPECT_EQ(Events{}, placed.site->TakeEvents());

    Bstr music(L"music");
    ASSERT_EQ(S_OK, menu().EnableItem(music.Get(), VARIANT_FALSE));
    EXPECT_EQ(S_OK, placed.input->Move(mdirDown)) << "a disabled item takes the focus";
    EXPECT_EQ(S_FALSE, placed.input->Select(0, 0, 0));
    EXPECT_EQ(S_OK, placed.input->Move(mdirDown));
    // The focus is now on "News", past the disabled "Music", so the same call that was refused one
    // row earlier succeeds and leaves the menu pressed.
    EXPECT_EQ(S_OK, placed.input->Select(0, 0, 0));
    EXPECT_TRUE(menu().IsPressed());
    // "News" is declared without an action, and RunAction still returns S_OK.
    EXPECT_EQ(S_OK, placed.element->RunAction());
}

TEST_F(MenuTest, APointerRestingOnTheFirstRowScrollsUpEvery300MillisecondsWhileTheChromeShows)
{
    // With the last item selected the view holds rows 3 to 5, so there are rows above to scroll
    // to, and y 5 falls on the first row in view.
    ASSERT_EQ(S_OK, menu().SetSelection(5));
    ASSERT_EQ(S_OK, placed.input->Activate(0, 0, 0));
    ASSERT_EQ(3, menu().Top());
    placed.site->chromeShown = 1;
    placed.site->TakeEvents();
    EXPECT_EQ(S_OK, placed.input->PointerMove(5, 5));
    EXPECT_EQ(MenuEdgeScroll::Up, menu().EdgeScroll());
    EXPECT_EQ(5, menu().Focus()) << "the focus stays until the tick";
    EXPECT_EQ(Events{}, placed.site->TakeEvents()) << "a pointer move raises no focus change";

    // The first step comes with the first time that elapses, here 1 millisecond. The next needs
    // the full 300: after 299 the focus is still 4, and one more millisecond makes it 3.
    placed.element->OnTimeElapsed(1, nullptr);
    EXPECT_EQ(4, menu().Focus());
    placed.element->OnTimeElapsed(299, nullptr);
    EXPECT_EQ(4, menu().Focus());
    placed.element->OnTimeElapsed(1, nullptr);
    EXPECT_EQ(3, menu().Focus());
    placed.site->chromeShown = 0;
    // 600 milliseconds would be enough for two steps if the chrome were shown.
    placed.element->OnTimeElapsed(600, nullptr);
    EXPECT_EQ(3, menu().Focus()) << "no steps while the chrome is hidden";

    placed.site->chromeShown = 1;
    EXPECT_EQ(S_OK, placed.input->PointerMove(5, 15));
    EXPECT_EQ(MenuEdgeScroll::None, menu().EdgeScroll());
    // The focus is read after the pointer move, so the check covers only what the elapsed time
    // does.
    const LONG focus = menu().Focus();
    placed.element->OnTimeElapsed(600, nullptr);
    EXPECT_EQ(focus, menu().Focus()) << "leaving the edge row stops the scroll";
    EXPECT_EQ(S_FALSE, placed.input->PointerMove(5, 35)) << "below the rows";
}

}
