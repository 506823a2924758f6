// Every control-site slot the engine answers, asked through the engine's own site of a
// control on the page in front of a running engine (the page harness in the overlay
// method, the build's effects plug-in, the page's script in javascript), one case per
// slot: the answer is what the engine, its page, its page script or the player's host
// face holds.
#include "Lumaro/player/IdlePlayerHost.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "idl/ControlValue.h"
#include "idl/EffectStack.h"
#include "platform/com/Bstr.h"
#include "platform/com/TaskMem.h"
#include "platform/com/Variant.h"
#include "platform/fs/KnownFolders.h"
#include "platform/script/ScriptEngine.h"
#include "platform/shell/DroppedData.h"
#include "platform/text/Utf.h"
#include "platform/xml/XmlDom.h"
#include "support/page_harness/PageHarness.h"
#include "uibase/ControlElementObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace site_slots_test {
namespace {

// Must match the namespace bound to the "p" prefix in kMainPage. The createControl hook compares
// against it and refuses a control of any other namespace.
constexpr wchar_t kProbeNamespace[] = L"urn:lumaro-test:probe";

// A control of the test namespace that only holds its site; it answers the buddy
// interface so that the page can hand it out as a buddy.
class ProbeControl final : public ControlElementObject<ILumaroControl, LumaroControlDispatch, IBuddyControl> {
public:
    ProbeControl() : ControlElementObject(nullptr, 0) {}

    // The text is allocated as a BSTR, so under the COM rules the caller owns it and frees it.
    HRESULT GetTypeName(BSTR* typeName) override
    {
        *typeName = SysAllocString(L"probe");
        return S_OK;
    }
    // Accepts the reference without counting it. GetBuddies takes its own COM references, which
    // are what its case releases.
    HRESULT AddBuddyRef(LONG) override { return S_OK; }
};

// The player's host face as the engine asks it: GetNowPlayingSource answers what the case
// set for the kind; everything else answers as an idle player does.
class NowPlayingHost final : public IdlePlayerHost {
public:
    // One answer of the host: the resource that plays, the part of it that plays (empty when there
    // is none), and whether it is only starting.
    struct Answer {
        std::wstring resource;
        std::wstring partResource;
        BOOL starting = FALSE;
    };

    // Logs the kind before the range check, so a case can also see requests for kinds that have no
    // answer. For such a kind it returns S_OK and leaves the outputs as the caller set them.
    HRESULT GetNowPlayingSource(LONG kind, std::wstring* resource, std::wstring* partResource, BOOL* starting) override
    {
        asked.push_back(kind);
        // The table has entries for kinds 0 and 1 only. Kind 5, which the slot 49 case asks for,
        // would otherwise read past its end.
        if (kind < 0 || kind > 1)
            return S_OK;
        *resource = answers[kind].resource;
        *partResource = answers[kind].partResource;
        *starting = answers[kind].starting;
        return S_OK;
    }

    // Indexed by kind: 0 is the current item, 1 the picture. The case that fills it empties it
    // again, since the host is shared by the whole suite.
    Answer answers[2];
    // Each kind asked for, in order. A case clears it before its own calls, because earlier
    // requests stay in it.
    std::vector<LONG> asked;
};

// Two probes: "a" with a tooltip and sounds, "b" with yield effects of the plug-in. The
// page's script keeps what reaches its handlers in the engine's bag "log".
const char kStyle[] = "<style><effects xmlns:e='urn:schemas-kelo-com:ui:effects'>"
                      "<e:fade id='dim' duration='1000' start-alpha='0.5' stop-alpha='0.5'/>"
                      "<e:fade id='undim' duration='1000' start-alpha='0.5' stop-alpha='1'/>"
                      "</effects></style>\n";

// The cases compare against literal values from this text, so change both together: the tooltip of
// "a", the answer 9 of OnControlNotify, and the log format "id code p1 p2". The effect ids "dim"
// and "undim" must exist in kStyle. Only "b" has yield effects and only "a" has a tooltip and
// sounds, which lets a case tell whose data was used.
const char kMainPage[] =
    "<page xmlns:p='urn:lumaro-test:probe'><controls>"
    "<p:probe id='a' pos='0,0' size='32,16' tooltip='Tip of a' focus-sound='click' select-sound='click'/>"
    "<p:probe id='b' pos='0,20' size='32,16' yield-on-effect='dim' yield-off-effect='undim'/>"
    "</controls><layout><group id='root' root='yes' size='64,48'><controlgroup id='column' size='64,48'>"
    "<control id='a'/><control id='b'/></controlgroup></group></layout>"
    "<behavior scriptlang='javascript'>function Probes(){}\n"
    "Probes.prototype = new baseClass();\n"
    "function Log(name, value){ osd.GetPropertyBag('log').AddProperty(name, value); }\n"
    "Probes.prototype.ShowTooltip = function(s){ Log('tooltip', s); };\n"
    "Probes.prototype.OnControlNotify = function(c, nc, p1, p2){ Log('notify', c.id + ' ' + nc + ' ' + p1 + ' ' + "
    "p2); return 9; };\n"
    "Probes.prototype.OnSelect = function(c){ Log('select', c.id); return true; };\n"
    "baseClass = Probes;</behavior></page>\n";

// The running engine with its main page of probes, shared by the cases; each case runs on
// the interface thread and leaves the engine as it found it.
class ProbePage {
public:
    // Prepares everything the engine needs before it starts: script engine, type library, skin
    // files and player host. The hooks are set in the callback that the harness calls with the
    // engine and its start values. Returns the first failure, and the page is shown only when the
    // start succeeded.
    HRESULT Start()
    {
        HRESULT hr = RegisterScriptEngine();
        if (FAILED(hr))
            return hr;
        RegisterLumaroUIExtTypeLibrary();
        // The three skin files are written before harness.Start, so the engine finds them when it
        // loads the theme and the main page.
        harness.WriteSkinFile("themes/default/classes.style", kStyle);
        harness.WriteSkinFile("themes/default/status.page", page_harness::kRootOnlyPage);
        harness.WriteSkinFile("themes/default/main.page", kMainPage);
        harness.Frame().playerHost = &player;
        // The hooks capture the engine and this object by reference or pointer, so both must live
        // as long as a hook can be called.
        hr = harness.Start(osmOverlay, L"default", [this](OsdEngine& engine, OsdEngineStartValues& values) {
            values.pluginFolder = Utf8ToWide(GetDefaultPluginFolder());
            engine.Hooks().createControl = [&engine](const std::wstring&, const std::wstring& nameSpace, Page& page,
                                                     PageObjectEntry& entry) -> HRESULT {
                // A failure code here tells the page that this factory has no control for the
                // namespace.
                if (nameSpace != kProbeNamespace)
                    return E_FAIL;
                ComPtr<ProbeControl> control = MakeComObject<ProbeControl>();
                // The temporary pointer to the new site is released at the end of this statement.
                // From there on the site lives by the reference that SetSite took.
                control->SetSite(MakeComObject<ControlSite>(&engine, &page).Get());
                entry.object = control.Get();
                return S_OK;
            };
            // Supplies the sites that the page asks for itself. Detach gives the caller the one
            // reference, so nothing is released here.
            engine.Hooks().createControlSite = [&engine](Page& page, IControlSite** site) {
                *site = MakeComObject<ControlSite>(&engine, &page).Detach();
                return S_OK;
            };
            // Records the name in place of playing the sound, so a case can compare what would
            // have been heard. A null name becomes an empty text, because a std::wstring cannot be
            // built from a null pointer.
            engine.Hooks().playSound = [this](ThemeSound& sound, bool) {
                played.emplace_back(sound.name ? sound.name : L"");
                return S_OK;
            };
        });
        // Runs on the interface thread, and only once there is a running engine to show. The
        // result that Start returns is still that of the harness.
        if (SUCCEEDED(hr))
            harness.Run([this] { Engine().ShowOSD(VARIANT_TRUE); });
        return hr;
    }

    OsdEngine& Engine() { return harness.Engine(); }
    // The engine's tick, on the interface thread.
    void Tick(DWORD elapsed)
    {
        LONG code = 0;
        Engine().Tick(nullptr, elapsed, &code);
    }
    // Needs a current page on the stack, since neither the index nor the entry is checked. Start
    // shows the page before a case can get here.
    Page* Front()
    {
        return Engine().Pages().StackEntry(static_cast<std::size_t>(Engine().Pages().CurrentIndex()))->page;
    }
    // Gives an empty pointer for an unknown id. FindObject's result is not looked at, because the
    // pointer already tells.
    ComPtr<IControlElement> Probe(const wchar_t* id)
    {
        ComPtr<IControlElement> probe;
        Front()->FindObject(id, &probe);
        return probe;
    }
    // Asks the control for the site it was given in the createControl hook. An unknown id gives an
    // empty pointer.
    ComPtr<IControlSite> Site(const wchar_t* id)
    {
        ComPtr<IControlSite> site;
        if (ComPtr<IControlElement> probe = Probe(id))
            probe->GetSite(&site);
        return site;
    }
    // The control as a script object, the form in which EvaluateScript and SelectControl take it.
    ComPtr<IDispatch> Dispatch(const wchar_t* id)
    {
        ComPtr<IDispatch> dispatch;
        if (ComPtr<IControlElement> probe = Probe(id))
            probe->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(dispatch.GetAddressOf()));
        return dispatch;
    }
    // What the page script logged under the name (an empty text when nothing), forgotten.
    std::wstring Logged(const wchar_t* name)
    {
        // Reads the entry from the bag that the page script's Log function fills, converts it to
        // text in place and removes it, so the next case cannot read a stale entry. Any failing
        // step gives the empty text.
        ComPtr<ILumaroPropertyBag> bag;
        Variant value;
        if (FAILED(Engine().Script().GetPropertyBag(Bstr(L"log").Get(), &bag)) || !bag
            || FAILED(bag->GetPropertyByName(Bstr(name).Get(), &value))
            || FAILED(VariantChangeType(&value, &value, 0, VT_BSTR)))
            return {};
        bag->RemovePropertyByName(Bstr(name).Get());
        // Copies the text into a string of its own, because value ends with this function.
        return std::wstring(BstrView(value.bstrVal));
    }

    NowPlayingHost player;
    std::vector<std::wstring> played;
    page_harness::PageHarness harness{64, 48};
};

// Gives the root element, or an empty pointer when the text is not well formed.
ComPtr<IXMLDOMElement> ParseElement(const wchar_t* text)
{
    ComPtr<IXMLDOMDocument2> document;
    ComPtr<IXMLDOMElement> root;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // The loaded flag is checked as well as the result code, because loadXML reports malformed
    // text with S_FALSE, which SUCCEEDED accepts.
    if (SUCCEEDED(CreateDomDocument(&document)) && SUCCEEDED(document->loadXML(text, &loaded)) && loaded)
        document->get_documentElement(&root);
    return root;
}

// A 24-bit DIB of one pixel.
std::vector<BYTE> OnePixelDib()
{
    // The header takes 40 bytes. The single row takes 3 bytes for its 24-bit pixel and is padded
    // to a multiple of 4, so 40 + 4 = 44.
    std::vector<BYTE> dib(44, 0);
    // The fields are little-endian and their values fit in the low byte, so one byte each is
    // enough: header size 40, width 1 at offset 4, height 1 at offset 8, planes 1 at offset 12,
    // bit count 24 at offset 14.
    dib[0] = 40;
    dib[4] = 1;
    dib[8] = 1;
    dib[12] = 1;
    dib[14] = 24;
    return dib;
}

// Answers 1 or 0 and gives the site's current yield effect in which. The pointer is borrowed:
// callers do not release it and must test it for null.
LONG YieldEffectRunning(IControlSite* site, IEffect** which)
{
    // The cast holds because the hooks in ProbePage::Start create nothing but ControlSite objects.
    auto* own = static_cast<ControlSite*>(site);
    LONG running = 0;
    *which = own->CurrentYieldEffect();
    // Without a current effect there is nothing to ask, and running keeps its 0.
    if (*which)
        (*which)->IsRunning(&running);
    return running;
}

// One row of the table. Slot and name together form the test's name, so each pair must be unique
// and the name may hold only letters, digits and underscores.
struct SlotCase {
    int slot;
    const char* name;
    // Runs on the interface thread. A failed ASSERT returns from this function only, which also
    // skips any restoring steps further down in it.
    std::function<void(ProbePage&)> check;
};

// The cases share one engine, so a case that changes a setting, a table or the player puts it back
// before it ends. Keep new cases free of any dependence on order, since a filter can run one
// alone.
const SlotCase kCases[] = {
    {20, "LoadSiteAttributesReadsTheControlBaseAttributes",
     [](ProbePage& probes) {
         // A fresh site that belongs to no control, so loading attributes into it leaves the sites
         // of "a" and "b" untouched.
         const ComPtr<ControlSite> site = MakeComObject<ControlSite>(&probes.Engine(), probes.Front());
         const ComPtr<IXMLDOMElement> element = ParseElement(
             L"<probe id='c' pos='3,4' size='10,12' resize='both' visible='no' disabled='yes' tooltip='not read'/>");
         ASSERT_TRUE(element);
         EXPECT_EQ(site->LoadSiteAttributes(element.Get()), S_OK);
         Bstr id;
         LONG resize = 0, width = 0, height = 0, x = 0, y = 0;
         // Both start with the opposite of what the element says, so a getter that writes nothing
         // fails the check.
         VARIANT_BOOL visible = VARIANT_TRUE, disabled = VARIANT_FALSE;
         site->GetId(&id);
         site->GetLayout(&resize, &width, &height, &x, &y);
         site->GetVisible(&visible);
         site->GetDisabled(&disabled);
         EXPECT_EQ(id.view(), L"c");
         // GetLayout hands out the size before the position, while the list puts the position
         // first. Here resize='both' reads as 3, then come pos 3,4 and size 10,12.
         EXPECT_EQ((std::vector<LONG>{resize, x, y, width, height}), (std::vector<LONG>{3, 3, 4, 10, 12}));
         EXPECT_EQ(visible, VARIANT_FALSE);
         EXPECT_EQ(disabled, VARIANT_TRUE);
         // Only the base attributes: the tooltip stays empty.
         EXPECT_EQ(site->ShowTooltip(), S_OK);
         // Logged gives the same empty text whether the script was called with an empty tooltip or
         // not called at all. This check accepts either.
         EXPECT_EQ(probes.Logged(L"tooltip"), L"");
     }},
    {23, "LookupStringGivesTheLanguageStringOfAReference",
     [](ProbePage& probes) {
         // Goes into the string table that the whole engine uses, so the case erases it again at
         // its end.
         probes.Engine().Resources().StringTable()[L"slots.title"] = L"Probes";
         // Three kinds of input: a reference with an entry is replaced, text without dollar signs
         // comes back unchanged, and a reference without an entry comes back as it was written,
         // dollar signs included.
         for (const auto& [text, result] : {std::pair{L"$slots.title$", L"Probes"}, std::pair{L"plain", L"plain"},
                                            std::pair{L"$slots.none$", L"$slots.none$"}}) {
             Bstr looked;
             EXPECT_EQ(probes.Site(L"a")->LookupString(Bstr(text).Get(), &looked), S_OK);
             EXPECT_EQ(looked.view(), result);
         }
         probes.Engine().Resources().StringTable().erase(L"slots.title");
     }},
    {24, "EvaluateScriptRunsTheCodeForTheControlAndGivesWhatItWrote",
     [](ProbePage& probes) {
         Bstr output;
         // Asked through the site of "a" but for the control "b". The script's "control" is the
         // object passed in, so the output names "b" and not the owner of the site.
         EXPECT_EQ(probes.Site(L"a")->EvaluateScript(probes.Dispatch(L"b").Get(), Bstr(L"javascript").Get(),
                                                     Bstr(L"osd.Out('id ' + control.id)").Get(), &output),
                   S_OK);
         EXPECT_EQ(output.view(), L"id b");
     }},
    {25, "GetPageTimeIsThePageClockInSeconds",
     [](ProbePage& probes) {
         float seconds = -1.0f;
         EXPECT_EQ(probes.Site(L"a")->GetPageTime(&seconds), S_OK);
         // The page clock counts milliseconds, so a clock of 66 reads as 0.066 seconds.
         EXPECT_FLOAT_EQ(seconds, static_cast<float>(probes.Engine().Pages().PageClock()) * 0.001f);
         // Without this check two zeros would compare equal above. The tick in SetUpTestSuite has
         // already moved the clock.
         EXPECT_GT(probes.Engine().Pages().PageClock(), 0u);
     }},
    {26, "CreateEffectStackMakesAStackOfTheControlsOwnEffects",
     [](ProbePage& probes) {
         // The stack is made before the transition starts, yet it sees the effect, so it must
         // follow the control's effects as they change.
         ComPtr<IEffectStack> stack;
         EXPECT_EQ(probes.Site(L"b")->CreateEffectStack(&stack), S_OK);
         ASSERT_TRUE(stack);
         // The yield effect that runs acts on the control's own stack.
         probes.Front()->StartControlTransition(true);
         LONG running = 0;
         stack->IsRunning(&running);
         EXPECT_EQ(running, 1);
         float red = 1, green = 1, blue = 1, alpha = 1;
         stack->ApplyAlpha(&red, &green, &blue, &alpha);
         // The "dim" fade runs from 0.5 to 0.5, so the alpha is 1 * 0.5 = 0.5 however much time
         // has passed.
         EXPECT_FLOAT_EQ(alpha, 0.5f);
         // Ends the yield by starting the opposite transition, so the page is no longer dimmed for
         // the next case.
         probes.Front()->StartControlTransition(false);
     }},
    {27, "CreateOverlayEffectStackMakesAStackThatSkipsTheYieldEffects",
     [](ProbePage& probes) {
         ComPtr<IEffectStack> stack;
         EXPECT_EQ(probes.Site(L"b")->CreateOverlayEffectStack(&stack), S_OK);
         ASSERT_TRUE(stack);
         probes.Front()->StartControlTransition(true);
         float red = 1, green = 1, blue = 1, alpha = 1;
         stack->ApplyAlpha(&red, &green, &blue, &alpha);
         // The same transition that gives 0.5 on the plain effect stack leaves the alpha at 1
         // here.
         EXPECT_FLOAT_EQ(alpha, 1.0f);
         probes.Front()->StartControlTransition(false);
     }},
    {29, "ReleaseEffectTargetsLetsTheEffectsGoOfTheirControl",
     [](ProbePage& probes) {
         const ComPtr<IControlElement> b = probes.Probe(L"b");
         // AddRef returns the count with its own reference included. That extra one is in both
         // readings, so the difference between them is exact.
         const auto references = [&] {
             const ULONG count = b->AddRef();
             b->Release();
             return count;
         };
         // The pointer b is held across both readings. It keeps the control alive and adds the
         // same amount to each.
         const ULONG before = references();
         EXPECT_EQ(probes.Site(L"b")->ReleaseEffectTargets(), S_OK);
         // Each of its two yield effects held it.
         EXPECT_EQ(references(), before - 2);
     }},
    {37, "GetBuddiesGivesThePagesControlsOfTheList",
     [](ProbePage& probes) {
         LONG count = 0;
         IBuddyControl** buddies = nullptr;
         // The list keeps its order and skips an id that the page does not have, so three names
         // give two buddies.
         EXPECT_EQ(probes.Site(L"a")->GetBuddies(Bstr(L"b,missing,a").Get(), &count, &buddies), S_OK);
         // An ASSERT, because the lines below read the array and would run past its end with fewer
         // entries.
         ASSERT_EQ(count, 2);
         ComPtr<IBuddyControl> b;
         probes.Probe(L"b")->QueryInterface(IBuddyControl::Iid, reinterpret_cast<void**>(b.GetAddressOf()));
         EXPECT_EQ(buddies[0], b.Get());
         // The caller owns both parts of the answer: a reference on each buddy, and the array
         // itself, which is task memory.
         for (LONG i = 0; i < count; ++i)
             buddies[i]->Release();
         CoTaskMemFree(buddies);
     }},
    {38, "GetControlGivesThePagesControlOfTheId",
     [](ProbePage& probes) {
         ComPtr<ILumaroControl> control;
         EXPECT_EQ(probes.Site(L"a")->GetControl(Bstr(L"b").Get(), &control), S_OK);
         ASSERT_TRUE(control);
         Bstr id;
         control->get_id(&id);
         EXPECT_EQ(id.view(), L"b");
         // An unknown id is not an error: the call succeeds and gives no control. Callers have to
         // test the pointer, not the result code.
         EXPECT_EQ(probes.Site(L"a")->GetControl(Bstr(L"missing").Get(), &control), S_OK);
         EXPECT_FALSE(control);
     }},
    {39, "PlaySoundPlaysTheSoundUnlessAThrottledOneFollowsWithinTheGuard",
     [](ProbePage& probes) {
         // Moves the engine's time past the guard of any sound that an earlier case played, so the
         // first throttled sound here is not dropped.
         probes.Tick(250);
         probes.played.clear();
         wchar_t name[] = L"given";
         ThemeSound sound;
         sound.name = name;
         const ComPtr<IControlSite> site = probes.Site(L"a");
         // No tick comes between the three calls. The first throttled one plays, the second falls
         // within the guard and is dropped, and the unthrottled third plays anyway, which leaves
         // two entries.
         EXPECT_EQ(site->PlaySound(&sound, 1), S_OK);
         EXPECT_EQ(site->PlaySound(&sound, 1), S_OK);
         EXPECT_EQ(site->PlaySound(&sound, 0), S_OK);
         // Taken back before the sound goes out of scope, because the text belongs to the local
         // array.
         sound.name = nullptr;
         EXPECT_EQ(probes.played, (std::vector<std::wstring>{L"given", L"given"}));
         probes.played.clear();
     }},
    {40, "PlayControlSoundPlaysTheSitesSoundOfTheKind",
     [](ProbePage& probes) {
         probes.Tick(250);
         probes.played.clear();
         const ComPtr<IControlSite> site = probes.Site(L"a");
         // Kind 0 is the focus sound and kind 1 the select sound. A control without a sound still
         // answers S_OK, and a kind outside the range answers E_INVALIDARG.
         EXPECT_EQ(site->PlayControlSound(0), S_OK);
         // The select sound is not throttled; "b" has no sounds.
         EXPECT_EQ(site->PlayControlSound(1), S_OK);
         EXPECT_EQ(probes.Site(L"b")->PlayControlSound(1), S_OK);
         EXPECT_EQ(site->PlayControlSound(6), E_INVALIDARG);
         EXPECT_EQ(probes.played, (std::vector<std::wstring>{L"click", L"click"}));
         probes.played.clear();
     }},
    {41, "ShowTooltipTextCallsThePageScript",
     [](ProbePage& probes) {
         // "b" has no tooltip of its own, so the logged text can only be the one passed in.
         EXPECT_EQ(probes.Site(L"b")->ShowTooltipText(Bstr(L"Given").Get()), S_OK);
         EXPECT_EQ(probes.Logged(L"tooltip"), L"Given");
     }},
    {42, "ShowTooltipCallsThePageScriptWithTheSitesTooltip",
     [](ProbePage& probes) {
         EXPECT_EQ(probes.Site(L"a")->ShowTooltip(), S_OK);
         EXPECT_EQ(probes.Logged(L"tooltip"), L"Tip of a");
     }},
    {43, "YieldPageRunsThePagesYieldTransitionAndItsEnd",
     [](ProbePage& probes) {
         const ComPtr<IControlSite> a = probes.Site(L"a");
         const ComPtr<IControlSite> b = probes.Site(L"b");
         // Asked through the site of "a", but the transition is the page's: the effect that starts
         // belongs to "b".
         EXPECT_EQ(a->YieldPage(1), S_OK);
         IEffect* yieldOn = nullptr;
         EXPECT_EQ(YieldEffectRunning(b.Get(), &yieldOn), 1);
         // An ASSERT, because yieldOn is used again below to ask whether it still runs.
         ASSERT_NE(yieldOn, nullptr);
         EXPECT_EQ(a->YieldPage(0), S_OK);
         IEffect* yieldOff = nullptr;
         EXPECT_EQ(YieldEffectRunning(b.Get(), &yieldOff), 1);
         EXPECT_NE(yieldOff, nullptr);
         EXPECT_NE(yieldOff, yieldOn);
         // Starting the yield-off effect has to stop the yield-on effect, or both would act on the
         // control at once.
         LONG stillRunning = 0;
         yieldOn->IsRunning(&stillRunning);
         EXPECT_EQ(stillRunning, 0);
     }},
    {44, "GetScaledAspectRatioIsTheEnginesScaledAspectRatio",
     [](ProbePage& probes) {
         float ratio = 0;
         EXPECT_EQ(probes.Site(L"a")->GetScaledAspectRatio(&ratio), S_OK);
         EXPECT_FLOAT_EQ(ratio, probes.Engine().Frame().GetScaledAspectRatio());
         // Rules out that the two ratios agree only because both are 0.
         EXPECT_GT(ratio, 0.0f);
     }},
    {45, "NotifyPageCallsThePageScriptAndGivesItsAnswer",
     [](ProbePage& probes) {
         Variant out;
         // The script logs the id of the control, the code and both parameters, which gives "b 7
         // one 2".
         EXPECT_EQ(probes.Site(L"a")->NotifyPage(probes.Probe(L"b").Get(), 7, Variant(L"one"), Variant(LONG(2)), &out),
                   S_OK);
         EXPECT_EQ(probes.Logged(L"notify"), L"b 7 one 2");
         // The script's return value is converted first, because a script engine is free to hand a
         // number over as a type other than VT_I4.
         ASSERT_EQ(VariantChangeType(&out, &out, 0, VT_I4), S_OK);
         EXPECT_EQ(out.lVal, 9);
     }},
    {46, "GetPendingWaitFollowsTheEnginesLoadingProgress",
     [](ProbePage& probes) {
         const ComPtr<IControlSite> site = probes.Site(L"a");
         LONG pending = -1;
         EXPECT_EQ(site->GetPendingWait(&pending), S_OK);
         EXPECT_EQ(pending, 0);
         // Begin and End must stay paired, since the engine is shared and a wait left open would
         // show up in later cases.
         probes.Engine().Waits().BeginLoadingProgress();
         EXPECT_EQ(site->GetPendingWait(&pending), S_OK);
         EXPECT_EQ(pending, 1);
         probes.Engine().Waits().EndLoadingProgress();
         EXPECT_EQ(site->GetPendingWait(&pending), S_OK);
         EXPECT_EQ(pending, 0);
     }},
    {47, "IsAnimationDisabledFollowsTheSetting",
     [](ProbePage& probes) {
         const ComPtr<IControlSite> site = probes.Site(L"a");
         LONG disabled = -1;
         // False comes last on purpose, so the loop leaves animation enabled.
         for (const bool setting : {true, false}) {
             probes.Engine().SetAnimationDisabled(setting);
             EXPECT_EQ(site->IsAnimationDisabled(&disabled), S_OK);
             EXPECT_EQ(disabled, setting ? 1 : 0);
         }
     }},
    {48, "IsChromeShownFollowsTheChrome",
     [](ProbePage& probes) {
         const ComPtr<IControlSite> site = probes.Site(L"a");
         LONG shown = -1;
         EXPECT_EQ(site->IsChromeShown(&shown), S_OK);
         EXPECT_EQ(shown, 0);
         probes.Engine().Input().ShowChrome(true);
         EXPECT_EQ(site->IsChromeShown(&shown), S_OK);
         EXPECT_EQ(shown, 1);
         probes.Engine().Input().ShowChrome(false);
         EXPECT_EQ(site->IsChromeShown(&shown), S_OK);
         EXPECT_EQ(shown, 0);
         // A missing output pointer is refused with E_POINTER and not ignored.
         EXPECT_EQ(site->IsChromeShown(nullptr), E_POINTER);
     }},
    {49, "GetPlayerItemInfoGivesThePlayersCurrentItemAndPicture",
     [](ProbePage& probes) {
         probes.player.answers[0] = {L"/music/a.mp3", L"", TRUE};
         probes.player.answers[1] = {L"/pictures/p.jpg", L"", FALSE};
         // Forgets what the engine asked the player for before this case, so the list below holds
         // this case's calls alone.
         probes.player.asked.clear();
         const ComPtr<IControlSite> site = probes.Site(L"a");
         // Kind 5 has no answer in the host. The site then gives empty texts and 0, so a caller
         // sees the same as when nothing plays.
         const struct {
             LONG kind;
             const wchar_t* first;
             const wchar_t* second;
             LONG flag;
         } rows[] = {{0, L"/music/a.mp3", L"", 1}, {1, L"/pictures/p.jpg", L"", 0}, {5, L"", L"", 0}};
         for (const auto& row : rows) {
             Bstr first, second;
             // Starts at -1, so a flag that was never written cannot pass as 0.
             LONG flag = -1;
             EXPECT_EQ(site->GetPlayerItemInfo(row.kind, &first, &second, &flag), S_OK) << row.kind;
             EXPECT_EQ(first.view(), row.first) << row.kind;
             EXPECT_EQ(second.view(), row.second) << row.kind;
             EXPECT_EQ(flag, row.flag) << row.kind;
         }
         // Shows that the site leaves the judging of a kind to the player: 5 reaches the host as
         // well.
         EXPECT_EQ(probes.player.asked, (std::vector<LONG>{0, 1, 5}));
         // A part that plays is the second text.
         probes.player.answers[0] = {L"/discs/cd.cue", L"/discs/Track02.wav", FALSE};
         Bstr first, second;
         LONG flag = -1;
         EXPECT_EQ(site->GetPlayerItemInfo(0, &first, &second, &flag), S_OK);
         EXPECT_EQ(first.view(), L"/discs/cd.cue");
         EXPECT_EQ(second.view(), L"/discs/Track02.wav");
         EXPECT_EQ(flag, 0);
         probes.player.answers[0] = {};
         probes.player.answers[1] = {};
         // Without a player nothing plays.
         probes.harness.Frame().playerHost = nullptr;
         // The variable first still holds the text of the previous call, so the empty text shows
         // that the output is written even without a player.
         EXPECT_EQ(site->GetPlayerItemInfo(0, &first, &second, &flag), S_OK);
         EXPECT_EQ(first.view(), L"");
         EXPECT_EQ(flag, 0);
         // Put back before the last check, so that the following cases find the player again.
         probes.harness.Frame().playerHost = &probes.player;
         EXPECT_EQ(site->GetPlayerItemInfo(0, nullptr, &second, &flag), E_POINTER);
     }},
    {50, "IsRightToLeftFollowsTheLanguagesReadingOrder",
     [](ProbePage& probes) {
         const ComPtr<IControlSite> site = probes.Site(L"a");
         const std::string file = probes.harness.ProgramFolder() + "reading.xml";
         // The order matters: the second round loads "no" and leaves the engine reading left to
         // right.
         for (const bool rightToLeft : {true, false}) {
             probes.harness.WriteSkinFile(
                 "reading.xml", std::string("<strings rtlreading='") + (rightToLeft ? "yes" : "no") + "'/>\n");
             ASSERT_EQ(probes.Engine().Resources().LoadLanguageXml(Utf8ToWide(file), false), S_OK);
             LONG answer = -1;
             EXPECT_EQ(site->IsRightToLeft(&answer), S_OK);
             EXPECT_EQ(answer, rightToLeft ? 1 : 0);
         }
     }},
    {51, "GetDroppedTextGivesTheTextOfTheLastDrop",
     [](ProbePage& probes) {
         const ComPtr<IControlSite> site = probes.Site(L"a");
         Bstr text;
         // Before any drop the call fails and does not give an empty text. The case therefore
         // needs an engine without dropped data, which is why it clears its own at the end.
         EXPECT_EQ(site->GetDroppedText(&text), E_FAIL);
         probes.Engine().Input().SetDroppedData(CreateDroppedData({}, {"Dropped words"}).Get());
         EXPECT_EQ(site->GetDroppedText(&text), S_OK);
         EXPECT_EQ(text.view(), L"Dropped words");
         probes.Engine().Input().SetDroppedData(nullptr);
     }},
    {52, "SetDroppedBitmapKeepsAWellFormedPicture",
     [](ProbePage& probes) {
         const ComPtr<IControlSite> site = probes.Site(L"a");
         const std::vector<BYTE> dib = OnePixelDib();
         EXPECT_EQ(site->SetDroppedBitmap(dib.data(), static_cast<LONG>(dib.size())), S_OK);
         EXPECT_NE(probes.Engine().Input().DroppedBitmap(), nullptr);
         // 20 bytes cannot hold the 40-byte header. The refusal also drops the picture kept
         // before, so the engine ends without one.
         EXPECT_EQ(site->SetDroppedBitmap(dib.data(), 20), E_INVALIDARG);
         EXPECT_EQ(probes.Engine().Input().DroppedBitmap(), nullptr);
     }},
    {53, "SelectControlCallsThePageScriptsSelectHandler",
     [](ProbePage& probes) {
         // Asked through "a" with "b" as the argument, and the handler gets the argument.
         EXPECT_EQ(probes.Site(L"a")->SelectControl(probes.Dispatch(L"b").Get()), S_OK);
         EXPECT_EQ(probes.Logged(L"select"), L"b");
     }},
};

// Runs the table one test per row on a single engine that all the tests share.
class EngineSiteSlotsTest : public ::testing::TestWithParam<SlotCase> {
protected:
    // Starts the engine once for the suite and keeps the result for the tests to check. The tick
    // gives the page clock a time above 0, which the GetPageTime case relies on.
    static void SetUpTestSuite()
    {
        probes_ = std::make_unique<ProbePage>();
        startResult_ = probes_->Start();
        if (SUCCEEDED(startResult_))
            probes_->harness.Tick(66);
    }
    // Ends the engine here and does not leave it to the destruction of static objects at process
    // exit.
    static void TearDownTestSuite() { probes_.reset(); }

    static std::unique_ptr<ProbePage> probes_;
    static HRESULT startResult_;
};

std::unique_ptr<ProbePage> EngineSiteSlotsTest::probes_;
// Starts as a failure, so a test cannot pass the check of the start before SetUpTestSuite has
// stored a result.
HRESULT EngineSiteSlotsTest::startResult_ = E_FAIL;

TEST_P(EngineSiteSlotsTest, TheEngineAnswersTheSlot)
{
    // Stops each test at once when the engine did not start, because the checks use it without
    // asking.
    ASSERT_EQ(startResult_, S_OK);
    // The checks call the engine and its page directly, so they have to run on the interface
    // thread.
    probes_->harness.Run([&] { GetParam().check(*probes_); });
}

// Names each test after its row. Slot 25, for example, becomes
// "Slot25_GetPageTimeIsThePageClockInSeconds".
INSTANTIATE_TEST_SUITE_P(Slots, EngineSiteSlotsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SlotCase>& info) {
                             return "Slot" + std::to_string(info.param.slot) + "_" + info.param.name;
                         });

} // namespace
} // namespace site_slots_test
