/*
 * Checks the site that links a plug-in control to its page, the engine and the current theme:
 * layout, effects, sounds, resource lookup and page time. The fixture loads the test plug-in,
 * fills a theme, makes a page and gives one control a site on it. A typical test loads attributes
 * from XML, attaches the control, calls the site and compares the calls that the recording effects
 * wrote to a shared log. Take empties that log, so a check sees just what happened since the last
 * one. The fixture detaches its control before it lets go of the page.
 */
#include "Lumaro/ui/skin/ControlSite.h"
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/plugins/ExtensionList.h"
#include "Lumaro/ui/skin/SkinTestHelpers.h"
#include "Lumaro/ui/skin/Theme.h"
#include "plugin/TestExtensions.h"
#include "plugin/TestPlugin.h"
#include "plugin/TestTypedControl.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace skin_test {
namespace {

using Log = std::vector<std::string>;

// A site of the test plug-in's "typed" control on a page of an engine whose current
// theme defines the effects "fade", "slide", "glow", the font "body", the sound "click"
// and the image definition "frame".
class ControlSiteTest : public osd_test::EngineTest {
protected:
    // The order counts: the plug-in must lie in the folder before LoadFolder reads it, and
    // NewControl needs both the loaded extensions and the page. A failed ASSERT leaves SetUp early
    // with control and page still null, which is why TearDown tests both.
    void SetUp() override
    {
        EngineTest::SetUp();
        std::filesystem::copy_file(LUMARO_TEST_PLUGIN, plugins.File("controls.so"));
        ASSERT_EQ(extensions.LoadFolder(std::filesystem::path(plugins.Path() + "/").wstring()), S_OK);
        DefineTheme();
        page = new Page(engine.get());
        site = NewControl(control);
    }

    // Undoes SetUp while everything the control refers to still exists: the control is detached
    // first, then the page is released. The theme is emptied before the engine goes, because its
    // sounds and image definitions were added with that engine.
    void TearDown() override
    {
        if (control)
            control->Detach();
        control = nullptr;
        site = nullptr;
        if (page)
            page->Release();
        theme.RemoveAll();
        EngineTest::TearDown();
    }

    void DefineTheme()
    {
        const std::pair<const wchar_t*, const char*> effects[] = {
            {L"fade", "fade"}, {L"slide", "slide"}, {L"glow", "glow"}};
        // The id is what skin attributes look up, while the name labels the log entries. All three
        // effects write to the same log, so the order of calls across different effects can be
        // checked.
        for (const auto& [id, name] : effects)
            theme.AddEffect(L"recording", L"urn:test", id)->effect = MakeComObject<RecordingEffect>(log, name);
        theme.AddFont(L"body");
        theme.AddSound(engine.get(), L"click");
        theme.AddImageDef(engine.get(), L"frame");
        engine->Resources().SetCurrentTheme(&theme);
    }

    // A new "typed" control with a new site of the page.
    ComPtr<ControlSite> NewControl(ComPtr<IControlElement>& made)
    {
        // EXPECT is used because gtest's ASSERT macros return without a value and so do not
        // compile in a function that returns one.
        EXPECT_EQ(extensions.CreateControl(L"typed", kTestControlsNamespace, &made), S_OK);
        ComPtr<ControlSite> created = MakeComObject<ControlSite>(engine.get(), page);
        made->SetSite(created.Get());
        return created;
    }

    // Loads the control's attributes from the XML text and attaches it.
    void Load(const std::wstring& xml)
    {
        ComPtr<IXMLDOMElement> element = ParseElement(xml);
        // S_FALSE: the element has no children.
        ASSERT_EQ(control->LoadProperties(element.Get(), nullptr, nullptr), S_FALSE);
        // A failed ASSERT here ends just Load, not the calling test, which then goes on with a
        // control that is not attached.
        ASSERT_EQ(control->Attach(), S_OK);
    }

    // Asks the control for the struct its attributes were loaded into. The reference points at
    // data the control hands out, so use it while the control is alive. The count and tables are
    // fetched because the call takes them, and are then ignored.
    TypedTestValues& Values()
    {
        ComPtr<ITestControlRecord> record;
        EXPECT_EQ(control->QueryInterface(ITestControlRecord::Iid, reinterpret_cast<void**>(&record)), S_OK);
        void* object = nullptr;
        LONG count = 0;
        const ChildPropertyTable* tables = nullptr;
        record->GetPropertyArguments(&object, &count, &tables);
        return *static_cast<TypedTestValues*>(object);
    }

    // The effects hold a reference to log itself, so its contents are swapped out and the vector
    // stays where it is.
    Log Take()
    {
        Log taken;
        taken.swap(log);
        return taken;
    }

    // Members are destroyed in reverse order: the control goes before the extensions whose plug-in
    // made it, and those go before the folder that holds the plug-in file.
    test_support::TemporaryFolder plugins;
    ControlExtensions extensions;
    Theme theme;
    Log log;
    // A plain pointer that owns one reference. TearDown releases it, so a test that replaces the
    // page must release the old one itself.
    Page* page = nullptr;
    ComPtr<IControlElement> control;
    ComPtr<ControlSite> site;
};

// The site is 7 wide and 10 high at 0,0. Halves round down, so the middle of the width is 7 / 2 =
// 3 and anchor 8, the centre, is 3,5.
TEST_F(ControlSiteTest, AnchorPointsOfTheSiteAndOfAnotherControl)
{
    site->SetDefaultWidthX(7, 0);
    site->SetDefaultHeightY(10, 0);
    // Anchors 0, 1, 3 and 4 are the corners, 2 and 5 the middles of the top and bottom edges, 6
    // and 7 the middles of the right and left edges. Anchor 9 is out of range and gives the origin
    // with S_OK.
    const struct {
        LONG anchor;
        LONG x;
        LONG y;
    } cases[] = {{0, 0, 0},  {1, 7, 0}, {2, 3, 0}, {3, 0, 10}, {4, 7, 10},
                 {5, 3, 10}, {6, 7, 5}, {7, 0, 5}, {8, 3, 5},  {9, 0, 0}};
    const Bstr empty(L"");
    const Bstr unknown(L"nobody");
    for (const auto& c : cases) {
        // Starting at -1 shows that the first call really writes its zeros.
        LONG x = -1, y = -1;
        EXPECT_EQ(site->GetAnchorPoint(empty.Get(), c.anchor, &x, &y), S_OK);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.x, c.y)) << c.anchor;
        // A null id is the empty id.
        EXPECT_EQ(site->GetAnchorPoint(nullptr, c.anchor, &x, &y), S_OK);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(c.x, c.y)) << c.anchor;
        // An id that names nothing on the page is no error either: the call succeeds and gives 0,0
        // for each anchor.
        EXPECT_EQ(site->GetAnchorPoint(unknown.Get(), c.anchor, &x, &y), S_OK);
        EXPECT_EQ(std::make_pair(x, y), (std::pair<LONG, LONG>(0, 0))) << c.anchor;
    }

    ComPtr<IControlElement> other;
    ComPtr<ControlSite> otherSite = NewControl(other);
    otherSite->SetDefaultWidthX(20, 100);
    otherSite->SetDefaultHeightY(4, 50);
    // The page finds controls by the id given here, so the site can reach this one without knowing
    // it directly.
    page->AddObject({other, L"typed", kTestControlsNamespace, L"other"});
    const Bstr otherId(L"other");
    LONG x = 0, y = 0;
    EXPECT_EQ(site->GetAnchorPoint(otherId.Get(), 4, &x, &y), S_OK);
    // Another control's anchor includes its position: the lower right corner is 100 + 20 = 120
    // across and 50 + 4 = 54 down.
    EXPECT_EQ(std::make_pair(x, y), (std::pair<LONG, LONG>(120, 54)));
    // TearDown knows just the fixture's own control, so this one has to be detached here, while
    // the page still exists.
    other->Detach();
}

// A value set by the control is fixed one by one, not in pairs. SetWidth fixes the width at 100,
// so the layout's 50 is dropped, but the x of 10 from the same call is taken, as are the height
// and y.
TEST_F(ControlSiteTest, TheLayoutChangesOnlyWhatTheControlDidNotSet)
{
    site->SetWidth(100);
    site->SetDefaultWidthX(50, 10);
    site->SetDefaultHeightY(30, 20);
    LONG width = 0, height = 0, x = 0, y = 0;
    site->GetRect(&width, &height, &x, &y);
    EXPECT_EQ(width, 100);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(height, 30);
    EXPECT_EQ(y, 20);
}

TEST_F(ControlSiteTest, SkinValuesLoadAndAClonedSiteStartsAfresh)
{
    Load(L"<typed id='ok' pos='5,6' size='70,80' resize='both' visible='false' tooltip='Tip'"
         L" visibility-on-effect='fade' focus-sound='click'/>");
    site->SetDefaultWidthX(50, 10);
    site->SetX(3);
    site->SetSize(71, 81);
    LONG resize = 0, w = 0, h = 0, px = 0, py = 0;
    // The size is the last one set, 71 by 81, while the position is still the loaded 5,6 in spite
    // of SetX(3) and the layout's x of 10. The resize value 'both' reads as 3.
    site->GetLayout(&resize, &w, &h, &px, &py);
    EXPECT_EQ((std::vector<LONG>{resize, w, h, px, py}), (std::vector<LONG>{3, 71, 81, 5, 6}));

    ComPtr<IControlSite> clone;
    ASSERT_EQ(site->Clone(&clone), S_OK);
    BSTR id = nullptr;
    clone->GetId(&id);
    EXPECT_EQ(BstrView(id), L"ok");
    SysFreeString(id);
    // Starts as true, so the false below must have come from the clone.
    VARIANT_BOOL visible = VARIANT_TRUE;
    clone->GetVisible(&visible);
    EXPECT_EQ(visible, VARIANT_FALSE);
    ComPtr<IControlLayout> layout;
    // Clone hands back the site interface, and the rectangle calls belong to the layout interface,
    // so that is asked for separately.
    ASSERT_EQ(clone->QueryInterface(IControlLayout::Iid, reinterpret_cast<void**>(&layout)), S_OK);
    LONG x = -1, y = -1;
    layout->GetRect(&w, &h, &x, &y);
    EXPECT_EQ((std::vector<LONG>{w, h, x, y}), (std::vector<LONG>{0, 0, 0, 0}));
    // No fixed flags: the layout places the copy.
    layout->SetDefaultWidthX(9, 8);
    // The source had its size set by SetSize, so a width of 9 here shows that this did not carry
    // over to the copy.
    layout->GetRect(&w, &h, &x, &y);
    EXPECT_EQ((std::vector<LONG>{w, x}), (std::vector<LONG>{9, 8}));
    // The copy has the effect text but no effect object yet.
    ComPtr<IEffect> effect;
    // Kind 1 is the visibility-on effect, for which the source has the text 'fade'.
    clone->StartEffect(1, &effect);
    EXPECT_EQ(effect, nullptr);
}

TEST_F(ControlSiteTest, EffectKindsStartTheirEffects)
{
    Load(L"<typed visibility-on-effect='fade' visibility-off-effect='-' forward-in-effect='+slide'"
         L" backward-in-effect='glow' overlay-effect='glow'/>");
    // Drops what loading and attaching logged, so the checks below start from an empty log.
    Take();
    LONG additive = -1;
    // A kind is additive when its attribute is absent or its text begins with '+'. Here 0 has '-',
    // 1 has 'fade', and 6 and 12 have 'glow', so these four give 0, while '+slide' at kind 4 gives
    // 1.
    const LONG expectedAdditive[] = {0, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0};
    for (LONG kind = 0; kind < 13; ++kind) {
        site->IsEffectAdditive(kind, &additive);
        EXPECT_EQ(additive, expectedAdditive[kind]) << kind;
    }
    // A kind past the last one answers 1, like a kind without an attribute.
    site->IsEffectAdditive(13, &additive);
    EXPECT_EQ(additive, 1);

    // Hiding with a "-" off effect stops the on effect and starts nothing.
    ComPtr<IEffect> effect;
    EXPECT_EQ(site->StartEffect(0, &effect), S_OK);
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(site->CurrentVisibilityEffect(), nullptr);
    EXPECT_EQ(Take(), (Log{"fade stop"}));

    EXPECT_EQ(site->StartEffect(1, &effect), S_OK);
    EXPECT_NE(effect, nullptr);
    EXPECT_EQ(site->CurrentVisibilityEffect(), effect.Get());
    // Showing stops the on effect before starting it, even though it was already stopped. The
    // started effect is both returned and kept as the current visibility effect.
    EXPECT_EQ(Take(), (Log{"fade stop", "fade start 1"}));

    // A transition stops all six, then starts its own.
    site->StartEffect(6, nullptr);
    // Two of the six transition kinds have an effect here, so two stops are logged, in the order
    // of their kinds: slide at 4, then glow at 6. A caller that does not want the started effect
    // may pass null for it.
    EXPECT_EQ(Take(), (Log{"slide stop", "glow stop", "glow start 6"}));
    LONG running = 0;
    site->IsTransitionRunning(&running);
    // A recording effect runs until it is stopped, so the transition still counts as running.
    EXPECT_EQ(running, 1);

    // Kinds outside 0 to 12 start nothing; 12 starts the overlay effect.
    site->StartEffect(13, nullptr);
    site->StartEffect(-1, nullptr);
    EXPECT_TRUE(Take().empty());
    site->StartEffect(12, &effect);
    // The pointer still held the visibility effect, so the null was written by this call: the
    // overlay effect starts but is not handed back.
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(Take(), (Log{"glow start 12"}));
}

// Just a change of state acts. The state begins at 0, so setting 0 first logs nothing, and a
// second 1 does not start the effect again.
TEST_F(ControlSiteTest, TheOverlayStateStartsAndStopsTheOverlayEffect)
{
    Load(L"<typed overlay-effect='glow'/>");
    Take();
    site->SetOverlayEffectState(0);
    EXPECT_TRUE(Take().empty());
    site->SetOverlayEffectState(1);
    EXPECT_EQ(Take(), (Log{"glow start 12"}));
    site->SetOverlayEffectState(1);
    EXPECT_TRUE(Take().empty());
    site->SetOverlayEffectState(0);
    EXPECT_EQ(Take(), (Log{"glow stop"}));
    EXPECT_EQ(site->OverlayEffectState(), 0);
}

TEST_F(ControlSiteTest, ExtraEffectsAccumulateWithinAKindAndGiveWayToAnother)
{
    Load(L"<typed/>");
    auto e = MakeComObject<RecordingEffect>(log, "e");
    auto f = MakeComObject<RecordingEffect>(log, "f");
    auto g = MakeComObject<RecordingEffect>(log, "g");

    EXPECT_EQ(site->StartExtraEffect(e.Get(), 4), S_OK);
    EXPECT_EQ(site->StartExtraEffect(g.Get(), 4), S_OK);
    EXPECT_EQ(site->ExtraEffects().size(), 2u);
    EXPECT_EQ(site->StartExtraEffect(f.Get(), 5), S_OK);
    // Both extras of kind 4 stay until an effect of kind 5 arrives. They are then released in the
    // order they were added, before the new one starts, and without a stop being logged.
    EXPECT_EQ(Take(), (Log{"e start 4", "g start 4", "e release", "g release", "f start 5"}));
    ASSERT_EQ(site->ExtraEffects().size(), 1u);
    EXPECT_EQ(site->ExtraEffects()[0].effect.Get(), f.Get());

    // Another group and the overlay kind leave them; -1 does nothing.
    site->StopExtraEffects(2);
    site->StopExtraEffects(12);
    site->StopExtraEffects(-1);
    EXPECT_EQ(site->ExtraEffects().size(), 1u);
    // A null effect adds nothing and returns S_FALSE, but the change from kind 5 to kind 4 still
    // removes f.
    EXPECT_EQ(site->StartExtraEffect(nullptr, 4), S_FALSE);
    EXPECT_TRUE(site->ExtraEffects().empty());
}

// The text '-' makes forward-in, kind 4, not additive. The extra effect is then turned away with
// S_FALSE before it is started.
TEST_F(ControlSiteTest, AKindThatIsNotAdditiveTakesNoExtraEffect)
{
    Load(L"<typed forward-in-effect='-'/>");
    auto e = MakeComObject<RecordingEffect>(log, "e");
    EXPECT_EQ(site->StartExtraEffect(e.Get(), 4), S_FALSE);
    EXPECT_TRUE(site->ExtraEffects().empty());
    // No Take is needed before this check, because '-' makes no effect that could have logged
    // anything while attaching.
    EXPECT_TRUE(Take().empty());
}

TEST_F(ControlSiteTest, ResourcesResolveThroughTheThemeAndThePage)
{
    Load(L"<typed font='body' image='frame' sound='click' effect='+slide' event='refresh' focus-sound='click'/>");
    TypedTestValues& values = Values();
    // The handles are compared with the theme's own objects, so the names must resolve to those
    // very entries and not to copies.
    EXPECT_EQ(values.font.handle, theme.FindFont(L"body"));
    EXPECT_TRUE(theme.FindFont(L"body")->used);
    EXPECT_EQ(values.image.handle, theme.FindImageDef(L"frame"));
    EXPECT_EQ(values.sound.handle, theme.FindSound(L"click"));
    ASSERT_NE(values.effect.effect, nullptr);
    EXPECT_EQ(values.effect.state, 1);
    // Attaching gives the effect its target but does not start it.
    EXPECT_EQ(Take(), (Log{"slide target"}));

    // The event attribute made the control a listener of the page event.
    page->FireEvent(L"refresh");
    ComPtr<ITestControlRecord> record;
    control->QueryInterface(ITestControlRecord::Iid, reinterpret_cast<void**>(&record));
    BSTR calls = nullptr;
    record->GetCalls(&calls);
    // Exactly one line, so the event arrived once and loading recorded no other call.
    EXPECT_EQ(BstrView(calls), L"OnUpdate\n");
    SysFreeString(calls);

    // An unknown image name becomes a definition of its own.
    ComPtr<IControlElement> second;
    ComPtr<ControlSite> secondSite = NewControl(second);
    ComPtr<IXMLDOMElement> element = ParseElement(L"<typed image='fresh'/>");
    // Load works on the fixture's control, so the second one is loaded and attached by hand.
    ASSERT_EQ(second->LoadProperties(element.Get(), nullptr, nullptr), S_FALSE);
    ASSERT_EQ(second->Attach(), S_OK);
    EXPECT_NE(theme.FindImageDef(L"fresh"), nullptr);
    second->Detach();
}

TEST_F(ControlSiteTest, ReleasingTargetsReachesEveryEffectTheSiteAndTheControlHold)
{
    Load(L"<typed visibility-on-effect='fade' splash-out-effect='slide' effect='glow'/>");
    auto e = MakeComObject<RecordingEffect>(log, "e");
    // Kind 8 has no effect of its own here, so it is additive and accepts the extra one.
    site->StartExtraEffect(e.Get(), 8);
    Take();
    EXPECT_EQ(site->ReleaseEffectTargets(), S_OK);
    // The order is part of the check: the site's own effects by slot, then the extra effects, then
    // the effect held by the control.
    EXPECT_EQ(Take(), (Log{"fade release", "slide release", "e release", "glow release"}));
}

TEST_F(ControlSiteTest, ControlSoundsCheckTheirKind)
{
    Load(L"<typed/>");
    // The two values lie just outside the range on either side, so valid kinds reach from 0 to 5
    // at most.
    EXPECT_EQ(site->PlayControlSound(6), E_INVALIDARG);
    EXPECT_EQ(site->PlayControlSound(-1), E_INVALIDARG);
}

TEST_F(ControlSiteTest, PageTimeReadsThePageClockOrForTheChromeTheChromeClock)
{
    Load(L"<typed/>");
    Page* chrome = new Page(engine.get());
    engine->Pages().SetChromePage(chrome);
    ComPtr<IControlElement> chromeControl;
    ASSERT_EQ(extensions.CreateControl(L"typed", kTestControlsNamespace, &chromeControl), S_OK);
    // The pointer made here ends with the statement, so the site lives on through the reference
    // the control holds.
    chromeControl->SetSite(MakeComObject<ControlSite>(engine.get(), chrome).Get());
    // The page clock stands still while a dialog is up; the chrome clock runs on.
    Tick(1500);
    engine->Script().SetDialogUp(true);
    Tick(250);
    engine->Script().SetDialogUp(false);
    // Both clocks advance by 1500. The 250 under the dialog reach just the chrome clock, which
    // gives 1750. The page time is this number of milliseconds as seconds, so 1.5 and 1.75.
    ASSERT_EQ(engine->Pages().PageClock(), 1500u);
    ASSERT_EQ(engine->Pages().ChromeClock(), 1750u);

    float seconds = -1;
    EXPECT_EQ(engine->Draw().GetPageTime(control.Get(), &seconds), S_OK);
    EXPECT_FLOAT_EQ(seconds, 1.5f);
    EXPECT_EQ(engine->Draw().GetPageTime(chromeControl.Get(), &seconds), S_OK);
    EXPECT_FLOAT_EQ(seconds, 1.75f);
    // Without a control the call fails but still sets the time to 0, whereas a missing output
    // pointer gives E_POINTER.
    EXPECT_EQ(engine->Draw().GetPageTime(nullptr, &seconds), E_FAIL);
    EXPECT_EQ(seconds, 0.0f);
    EXPECT_EQ(engine->Draw().GetPageTime(control.Get(), nullptr), E_POINTER);
    // The control goes first, then the engine forgets the page, and last the test gives up its own
    // reference.
    chromeControl = nullptr;
    engine->Pages().SetChromePage(nullptr);
    chrome->Release();
}

// Takes down what SetUp built, in the same order as TearDown, before the engine is replaced. The
// theme is kept but must be made current again for the new engine, and the new page is the one
// TearDown will release.
TEST_F(ControlSiteTest, TheXcardDisplayMakesNoEffects)
{
    control->Detach();
    control = nullptr;
    site = nullptr;
    page->Release();
    MakeEngine(osmXcard);
    engine->Resources().SetCurrentTheme(&theme);
    page = new Page(engine.get());
    site = NewControl(control);
    Load(L"<typed visibility-on-effect='fade' forward-in-effect='slide' effect='glow' visibility-off-effect='-'/>");
    ComPtr<IEffect> effect;
    for (LONG kind = 0; kind < 13; ++kind) {
        site->StartEffect(kind, &effect);
        EXPECT_EQ(effect, nullptr) << kind;
    }
    EXPECT_EQ(Values().effect.effect, nullptr);
    // There was no Take after loading, so not even a target call was logged: no effect was made at
    // all.
    EXPECT_TRUE(Take().empty());
    LONG additive = 1;
    site->IsEffectAdditive(1, &additive);
    // Still 0, because the answer follows from the plain text 'fade' and not from an effect
    // object.
    EXPECT_EQ(additive, 0);
}

} // namespace
} // namespace skin_test
