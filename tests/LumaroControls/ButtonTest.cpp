// The push button and the check box against the test site: the members every control
// shares, the skin tables as the host's reader fills them, focus, press and pointer
// input, buddies and clones.
#include "LumaroControls/Button.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/StateButton.h"

#include <gtest/gtest.h>

using namespace controls_test;

namespace {

using Events = std::vector<std::string>;

// The cast is unchecked, so the element must have been created under the type name button; a state
// button is another class and goes through AsStateButton. The reference adds no count, so the
// caller's ComPtr has to outlive it.
Button& AsButton(IControlElement* element)
{
    return *static_cast<Button*>(element);
}

// Holds only for elements created as sbutton: as in AsButton, nothing checks the class at run
// time.
StateButton& AsStateButton(IControlElement* element)
{
    return *static_cast<StateButton*>(element);
}

// Comparing wide strings compares the text and not the pointers. A null pointer becomes "(null)",
// so a check that expects an empty string fails on a null one instead of crashing or passing.
std::wstring WideOf(const wchar_t* text)
{
    return text ? text : L"(null)";
}

} // namespace

// A placed control starts visible, so the first put_visible changes nothing and must record
// nothing. Each TakeEvents yields only what was recorded since the one before, which is why every
// step lists just its own events, in the order effect, then sound.
TEST(ButtonTest, VisibilityStartsItsEffectThenItsSoundOnlyWhenItChanges)
{
    PlacedControl button(L"button", L"<button/>");
    ComPtr<ILumaroControl> script = Face<ILumaroControl>(button.element.Get());
    EXPECT_EQ(script->put_visible(VARIANT_TRUE), S_OK);
    EXPECT_EQ(button.site->TakeEvents(), Events{});
    EXPECT_EQ(script->put_visible(VARIANT_FALSE), S_OK);
    EXPECT_EQ(button.site->TakeEvents(), (Events{"effect 0", "sound 3"}));
    // 7 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE. It has to count as true, so the
    // hidden button is shown again with effect 1 and sound 2.
    EXPECT_EQ(script->put_visible(static_cast<VARIANT_BOOL>(7)), S_OK);
    EXPECT_EQ(button.site->TakeEvents(), (Events{"effect 1", "sound 2"}));
    // The skin gives no id, so the answer "site" comes from the test site. The returned string
    // belongs to the caller, hence the SysFreeString.
    BSTR id = nullptr;
    EXPECT_EQ(script->get_id(&id), S_OK);
    EXPECT_EQ(WideOf(id), L"site");
    SysFreeString(id);
}

TEST(ButtonTest, TheReaderFillsTheTablesAndLeavesDefaultsAlone)
{
    PlacedControl plain(L"button", L"<button/>");
    const ButtonValues& defaults = AsButton(plain.element.Get()).SkinValues();
    // Unset names and texts must be empty strings, not null pointers: WideOf would show a null as
    // "(null)" and fail the comparison.
    for (const wchar_t* text : std::initializer_list<const wchar_t*>{
             defaults.imageNosel.name, defaults.fontFocus.name, defaults.iconPressed.name, defaults.action.Get(),
             defaults.buddies.Get(), defaults.text.Get(), defaults.pressedEffect.effectText})
        EXPECT_EQ(WideOf(text), L"");
    // An effect entry that the skin never mentions keeps state 1 and gets no effect object, even
    // though the control has been attached.
    EXPECT_EQ(defaults.pressedEffect.state, 1);
    EXPECT_EQ(defaults.pressedEffect.effect, nullptr);
    EXPECT_EQ(defaults.cloaked, 0);

    PlacedControl loaded(L"button",
                         L"<button image-focus='face' margin-text='0,*20,0,0' sliding-step='40' "
                         L"action='' focus-in-effect='glow'>Play</button>");
    const ButtonValues& values = AsButton(loaded.element.Get()).SkinValues();
    EXPECT_EQ(WideOf(values.imageFocus.name), L"face");
    // In '0,*20,0,0' the second number is the right side, and its star sets the flag for that side
    // only, so relativeSides equals the right flag alone while the number itself is stored without
    // the star.
    EXPECT_EQ(values.marginText.right, 20);
    EXPECT_EQ(values.marginText.relativeSides, kMarginRightRelative);
    EXPECT_EQ(values.slidingStep, 40);
    EXPECT_EQ(WideOf(values.action.Get()), L"");
    EXPECT_EQ(WideOf(values.text.Get()), L"Play");
    // Only this attribute names an effect, so its pointer is the one filled. The entry is read
    // after placing, because LoadProperties alone stores just the effect text.
    ASSERT_TRUE(values.focusInEffect.effect) << "the site made the effect at Attach";
    BSTR label = nullptr;
    EXPECT_EQ(Face<ILumaroButton>(loaded.element.Get())->GetText(&label), S_OK);
    EXPECT_EQ(WideOf(label), L"Play");
    SysFreeString(label);

    // Booleans are true only for the exact lower-case words.
    const struct {
        const wchar_t* text;
        BYTE value;
    } booleans[] = {{L"yes", 1}, {L"true", 1}, {L"1", 1}, {L"TRUE", 0}, {L"Yes", 0}, {L"no", 0}};
    // The skin is read when the control is placed, so each word needs a control of its own. The
    // result is stored as a byte of exactly 0 or 1.
    for (const auto& boolean : booleans) {
        PlacedControl cloaked(L"button", L"<button cloaked='" + std::wstring(boolean.text) + L"'/>");
        EXPECT_EQ(AsButton(cloaked.element.Get()).SkinValues().cloaked, boolean.value) << WideOf(boolean.text);
    }

    // On the Xcard output no effect is made, so none ever runs.
    ComPtr<ControlsTestSite> xcard = MakeComObject<ControlsTestSite>();
    // The control is put together by hand here because the site must already report Xcard when
    // Attach runs, the step that makes the effects. The order is site, properties, attach.
    xcard->xcard = true;
    ComPtr<IControlElement> element = CreateControl(L"button");
    element->SetSite(xcard.Get());
    ASSERT_TRUE(
        SUCCEEDED(element->LoadProperties(ParseElement(L"<button pressed-effect='pulse'/>").Get(), nullptr, nullptr)));
    element->Attach();
    EXPECT_EQ(AsButton(element.Get()).SkinValues().pressedEffect.effect, nullptr);
    // The null effect pointer left by Attach must not stop a press: Select has to cope with it and
    // still answer S_OK.
    EXPECT_EQ(Face<IControlInput>(element.Get())->Select(0, 0, 0), S_OK) << "pressing without an effect";
}

// Either of the last two arguments being nonzero turns the call into something a button does not
// handle: it answers S_FALSE and leaves no event, so neither sound nor effect may start before
// that check.
TEST(ButtonTest, SelectPressesOnlyThePlainSelect)
{
    PlacedControl button(L"button", L"<button pressed-effect='press' focus-in-effect='in' focus-out-effect='out'/>");
    EXPECT_EQ(button.input->Select(0, 1, 0), S_FALSE);
    EXPECT_EQ(button.input->Select(0, 0, 1), S_FALSE);
    EXPECT_EQ(button.site->TakeEvents(), Events{});
    EXPECT_EQ(button.input->Select(0, 0, 0), S_OK);
    // All three effects are stopped before the pressed one starts, so that no earlier transition
    // keeps running beside it. The sound comes last.
    EXPECT_EQ(button.site->TakeEvents(), (Events{"in stop", "out stop", "press stop", "press start", "sound 1"}));
    EXPECT_TRUE(AsButton(button.element.Get()).IsPressedPending());
    EXPECT_EQ(AsButton(button.element.Get()).CurrentTransition().Kind(), kPressedTransition);
    BOOL refresh = FALSE;
    // The first tick ends the pending press and asks for a frame, since the look has changed.
    EXPECT_EQ(button.element->OnTimeElapsed(16, &refresh), S_OK);
    EXPECT_TRUE(refresh) << "the pressed look lasts until the next tick";
    EXPECT_FALSE(AsButton(button.element.Get()).IsPressedPending());
    // Reset before the second tick: OnTimeElapsed may leave the flag alone when nothing changed,
    // and a TRUE left from the first tick would then look like a request for another frame.
    refresh = FALSE;
    button.element->OnTimeElapsed(16, &refresh);
    EXPECT_FALSE(refresh);
}

// With the site at 10,10 and a size of 100 by 20, the button covers x from 10 to 109 and y from 10
// to 29. The pointer has to move inside it first, which gives the focus, before a press is
// accepted.
TEST(ButtonTest, APointerClickFocusesAndPressesTheButton)
{
    PlacedControl button(L"button", L"<button/>");
    button.site->x = 10;
    button.site->y = 10;
    EXPECT_EQ(button.input->PointerDown(20, 15), S_FALSE) << "not focused yet";
    EXPECT_EQ(button.input->PointerMove(5, 15), S_FALSE) << "outside";
    EXPECT_EQ(button.input->PointerMove(20, 15), S_OK);
    EXPECT_EQ(button.site->TakeEvents(), Events{"sound 0"});
    // A further move inside still answers S_OK but must not repeat the focus sound.
    EXPECT_EQ(button.input->PointerMove(21, 15), S_OK);
    EXPECT_EQ(button.site->TakeEvents(), Events{}) << "focused once";
    EXPECT_EQ(button.input->PointerDown(20, 15), S_OK);
    // The release uses up the press, so the same call a second time finds none and answers
    // S_FALSE.
    EXPECT_EQ(button.input->PointerUp(20, 15), S_OK);
    EXPECT_EQ(button.input->PointerUp(20, 15), S_FALSE) << "the press ended";
    // The events taken next cover the pointer press and release as well. Only one sound 1 appears,
    // so PointerDown and PointerUp merely report the click, and Select is what performs it. Its
    // nonzero first argument does not make it a refused select.
    EXPECT_EQ(button.input->Select(1, 0, 0), S_OK);
    EXPECT_EQ(button.site->TakeEvents(), Events{"sound 1"});

    // A release outside, the right edge included, is no click.
    EXPECT_EQ(button.input->PointerDown(109, 29), S_OK);
    EXPECT_EQ(button.input->PointerUp(110, 15), S_FALSE);
    // The site's disabled state is asked at each call, so switching it after the control was
    // placed takes effect at once: pointer, focus and input rectangle are all refused.
    button.site->disabled = VARIANT_TRUE;
    EXPECT_EQ(button.input->PointerDown(20, 15), S_FALSE);
    EXPECT_EQ(button.input->Activate(0, 0, 0), S_FALSE);
    LONG x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(button.input->GetInputRect(&x, &y, &w, &h), S_FALSE);
    button.site->disabled = VARIANT_FALSE;
    EXPECT_EQ(button.input->GetInputRect(&x, &y, &w, &h), S_OK);
    // The centre is the position plus half the size: 10 + 100 / 2 = 60 and 10 + 20 / 2 = 20.
    EXPECT_EQ(button.input->GetCenter(&x, &y), S_OK);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 20);
    // A button has no inner positions to move between, so S_FALSE leaves the direction to the
    // caller.
    EXPECT_EQ(button.input->Move(mdirRight), S_FALSE);
    EXPECT_EQ(button.input->OnCommand(1), E_NOTIMPL);
}

TEST(ButtonTest, ACloakedBuddyShowsWhileTheOtherButtonHasTheFocus)
{
    PlacedControl cloaked(L"button", L"<button cloaked='yes'/>");
    PlacedControl other(L"button", L"<button/>");
    // Attach looks the buddy names up on the page, so the cloaked button must be entered before
    // the second skin is loaded and attached. The name 'missing' has no entry and must be passed
    // over without losing the name after it.
    other.site->page[L"hidden"] = Face<IBuddyControl>(cloaked.element.Get());
    ComPtr<IXMLDOMElement> skin = ParseElement(L"<button buddies='missing,hidden' action='Go()'/>");
    ASSERT_TRUE(SUCCEEDED(other.element->LoadProperties(skin.Get(), nullptr, nullptr)));
    other.element->Attach();
    // With the page emptied, the effects below can only come from a buddy stored at Attach, not
    // from a new lookup at each focus change.
    other.site->page.clear();
    // AddRef returns the new count and the Release after it restores the old one, so this only
    // samples the count. The sample after Detach is taken the same way, which makes the two
    // comparable: the difference of 1 is the reference that the other button held.
    const ULONG held = Face<IBuddyControl>(cloaked.element.Get())->AddRef();
    Face<IBuddyControl>(cloaked.element.Get())->Release();

    EXPECT_EQ(other.input->Activate(mdirDown, 0, 0), S_OK);
    EXPECT_EQ(cloaked.site->TakeEvents(), Events{"effect 1"});
    EXPECT_EQ(other.input->Deactivate(), S_OK);
    EXPECT_EQ(cloaked.site->TakeEvents(), Events{"effect 0"});

    // Focused itself, the cloaked button is shown anyway: no effect.
    cloaked.input->Activate(0, 0, 0);
    // Drops the events of the cloaked button's own focus, so that the next check sees only what
    // the other button's focus causes.
    cloaked.site->TakeEvents();
    other.input->Activate(0, 0, 0);
    EXPECT_EQ(cloaked.site->TakeEvents(), Events{});

    EXPECT_EQ(other.element->RunAction(), S_OK);
    // The focus changes above have recorded events on this site too, so only the last one is
    // compared.
    EXPECT_EQ(other.site->TakeEvents().back(), "action Go()");
    // The other button still has the focus and is holding its buddy shown at this point; Detach
    // must give up the reference in that state as well.
    EXPECT_EQ(other.element->Detach(), S_OK);
    const ULONG after = Face<IBuddyControl>(cloaked.element.Get())->AddRef();
    Face<IBuddyControl>(cloaked.element.Get())->Release();
    EXPECT_EQ(after, held - 1) << "Detach released the buddy";
}

// The clone gets the skin values but not the two things tied to the original: its action and its
// effect objects. Of an effect only the text is copied, so both buttons never share one running
// effect.
TEST(ButtonTest, AClonedButtonKeepsItsLookButNotItsAction)
{
    PlacedControl button(L"button",
                         L"<button image-nosel='a' buddies='b' action='Go()' margin-icon='1,2,3,4' "
                         L"pressed-effect='press'>Label</button>");
    ComPtr<IControlElement> clone;
    ASSERT_EQ(button.element->Clone(&clone), S_OK);
    const ButtonValues& values = AsButton(clone.Get()).SkinValues();
    EXPECT_EQ(WideOf(values.imageNosel.name), L"a");
    EXPECT_EQ(WideOf(values.buddies.Get()), L"b");
    EXPECT_EQ(values.marginIcon.bottom, 4);
    EXPECT_EQ(WideOf(values.pressedEffect.effectText), L"press");
    EXPECT_EQ(values.pressedEffect.effect, nullptr) << "the clone makes its own at Attach";
    EXPECT_EQ(WideOf(values.text.Get()), L"Label");
    EXPECT_EQ(WideOf(values.action.Get()), L"");
    ComPtr<IControlSite> site;
    clone->GetSite(&site);
    ASSERT_TRUE(site);
    EXPECT_NE(site.Get(), static_cast<IControlSite*>(button.site.Get())) << "the site was cloned";
    // Running an empty action is a success that does nothing, and the cloned site's record
    // confirms it. The cast below relies on the clone of a test site being a test site.
    EXPECT_EQ(clone->RunAction(), S_OK);
    EXPECT_EQ(static_cast<ControlsTestSite*>(site.Get())->TakeEvents(), Events{});
}

// With autostate the state goes from false to true at the first select and back at the second;
// without it both selects leave it false. The sound and the pending press are the same in both
// rows.
TEST(StateButtonTest, AutostateTogglesAtEverySelect)
{
    const struct {
        const wchar_t* xml;
        VARIANT_BOOL afterOne;
        VARIANT_BOOL afterTwo;
    } cases[] = {
        {L"<sbutton autostate='yes'/>", VARIANT_TRUE, VARIANT_FALSE},
        {L"<sbutton/>", VARIANT_FALSE, VARIANT_FALSE},
    };
    for (const auto& test : cases) {
        PlacedControl box(L"sbutton", test.xml);
        ComPtr<ILumaroStateButton> script = Face<ILumaroStateButton>(box.element.Get());
        // Starts as a value that matches neither expected answer, so a GetState that wrote nothing
        // would be noticed.
        VARIANT_BOOL state = static_cast<VARIANT_BOOL>(7);
        EXPECT_EQ(box.input->Select(0, 0, 0), S_OK);
        EXPECT_EQ(box.site->TakeEvents(), Events{"sound 1"});
        EXPECT_TRUE(AsStateButton(box.element.Get()).IsPressedPending());
        script->GetState(&state);
        EXPECT_EQ(state, test.afterOne) << WideOf(test.xml);
        // No tick separates the two selects: a press still pending must not hold back the second
        // toggle.
        box.input->Select(0, 0, 0);
        script->GetState(&state);
        EXPECT_EQ(state, test.afterTwo) << WideOf(test.xml);
        EXPECT_EQ(box.input->Select(0, 1, 0), S_FALSE);
    }
}

// The centre is that of the state box and not of the whole control: 100 + 30 / 2 = 115, where the
// full width of 100 would give 150. The height is the control's own, 50 + 20 / 2 = 60.
TEST(StateButtonTest, StateTextAndCentre)
{
    PlacedControl box(L"sbutton", L"<sbutton width-state='30' action='Tick()'>Shuffle</sbutton>");
    box.site->x = 100;
    box.site->y = 50;
    ComPtr<ILumaroStateButton> script = Face<ILumaroStateButton>(box.element.Get());
    LONG x = 0, y = 0;
    EXPECT_EQ(box.input->GetCenter(&x, &y), S_OK);
    EXPECT_EQ(x, 115) << "the middle of the state box";
    EXPECT_EQ(y, 60);

    // IControlValue and the script interface work on one shared state. Each is set through one and
    // read through the other; any nonzero number, such as 5, reads back as exactly VARIANT_TRUE.
    ComPtr<IControlValue> value = Face<IControlValue>(box.element.Get());
    LONG word = 9;
    script->SetState(VARIANT_TRUE);
    value->GetValue(&word);
    EXPECT_NE(word, 0);
    value->SetValue(0);
    // Starts as the opposite of the expected answer, so the check cannot pass on a variable that
    // was never written.
    VARIANT_BOOL state = VARIANT_TRUE;
    script->GetState(&state);
    EXPECT_EQ(state, VARIANT_FALSE);
    value->SetValue(5);
    script->GetState(&state);
    EXPECT_EQ(state, VARIANT_TRUE);

    BSTR text = nullptr;
    script->GetText(&text);
    EXPECT_EQ(WideOf(text), L"Shuffle");
    SysFreeString(text);
    script->SetText(nullptr);
    // A pointer that is no real string, there only to prove that GetText overwrites it with null.
    // It must never be freed or read.
    text = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(script->GetText(&text), S_OK);
    EXPECT_EQ(text, nullptr) << "no label";

    ComPtr<IControlElement> clone;
    ASSERT_EQ(box.element->Clone(&clone), S_OK);
    EXPECT_EQ(AsStateButton(clone.Get()).SkinValues().widthState, 30);
    EXPECT_EQ(WideOf(AsStateButton(clone.Get()).SkinValues().action.Get()), L"");
    EXPECT_EQ(box.element->RunAction(), S_OK);
    // The first look at the record since the control was placed: setting the state, the value and
    // the text and cloning have left no event, and the original keeps the action its clone lost.
    EXPECT_EQ(box.site->TakeEvents(), Events{"action Tick()"});
}

namespace {

// Each image, icon and font name ends in the letter of its look: n normal, f focused, p pressed, d
// disabled. ButtonLook builds its expected lines from these letters, so names and helper have to
// change together.
const wchar_t kDrawnButton[] =
    L"<button image-nosel='bn' image-focus='bf' image-pressed='bp' image-disabled='bd' font-nosel='fn' "
    L"font-focus='ff' font-pressed='fp' font-disabled='fd' icon-nosel='in' icon-focus='if' icon-pressed='ip' "
    L"icon-disabled='id' margin-icon='1,2,3,4' margin-text='0,*20,0,0' focus-in-effect='fin' "
    L"focus-out-effect='fout' pressed-effect='prs'>Go</button>";

// The lines of one button draw: background, icon and label of the look now and left.
Events ButtonLook(const char* now, const char* left)
{
    // For now "f" and left "n" this gives "image bf/bn", "icon if/in" and "text 'Go' ff". The
    // position 10,5 is fixed in the strings, so a test using it must place its site there. The
    // label's font left is not in the line; LabelFonts checks that one.
    const std::string n(now), l(left);
    return {"image b" + n + "/b" + l + " 10,5 100x20 L0",
            "icon i" + n + "/i" + l + " 10,5 100x20 margin 1,2,3,4/0 keep L1",
            "text 'Go' f" + n + " 10,5 100x20 margin 0,20,0,0/2 L1"};
}

// The first list is taken by value, so a shared constant such as the two clear lines can be passed
// again and again.
Events Joined(Events first, const Events& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

TEST(ButtonTest, DrawIssuesTheLookEnteredAndTheLookLeftOfEachTransition)
{
    PlacedControl button(L"button", kDrawnButton, MakeComObject<NameResolver>().Get());
    button.site->x = 10;
    button.site->y = 5;
    const ButtonValues& values = AsButton(button.element.Get()).SkinValues();
    // Marks an effect as finished without letting time pass, so the next draw sees the transition
    // as over.
    const auto stop = [&](const SkinEffect& effect) { ControlsTestSite::EffectOf(effect)->running = false; };
    const Events cleared{"L0 clear", "L1 clear"};
    EXPECT_EQ(button.Drawn(), Joined(cleared, ButtonLook("n", "n")));
    // Focus-in blends from the normal look, focus-out from the focused one.
    button.input->Activate(0, 0, 0);
    EXPECT_EQ(button.Drawn(), Joined({"L0 clear", "L1 clear", "L0 add fin"}, ButtonLook("f", "n")));
    stop(values.focusInEffect);
    // A finished effect is still added to the layer, but the look left is now the same as the look
    // shown.
    EXPECT_EQ(button.Drawn(), Joined({"L0 clear", "L1 clear", "L0 add fin"}, ButtonLook("f", "f")));
    // With effects the press is the pressed effect's: the draw clears it and blends from pressed.
    EXPECT_EQ(button.input->Select(0, 0, 0), S_OK);
    // The press is over as soon as it is drawn: the look entered is the focused one and the
    // pressed look is the one it blends from. The pending flag is therefore clear after this draw,
    // without a tick.
    EXPECT_EQ(button.Drawn(), Joined({"L0 clear", "L1 clear", "L0 add prs"}, ButtonLook("f", "p")));
    EXPECT_FALSE(AsButton(button.element.Get()).IsPressedPending());
    button.input->Deactivate();
    EXPECT_EQ(button.Drawn(), Joined({"L0 clear", "L1 clear", "L0 add fout"}, ButtonLook("n", "f")));
    // Disabling is no transition of its own: the focus-out effect stays on the layer, and once it
    // has stopped both looks are the disabled one.
    button.site->disabled = VARIANT_TRUE;
    stop(values.focusOutEffect);
    EXPECT_EQ(button.Drawn(), Joined({"L0 clear", "L1 clear", "L0 add fout"}, ButtonLook("d", "d")));
}

TEST(ButtonTest, WithoutEffectsThePressedLookLastsUntilTheTick)
{
    PlacedControl button(L"button", kDrawnButton, MakeComObject<NameResolver>().Get());
    // Such an output gets neither clear lines nor effects, so the expected lists hold the three
    // look lines alone.
    button.site->xcard = true;
    button.site->x = 10;
    button.site->y = 5;
    button.input->Activate(0, 0, 0);
    button.input->Select(0, 0, 0);
    EXPECT_EQ(button.Drawn(), ButtonLook("p", "p"));
    // Drawing does not end the press here, unlike with effects; only the tick does, after which
    // the focused look returns.
    EXPECT_TRUE(AsButton(button.element.Get()).IsPressedPending());
    BOOL refresh = FALSE;
    button.element->OnTimeElapsed(40, &refresh);
    EXPECT_EQ(button.Drawn(), ButtonLook("f", "f"));
}

TEST(ButtonTest, ACloakedButtonDrawsOnlyWhileFocusedOrHeldByABuddy)
{
    PlacedControl button(L"button", L"<button cloaked='yes' image-nosel='bn' image-focus='bf'/>");
    EXPECT_EQ(button.Drawn(), Events{});
    // AddBuddyRef is no COM reference count: 1 marks the button as wanted by a buddy and 0 takes
    // that back. Held this way it shows its normal look; its own focus shows the focused one.
    // Otherwise it draws nothing, not even the layer clears.
    Face<IBuddyControl>(button.element.Get())->AddBuddyRef(1);
    EXPECT_EQ(button.Drawn(), (Events{"L0 clear", "L1 clear", "image bn/bn 0,0 100x20 L0"}));
    Face<IBuddyControl>(button.element.Get())->AddBuddyRef(0);
    EXPECT_EQ(button.Drawn(), Events{});
    button.input->Activate(0, 0, 0);
    EXPECT_EQ(button.Drawn(), (Events{"L0 clear", "L1 clear", "image bf/bf 0,0 100x20 L0"}));
}

TEST(StateButtonTest, DrawPutsTheStateBoxAtTheLeftAndTheMarkOverItWhileOn)
{
    const wchar_t skin[] =
        L"<sbutton image-nosel='sn' image-focus='sf' image-mark='m' font-nosel='fn' font-focus='ff' "
        L"width-state='16' margin-text='20,0,0,0' autostate='yes' focus-in-effect='fin'>Box</sbutton>";
    PlacedControl box(L"sbutton", skin);
    // width-state limits the image to 16 pixels of the 100, while the label keeps the whole box
    // and clears the image by its left margin of 20.
    EXPECT_EQ(
        box.Drawn(),
        (Events{"L0 clear", "L1 clear", "image sn/sn 0,0 16x20 L0", "text 'Box' fn 0,0 100x20 margin 20,0,0,0/0 L1"}));
    box.input->Activate(0, 0, 0);
    // Autostate turns the state on here, which is what brings the mark into the next draw, on the
    // upper layer over the box.
    box.input->Select(0, 0, 0);
    // The press has no effect of its own: the focused look is drawn as it stands.
    EXPECT_EQ(box.Drawn(),
              (Events{"L0 clear", "L1 clear", "image sf/sf 0,0 16x20 L0", "image m/m 0,0 16x20 L1",
                      "text 'Box' ff 0,0 100x20 margin 20,0,0,0/0 L1"}));
    // Without a state box only the label is drawn.
    PlacedControl bare(L"sbutton", L"<sbutton image-nosel='sn' image-mark='m' font-nosel='fn'>Box</sbutton>");
    bare.site->xcard = true;
    // The state is on and a mark is named, yet neither image appears: without width-state the box
    // has no width to draw them in.
    Face<ILumaroStateButton>(bare.element.Get())->SetState(VARIANT_TRUE);
    EXPECT_EQ(bare.Drawn(), (Events{"text 'Box' fn 0,0 100x20 margin 0,0,0,0/0 L1"}));
}

TEST(ButtonTest, ALabelNamingALanguageStringIsLookedUpAndADetachedButtonFailsToDraw)
{
    PlacedControl button(L"button", L"<button font-nosel='fn'>$Ok$</button>");
    // The recording site answers no language string: the name stands.
    EXPECT_EQ(button.Drawn(), (Events{"L0 clear", "L1 clear", "text '$Ok$' fn 0,0 100x20 margin 0,0,0,0/0 L1"}));
    // Draw needs what Attach set up, so after Detach it reports E_FAIL rather than succeeding with
    // an empty frame.
    button.element->Detach();
    EXPECT_EQ(button.element->Draw(), E_FAIL);
}

namespace {

// The font and the font left of the label the control drew, as "<now>/<left>".
std::string LabelFonts(PlacedControl& control)
{
    // Called for the drawing alone; its list of lines does not show the font left, so the recorded
    // calls are read instead. For a text call, image and from hold the two font names.
    control.Drawn();
    for (const DrawCall& call : control.site->drawing->Take()) {
        if (call.kind == DrawKind::Text)
            return Narrow(static_cast<const wchar_t*>(call.image)) + "/"
                + Narrow(static_cast<const wchar_t*>(call.from));
    }
    return "none";
}

bool Ticked(PlacedControl& control, DWORD milliseconds)
{
    // Starts as FALSE, so a tick that leaves the flag alone counts as one that asks for no frame.
    BOOL refresh = FALSE;
    control.element->OnTimeElapsed(milliseconds, &refresh);
    return refresh != FALSE;
}

} // namespace

TEST(ButtonTest, TheLabelBlendsFromTheFontLeftAndSlidesOnlyWhileFocused)
{
    PlacedControl button(L"button",
                         L"<button font-nosel='fn' font-focus='ff' focus-in-effect='fin' "
                         L"sliding-start='0' sliding-step='30'>A long label</button>");
    // One entry per living text object, with a flag telling whether it slides. The first draw
    // creates the entry, so the map must not be read before it.
    RecordingDrawService& drawing = *button.site->drawing;
    EXPECT_EQ(LabelFonts(button), "fn/fn");
    EXPECT_EQ(drawing.textSliding.size(), 1u);
    EXPECT_FALSE(drawing.textSliding.begin()->second) << "not focused";
    EXPECT_FALSE(Ticked(button, 1000));

    button.input->Activate(0, 0, 0);
    EXPECT_EQ(LabelFonts(button), "ff/fn") << "focus-in blends from the normal font";
    EXPECT_TRUE(drawing.textSliding.begin()->second);
    // sliding-start is 0, so there is no wait and the very first tick already moves the label.
    EXPECT_TRUE(Ticked(button, 1000)) << "the label moved";
    button.input->Deactivate();
    // Checked without a draw in between: losing the focus must stop the label at once.
    EXPECT_FALSE(drawing.textSliding.begin()->second);
    EXPECT_FALSE(Ticked(button, 1000));

    // ReleaseResources drops the text object but leaves the control usable, so the next draw
    // creates it again. Detach has to drop it as well.
    EXPECT_EQ(button.element->ReleaseResources(), S_OK);
    EXPECT_TRUE(drawing.textSliding.empty()) << "the text object went";
    EXPECT_EQ(LabelFonts(button), "fn/fn") << "made again at the next draw";
    EXPECT_EQ(drawing.textSliding.size(), 1u);
    button.element->Detach();
    EXPECT_TRUE(drawing.textSliding.empty());

    PlacedControl check(L"sbutton",
                        L"<sbutton font-nosel='fn' font-focus='ff' focus-in-effect='fin' "
                        L"sliding-step='30'>Box</sbutton>");
    // Focused before its first draw, the label still knows the normal font as the one it left.
    check.input->Activate(0, 0, 0);
    EXPECT_EQ(LabelFonts(check), "ff/fn");
    EXPECT_FALSE(check.site->drawing->textSliding.begin()->second) << "a state button's label never slides";
}
