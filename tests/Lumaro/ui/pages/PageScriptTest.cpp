/*
 * Checks how page scripts behave in the real script engine, by having each script write short
 * texts into the property bag "log" and comparing the joined texts with what is expected. The
 * fixture writes a shared.js that defines the logging function L, builds pages from text and reads
 * the bag, emptying it as it reads. The tests go from whole navigations over page files, through
 * inheritance between page classes, to control scripts, notifications, tooltips and error logging.
 * Since reading the log clears it, the order of the Logged() calls within a test matters: each one
 * covers just what ran since the one before.
 */
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/pages/PageTestHelpers.h"
#include "Lumaro/ui/skin/ControlSite.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace osd_test {
namespace {

// A focusable control that takes no input of its own.
class FocusableButton final : public ControlInputObject<ILumaroControl, LumaroControlDispatch> {
public:
    FocusableButton() : ControlInputObject(nullptr, 0) {}

    // Hands out a newly allocated string, which by COM convention the caller frees.
    HRESULT GetTypeName(BSTR* typeName) override
    {
        *typeName = SysAllocString(L"button");
        return S_OK;
    }
    HRESULT Activate(LONG, LONG, LONG) override { return S_OK; }
    // Takes the left and top edge straight into x and y and then adds half of the size, so a rect
    // at 0,50 of size 100,40 has its centre at 50,70. On any result other than S_OK the outputs
    // stay as GetInputRect left them, because the size can't be relied on then.
    HRESULT GetCenter(LONG* x, LONG* y) override
    {
        LONG width = 0, height = 0;
        const HRESULT hr = GetInputRect(x, y, &width, &height);
        if (hr == S_OK) {
            *x += width / 2;
            *y += height / 2;
        }
        return hr;
    }
    HRESULT Deactivate() override { return S_OK; }
    // S_FALSE from this and the handlers below tells the caller that the control didn't take the
    // input, so whoever asked may go on with it.
    HRESULT Move(MoveDir) override { return S_FALSE; }
    HRESULT OnCommand(LONG) override { return S_FALSE; }
    HRESULT OnKey(LONG) override { return S_FALSE; }
    HRESULT Select(LONG, LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMoveOverlay(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMove(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerDown(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerUp(LONG, LONG) override { return S_FALSE; }
    HRESULT OnInput(LONG) override { return S_FALSE; }
    HRESULT DragOver(LONG, LONG, DWORD*, IControlInput**) override { return S_FALSE; }
    HRESULT Drop(DWORD*, IControlInput**) override { return S_FALSE; }
};

// Pages whose scripts run in the real script engine and write what they do into the
// engine's property bag "log".
class PageScriptTest : public PageFixture {
protected:
    // The base fixture has to run first, since it provides the engine whose hooks are changed
    // here. Clearing createScriptPage leaves the making of script pages to the engine itself. The
    // shared.js written last both defines L and logs "shared" when it runs, so a second run of the
    // file would show up as a second "shared" in the log.
    void SetUp() override
    {
        PageFixture::SetUp();
        ASSERT_EQ(RegisterScriptEngine(), S_OK);
        RegisterLumaroUIExtTypeLibrary();
        engine->Hooks().createScriptPage = nullptr;
        std::ofstream(folder.Path() + "shared.js")
            << "function L(text){ osd.GetPropertyBag(\"log\").AddProperty(\"l\", text); }\n"
               "L(\"shared\");\n";
    }

    // The texts logged so far that start with only, joined by "|", and forgets them all.
    std::string Logged(std::string_view only = {})
    {
        ComPtr<ILumaroPropertyBag> bag;
        engine->Script().GetPropertyBag(Bstr(L"log").Get(), &bag);
        LONG count = 0;
        bag->Count(&count);
        std::string joined;
        // Makes std::exchange give an empty separator once and "|" from then on, so the texts "a"
        // and "b" become "a|b" without a leading bar.
        bool first = true;
        for (LONG index = 0; index < count; ++index) {
            Variant value;
            bag->GetProperty(index, &value);
            // A logged value that isn't a string shows as "?" instead of being read through the
            // wrong member of the variant.
            const std::string text = WideToUtf8(value.vt == VT_BSTR ? BstrView(value.bstrVal) : L"?");
            // The default prefix is empty, and each text starts with an empty string, so a plain
            // Logged() returns everything.
            if (text.starts_with(only))
                joined += (std::exchange(first, false) ? "" : "|") + text;
        }
        // Also drops the texts that the prefix filtered out. A test can therefore call Logged()
        // and ignore the result to discard what was written while its page was loading.
        bag->RemoveAll();
        return joined;
    }

    // A page of the folder parsed from the text, loaded and scripted.
    Page* ScriptedPage(const std::wstring& text)
    {
        // The caller gets the page with the reference it was created with and must release it.
        Page* page = new Page(engine.get());
        page->SetTheme(&theme, false);
        // The checks here are EXPECT and not ASSERT because a fatal assertion returns without a
        // value, which a function returning Page* can't do. Passing the folder lets a relative src
        // such as 'shared.js' resolve to the file written by SetUp.
        EXPECT_EQ(Parse(*page, text, Utf8ToWide(folder.Path())), S_OK);
        EXPECT_EQ(page->Load(), S_OK);
        EXPECT_EQ(page->CreateScriptPage(), S_OK);
        return page;
    }

    // Derives a page class named name from baseClass with the given prototype members.
    static std::wstring Derive(const std::wstring& name, const std::wstring& members)
    {
        // For "Own" this yields function Own(){}, then Own.prototype = new baseClass(), the
        // members, and baseClass = Own. The members must come after the prototype is assigned, or
        // the assignment would discard them. The last statement makes the new class the base of
        // whatever script runs next, which is how a chain of pages builds up. Plain statements
        // among the members, such as L("base"), run once while the script loads.
        return L"<behavior scriptlang='javascript'>function " + name + L"(){}\n" + name
            + L".prototype = new baseClass();\n" + members + L"baseClass = " + name + L";</behavior>";
    }

    folder_test::TemporaryFolder folder;
};

// One step of a navigation over the fixture pages, each followed by a tick: Navigate (at
// the start of a sequence, or made on the page-creation worker), Back, EndSequence,
// GoBottom or a jump that changes the page.
struct NavigationStep {
    // The page is read by the Go kinds and by JumpReplacing, the step count by Back alone. The
    // result is what the call itself returns, which can be S_OK even where the page turns out to
    // be missing later.
    enum Kind { Go, GoStartingSequence, GoOnWorker, Back, EndSequence, GoBottom, JumpReplacing } kind;
    const char* page = "";
    LONG steps = 0;
    HRESULT result = S_OK;
};

// Runs each row as a sequence of navigations on an engine of its own, then compares three things:
// the order in which the page handlers ran, the name of the current page and the depth of the
// stack.
TEST_F(PageScriptTest, NavigatingTheFixturePagesRunsTheNavigationTable)
{
    using Step = NavigationStep;
    // The -2147467259 in the row of the missing page is E_FAIL, 0x80004005, printed as a signed
    // 32-bit number. In the compaction row one "a" is followed by ten pages, which puts it exactly
    // ten below the top, and GoBottom then returns to it. That row's filter "a " ends in a space
    // so that it matches the page name as a whole word.
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::string logged;
        const char* current;
        std::size_t stackSize;
        // When set, only the logged lines that start with it are compared.
        std::string only = {};
    } cases[] = {
        {"forward and back: the bag of OnExit comes back",
         {{Step::Go, "a"}, {Step::Go, "b"}, {Step::Back, "", 1}},
         "a InitPage|a OnExit forward|b InitPage|a PostExit|b OnExit backward|a RestorePageState a left|b PostExit|"
         "b Unload",
         "a",
         1},
        {"Back(0) and Back(-1) stay, Back(5) stops at the bottom",
         {{Step::Go, "a"},
          {Step::Go, "b"},
          {Step::Go, "c"},
          {Step::Back, "", 0},
          {Step::Back, "", -1},
          {Step::Back, "", 5}},
         "a InitPage|a OnExit forward|b InitPage|a PostExit|b OnExit forward|c InitPage|b PostExit|"
         "c OnExit backward|a RestorePageState a left|b Unload|c PostExit|c Unload",
         "a",
         1},
        {"EndSequence leaves the sequence it was in",
         {{Step::Go, "a"}, {Step::GoStartingSequence, "b"}, {Step::Go, "c"}, {Step::EndSequence}},
         "a InitPage|a OnExit forward|b InitPage|a PostExit|b OnExit forward|c InitPage|b PostExit|"
         "c OnExit backward|a RestorePageState a left|b Unload|c PostExit|c Unload",
         "a",
         1},
        {"GoBottom on an empty stack fails", {{Step::GoBottom, "", 0, E_FAIL}}, "", "", 0},
        {"a jump that changes the page replaces it, a failed one restores the one below",
         {{Step::Go, "a"}, {Step::Go, "b"}, {Step::JumpReplacing, "c"}, {Step::JumpReplacing, "missing", 0, E_FAIL}},
         "a InitPage|a OnExit forward|b InitPage|a PostExit|b OnExit backward|b Unload|c InitPage|"
         "c OnExit backward|c Unload|a RestorePageState a left",
         "a",
         1},
        {"a missing page ends on the error page",
         {{Step::Go, "a"}, {Step::GoOnWorker, "missing"}},
         "a InitPage|a OnExit forward|naverr InitPage -2147467259 missing|a PostExit",
         "naverr.page",
         2},
        {"the page ten below the top is compacted once and restored on return",
         {{Step::Go, "a"},
          {Step::Go, "b"},
          {Step::Go, "c"},
          {Step::Go, "b"},
          {Step::Go, "c"},
          {Step::Go, "b"},
          {Step::Go, "c"},
          {Step::Go, "b"},
          {Step::Go, "c"},
          {Step::Go, "b"},
          {Step::Go, "c"},
          {Step::GoBottom}},
         "a InitPage|a OnExit forward|a PostExit|a Compact|a RestorePageState a left",
         "a",
         1,
         "a "},
        {"a navigation made inside InitPage is ignored",
         {{Step::Go, "a"}, {Step::Go, "eager"}},
         "a InitPage|a OnExit forward|eager InitPage|eager went on|a PostExit",
         "eager",
         2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // A new engine per row keeps the stack and page table of one row out of the next. It also
        // comes with its own hooks, so the one cleared in SetUp has to be cleared again.
        MakeEngine();
        engine->Hooks().createScriptPage = nullptr;
        // The short names are entered without their suffix, so "a" stands for the file a.page,
        // while "naverr.page" already ends in .page and is used unchanged as both name and file.
        // This is why the rows expect "a" but "naverr.page" as the current page.
        for (const char* name : {"a", "b", "c", "eager", "naverr.page"}) {
            const std::string file = std::string(LUMARO_FIXTURE_DIR "/pages/")
                + (std::string(name).ends_with(".page") ? name : std::string(name) + ".page");
            engine->Pages().InsertPageEntry(PageTableEntry{Utf8ToWide(name), {Utf8ToWide(file)}});
        }
        for (const Step& step : row.steps) {
            HRESULT hr = S_OK;
            switch (step.kind) {
            case Step::Go:
            case Step::GoStartingSequence:
                hr = Go(step.page, false, step.kind == Step::GoStartingSequence);
                break;
            case Step::GoOnWorker:
                // Worker threads are started for this kind of step alone. The call returns S_OK
                // although the page "missing" doesn't exist, since the failure arises on the
                // worker, so the test must wait for it before the tick and the checks that follow.
                ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
                hr = Go(step.page, true);
                WaitForWorker();
                break;
            case Step::Back:
                hr = engine->Pages().Back(step.steps);
                break;
            case Step::EndSequence:
                hr = engine->Pages().EndSequence();
                break;
            case Step::GoBottom:
                hr = engine->Pages().GoBottom();
                break;
            case Step::JumpReplacing:
                // The second argument asks for the current page to be replaced. When the target
                // can't be loaded, the replaced page is already gone and the one below comes back:
                // after "c" is replaced by "missing", page "a" is restored and the stack holds one
                // page.
                hr = Jump(step.page, true);
                break;
            }
            // Failing calls are part of the table, so a step that returns its expected error
            // doesn't end the row.
            EXPECT_EQ(hr, step.result) << step.page << " " << step.steps;
            Tick(66);
        }
        EXPECT_EQ(Logged(row.only), row.logged);
        EXPECT_EQ(CurrentPage(), row.current);
        EXPECT_EQ(engine->Pages().StackSize(), row.stackSize);
    }
}

// Starts the engine on a skin folder made for the test and lets it find the theme's pages by
// itself, instead of entering them in the page table by hand.
TEST_F(PageScriptTest, TheFixtureSkinsDefaultThemeShowsMainBuiltOnItsPageClasses)
{
    // The fixture folder is the default theme of a skin without mods or chrome.
    const std::filesystem::path skin = std::filesystem::path(folder.Path()) / "skin";
    std::filesystem::create_directories(skin / "themes");
    // The link makes the fixture pages appear under themes/default, the place that matches the
    // name given to LoadTheme below, without copying them.
    std::filesystem::create_directory_symlink(LUMARO_FIXTURE_DIR "/pages", skin / "themes/default");
    OsdEngineStartValues values;
    values.programFolder = Utf8ToWide(skin.string());
    values.pluginFolder = values.programFolder;
    ASSERT_EQ(engine->Start(values), S_OK);

    // main.page extends the class "base", which extends "logging": the chain's scripts
    // run root first, and the script page is main's class on top of base's.
    ASSERT_EQ(engine->LoadTheme(L"default"), S_OK);
    EXPECT_EQ(Logged(), "base|main|main InitPage");
    EXPECT_EQ(CurrentPage(), "main.page");
    ASSERT_EQ(engine->Pages().StackSize(), 1u);
    // The main page answers with the handler it inherits, which is why the logged line starts with
    // "base". The size was asserted just before, so entry 0 exists here.
    EXPECT_EQ(engine->Pages().StackEntry(0)->page->FireEvent(L"player.stop"), S_OK);
    EXPECT_EQ(Logged(), "base OnEvent player.stop");

    // The theme's other pages were indexed from the folder.
    ASSERT_EQ(Go("a.page"), S_OK);
    Tick(66);
    ASSERT_EQ(engine->Pages().Back(1), S_OK);
    Tick(66);
    EXPECT_EQ(Logged(),
              "main OnExit forward|a InitPage|main PostExit|a OnExit backward|main RestorePageState main left|"
              "a PostExit|a Unload");
    EXPECT_EQ(CurrentPage(), "main.page");
}

// Builds three levels, base, middle and a top page, and checks first which scripts are collected
// and in what order, then that each handler is answered by the most derived class that defines it.
TEST_F(PageScriptTest, AChainRunsASharedFileOnceAtTheBasePositionAndThisPageIsTheMostDerived)
{
    // Base and middle are added to the theme because the inherit attribute is resolved by name.
    // The test releases just the top page, which it created itself.
    Page* base = theme.AddPage(engine.get(), L"base");
    base->SetTheme(&theme, false);
    ASSERT_EQ(Parse(*base,
                    L"<page><script src='shared.js' scriptlang='javascript'/>"
                        + Derive(L"BasePage",
                                 L"BasePage.prototype.InitPage = function(a, b, bag){ L(\"base init \" + a + "
                                 L"\" \" + b + \" \" + typeof bag); };\nL(\"base\");\n")
                        + L"</page>",
                    Utf8ToWide(folder.Path()), L"base.page"),
              S_OK);
    // Names the shared file as './shared.js' and after its own class, whereas base names it
    // 'shared.js' and first. The two spellings must count as the same file, and the earlier
    // position must win, because L has to be defined before the class scripts call it while
    // loading.
    Page* middle = theme.AddPage(engine.get(), L"middle");
    middle->SetTheme(&theme, false);
    ASSERT_EQ(Parse(*middle,
                    L"<page inherit='base'>" + Derive(L"MiddlePage", L"L(\"middle\");\n")
                        + L"<script src='./shared.js' scriptlang='javascript'/></page>",
                    Utf8ToWide(folder.Path()), L"middle.page"),
              S_OK);
    Page* page = ScriptedPage(
        L"<page inherit='middle'>"
        + Derive(L"TopPage",
                 L"TopPage.prototype.OnMessage = function(v){ L(\"message \" + v); return v == 7 ? 1 : "
                 L"(v == 8 ? \"x\" : 0); };\n"
                 L"TopPage.prototype.OnExit = function(bag, forward){ L(\"exit \" + typeof forward + \" \" "
                 L"+ forward); };\n"
                 L"TopPage.prototype.OnTimeElapsed = function(ms){ L(\"time \" + ms); return false; };\n"
                 L"TopPage.prototype.OnControlNotify = function(c, nc, p1, p2){ return nc + p1 + p2; };\n"
                 L"TopPage.prototype.OnEvent = function(e){ L(\"event \" + e); };\n"
                 L"L(\"top\");\n")
        + L"</page>");
    ASSERT_NE(page->ScriptPage(), nullptr);
    std::vector<PageScript> scripts;
    ASSERT_EQ(page->CollectScripts(&theme, scripts), S_OK);
    std::vector<std::wstring> names;
    for (const PageScript& collected : scripts)
        names.push_back(collected.sourceName);
    const std::wstring at = Utf8ToWide(folder.Path());
    // Five scripts remain: the root script, the shared file where base put it, and one for each
    // page from base to top. Middle's repeated reference adds no sixth entry.
    EXPECT_EQ(names,
              (std::vector<std::wstring>{L"pageroot", at + L"shared.js", at + L"base.page", at + L"middle.page",
                                         at + L"test.page"}));
    // Ties the test to the length of the root script, so adding a line to that script means
    // changing this number too.
    EXPECT_EQ(scripts[0].lineCount, 14);
    EXPECT_EQ(Logged(), "shared|base|middle|top");

    ILumaroPage* script = page->ScriptPage();
    // Neither the middle nor the top class defines InitPage, so the call falls through to the base
    // class. The null bag arrives as the script value null, whose typeof is "object".
    EXPECT_EQ(script->InitPage(Variant(LONG(5)), Variant(L"two"), nullptr), S_OK);
    EXPECT_EQ(Logged(), "base init 5 two object");
    // The script's answer is judged by truthiness, not by type: 7 returns 1 and 8 returns the
    // string "x", which both count as handled, while 9 returns 0 and doesn't.
    const struct {
        LONG vmsg;
        VARIANT_BOOL handled;
    } messages[] = {{7, VARIANT_TRUE}, {8, VARIANT_TRUE}, {9, VARIANT_FALSE}};
    for (const auto& row : messages) {
        VARIANT_BOOL handled = VARIANT_FALSE;
        EXPECT_EQ(script->OnMessage(row.vmsg, &handled), S_OK);
        EXPECT_EQ(handled, row.handled) << row.vmsg;
    }
    EXPECT_EQ(Logged(), "message 7|message 8|message 9");
    // A false answer leaves the flag as it was.
    VARIANT_BOOL refresh = VARIANT_TRUE;
    EXPECT_EQ(script->OnTimeElapsed(40, &refresh), S_OK);
    EXPECT_EQ(refresh, VARIANT_TRUE);
    // The flag reaches the script as a number and not as a boolean: VARIANT_TRUE is -1, hence
    // "exit number -1". A script comparing forward with true would therefore not match.
    EXPECT_EQ(script->OnExit(nullptr, VARIANT_TRUE), S_OK);
    EXPECT_EQ(Logged(), "time 40|exit number -1");
    Variant out;
    // The sum 1 + 2 + 3 gives 6 only if the arguments arrive as numbers, because "+" would join
    // strings. The integer result must come back as VT_I4.
    EXPECT_EQ(script->OnControlNotify(nullptr, 1, Variant(LONG(2)), Variant(LONG(3)), &out), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(out.lVal, 6);
    EXPECT_EQ(page->FireEvent(L"player.stop"), S_OK);
    EXPECT_EQ(Logged(), "event player.stop");
    // Handlers the script leaves to the base class, and one nobody defines, do nothing.
    EXPECT_EQ(script->Compact(), S_OK);
    EXPECT_EQ(script->ShowTooltip(Bstr(L"tip").Get()), S_OK);
    page->Release();
}

TEST_F(PageScriptTest, APageWithoutItsBasePageGetsTheRootScriptAndAContextAsPage)
{
    Page* page = ScriptedPage(L"<page inherit='missing'>"
                              + Derive(L"Own",
                                       L"Own.prototype.InitPage = function(){ L(page.GetCurPage() + \" \" + "
                                       L"page.GetControlCount()); };\n")
                              + L"<script src='shared.js' scriptlang='javascript'/></page>");
    // Set after the script page was made, so the "lonely" logged below shows that the script's
    // page object reads the name at the time of the call.
    page->SetName(L"lonely");
    std::vector<PageScript> scripts;
    ASSERT_EQ(page->CollectScripts(&theme, scripts), S_OK);
    EXPECT_EQ(scripts.front().sourceName, L"pageroot");
    ASSERT_NE(page->ScriptPage(), nullptr);
    Logged();
    EXPECT_EQ(page->ScriptPage()->InitPage(Variant(), Variant(), nullptr), S_OK);
    EXPECT_EQ(Logged(), "lonely 0");
    page->Release();
}

TEST_F(PageScriptTest, ControlScriptsAndNotificationsReachTheirScripts)
{
    // A control's script text: "control" is the control for the run only, the output of
    // each run starts empty.
    Page* menu = NewPage(L"<page" + kTestNs
                         + L"><actions><action id='check' scriptlang='javascript'>"
                           L"osd.GetPropertyBag('log').AddProperty('l', 'action ' + control.id);</action>"
                           L"</actions>"
                           L"<controls><t:button id='ok'/></controls></page>");
    ASSERT_EQ(menu->Load(), S_OK);
    ComPtr<IControlElement> element;
    menu->FindObject(L"ok", &element);
    ComPtr<IDispatch> control;
    ASSERT_EQ(element->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(&control)), S_OK);
    // AddRef returns the raised count, so one less is the count before the call, and the Release
    // that follows puts it back. The loop below compares against this number to find references a
    // script run has kept.
    const ULONG references = control->AddRef() - 1;
    control->Release();
    const struct {
        const wchar_t* code;
        const wchar_t* output;
        HRESULT result;
    } runs[] = {
        {L"osd.Out(\"a\" + 1); osd.Out(control.id)", L"a1ok", S_OK},
        {L"osd.Out(\"b\")", L"b", S_OK},
        {L"osd.Out(\"c\"", L"", SCRIPT_E_REPORTED},
    };
    // The first run joins "a" and 1 and then adds the control's id, giving "a1ok"; the second
    // gives just "b", so nothing carries over. The third lacks its closing bracket and must fail
    // with no output.
    for (const auto& run : runs) {
        Bstr output;
        const HRESULT hr =
            engine->Site().EvaluateScript(control.Get(), Bstr(L"javascript").Get(), Bstr(run.code).Get(), &output);
        EXPECT_EQ(output.view(), run.output) << WideToUtf8(run.code);
        // Compares success or failure only, so the failing run may return any error code.
        EXPECT_EQ(SUCCEEDED(hr), SUCCEEDED(run.result)) << WideToUtf8(run.code);
        EXPECT_EQ(control->AddRef() - 1, references);
        control->Release();
        // Must hold after the failing run too, otherwise one bad script would leave the engine
        // believing that a script is still running.
        EXPECT_EQ(engine->Waits().ScriptCallDepth(), 0);
    }

    // A page action runs its text the same way; an id the page lacks does nothing.
    Logged();
    EXPECT_EQ(engine->Site().RunAction(*menu, L"check", control.Get()), S_OK);
    EXPECT_EQ(engine->Site().RunAction(*menu, L"missing", control.Get()), S_OK);
    EXPECT_EQ(Logged(), "action ok");
    EXPECT_EQ(engine->Waits().ScriptCallDepth(), 0);

    // The page script's notification and select handlers.
    Page* page =
        ScriptedPage(L"<page>"
                     + Derive(L"Notified",
                              L"Notified.prototype.OnControlNotify = function(c, nc, p1, p2){ L(\"notify \" + "
                              L"c.id + \" \" + nc + \" \" + p1 + \" \" + p2); return 9; };\n"
                              L"Notified.prototype.OnSelect = function(c){ L(\"select \" + c.id); return true; };\n")
                     + L"<script src='shared.js' scriptlang='javascript'/></page>");
    ASSERT_NE(page->ScriptPage(), nullptr);
    // The entry lives on the stack of this test, so the page must let go of it before the test
    // ends.
    PageStackEntry entry;
    entry.page = page;
    page->SetEntry(&entry);
    Logged();
    Variant out;
    // The notification takes the control as an element and the selection below takes it as a
    // dispatch object, yet both handlers see the same control, "ok". The returned 9 comes back as
    // an integer variant.
    EXPECT_EQ(engine->NotifyPage(page, element.Get(), 3, Variant(L"one"), Variant(LONG(2)), &out), S_OK);
    EXPECT_EQ(out.vt, VT_I4);
    EXPECT_EQ(engine->SelectControl(page, control.Get()), S_OK);
    EXPECT_EQ(Logged(), "notify ok 3 one 2|select ok");
    // Having no page to notify is not an error.
    EXPECT_EQ(engine->NotifyPage(nullptr, element.Get(), 3, Variant(), Variant(), &out), S_OK);
    // The entry is detached first, then the references to the control are dropped, and the page
    // that owns the control goes last.
    page->SetEntry(nullptr);
    element = nullptr;
    control = nullptr;
    page->Release();
    menu->Release();
}

TEST_F(PageScriptTest, AControlGivenTheFocusShowsItsTooltipThroughItsSiteInThePageScript)
{
    // The page's controls and groups get the engine's own sites.
    engine->Hooks().createControl = [this](const std::wstring&, const std::wstring& nameSpace, Page& page,
                                           PageObjectEntry& entry) -> HRESULT {
        // Controls of any other namespace fail to be created, so the page text below may use just
        // the test's own.
        if (nameSpace != kTestNamespace)
            return E_FAIL;
        ComPtr<FocusableButton> control = MakeComObject<FocusableButton>();
        control->SetSite(MakeComObject<ControlSite>(engine.get(), &page).Get());
        entry.object = control.Get();
        return S_OK;
    };
    engine->Hooks().createControlSite = [this](Page& page, IControlSite** site) {
        *site = MakeComObject<ControlSite>(engine.get(), &page).Detach();
        return S_OK;
    };
    // One button has a tooltip and the other has none, and both sit in a control group inside the
    // root group, so the focus can move between them.
    Page* page = ScriptedPage(
        L"<page" + kTestNs
        + L"><controls><t:button id='ok' pos='0,0' size='100,40' tooltip='Go on'/>"
          L"<t:button id='no' pos='0,50' size='100,40'/></controls>"
          L"<layout><group id='root' root='yes' size='640,480'><controlgroup id='list' size='640,480'>"
          L"<control id='ok'/><control id='no'/></controlgroup></group></layout>"
        + Derive(L"Tipped", L"Tipped.prototype.ShowTooltip = function(s){ L(\"tooltip [\" + s + \"]\"); };\n")
        + L"<script src='shared.js' scriptlang='javascript'/></page>");
    ASSERT_NE(page->ScriptPage(), nullptr);
    ComPtr<IControlElement> ok;
    ASSERT_EQ(page->FindObject(L"ok", &ok), S_OK);
    ComPtr<IControlSite> site;
    ASSERT_EQ(ok->GetSite(&site), S_OK);

    // Without its stack entry the page's script is not called.
    Logged();
    // The call still succeeds without an entry; only the missing log text shows that the script
    // wasn't reached.
    EXPECT_EQ(site->ShowTooltip(), S_OK);
    EXPECT_EQ(Logged(), "");

    // The focus moving to a control shows its tooltip, an empty one for a control without.
    PageStackEntry entry;
    entry.page = page;
    page->SetEntry(&entry);
    // The four calls log one text each: "no" has no tooltip and gives "[]", "ok" gives "[Go on]",
    // asking its site again repeats that, and the last passes its own text instead of the
    // control's.
    EXPECT_EQ(page->SetFocus(L"no"), S_OK);
    EXPECT_EQ(page->SetFocus(L"ok"), S_OK);
    EXPECT_EQ(site->ShowTooltip(), S_OK);
    EXPECT_EQ(site->ShowTooltipText(Bstr(L"other").Get()), S_OK);
    EXPECT_EQ(Logged(), "tooltip []|tooltip [Go on]|tooltip [Go on]|tooltip [other]");
    // The page's stack entry is the script's context while it runs, and is restored.
    EXPECT_EQ(engine->Pages().ScriptContext(), nullptr);
    page->SetEntry(nullptr);
    site = nullptr;
    ok = nullptr;
    page->Release();
}

TEST_F(PageScriptTest, ScriptErrorsLogTheirFileAndLineAndASyntaxErrorLeavesThePageWithoutScript)
{
    // The process id keeps the settings and log file of test runs going on at the same time apart.
    const std::wstring program = L"LumaroPageScriptLogTest" + std::to_wstring(::getpid());
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(program);
    std::ofstream(folder.Path() + "throws.js") << "var fine = 1;\nthrow new Error('boom');\n";
    std::ofstream(folder.Path() + "broken.js") << "var fine = 1;\n\nvar = ;\n";
    // ScriptedPage expects S_OK from CreateScriptPage, so a script that throws or doesn't parse
    // must not make the creation of the page fail. The error is found in the trace log alone.
    Page* throwing = ScriptedPage(L"<page><script src='throws.js' scriptlang='javascript'/></page>");
    throwing->Release();
    Page* broken = ScriptedPage(L"<page><script src='broken.js' scriptlang='javascript'/></page>");
    EXPECT_EQ(broken->ScriptPage(), nullptr);
    VARIANT_BOOL handled = VARIANT_FALSE;
    // A page left without a script page must still accept messages and simply have nobody to ask.
    EXPECT_EQ(broken->CallOnMessage(7, true, &handled), S_OK);
    broken->Release();
    // The log is closed before it is read back, so that what was written is in the file.
    GetTraceLog().Close();
    std::stringstream text;
    text << std::ifstream(GetTraceLogPath(program)).rdbuf();
    const std::string log = text.str();
    const std::size_t thrown = log.find(folder.Path() + "throws.js");
    ASSERT_NE(thrown, std::string::npos) << log;
    // Searching from the position of the file name makes sure the line number found comes after
    // that name and not from an earlier entry.
    EXPECT_NE(log.find("line 2, pos 1", thrown), std::string::npos) << log;
    const std::size_t syntax = log.find(folder.Path() + "broken.js");
    ASSERT_NE(syntax, std::string::npos) << log;
    EXPECT_NE(log.find("line 3, pos 1", syntax), std::string::npos) << log;
}

} // namespace
} // namespace osd_test
