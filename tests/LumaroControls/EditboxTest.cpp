// The edit box: its text rules ("limit", "number"), the multi-tap composition through a
// keypad and its time-out, the caret, the dropdown's keys, filtering, hover auto-scroll
// and thumb drag, a list filtered as the user types, drops, and the clipboard of a real
// X server (text another program copied is pasted; a password never reaches it).
#include "LumaroControls/edit/Editbox.h"
#include "LumaroControls/ClipboardProgramHelpers.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/KeyboardLayouts.h"
#include "LumaroControls/List.h"
#include "LumaroControls/TextObjectTestHelpers.h"
#include "LumaroControls/items/ItemsTestHelpers.h"
#include "idl/Vmsg.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/screen/Clipboard.h"
#include "support/OtherClipboardProgram.h"
#include "support/XServerRun.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace controls_test;

namespace {

using Events = std::vector<std::string>;

// The line the test site logs when the box reports its text. A setter or key that leaves the text
// as it was logs it too, so it doesn't prove a difference.
const char kChanged[] = "notify 8";

// The line the site logs when the box asks for the keyboard: at each digit that composes a letter,
// and at a Select that opens no dropdown.
const char kShowKeyboard[] = "notify 6";

// An edit box on a test site. box() reaches the concrete class for state such as Pending or
// TopRow, face() the interface. The downcast in box() holds because the constructor fixes the type
// name to "editbox". The helpers can be const since they change the control through its pointer,
// not this struct.
struct PlacedEditbox {
    explicit PlacedEditbox(const std::wstring& xml) : placed(L"editbox", xml) {}

    Editbox& box() const { return *static_cast<Editbox*>(placed.element.Get()); }
    ILumaroEditbox& face() const { return *static_cast<ILumaroEditbox*>(&box()); }
    // GetText hands over a string the caller must free, so it is copied first and then released. A
    // null string reads as empty text.
    std::wstring Text() const
    {
        BSTR text = nullptr;
        EXPECT_EQ(face().GetText(&text), S_OK);
        std::wstring value = text ? text : L"";
        SysFreeString(text);
        return value;
    }
    void Set(const wchar_t* text) const
    {
        Bstr value(text);
        EXPECT_EQ(face().SetText(value.Get()), S_OK);
    }
    // Returns the result instead of expecting S_OK, so a test can check refused characters. It
    // wraps its argument in a Bstr, so the null case calls KeyDown directly.
    HRESULT Key(const wchar_t* character) const
    {
        Bstr value(character);
        return face().KeyDown(value.Get());
    }
    // Empties the site's log as it reads it. A bare call before a step drops the events of the
    // setup, so the next expectation covers that step alone.
    Events Take() const { return placed.site->TakeEvents(); }
    void Add(const wchar_t* text) const
    {
        Bstr value(text);
        EXPECT_EQ(face().AddListItem(value.Get(), VARIANT_FALSE), S_OK);
    }

    PlacedControl placed;
};

// For steps where only the presence of one event matters and others may be logged beside it.
bool Has(const Events& events, const std::string& event)
{
    return std::find(events.begin(), events.end(), event) != events.end();
}

// Ten rows of 10 pixels below a box of 100 x 20, four of them shown.
const wchar_t kDropdownSkin[] = L"<editbox><dropdown image-back='back' height='40' rowheight='10' scrollwidth='10'/>"
                                L"</editbox>";

// Names the rows from 0, so the text "item 4" belongs to row index 4. With kDropdownSkin, ten rows
// need 100 pixels where 40 are shown, which is what makes the list scroll.
void AddItems(const PlacedEditbox& edit, int count)
{
    for (int i = 0; i < count; ++i)
        edit.Add((L"item " + std::to_wstring(i)).c_str());
}

} // namespace

TEST(EditboxTest, LimitAndNumberCutTheTextAndEveryChangeIsReported)
{
    PlacedEditbox limited(L"<editbox limit='3' keypress-sound='key'/>");
    limited.Set(L"abcdef");
    EXPECT_EQ(limited.Text(), L"abc");
    EXPECT_EQ(limited.Take(), Events{kChanged});
    // Setting the same text again still logs one change, so listeners can't take the notification
    // as a sign of new text.
    limited.Set(L"abc");
    EXPECT_EQ(limited.Take(), Events{kChanged}) << "reported also when nothing changed";
    // A key at the limit counts as handled: S_OK, the key sound and a change report, with the text
    // still "abc". A letter refused by the number rule below gives S_OK as well, but no sound and
    // no report.
    EXPECT_EQ(limited.Key(L"z"), S_OK);
    EXPECT_EQ(limited.Text(), L"abc");
    EXPECT_EQ(limited.Take(), (Events{"play key", kChanged})) << "reported also when the limit let nothing in";
    // Lowering the limit from 3 to 2 leaves the three characters in place. The limit cuts text as
    // it comes in, not text already held.
    EXPECT_EQ(limited.face().SetLimit(2), S_OK);
    EXPECT_EQ(limited.Text(), L"abc");

    PlacedEditbox digits(L"<editbox number='true' keypress-sound='key'/>");
    // The number rule drops the letters and keeps the digits around them, rather than refusing the
    // whole string: "a1b2c3" becomes "123".
    digits.Set(L"a1b2c3");
    EXPECT_EQ(digits.Text(), L"123");
    digits.Take();
    EXPECT_EQ(digits.Key(L"x"), S_OK);
    EXPECT_TRUE(digits.Take().empty()) << "a refused character is silent";
    EXPECT_EQ(digits.Key(L"4"), S_OK);
    EXPECT_EQ(digits.Text(), L"1234");
    // KeyDown takes exactly one character. Two, an empty string and null are argument errors,
    // unlike a single character that a rule refuses.
    EXPECT_EQ(digits.Key(L"ab"), E_INVALIDARG);
    EXPECT_EQ(digits.Key(L""), E_INVALIDARG);
    EXPECT_EQ(digits.face().KeyDown(nullptr), E_INVALIDARG);
    digits.face().SetNumberOnly(VARIANT_FALSE);
    digits.Key(L"x");
    EXPECT_EQ(digits.Text(), L"1234x");
    digits.face().SetNumberOnly(VARIANT_TRUE);
    EXPECT_EQ(digits.Text(), L"1234x") << "SetNumberOnly keeps the text";

    // A code point outside the first plane is one character.
    PlacedEditbox one(L"<editbox limit='1'/>");
    EXPECT_EQ(one.Key(L"\U0001F600"), S_OK);
    EXPECT_EQ(one.Text(), L"\U0001F600");
}

TEST(EditboxTest, DigitsComposeLettersOnTheKeypadAndTheTimeOutCommitsThem)
{
    folder_test::IsolatedFolders folders;
    folder_test::TemporaryFolder layouts;
    // The stream is a temporary, so it is closed at the end of this statement and the file is
    // complete before LoadFrom reads the folder.
    std::ofstream(layouts.Path() + "Phone.keyboard")
        << "<keyboard><key button='2' chars='abc2'/><key button='3' chars='def3'/></keyboard>";
    KeyboardLayouts::Shared().LoadFrom(layouts.Path());
    PlacedControl keypad(L"keyboard", L"<keyboard/>");
    // Hidden at first, so the visibility check after the digits proves that the box itself showed
    // the keypad.
    keypad.site->visible = VARIANT_FALSE;

    PlacedEditbox edit(L"<editbox keyboard='pad' keycommit-sound='commit'/>");
    // The site finds controls by name, so "pad" must be registered under the name used in the skin
    // before the box looks for it.
    edit.placed.site->controls[L"pad"] = Face<ILumaroControl>(keypad.element.Get());
    edit.placed.element->Attach();
    ASSERT_EQ(edit.placed.input->Activate(mdirDown, 0, 0), S_OK);
    edit.Take();

    // Button 2 holds "abc2": the first press composes "a", the second turns it into "b". The
    // letter stays pending, so the text is still empty and no change is reported, only two
    // requests for the keyboard.
    EXPECT_EQ(edit.placed.input->OnCommand(vmsg2), S_OK);
    EXPECT_EQ(edit.placed.input->OnCommand(vmsg2), S_OK);
    EXPECT_EQ(edit.Text(), L"");
    EXPECT_EQ(edit.box().Pending(), L"b");
    EXPECT_EQ(edit.Take(), (Events{kShowKeyboard, kShowKeyboard}));
    EXPECT_NE(keypad.site->visible, VARIANT_FALSE) << "a digit shows the keypad";

    // Another button commits the pending letter at once and starts its own: "b" enters the text
    // and "d" is pending. This way of committing logs the change without the commit sound, which
    // the time-out below does play.
    EXPECT_EQ(edit.placed.input->OnCommand(vmsg3), S_OK);
    EXPECT_EQ(edit.Text(), L"b");
    EXPECT_EQ(edit.box().Pending(), L"d");
    EXPECT_EQ(edit.Take(), (Events{kChanged, kShowKeyboard}));
    // Idle time adds up over ticks. 600 ms leave "d" pending, 1200 ms commit it, so the time-out
    // lies between the two. The commit asks for a redraw, and the pending text becomes the caret
    // "_".
    edit.placed.element->OnTimeElapsed(600, nullptr);
    EXPECT_EQ(edit.Text(), L"b");
    BOOL refresh = FALSE;
    edit.placed.element->OnTimeElapsed(600, &refresh);
    EXPECT_TRUE(refresh);
    EXPECT_EQ(edit.Text(), L"bd");
    EXPECT_EQ(edit.box().Pending(), L"_");
    EXPECT_EQ(edit.Take(), (Events{kChanged, "play commit"}));

    // Clear drops a composed letter and keeps the text; then it deletes.
    edit.placed.input->OnCommand(vmsg2);
    EXPECT_EQ(edit.box().Pending(), L"a");
    edit.placed.input->OnCommand(vmsgClear);
    EXPECT_EQ(edit.Text(), L"bd");
    EXPECT_EQ(edit.box().Pending(), L"_");
    edit.placed.input->OnCommand(vmsgClear);
    EXPECT_EQ(edit.Text(), L"b");
    edit.placed.input->OnCommand(vmsgClearAll);
    EXPECT_EQ(edit.Text(), L"");
}

// Characters are 10 pixels wide in a box of 100. "abc" puts the caret at 30. Ten characters fill
// the box, so the text shifts by -19 to bring the caret to 100 - 19 = 81. With limit='10' the same
// text is full, no room is made, and the caret lands at 100. A password is measured by its
// asterisks, so three of them also give 30.
TEST(EditboxTest, TheCaretTakesNoRoomAtTheLimitAndBlinksOnlyWithinIt)
{
    const struct {
        const wchar_t* skin;
        const wchar_t* text;
        const char* textLine;
        const char* caretLine;
    } cases[] = {
        {L"<editbox font='f' font-caret='c'/>", L"abc", "draw abc at 0,0 offset 0,0 clip 0",
         "draw _ at 0,0 offset 30,0 clip 0"},
        {L"<editbox font='f' font-caret='c'/>", L"abcdefghij", "draw abcdefghij at 0,0 offset -19,0 clip 0",
         "draw _ at 0,0 offset 81,0 clip 0"},
        {L"<editbox font='f' font-caret='c' limit='10'/>", L"abcdefghij", "draw abcdefghij at 0,0 offset 0,0 clip 0",
         "draw _ at 0,0 offset 100,0 clip 0"},
        {L"<editbox font='f' font-caret='c' password='true'/>", L"abc", "draw *** at 0,0 offset 0,0 clip 0",
         "draw _ at 0,0 offset 30,0 clip 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textLine);
        PlacedEditbox edit(c.skin);
        // This service logs text layouts as lines. It has to replace the site's own before Draw,
        // and each case gets a new one so the log holds a single frame: two images, the text, then
        // the caret.
        ComPtr<RecordingTextContext> context = MakeComObject<RecordingTextContext>();
        edit.placed.site->drawService = context;
        edit.Set(c.text);
        edit.placed.input->Activate(mdirDown, 0, 0);
        EXPECT_EQ(edit.placed.element->Draw(), S_OK);
        EXPECT_EQ(context->log, (DrawLog{"image 0,0 100x20", "image 0,0 100x20", c.textLine, c.caretLine}));
    }

    PlacedEditbox edit(L"<editbox font='f' font-caret='c' blinkInterval='0'/>");
    edit.Set(L"abc");
    edit.placed.input->Activate(mdirDown, 0, 0);
    // With an interval of 0 each tick flips the caret. Activation leaves it shown, so the first
    // tick hides it.
    for (bool visible : {false, true, false}) {
        edit.placed.element->OnTimeElapsed(1, nullptr);
        EXPECT_EQ(edit.box().IsCaretVisible(), visible);
    }
    // The caret was hidden by the last tick, so another flip would show it. The text is now longer
    // than the limit, which stops the flipping and takes the caret's line out of the frame: three
    // lines instead of four.
    edit.face().SetLimit(2);
    EXPECT_EQ(edit.Text(), L"abc");
    edit.placed.element->OnTimeElapsed(1, nullptr);
    EXPECT_FALSE(edit.box().IsCaretVisible()) << "no blinking past the limit";
    ComPtr<RecordingTextContext> context = MakeComObject<RecordingTextContext>();
    edit.placed.site->drawService = context;
    edit.placed.element->Draw();
    EXPECT_EQ(context->log.size(), 3u) << "no caret past the limit";
}

// The skin has a dropdown element but no background image, and no rows are added. Select then
// falls back to the keyboard request, and Move answers S_FALSE because the box has no list to move
// in.
TEST(EditboxTest, WithoutADropdownSelectAsksForTheKeyboard)
{
    PlacedEditbox edit(L"<editbox><dropdown height='40' rowheight='10'/></editbox>");
    edit.placed.input->Activate(mdirDown, 0, 0);
    edit.Take();
    EXPECT_EQ(edit.placed.input->Select(0, 0, 0), S_OK);
    EXPECT_FALSE(edit.box().IsDropdownShown());
    EXPECT_EQ(edit.Take(), Events{kShowKeyboard});
    EXPECT_EQ(edit.placed.input->Move(mdirDown), S_FALSE);
}

TEST(EditboxTest, DropdownRowsScrollOneRowBeforeTheEndAndTheBarTakesTheFocus)
{
    PlacedEditbox edit(kDropdownSkin);
    AddItems(edit, 10);
    EXPECT_EQ(edit.box().Entries()[4].item->groupTitle, L"item 4");
    edit.placed.input->Activate(mdirDown, 0, 0);
    ASSERT_EQ(edit.placed.input->Select(0, 0, 0), S_OK);
    ASSERT_TRUE(edit.box().IsDropdownActive());
    EXPECT_EQ(edit.box().FocusRow(), 0);
    // Rows 0 to 3 are shown. Focus on 1 and 2 leaves the top alone. Reaching 3, the last shown
    // row, moves the top to 1, so row 4 is already visible below the focus.
    for (LONG focus : {1, 2}) {
        EXPECT_EQ(edit.placed.input->Move(mdirDown), S_OK);
        EXPECT_EQ(edit.box().FocusRow(), focus);
        EXPECT_EQ(edit.box().TopRow(), 0);
    }
    EXPECT_EQ(edit.placed.input->Move(mdirDown), S_OK);
    EXPECT_EQ(edit.box().FocusRow(), 3);
    EXPECT_EQ(edit.box().TopRow(), 1);
    // Right hands the keys to the scroll bar, where Select does nothing. The first Left gives them
    // back to the rows, and only the second closes the list.
    EXPECT_EQ(edit.placed.input->Move(mdirRight), S_OK);
    EXPECT_TRUE(edit.box().IsBarFocused());
    EXPECT_EQ(edit.placed.input->Select(0, 0, 0), S_FALSE);
    EXPECT_EQ(edit.placed.input->Move(mdirLeft), S_OK);
    EXPECT_FALSE(edit.box().IsBarFocused());
    EXPECT_EQ(edit.placed.input->Move(mdirLeft), S_OK);
    EXPECT_FALSE(edit.box().IsDropdownShown());

    // From top 1 and row 3: a page moves the top by the shown rows and the focus with it.
    edit.placed.input->Select(0, 0, 0);
    // Closing and reopening kept top 1 and focus 3. Four rows are shown, so the page goes to 1 + 4
    // = 5 and 3 + 4 = 7, and paging up returns to 1 and 3.
    EXPECT_EQ(edit.placed.input->OnCommand(vmsgPageDown), S_OK);
    EXPECT_EQ(edit.box().TopRow(), 5);
    EXPECT_EQ(edit.box().FocusRow(), 7);
    edit.placed.element->OnTimeElapsed(400, nullptr);
    EXPECT_EQ(edit.placed.input->OnCommand(vmsgPageUp), S_OK);
    EXPECT_EQ(edit.box().TopRow(), 1);
    EXPECT_EQ(edit.box().FocusRow(), 3);
    edit.placed.input->Move(mdirLeft);
    EXPECT_EQ(edit.placed.input->OnCommand(vmsgPageDown), S_FALSE) << "pages only while the list holds the keys";

    // Choosing a row puts its text into the box and closes the list.
    edit.placed.input->Select(0, 0, 0);
    edit.placed.input->Move(mdirDown);
    edit.Take();
    EXPECT_EQ(edit.placed.input->Select(0, 0, 0), S_OK);
    EXPECT_EQ(edit.Text(), L"item 4");
    EXPECT_FALSE(edit.box().IsDropdownShown());
    EXPECT_TRUE(Has(edit.Take(), kChanged));
}

TEST(EditboxTest, TheOpenDropdownIsTheOverlayAreaFromItsTopEdge)
{
    PlacedEditbox edit(kDropdownSkin);
    AddItems(edit, 10);
    edit.placed.site->drawing->Take();
    ASSERT_EQ(edit.placed.element->DrawOverlay(), S_OK);
    EXPECT_TRUE(edit.placed.site->drawing->Take().empty()) << "a closed dropdown draws nothing";
    edit.placed.input->Activate(mdirDown, 0, 0);
    ASSERT_EQ(edit.placed.input->Select(0, 0, 0), S_OK);
    ASSERT_EQ(edit.placed.element->DrawOverlay(), S_OK);
    const std::vector<DrawCall> calls = edit.placed.site->drawing->Take();
    ASSERT_GE(calls.size(), 3u);
    const ControlRect area = edit.box().DropdownRect();
    EXPECT_EQ(area.height, 40);
    // The overlay opens with two group rectangles on the same top edge: the first covers the whole
    // dropdown, the second has the same width but height 0.
    for (int i : {0, 1}) {
        EXPECT_EQ(calls[i].kind, DrawKind::GroupRect);
        EXPECT_EQ(calls[i].second, i == 1);
        EXPECT_EQ((std::vector<LONG>{calls[i].rect.x, calls[i].rect.y, calls[i].rect.width, calls[i].rect.height}),
                  (std::vector<LONG>{area.x, area.y, area.width, i == 0 ? area.height : 0}));
    }
    EXPECT_EQ(calls[2].kind, DrawKind::Image) << "the background comes after the area";
}

TEST(EditboxTest, DropdownRowsBlendFromTheFontsTheirEffectsLeaveAndTheFocusedRowSlides)
{
    PlacedEditbox edit(L"<editbox><dropdown image-back='back' height='40' rowheight='10' scrollwidth='10' "
                       L"font-nosel='f-nosel' font-focus='f-focus' focus-in-effect='in' focus-out-effect='out' "
                       L"sliding-step='10'/></editbox>");
    AddItems(edit, 3);
    edit.placed.input->Activate(mdirDown, 0, 0);
    ASSERT_EQ(edit.placed.input->Select(0, 0, 0), S_OK);
    ASSERT_EQ(edit.placed.input->Move(mdirDown), S_OK);
    // Draws one overlay and describes its texts as font, font blended from, and offset. The first
    // Take drops earlier records. The test site resolves a font field to its name, so the recorded
    // pointers can be read as wide strings. Other draw kinds are skipped.
    auto rows = [&] {
        edit.placed.site->drawing->Take();
        EXPECT_EQ(edit.placed.element->DrawOverlay(), S_OK);
        std::vector<std::string> drawn;
        for (const DrawCall& call : edit.placed.site->drawing->Take()) {
            if (call.kind == DrawKind::Text)
                drawn.push_back(Narrow(call.text.c_str()) + " " + Narrow(static_cast<const wchar_t*>(call.image))
                                + " from " + (call.from ? Narrow(static_cast<const wchar_t*>(call.from)) : "itself")
                                + " at " + std::to_string(static_cast<int>(call.offsetX)));
        }
        return drawn;
    };
    // The row focused now blends from the look it left, the row left from the focus look.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"item 0 f-nosel from f-focus at 0", "item 1 f-focus from f-nosel at 0",
                                        "item 2 f-nosel from itself at 0"}));
    const EditDropdownValues& dropdown = edit.box().SkinValues().dropdown;
    // Test effects run until they are stopped or this flag is cleared. Clearing it ends both
    // blends, so in the next frame each row draws from its own font.
    for (const SkinEffect* effect : {&dropdown.focusInEffect, &dropdown.focusOutEffect}) {
        ASSERT_TRUE(ControlsTestSite::EffectOf(*effect));
        ControlsTestSite::EffectOf(*effect)->running = false;
    }
    // Half a second at 10 pixels a second moves the focused row's text 5 pixels along.
    BOOL refresh = FALSE;
    // 10 pixels a second for 0.5 seconds is 5 pixels, and the text moves left, hence the offset
    // -5. The two rows without focus stay at 0.
    edit.placed.element->OnTimeElapsed(500, &refresh);
    EXPECT_TRUE(refresh);
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"item 0 f-nosel from itself at 0", "item 1 f-focus from itself at -5",
                                        "item 2 f-nosel from itself at 0"}));
}

TEST(EditboxTest, TheTypedTextFiltersTheOpenDropdownAndTheNamedList)
{
    PlacedControl list(L"list", L"<list/>");
    List& rows = *static_cast<List*>(list.element.Get());
    VARIANT empty;
    VariantInit(&empty);
    for (const wchar_t* title : {L"Mix", L"Remix", L"Live"}) {
        LONG index = 0;
        // The qualified call reaches the base class's AddItem, which List's own method of that
        // name hides.
        rows.ItemData::AddItem(title, L"", L"", 0, false, empty, &index);
    }
    PlacedEditbox edit(L"<editbox filter='results'><dropdown image-back='back' height='40' rowheight='10'/>"
                       L"</editbox>");
    edit.placed.site->controls[L"results"] = Face<ILumaroControl>(list.element.Get());
    edit.placed.element->Attach();
    for (const wchar_t* item : {L"apple", L"plum", L"kiwi"})
        edit.Add(item);
    edit.placed.input->Activate(mdirDown, 0, 0);
    edit.placed.input->Select(0, 0, 0);
    // Matching ignores case and finds the text anywhere in a title: "m" keeps "Mix" and "Remix"
    // but not "Live" in the named list, and only "plum" in the dropdown. "mi" still fits both list
    // titles.
    edit.Key(L"m");
    EXPECT_EQ(rows.RowCount(), 2);
    EXPECT_EQ(edit.box().RowCount(), 1);
    edit.Key(L"i");
    EXPECT_EQ(rows.RowCount(), 2);
    edit.face().ShowDropdown(VARIANT_FALSE);
    EXPECT_EQ(edit.box().RowCount(), 3) << "closing clears the dropdown's filter";
}

// The skin names no list to filter, so the typed text acts on the bound rows themselves. "ar" is
// found in "Harbour", "Arcade" and "Star" but not in "Mixtape". Unbinding leaves the dropdown with
// no rows.
TEST(EditboxTest, ABoundCollectionIsFilteredByTheTypedText)
{
    ComPtr<items_test::TestItemCollection> collection = MakeComObject<items_test::TestItemCollection>();
    for (const wchar_t* title : {L"Harbour", L"Arcade", L"Mixtape", L"Star"})
        collection->rows.push_back({{L"dc:title", title}});
    PlacedEditbox edit(kDropdownSkin);
    ASSERT_EQ(edit.face().BindData(static_cast<items_test::ITestItemRows*>(collection.Get())), S_OK);
    EXPECT_EQ(edit.box().RowCount(), 4);
    edit.placed.input->Activate(mdirDown, 0, 0);
    edit.placed.input->Select(0, 0, 0);
    edit.Key(L"a");
    edit.Key(L"r");
    EXPECT_EQ(edit.box().RowCount(), 3);
    edit.face().UnbindData();
    EXPECT_EQ(edit.box().RowCount(), 0);
}

TEST(EditboxTest, HoverOnTheLastRowAutoScrollsWhileTheChromeShows)
{
    PlacedEditbox edit(kDropdownSkin);
    AddItems(edit, 10);
    edit.placed.input->Activate(mdirDown, 0, 0);
    edit.placed.input->Select(0, 0, 0);
    // The last shown row lies from y 50 to 60.
    EXPECT_EQ(edit.placed.input->PointerMoveOverlay(50, 55), S_OK);
    edit.placed.element->OnTimeElapsed(16, nullptr);
    EXPECT_EQ(edit.box().FocusRow(), 0) << "no auto-scroll without the pointer's chrome";
    edit.placed.site->chromeShown = 1;
    BOOL refresh = FALSE;
    // The first tick with the chrome shown steps at once. After that 200 ms are too short and 300
    // ms are enough for the next step, so the repeat interval lies between them.
    edit.placed.element->OnTimeElapsed(16, &refresh);
    EXPECT_EQ(edit.box().FocusRow(), 1);
    EXPECT_TRUE(refresh);
    edit.placed.element->OnTimeElapsed(200, nullptr);
    EXPECT_EQ(edit.box().FocusRow(), 1);
    edit.placed.element->OnTimeElapsed(100, nullptr);
    EXPECT_EQ(edit.box().FocusRow(), 2);
    EXPECT_EQ(edit.placed.input->PointerDown(50, 55), S_FALSE) << "no press while it scrolls";
    // Leaving the last row focuses the row under the pointer directly: the rows start at y 20, so
    // y 35 is row (35 - 20) / 10 = 1.
    EXPECT_EQ(edit.placed.input->PointerMoveOverlay(50, 35), S_OK);
    EXPECT_EQ(edit.box().FocusRow(), 1);
}

TEST(EditboxTest, AThumbThatFillsItsTrackIsDraggedWithoutMoving)
{
    // Five rows of 2 pixels: a 10-pixel track under a thumb of at least 16, cut to 10.
    PlacedEditbox edit(L"<editbox><dropdown image-back='back' height='10' rowheight='2' scrollwidth='10'/>"
                       L"</editbox>");
    AddItems(edit, 20);
    edit.placed.input->Activate(mdirDown, 0, 0);
    edit.placed.input->Select(0, 0, 0);
    // The thumb is as long as the track, which leaves 10 - 10 = 0 pixels of travel. Scaling the
    // drag distance by that travel would divide by zero, so the 4-pixel drag below has to leave
    // the top row at 0.
    const ControlRect thumb = edit.box().DropdownThumbRect();
    EXPECT_EQ(thumb.height, 10);
    ASSERT_EQ(edit.placed.input->PointerDown(95, 25), S_OK);
    EXPECT_EQ(edit.placed.input->PointerMoveOverlay(95, 25), S_OK);
    EXPECT_TRUE(edit.box().IsBarFocused());
    EXPECT_EQ(edit.placed.input->PointerMoveOverlay(95, 29), S_OK);
    EXPECT_EQ(edit.box().TopRow(), 0);
    EXPECT_EQ(edit.placed.input->PointerUp(95, 29), S_OK);
}

TEST(EditboxTest, DroppedTextReplacesTheTextOfAFocusedBox)
{
    PlacedEditbox edit(L"<editbox limit='5'/>");
    edit.Set(L"old");
    edit.placed.site->droppedText = L"dropped";
    ComPtr<IControlInput> target;
    // Both an input and an output: the kinds offered go in, and an accepted call narrows them to
    // the kind taken. A refused DragOver leaves the mask and the target untouched.
    DWORD types = kDropText | kDropPicture;
    EXPECT_EQ(edit.placed.input->Drop(&types, &target), S_FALSE) << "only a focused box takes a drop";
    types = kDropPicture | kDropBitmap;
    EXPECT_EQ(edit.placed.input->DragOver(50, 10, &types, &target), S_FALSE) << "no text offered";
    EXPECT_FALSE(target);
    EXPECT_EQ(types, kDropPicture | kDropBitmap);
    types = kDropText | kDropPicture;
    // No Activate follows, yet the later Drop succeeds where the first one was refused. The
    // accepted drag over the box is what makes it ready to take the text.
    EXPECT_EQ(edit.placed.input->DragOver(50, 10, &types, &target), S_OK);
    EXPECT_EQ(target.Get(), edit.placed.input.Get());
    EXPECT_EQ(types, kDropText) << "the box takes the text alone";
    edit.Take();
    // Cleared so that the check after the accepted Drop shows that Drop set the target itself, not
    // the DragOver before it.
    target.Reset();
    types = kDropBitmap;
    EXPECT_EQ(edit.placed.input->Drop(&types, &target), S_FALSE);
    EXPECT_EQ(edit.Text(), L"old");
    // The dropped text replaces "old" instead of being appended, and still passes the limit:
    // "dropped" is cut to five characters, "dropp", with one change report.
    types = kDropText | kDropAudio;
    EXPECT_EQ(edit.placed.input->Drop(&types, &target), S_OK);
    EXPECT_EQ(types, kDropText);
    EXPECT_EQ(target.Get(), edit.placed.input.Get());
    EXPECT_EQ(edit.Text(), L"dropp");
    EXPECT_EQ(edit.Take(), Events{kChanged});
}

TEST(EditboxTest, TheClipboardTakesAndGivesTextButNeverAPassword)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The size counts the terminating zero, since readers of this format look for it.
    // SetClipboardData needs a movable block and owns it once it succeeds, so the block isn't
    // freed here. A failed ASSERT leaves only this lambda, not the test.
    auto put = [](const wchar_t* text) {
        const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(block), text, bytes);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        ASSERT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
        CloseClipboard();
    };
    // The locked text belongs to the clipboard, so it is copied before the clipboard is closed.
    // Empty text also stands for a clipboard that could not be opened.
    auto read = []() {
        std::wstring text;
        if (!OpenClipboard(nullptr))
            return text;
        if (const auto* wide = static_cast<const wchar_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT))))
            text = wide;
        CloseClipboard();
        return text;
    };

    PlacedEditbox limited(L"<editbox limit='3'/>");
    limited.Set(L"ab");
    put(L"cdef");
    limited.Take();
    // Paste appends and then obeys the limit: "ab" and "cdef" give "abc", reported once however
    // many characters came in.
    EXPECT_EQ(limited.placed.input->OnCommand(vmsgPaste), S_OK);
    EXPECT_EQ(limited.Text(), L"abc");
    EXPECT_EQ(limited.Take(), Events{kChanged});
    EXPECT_EQ(limited.placed.input->OnCommand(vmsgCopy), S_OK);
    EXPECT_EQ(read(), L"abc");

    PlacedEditbox secret(L"<editbox password='true' keypress-sound='key'/>");
    secret.Set(L"hunter2");
    // A known text goes onto the clipboard first, so a copy or cut that let the password out would
    // overwrite it. Both commands still return S_OK and play the key sound, but cut leaves the
    // text in place. Pasting into the box stays allowed.
    put(L"marker");
    secret.Take();
    EXPECT_EQ(secret.placed.input->OnCommand(vmsgCopy), S_OK);
    EXPECT_EQ(secret.placed.input->OnCommand(vmsgCut), S_OK);
    EXPECT_EQ(read(), L"marker");
    EXPECT_EQ(secret.Text(), L"hunter2");
    EXPECT_EQ(secret.Take(), (Events{"play key", "play key"}));
    EXPECT_EQ(secret.placed.input->OnCommand(vmsgPaste), S_OK);
    EXPECT_EQ(secret.Text(), L"hunter2marker");

    PlacedEditbox plain(L"<editbox/>");
    plain.Set(L"cut me");
    EXPECT_EQ(plain.placed.input->OnCommand(vmsgCut), S_OK);
    EXPECT_EQ(plain.Text(), L"");
    EXPECT_EQ(read(), L"cut me");

    // The cut above left this process's own text on the clipboard, so the pasted text can only
    // come from the other program. It offers UTF-8, where the bytes c3 a9 are one character, and
    // the box must receive it as the single U+00E9.
    test_support::OtherClipboardProgram other(CopyingProgram(), {"mix \xc3\xa9"});
    ASSERT_TRUE(other.Offering());
    plain.Set(L"ar");
    plain.Take();
    EXPECT_EQ(plain.placed.input->OnCommand(vmsgPaste), S_OK);
    EXPECT_EQ(plain.Text(), L"armix \u00e9");
    EXPECT_EQ(plain.Take(), Events{kChanged});
    EXPECT_EQ(other.Finish(), 0);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
