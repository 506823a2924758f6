/*
 * Drives an OSD engine through page navigations and checks the resulting page stack, script calls,
 * clocks, wait cursor and tick codes. Navigations go in through Go, Jump or the engine's Pages
 * object, and Tick advances the engine's time. The page scripts append their handler calls to a
 * shared log, which Take hands over and empties, so an expected list covers the calls since the
 * previous Take. Tests that load pages on the worker must start the worker threads first and wait
 * for the worker before looking at the outcome.
 */
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "common/ProductKeyValues.h"
#include "common/PropertyBag.h"
#include "common/TraceLog.h"
#include "platform/com/Bstr.h"
#include "platform/text/Utf.h"
#include "support/TestHttpServer.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

namespace osd_test {
namespace {

using Calls = std::vector<std::string>;

// The gate lets a test hold one page load halfway. The hook waits on the loading thread, while the
// test thread ticks, navigates and finally opens the gate.
class NavigationTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // "missing" is deliberately absent from these names, because several tests use it as the
        // page that can't be loaded.
        for (const char* name : {"a", "b", "c", "d", "e", "naverr.page", "slow"})
            AddPage(name);
    }

    bool Logged(const std::string& call) const { return std::find(log.begin(), log.end(), call) != log.end(); }

    // Holds the loading of "slow" on the worker until Release.
    void GateSlowPage()
    {
        // Loads of other pages return before touching the lock, so they proceed while "slow" is
        // held. The predicate makes the wait end at once if the gate was opened before the load
        // got here.
        engine->Hooks().beforePageLoad = [this](const std::wstring& name) {
            if (name != L"slow")
                return;
            std::unique_lock hold(gateLock_);
            gateOpen_.wait(hold, [this] { return gateReleased_; });
        };
    }
    void ReleaseSlowPage()
    {
        {
            // The flag changes under the mutex, so a waiter can't miss the notification between
            // testing the predicate and going to sleep.
            std::lock_guard hold(gateLock_);
            gateReleased_ = true;
        }
        gateOpen_.notify_all();
    }
    void TearDown() override
    {
        // The gate opens before the base class tears down, since a worker still waiting in the
        // hook would otherwise never wake. The hook also uses members of this fixture, which are
        // destroyed before those of the base class.
        ReleaseSlowPage();
        EngineTest::TearDown();
    }

    std::mutex gateLock_;
    std::condition_variable gateOpen_;
    bool gateReleased_ = false;
};

TEST_F(NavigationTest, HandlersArriveInOrderAndTheBagComesBack)
{
    ASSERT_EQ(Go("a"), S_OK);
    ASSERT_EQ(Go("b"), S_OK);
    Tick(66);
    // Going forward, "a" gets OnExit and PostExit but no Unload, because it stays on the stack
    // below "b". On the way back "b" is unloaded, and "a" receives the value it left behind
    // instead of a new InitPage.
    EXPECT_EQ(Take(), (Calls{"a InitPage EMPTY EMPTY", "a OnExit forward", "b InitPage EMPTY EMPTY", "a PostExit"}));
    ASSERT_EQ(engine->Pages().Back(1), S_OK);
    Tick(66);
    EXPECT_EQ(Take(), (Calls{"b OnExit backward", "a RestorePageState BSTR:a left", "b PostExit", "b Unload"}));
    EXPECT_EQ(CurrentPage(), "a");
    EXPECT_EQ(engine->Pages().StackSize(), 1u);
}

TEST_F(NavigationTest, BackGoesAtMostToTheBottomAndNeverForward)
{
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(Go(name), S_OK);
    // Zero and negative step counts succeed without moving, so -1 is not a step forward.
    for (LONG steps : {0, -1}) {
        ASSERT_EQ(engine->Pages().Back(steps), S_OK);
        EXPECT_EQ(CurrentPage(), "c") << steps;
    }
    // Five steps from a stack of three stop at "a". The page passed over, "b", is unloaded just
    // like the top page "c".
    ASSERT_EQ(engine->Pages().Back(5), S_OK);
    EXPECT_EQ(CurrentPage(), "a");
    Tick(66);
    EXPECT_TRUE(Logged("b Unload"));
    EXPECT_TRUE(Logged("c Unload"));
    EXPECT_EQ(engine->Pages().StackSize(), 1u);
}

TEST_F(NavigationTest, EndSequenceLeavesTheSequenceItWasIn)
{
    // The bool marks a page that starts a sequence. Ending one lands on the page below the nearest
    // start: a, b(start), c, d gives "a". Without a start, as in a, b, c, it is a single step back
    // to "b". In the last row both "a" and "b" start one, and only the inner sequence ends.
    const struct {
        std::vector<std::pair<const char*, bool>> pages;
        const char* landsOn;
    } cases[] = {
        {{{"a", false}, {"b", true}, {"c", false}, {"d", false}}, "a"},
        {{{"a", false}, {"b", true}}, "a"},
        {{{"a", false}, {"b", false}, {"c", false}}, "b"},
        {{{"a", true}, {"b", true}, {"c", false}}, "a"},
    };
    for (const auto& row : cases) {
        MakeEngine();
        for (const auto& [name, starts] : row.pages)
            ASSERT_EQ(Go(name, false, starts), S_OK);
        ASSERT_EQ(engine->Pages().EndSequence(), S_OK);
        EXPECT_EQ(CurrentPage(), row.landsOn) << row.pages.size();
    }
}

TEST_F(NavigationTest, ThePageTenBelowTheTopIsCompactedOnceAndRestoredOnReturn)
{
    // Eleven pages are the fewest that reach the limit: with p10 on top at index 10, p0 at index 0
    // is ten below it, while p1 is only nine below.
    for (int i = 0; i < 11; ++i) {
        AddPage("p" + std::to_string(i));
        ASSERT_EQ(Go("p" + std::to_string(i)), S_OK);
        Tick(66);
    }
    const Calls calls = Take();
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [](const std::string& call) { return call.ends_with(" Compact"); }),
        1);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "p0 Compact"), calls.end());
    EXPECT_TRUE(engine->Pages().StackEntry(0)->compacted);
    EXPECT_FALSE(engine->Pages().StackEntry(1)->compacted);
    ASSERT_EQ(engine->Pages().GoBottom(), S_OK);
    EXPECT_TRUE(Logged("p0 RestorePageState BSTR:p0 left"));
    EXPECT_FALSE(engine->Pages().StackEntry(0)->compacted);
}

TEST_F(NavigationTest, NavigationInsideInitPageIsIgnored)
{
    // Both results start as E_FAIL, so the S_OK checks also prove that the handler ran and made
    // its calls. The ignored calls report success rather than an error.
    HRESULT inner = E_FAIL;
    HRESULT innerBack = E_FAIL;
    ASSERT_EQ(Go("a"), S_OK);
    actions["b"] = [&](const std::string& handler) {
        if (handler != "InitPage")
            return;
        inner = Go("c");
        innerBack = engine->Pages().Back(1);
    };
    ASSERT_EQ(Go("b"), S_OK);
    EXPECT_EQ(inner, S_OK);
    EXPECT_EQ(innerBack, S_OK);
    EXPECT_EQ(CurrentPage(), "b");
    EXPECT_EQ(engine->Pages().StackSize(), 2u);
    EXPECT_FALSE(Logged("c InitPage EMPTY EMPTY"));
}

TEST_F(NavigationTest, AnEmptyStackHasNoBottomAndNoCurrentPage)
{
    EXPECT_EQ(engine->Pages().GoBottom(), E_FAIL);
    // A marker pointer that is no real BSTR: the call has to succeed and leave the output
    // untouched, so the value is only compared and never freed.
    BSTR name = reinterpret_cast<BSTR>(this);
    EXPECT_EQ(engine->Pages().GetCurrentPage(&name), S_OK);
    EXPECT_EQ(name, reinterpret_cast<BSTR>(this));
    VARIANT_BOOL bottom = VARIANT_TRUE;
    engine->Pages().IsBottom(&bottom);
    EXPECT_EQ(bottom, VARIANT_FALSE);
}

TEST_F(NavigationTest, AJumpThatChangesThePageReplacesItAndAFailedOneRestoresTheOneBelow)
{
    ASSERT_EQ(Go("a"), S_OK);
    ASSERT_EQ(Go("b"), S_OK);
    Tick(66);
    Take();
    ASSERT_EQ(Jump("c", true), S_OK);
    // The replaced page is exited and unloaded before the new one is initialised, and the stack
    // stays at two entries.
    EXPECT_EQ(Take(), (Calls{"b OnExit backward", "b Unload", "c InitPage EMPTY EMPTY"}));
    EXPECT_EQ(engine->Pages().StackSize(), 2u);
    EXPECT_EQ(CurrentPage(), "c");

    // "c" is already gone when the load of "missing" fails, so the stack drops from two entries to
    // one and "a" below it is restored.
    EXPECT_EQ(Jump("missing", true), E_FAIL);
    EXPECT_EQ(Take(), (Calls{"c OnExit backward", "c Unload", "a RestorePageState BSTR:a left"}));
    EXPECT_EQ(engine->Pages().StackSize(), 1u);
    EXPECT_EQ(CurrentPage(), "a");
    EXPECT_EQ(engine->Pages().ShownIndex(), 0);

    // With false, "d" is added above "a" instead of replacing it, so the stack grows from one
    // entry to two.
    ASSERT_EQ(Jump("d", false), S_OK);
    EXPECT_EQ(engine->Pages().StackSize(), 2u);
    EXPECT_EQ(engine->Input().InputBlocked(), false);
}

TEST_F(NavigationTest, ASlowPageRaisesTheWaitCursorUntilTheTickShowsIt)
{
    GateSlowPage();
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    ASSERT_EQ(Go("a"), S_OK);
    ASSERT_EQ(Go("slow", true), S_OK);
    EXPECT_EQ(CurrentPage(), "a");
    // The cursor is still down after 1000 of ticked time and up after 1600. At 2200 the nesting is
    // still 1, so one pending page raises it only once.
    Tick(1000);
    EXPECT_EQ(engine->Waits().WaitCursorNesting(), 0);
    Tick(600);
    EXPECT_EQ(engine->Waits().WaitCursorNesting(), 1);
    Tick(600);
    EXPECT_EQ(engine->Waits().WaitCursorNesting(), 1);
    ReleaseSlowPage();
    WaitForWorker();
    EXPECT_EQ(CurrentPage(), "slow");
    EXPECT_EQ(engine->Waits().WaitCursorNesting(), 0);
    EXPECT_TRUE(Logged("slow InitPage EMPTY EMPTY"));
}

TEST_F(NavigationTest, ASecondNavigationOrBackCancelsTheSlowPage)
{
    GateSlowPage();
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    ASSERT_EQ(Go("a"), S_OK);
    ASSERT_EQ(Go("slow", true), S_OK);
    Tick(1600);
    ASSERT_EQ(engine->Waits().WaitCursorNesting(), 1);
    // The new navigation takes the wait cursor down at once, although the worker is still held in
    // the gate. Once released, the late load must neither replace "b" nor create a script for
    // "slow".
    ASSERT_EQ(Go("b"), S_OK);
    EXPECT_EQ(engine->Waits().WaitCursorNesting(), 0);
    ReleaseSlowPage();
    WaitForWorker();
    Tick(66);
    EXPECT_EQ(CurrentPage(), "b");
    EXPECT_EQ(scripts.count("slow"), 0u);

    // The earlier release left the gate open, so it is closed again to hold the second load too.
    gateReleased_ = false;
    ASSERT_EQ(Go("slow", true), S_OK);
    // The step back is used up by cancelling the pending page: "b" stays current although "a" lies
    // below it.
    ASSERT_EQ(engine->Pages().Back(1), S_OK);
    EXPECT_EQ(CurrentPage(), "b");
    ReleaseSlowPage();
    WaitForWorker();
    EXPECT_EQ(CurrentPage(), "b");
    EXPECT_EQ(scripts.count("slow"), 0u);
}

TEST_F(NavigationTest, AMissingPageMadeOnTheWorkerEndsOnTheErrorPage)
{
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    ASSERT_EQ(Go("a"), S_OK);
    ASSERT_EQ(Go("missing", true), S_OK);
    WaitForWorker();
    EXPECT_EQ(CurrentPage(), "naverr.page");
    // The error page gets the failure code and the requested name as its two parameters.
    // -2147467259 is E_FAIL, 0x80004005, read as a signed 32-bit number.
    EXPECT_TRUE(Logged("naverr.page InitPage I4:-2147467259 BSTR:missing"));
}

TEST_F(NavigationTest, ARemotePageComesOnlyFromATrustedHostWithTheNavigationsQuery)
{
    using test_support::HttpReply;
    // The process id keeps the setting and the trace log of test runs going on at the same time
    // apart.
    const std::wstring program = L"LumaroRemotePageTest" + std::to_wstring(::getpid());
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(program);
    MakeEngine(osmVMR9);
    AddPage("naverr.page");
    test_support::TestHttpServer server;
    test_support::TestHttpServer elsewhere;
    ASSERT_NE(server.Port(), 0);
    ASSERT_NE(elsewhere.Port(), 0);
    HttpReply page = HttpReply::Ok("<page>\n  <script src='s.js' scriptlang='js'/>\n</page>\n", "text/xml");
    page.pathPrefix = "/remote.page";
    page.repeat = true;
    server.Add(page);
    elsewhere.Add(page);
    HttpReply script = HttpReply::Ok("remote();", "text/javascript");
    script.pathPrefix = "/s.js";
    script.repeat = true;
    server.Add(script);
    const std::string elsewhereUrl = "http://localhost:" + std::to_string(elsewhere.Port()) + "/remote.page";
    HttpReply away = HttpReply::Redirect(elsewhereUrl);
    away.pathPrefix = "/away.page";
    // The redirect has to answer three loads below: LoadPage, the direct Go and the Go on the
    // worker.
    away.repeat = true;
    server.Add(away);
    engine->SetTrustedHosts({L"127.0.0.1"});
    ASSERT_EQ(engine->Resources().SetLanguage(L"Deutsch"), S_OK);

    ComPtr<ILumaroPropertyBag> bag;
    ASSERT_EQ(PropertyBag::CreateInstance(&bag), S_OK);
    bag->AddProperty(Bstr(L"q").Get(), Variant(L"a b"));
    // A property with an empty name is left out of the request, so the expected body holds only q,
    // with its blank escaped as %20.
    bag->AddProperty(Bstr(L"").Get(), Variant(L"unnamed"));
    const std::string url = server.Url("/remote.page");
    ASSERT_EQ(engine->Pages().Navigate(Bstr(Utf8ToWide(url)).Get(), Variant(L"x&y"), Variant(LONG(2)),
                               Variant(static_cast<IUnknown*>(bag.Get())), VARIANT_FALSE, VARIANT_FALSE),
              S_OK);
    EXPECT_EQ(CurrentPage(), url);
    // The page and the script it names make two requests. Waiting for both comes first because the
    // checks index requests[0] and requests[1].
    ASSERT_TRUE(server.WaitForRequests(2));
    auto requests = server.Requests();
    // The "&" inside the first value is sent as %26, as a bare one would split the query into
    // another parameter.
    EXPECT_EQ(requests[0].requestLine, "POST /remote.page?param1=x%26y&param2=2 HTTP/1.0");
    EXPECT_EQ(requests[0].body, "q=a%20b");
    const auto& headers = requests[0].headerLines;
    EXPECT_NE(std::find(headers.begin(), headers.end(), "LumaroLanguage: Deutsch"), headers.end());
    EXPECT_NE(std::find(headers.begin(), headers.end(), "LumaroOSM: VMR9"), headers.end());
    EXPECT_EQ(requests[1].requestLine, "GET /s.js HTTP/1.0");

    // An untrusted host, a trusted name hidden before "@", and a redirect away from the
    // trusted host load nothing, and the host elsewhere is never asked.
    const struct {
        std::string url;
        HRESULT result;
    } refused[] = {
        {elsewhereUrl, MakeHResult(0x88880005)},
        {"http://127.0.0.1@example.invalid/remote.page", MakeHResult(0x88880005)},
        {server.Url("/away.page"), MakeHResult(0x88880006)},
    };
    // LoadPage exposes the specific failure code, while navigating to the same address reports
    // plain E_FAIL and keeps the current page.
    for (const auto& row : refused) {
        Page* loaded = nullptr;
        EXPECT_EQ(engine->Pages().LoadPage(Utf8ToWide(row.url), Variant(), Variant(), nullptr, nullptr, &loaded),
                  row.result)
            << row.url;
        EXPECT_EQ(loaded, nullptr);
        EXPECT_EQ(Go(row.url), E_FAIL) << row.url;
    }
    EXPECT_EQ(CurrentPage(), url);
    // The same refusal on the worker comes after Go has already returned S_OK, so it shows up as
    // the error page instead of a result.
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    ASSERT_EQ(Go(server.Url("/away.page"), true), S_OK);
    WaitForWorker();
    EXPECT_EQ(CurrentPage(), "naverr.page");
    EXPECT_TRUE(elsewhere.Requests().empty());

    // The log is closed before it is read back, so the file holds all that was written.
    GetTraceLog().Close();
    std::stringstream text;
    text << std::ifstream(GetTraceLogPath(program)).rdbuf();
    for (const auto& row : refused)
        EXPECT_NE(text.str().find("Failed to open " + row.url), std::string::npos) << row.url;
}

TEST_F(NavigationTest, TheTickReportsItsChangeCodes)
{
    ASSERT_EQ(Go("a"), S_OK);
    // This tick takes in whatever the navigation itself causes, so the next one starts from a
    // settled page.
    Tick(66);
    EXPECT_EQ(Tick(66), 0);
    // Switching the OSD between ticks is not reported, but it has to be on here so that the script
    // can switch it off during a tick later.
    engine->ShowOSD(VARIANT_TRUE);
    EXPECT_EQ(Tick(66), 0);
    scripts["a"]->refreshes = true;
    EXPECT_EQ(Tick(66), 1);
    scripts["a"]->refreshes = false;
    EXPECT_EQ(Tick(66), 0);
    // The OSD switched during a tick: off by the page's script, on by the chrome's.
    actions["a"] = [this](const std::string& handler) {
        if (handler == "OnTimeElapsed")
            engine->ShowOSD(VARIANT_FALSE);
    };
    EXPECT_EQ(Tick(66), 3);
    Page* chrome = new Page(engine.get());
    chrome->SetName(L"chrome");
    chrome->CreateScriptPage();
    engine->Pages().SetChromePage(chrome);
    // Drops the test's own reference. The chrome page's handler still runs in the next tick, so
    // the engine must hold one of its own.
    chrome->Release();
    actions["chrome"] = [this](const std::string& handler) {
        if (handler == "OnTimeElapsed")
            engine->ShowOSD(VARIANT_TRUE);
    };
    // With this handler gone only the chrome's switch remains, giving 2. The tick after it gives
    // 0, because the OSD is already on.
    actions["a"] = nullptr;
    EXPECT_EQ(Tick(66), 2);
    EXPECT_EQ(Tick(66), 0);
    engine->Script().SetDialogUp(true);
    EXPECT_EQ(Tick(66), 0);

    // In this mode the first tick gives 5, a dialog coming up gives 4 and its closing gives 5
    // again. Each is reported once, and the engine before it gave 0 for a dialog.
    MakeEngine(osmXcard);
    EXPECT_EQ(Tick(66), 5);
    EXPECT_EQ(Tick(66), 0);
    engine->Script().SetDialogUp(true);
    EXPECT_EQ(Tick(66), 4);
    EXPECT_EQ(Tick(66), 0);
    engine->Script().SetDialogUp(false);
    EXPECT_EQ(Tick(66), 5);
}

TEST_F(NavigationTest, ThePageClockPausesWhileADialogIsUp)
{
    // The second 100 falls under the dialog and counts only for the chrome clock, giving 100 and
    // 200. The last 50 then takes the page clock to 150, with no catching up.
    Tick(100);
    engine->Script().SetDialogUp(true);
    Tick(100);
    EXPECT_EQ(engine->Pages().PageClock(), 100u);
    EXPECT_EQ(engine->Pages().ChromeClock(), 200u);
    engine->Script().SetDialogUp(false);
    Tick(50);
    EXPECT_EQ(engine->Pages().PageClock(), 150u);
}

TEST_F(NavigationTest, ShowOsdStartsTheShowAndHideTransitions)
{
    std::vector<LONG> kinds;
    engine->Hooks().startTransition = [&](Page&, LONG kind) { kinds.push_back(kind); };
    engine->ShowOSD(VARIANT_TRUE);
    EXPECT_TRUE(kinds.empty());
    // Without a page no transition starts, yet the OSD state still changes. It is switched off
    // again so that the call after Go is a real change.
    engine->ShowOSD(VARIANT_FALSE);
    ASSERT_EQ(Go("a"), S_OK);
    engine->ShowOSD(VARIANT_TRUE);
    // Showing an OSD that is already on starts no second transition, hence one kShow in the
    // expected list.
    engine->ShowOSD(VARIANT_TRUE);
    engine->ShowOSD(VARIANT_FALSE);
    EXPECT_EQ(kinds, (std::vector<LONG>{OsdEngine::kShow, OsdEngine::kHide}));
    VARIANT_BOOL on = VARIANT_TRUE;
    engine->IsOSDOn(&on);
    EXPECT_EQ(on, VARIANT_FALSE);
}

TEST_F(NavigationTest, AnExchangePlaysTheExitThenTheEnterTransition)
{
    std::vector<std::pair<std::wstring, LONG>> transitions;
    // The name is stored as a string of its own, so an entry stays valid after its page has been
    // unloaded.
    engine->Hooks().startTransition = [&](Page& page, LONG kind) { transitions.emplace_back(page.Name(), kind); };
    ASSERT_EQ(Go("a"), S_OK);
    ASSERT_EQ(Go("b"), S_OK);
    // Input stays blocked from the start of the exchange until the tick has carried it through.
    EXPECT_TRUE(engine->Input().InputBlocked());
    Tick(66);
    EXPECT_FALSE(engine->Input().InputBlocked());
    ASSERT_EQ(engine->Pages().Back(1), S_OK);
    Tick(66);
    using Transition = std::pair<std::wstring, LONG>;
    EXPECT_EQ(transitions,
              (std::vector<Transition>{{L"a", OsdEngine::kExitForward},
                                       {L"b", OsdEngine::kEnterForward},
                                       {L"b", OsdEngine::kExitBackward},
                                       {L"a", OsdEngine::kEnterBackward}}));
}

} // namespace
} // namespace osd_test
