#include "Lumaro/ui/OsdEngineTestHelpers.h"

#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/EngineQueues.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/drawing/ImageLayer.h"
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/resources/DecodedImageCache.h"
#include "Lumaro/ui/resources/ImageLoader.h"
#include "Lumaro/ui/resources/ImageRef.h"
#include "common/GlobalPersist.h"
#include "common/LocalTime.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "common/ProductKeyValues.h"
#include "common/ScriptErrorLog.h"
#include "common/TraceLog.h"
#include "common/http/HttpRequest.h"
#include "common/http/UrlHost.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/Bstr.h"
#include "platform/com/MemoryStream.h"
#include "platform/com/Variant.h"
#include "platform/fs/WidePath.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"

#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <span>
#include <sstream>
#include <thread>

namespace osd_test {
namespace {

struct ItemCase {
    const wchar_t* name;
    DWORD mask;
    HRESULT result;
    bool givesItem;
};

TEST_F(EngineTest, GetItemInfoAnswersEachNamedItem)
{
    const ItemCase cases[] = {
        {L"osd", SCRIPTINFO_IUNKNOWN, S_OK, true},
        {L"OSD", SCRIPTINFO_IUNKNOWN, S_OK, true},
        {L"player", SCRIPTINFO_IUNKNOWN, S_OK, false},
        {L"lumaro", SCRIPTINFO_IUNKNOWN, S_OK, false},
        {L"settings", SCRIPTINFO_IUNKNOWN, S_OK, false},
        {L"status", SCRIPTINFO_IUNKNOWN, TYPE_E_ELEMENTNOTFOUND, false},
        {L"control", SCRIPTINFO_IUNKNOWN, TYPE_E_ELEMENTNOTFOUND, false},
        {L"somethingelse", SCRIPTINFO_IUNKNOWN, S_OK, false},
        {L"osd", SCRIPTINFO_ITYPEINFO, TYPE_E_ELEMENTNOTFOUND, false},
        {L"osd", 0, S_OK, false},
    };
    for (const ItemCase& item : cases) {
        IUnknown* object = nullptr;
        ITypeInfo* typeInfo = reinterpret_cast<ITypeInfo*>(&object);
        EXPECT_EQ(engine->Site().GetItemInfo(item.name, item.mask, &object, &typeInfo), item.result) << item.mask;
        EXPECT_EQ(typeInfo, nullptr);
        EXPECT_EQ(object != nullptr, item.givesItem) << item.mask;
        if (object) {
            EXPECT_EQ(object, static_cast<IUnknown*>(static_cast<ILumaroOSD*>(&engine->Script())));
        }
    }
}

TEST_F(EngineTest, TheDebugSiteIsRefusedOnlyWhileTheDebugFlagIsSet)
{
    void* face = nullptr;
    EXPECT_EQ(engine->QueryInterface(IActiveScriptSiteDebug32::Iid, &face), S_OK);
    ASSERT_NE(face, nullptr);
    BOOL enter = TRUE;
    BOOL call = FALSE;
    static_cast<IActiveScriptSiteDebug32*>(face)->OnScriptErrorDebug(nullptr, &enter, &call);
    EXPECT_EQ(enter, FALSE);
    EXPECT_EQ(call, TRUE);

    MakeEngine(osmOverlay, true);
    face = reinterpret_cast<void*>(1);
    EXPECT_EQ(engine->QueryInterface(IActiveScriptSiteDebug32::Iid, &face), S_FALSE);
    EXPECT_EQ(face, nullptr);
}

TEST_F(EngineTest, EveryFaceAnswersZeroCountsAndTheEngineLivesOn)
{
    const IID faces[] = {ILumaroOSD::Iid,
                         IOsdDrawService::Iid,
                         IOsdScreenService::Iid,
                         IOsdEffectService::Iid,
                         IDispatch::Iid,
                         IOsdHostCallback::Iid,
                         IActiveScriptSite::Iid,
                         IActiveScriptSiteWindow::Iid,
                         IActiveScriptSiteInterruptPoll::Iid};
    for (const IID& iid : faces) {
        IUnknown* face = nullptr;
        ASSERT_EQ(engine->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
        EXPECT_EQ(face->AddRef(), 0u);
        EXPECT_EQ(face->Release(), 0u);
        EXPECT_EQ(face->Release(), 0u);
    }
    void* none = nullptr;
    EXPECT_EQ(engine->QueryInterface(IID_IActiveScript, &none), E_NOINTERFACE);
    VARIANT_BOOL on = VARIANT_TRUE;
    EXPECT_EQ(engine->IsOSDOn(&on), S_OK);
}

TEST_F(EngineTest, ConstructionLeavesEveryWorkerStopped)
{
    EXPECT_TRUE(engine->WorkersStopped());
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    EXPECT_FALSE(engine->WorkersStopped());
}

TEST_F(EngineTest, RasterPositionsBecomeCentredScreenUnits)
{
    engine->Frame().SetRasterSize(640, 480, 1280, 720);
    engine->Frame().SetScreenSize(1280, 720);
    IOsdScreenService* screen = &engine->Draw();
    const struct {
        float x, y, screenX, screenY;
    } cases[] = {{320, 240, 0.0f, 0.0f}, {0, 0, -0.5f, -0.5f}, {640, 480, 0.5f, 0.5f}, {160, 360, -0.25f, 0.25f}};
    for (const auto& point : cases) {
        float x = 9, y = 9;
        ASSERT_EQ(screen->RasterToScreen(point.x, point.y, &x, &y), S_OK);
        EXPECT_FLOAT_EQ(x, point.screenX);
        EXPECT_FLOAT_EQ(y, point.screenY);
    }
    engine->Frame().SetScreenSize(2560, 1440);
    float x = 0, y = 0;
    screen->RasterToScreen(640, 0, &x, &y);
    EXPECT_FLOAT_EQ(x, 0.25f);
    EXPECT_FLOAT_EQ(y, -0.25f);
}

TEST_F(EngineTest, TheSiteGivesTheFramesWindowAndTheScriptLocale)
{
    HWND window = nullptr;
    EXPECT_EQ(engine->Site().GetWindow(&window), S_OK);
    EXPECT_EQ(window, frame.GetHostWindow());
    EXPECT_NE(window, nullptr);
    engine->Site().EnableModeless(FALSE);
    EXPECT_EQ(frame.enabled, FALSE);
    LCID lcid = 0;
    engine->Site().GetLCID(&lcid);
    EXPECT_EQ(lcid, 1033u);
    EXPECT_EQ(engine->Site().QueryContinue(), S_OK);
}

TEST_F(EngineTest, AScriptErrorIsLoggedWithItsSourceAndLineCountedFromOne)
{
    const std::wstring program = L"LumaroOsdLogTest" + std::to_wstring(::getpid());
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(program);
    ASSERT_EQ(RegisterScriptEngine(), S_OK);
    ComPtr<ScriptEngine> script = MakeComObject<ScriptEngine>();
    ComPtr<IActiveScriptParse> parse;
    ASSERT_EQ(script->QueryInterface(IActiveScriptParse::Iid, reinterpret_cast<void**>(&parse)), S_OK);
    ASSERT_EQ(parse->InitNew(), S_OK);
    ASSERT_EQ(script->SetScriptSite(&engine->Site()), S_OK);
    const ScriptSource source{L"throw new Error('page broke');\n", L"/skin/broken.page"};
    ASSERT_EQ(parse->ParseScriptText(source.text.c_str(), nullptr, nullptr, nullptr, ScriptSourceCookie(source), 0,
                                     SCRIPTTEXT_ISVISIBLE, nullptr, nullptr),
              S_OK);
    script->SetScriptState(SCRIPTSTATE_STARTED);
    script->Close();
    GetTraceLog().Close();
    std::ifstream file(GetTraceLogPath(program));
    std::stringstream text;
    text << file.rdbuf();
    const std::string log = text.str();
    EXPECT_NE(log.find("page broke"), std::string::npos) << log;
    EXPECT_NE(log.find("/skin/broken.page\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("line 1, pos 1\r\n"), std::string::npos) << log;
}

TEST_F(EngineTest, ScriptsReachTheEngineAsOsdWithItsEnumerations)
{
    AddPage("a");
    AddPage("b");
    ASSERT_EQ(RegisterScriptEngine(), S_OK);
    RegisterLumaroUIExtTypeLibrary();
    ComPtr<ScriptEngine> script = MakeComObject<ScriptEngine>();
    ComPtr<IActiveScriptParse> parse;
    ASSERT_EQ(script->QueryInterface(IActiveScriptParse::Iid, reinterpret_cast<void**>(&parse)), S_OK);
    ASSERT_EQ(parse->InitNew(), S_OK);
    ASSERT_EQ(script->SetScriptSite(&engine->Site()), S_OK);
    ASSERT_EQ(script->AddNamedItem(L"osd", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE), S_OK);
    ASSERT_EQ(script->AddTypeLib(LIBID_LumaroUIExt, 1, 0, 0), S_OK);
    const wchar_t* code = L"if (osmXcard != 2 || mbSkipCancel != 48 || nrtDismiss != 1 || smNil != -1) throw 1;\n"
                          L"osd.Navigate('a');\n"
                          L"osd.Navigate('b', 5, 'x');\n"
                          L"if (!osd.IsTop() || osd.IsBottom()) throw 2;\n";
    ASSERT_EQ(parse->ParseScriptText(code, nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(script->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
    script->Close();
    EXPECT_EQ(CurrentPage(), "b");
    EXPECT_NE(std::find(log.begin(), log.end(), "b InitPage I4:5 BSTR:x"), log.end());
}

TEST_F(EngineTest, AdjustedAspectRatioFollowsTheSetting)
{
    engine->Frame().SetScreenAspectRatio(1.5f);
    const struct {
        LONG adjust;
        float ratio;
    } cases[] = {{-10, 1.5f / 0.9f}, {0, 1.5f}, {20, 1.5f / 1.25f}};
    for (const auto& row : cases) {
        Settings::MainProcessRecord().aspectRatioAdjust = static_cast<DWORD>(row.adjust);
        EXPECT_FLOAT_EQ(engine->Frame().GetAdjustedAspectRatio(), row.ratio) << row.adjust;
    }
    Settings::MainProcessRecord().aspectRatioAdjust = 0;
}

TEST_F(EngineTest, ATickForgetsSignalledHandlesAndKeepsTheOthers)
{
    HANDLE signalled = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    engine->Script().AddWatchedHandle(signalled);
    engine->Script().AddWatchedHandle(waiting);
    Tick(66);
    EXPECT_EQ(engine->Script().WatchedHandleCount(), 1u);
    Tick(66);
    EXPECT_EQ(engine->Script().WatchedHandleCount(), 1u);
    SetEvent(waiting);
    Tick(66);
    EXPECT_EQ(engine->Script().WatchedHandleCount(), 0u);
}

TEST_F(EngineTest, NamedBagsAreKeptByNameAndUnnamedOnesAreFresh)
{
    ComPtr<ILumaroPropertyBag> first, second, unnamed1, unnamed2;
    Bstr name(L"Recent");
    ASSERT_EQ(engine->Script().GetPropertyBag(name.Get(), &first), S_OK);
    ASSERT_EQ(engine->Script().GetPropertyBag(name.Get(), &second), S_OK);
    EXPECT_EQ(first.Get(), second.Get());
    Bstr otherCase(L"recent");
    ComPtr<ILumaroPropertyBag> third;
    engine->Script().GetPropertyBag(otherCase.Get(), &third);
    EXPECT_NE(third.Get(), first.Get());
    Bstr empty(L"");
    engine->Script().GetPropertyBag(empty.Get(), &unnamed1);
    engine->Script().GetPropertyBag(empty.Get(), &unnamed2);
    ASSERT_TRUE(unnamed1 && unnamed2);
    EXPECT_NE(unnamed1.Get(), unnamed2.Get());
}

TEST_F(EngineTest, ABagSavedInOneEngineIsNamedInTheNext)
{
    ComPtr<ILumaroPropertyBag> bag;
    Bstr name(L"Volumes");
    ASSERT_EQ(engine->Script().GetPropertyBag(name.Get(), &bag), S_OK);
    Bstr key(L"level");
    bag->AddProperty(key.Get(), Variant(LONG{7}));
    ASSERT_EQ(bag->Save(), S_OK);
    bag = nullptr;
    MakeEngine();
    EXPECT_FALSE(engine->Script().HasNamedBag(L"Volumes"));
    engine->Script().LoadGlobalPersist();
    ASSERT_TRUE(engine->Script().HasNamedBag(L"Volumes"));
    ASSERT_EQ(engine->Script().GetPropertyBag(name.Get(), &bag), S_OK);
    Variant level;
    bag->GetPropertyByName(key.Get(), &level);
    EXPECT_EQ(Describe(level), "I4:7");
}

TEST_F(EngineTest, TrustedHostsMatchTheExactHostThatTheHttpClientUses)
{
    engine->SetTrustedHosts({L"trusted.example"});
    const struct {
        const wchar_t* url;
        bool trusted;
    } cases[] = {
        {L"http://trusted.example/page.xml", true},
        {L"https://TRUSTED.Example/page.xml", true},
        {L"http://trusted.example:8080/page.xml", true},
        {L"http://sub.trusted.example/page.xml", false},
        {L"http://trusted.example@evil.example/", false},
        {L"http://user:secret@trusted.example/", false},
        {L"http://trusted.example./", false},
        {L"http://trusted%2Eexample/", false},
        {L"http://evil.example/trusted.example", false},
        {L"trusted.example", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(engine->IsTrustedHost(row.url), row.trusted) << WideToUtf8(row.url);
        UrlHostParts parts;
        HttpRequest request(nullptr);
        if (ParseUrlHost(row.url, parts) && request.Prepare(row.url) == S_OK) {
            EXPECT_EQ(request.Host(), parts.host) << WideToUtf8(row.url);
        }
    }
    HttpRequest request(nullptr);
    ASSERT_EQ(request.Prepare(L"http://trusted.example@evil.example/"), S_OK);
    EXPECT_EQ(request.Host(), L"evil.example");
}

TEST_F(EngineTest, TheStopRoutineUnloadsEveryPageAndStopsEveryWorker)
{
    AddPage("a");
    AddPage("b");
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    ASSERT_EQ(Go("a"), S_OK);
    ASSERT_EQ(Go("b"), S_OK);
    Bstr name(L"kept");
    ComPtr<ILumaroPropertyBag> bag;
    engine->Script().GetPropertyBag(name.Get(), &bag);
    Bstr url(L"http://127.0.0.1:9/none.jpg");
    for (int i = 0; i < 5; ++i)
        engine->CacheThumbnail(url.Get());
    Take();
    engine->StopWorkerThreads(true);
    const std::vector<std::string> calls = Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "a Unload"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "b Unload"), calls.end());
    EXPECT_TRUE(engine->WorkersStopped());
    EXPECT_EQ(engine->Script().NamedBagCount(), 0u);
    EXPECT_EQ(engine->Pages().StackSize(), 0u);
    EXPECT_EQ(engine->Pages().CurrentIndex(), -1);
}

TEST_F(EngineTest, TheStopRoutineLetsTheDevicesGoAndPurgesTheImageCacheOnlyWhenAsked)
{
    test_support::TemporaryFolder folder("stop-routine");
    SetImageCacheDbPath(Utf8ToWide(folder.File("Thumbnail.db")), 1000);
    ImageCache* cache = ImageCache::ForCurrentThread();
    ASSERT_NE(cache, nullptr);
    // A picture from the network, stored and last used on day 10; the stop comes on day 12.
    cache->SetClock([] { return 10 * kFileTimeDay; });
    const BYTE bytes[] = {1, 2, 3};
    ComPtr<IStream> picture;
    ASSERT_EQ(MemoryStream::Create(std::span<const BYTE>(bytes), &picture), S_OK);
    const std::wstring url = L"http://127.0.0.1/old.jpg";
    ASSERT_EQ(cache->Put(url, true, 10 * kFileTimeDay, 3, picture.Get()), S_OK);
    cache->SetClock([] { return 12 * kFileTimeDay; });
    std::int64_t time = 0;
    DWORD size = 0;

    // SDL's silent driver: the machine may have no sound card.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(engine->Resources().OpenSoundDevice(), S_OK);
    ASSERT_NE(engine->Resources().SoundPlayer(), nullptr);
    ASSERT_EQ(engine->Frame().Drawing().backSurface.Create(nullptr, 8, 8), S_OK);
    engine->StopWorkerThreads(false);
    EXPECT_EQ(engine->Resources().SoundPlayer(), nullptr);
    EXPECT_EQ(engine->Frame().Drawing().backSurface.Bits, nullptr);
    EXPECT_EQ(cache->GetEntryInfo(url, &time, &size), S_FALSE) << "kept without the purge";

    engine->StopWorkerThreads(true);
    EXPECT_EQ(cache->GetEntryInfo(url, &time, &size), S_OK) << "gone with the purge";
    cache->SetClock([] { return static_cast<std::int64_t>(GetLocalFileTime()); });
}

TEST_F(EngineTest, ParentalMethodsForwardAndTheTickLowersTheUnlock)
{
    ILumaroParentalControl* parental = nullptr;
    ASSERT_EQ(engine->Script().GetParentalControl(&parental), S_OK);
    VARIANT_BOOL unlocked = VARIANT_FALSE;
    Bstr nothing(L"");
    ASSERT_EQ(parental->UnlockControl(nothing.Get(), &unlocked), S_OK);
    ASSERT_NE(unlocked, VARIANT_FALSE);
    engine->Script().IsParentalControlUnlocked(&unlocked);
    EXPECT_NE(unlocked, VARIANT_FALSE);
    Tick(ParentalControl::kUnlockMilliseconds - 1);
    engine->Script().IsParentalControlUnlocked(&unlocked);
    EXPECT_NE(unlocked, VARIANT_FALSE);
    Tick(1);
    engine->Script().IsParentalControlUnlocked(&unlocked);
    EXPECT_EQ(unlocked, VARIANT_FALSE);
}

TEST_F(EngineTest, BusyCountingStartsTheWaitCursorDelayOnce)
{
    struct NoAbort final : LoadingAbort {
        void Abort() override {}
    } first, second;
    EXPECT_EQ(engine->Waits().BeginBusy(&first, false), nullptr);
    EXPECT_TRUE(engine->Waits().Busy());
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), 0);
    engine->Waits().EndBusy(false);

    EXPECT_EQ(engine->Waits().BeginBusy(&first, true), &first);
    EXPECT_EQ(engine->Waits().BusyAbort(), &first);
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), BusyState::kWaitCursorDelay);
    Tick(100);
    // A second counted begin leaves the running delay alone.
    EXPECT_EQ(engine->Waits().BeginBusy(&second, true), &second);
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), BusyState::kWaitCursorDelay - 100);
    LONG stop = -1;
    ASSERT_EQ(engine->Waits().IsStopRequested(&stop), S_OK);
    EXPECT_EQ(stop, 0);
    engine->Waits().EndBusy(true);
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), BusyState::kWaitCursorDelay - 100);
    engine->Waits().EndBusy(true);
    EXPECT_FALSE(engine->Waits().Busy());
    EXPECT_EQ(engine->Waits().BusyAbort(), nullptr);
    EXPECT_EQ(engine->Waits().WaitCursorCountdown(), 0);

    std::vector<std::string> log;
    ComPtr<RecordingPage> receiver = MakeComObject<RecordingPage>("r", log, nullptr);
    ASSERT_EQ(engine->Script().AdviseEvent(receiver.Get()), S_OK);
    EXPECT_EQ(engine->Script().EventReceiverCount(), 1u);
    EXPECT_EQ(engine->Script().AdviseEvent(nullptr), E_POINTER);
    ComPtr<ILumaro> application;
    EXPECT_EQ(engine->GetAppObject(&application), S_OK);
}

TEST_F(EngineTest, DroppingThePendingPageRunsItsExitAndItsUnloadWhenItLeftTheStack)
{
    AddPage("a");
    AddPage("b");
    MakeEngine();
    ASSERT_EQ(Go("a"), S_OK);
    ASSERT_EQ(Go("b"), S_OK);
    // "a" is left while "b" enters: dropping it runs its PostExit only.
    ASSERT_NE(engine->Pages().PendingPage(), nullptr);
    Take();
    engine->Pages().SetPendingPage(nullptr);
    EXPECT_EQ(Take(), std::vector<std::string>{"a PostExit"});
    EXPECT_EQ(engine->Pages().PendingPage(), nullptr);
    // Going back leaves "b", which is off the stack: its Unload runs with its PostExit.
    ASSERT_EQ(engine->Pages().Back(1), S_OK);
    Take();
    engine->Pages().SetPendingPage(nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"b PostExit", "b Unload"}));
    // The draw list's build drops a pending page whose transitions are over.
    ASSERT_EQ(Go("b"), S_OK);
    ASSERT_NE(engine->Pages().PendingPage(), nullptr);
    Take();
    engine->Frame().BuildDrawList(false);
    EXPECT_EQ(Take(), std::vector<std::string>{"a PostExit"});
    EXPECT_EQ(engine->Pages().PendingPage(), nullptr);
}

TEST_F(EngineTest, ApplyingTheScreenAspectLaysTheChromeAndTheCurrentPageOutAtTheRaster)
{
    for (const char* name : {"status", "a"}) {
        AddPage(name);
        std::ofstream(pageFolder.Path() + name) << "<page><layout><group id='root' root='yes'/></layout></page>\n";
    }
    Page* chrome = nullptr;
    ASSERT_EQ(engine->Pages().LoadPage(L"status", Variant(), Variant(), nullptr, nullptr, &chrome), S_OK);
    engine->Pages().SetChromePage(chrome);
    chrome->Release();
    ASSERT_EQ(Go("a"), S_OK);
    engine->Pages().CompleteExchange();
    Page* current = engine->Pages().StackEntry(engine->Pages().CurrentIndex())->page;
    const auto rootRect = [](Page* page) {
        LONG x = -1, y = -1, width = -1, height = -1;
        if (Group* root = page->RootLayoutGroup()) {
            root->get_x(&x);
            root->get_y(&y);
            root->get_width(&width);
            root->get_height(&height);
        }
        return std::vector<LONG>{x, y, width, height};
    };
    // Each new raster lays both roots out again at its size.
    for (const auto& [width, height] : {std::pair<LONG, LONG>{640, 480}, {800, 600}}) {
        engine->Frame().SetRasterSize(width, height, 1280, 720);
        engine->ApplyScreenAspect();
        EXPECT_EQ(rootRect(chrome), (std::vector<LONG>{0, 0, width, height})) << "chrome at " << width;
        EXPECT_EQ(rootRect(current), (std::vector<LONG>{0, 0, width, height})) << "current at " << width;
    }
    engine->Pages().SetChromePage(nullptr);
}

TEST_F(EngineTest, TheDirect3DWaitCursorFadesOverFiveFramesAtAnEvenSize)
{
    MakeEngine(osmVMR9);
    engine->Frame().SetRasterSize(640, 480, 1000, 720);
    LONG active = -1, width = 0, height = 0;
    float progress = -1, eased = -1;
    // Without a device nothing is drawn (S_FALSE); the fade runs all the same.
    ASSERT_EQ(engine->Frame().DrawWaitCursorModel(nullptr, 80, &active, &width, &height, &progress, &eased), S_FALSE);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(progress, -1.0f);

    engine->Waits().ShowWaitCursorControl(true);
    const float shown[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    for (float expected : shown) {
        ASSERT_EQ(engine->Frame().DrawWaitCursorModel(nullptr, 80, &active, &width, &height, &progress, &eased),
                  S_FALSE);
        EXPECT_FLOAT_EQ(progress, expected);
        EXPECT_FLOAT_EQ(eased, expected * (expected * (expected - 2.7f) + 2.7f));
    }
    // 80 x 1000 / 640 is 125, made even; 80 x 720 / 480 is 120.
    EXPECT_EQ(width, 126);
    EXPECT_EQ(height, 120);

    engine->Waits().ShowWaitCursorControl(false);
    for (float expected : {0.8f, 0.6f, 0.4f, 0.2f, 0.0f}) {
        ASSERT_EQ(engine->Frame().DrawWaitCursorModel(nullptr, 80, &active, &width, &height, &progress, &eased),
                  S_FALSE);
        EXPECT_NEAR(progress, expected, 1e-6);
    }
    progress = -1;
    ASSERT_EQ(engine->Frame().DrawWaitCursorModel(nullptr, 80, &active, &width, &height, &progress, &eased), S_FALSE);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(progress, -1.0f);
}

// Waits (bounded) for a worker to have done what the test waits for.
template <class Done>
bool WaitFor(Done done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST_F(EngineTest, PictureRequestsReadFilesNowAndJobsCloseMissingOnes)
{
    test_support::TemporaryFolder folder("picture-requests");
    SetImageCacheDbPath(Utf8ToWide(folder.File("Thumbnail.db")), 1000);
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);

    const std::string file = folder.File("photo.png");
    test_support::WriteText(file, PngBytes(4, 4));
    ImageRef reference;
    ASSERT_EQ(engine->RequestImage(reference, Utf8ToWide(file), false, false, nullptr, nullptr), S_OK);
    EXPECT_NE(reference.current, nullptr);
    const std::int64_t first = reference.requestedVersion;

    // A given picture is taken with a new version.
    ComPtr<IStream> given = reference.current;
    ASSERT_EQ(engine->RequestImage(reference, reference.name, false, false, given.Get(), nullptr), S_OK);
    EXPECT_GT(reference.requestedVersion, first);
    EXPECT_EQ(reference.current.Get(), given.Get());

    // A missing file goes to a job; the request returns without a picture after its
    // recheck, and the job closes the reference.
    ASSERT_EQ(engine->RequestImage(reference, Utf8ToWide(folder.File("gone.png")), false, false, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(reference.current, nullptr);
    EXPECT_TRUE(WaitFor([&] { return reference.IsClosed(); }));
    EXPECT_EQ(engine->RefreshImage(reference), E_UNEXPECTED);
}

// Under the UTF-8 locale the program sets, cached pictures named beyond ASCII load at
// once, and a name that no file name can carry fails its own request only.
TEST_F(EngineTest, PictureNamesBeyondAsciiLoadAndAnUnconvertibleNameFailsAlone)
{
    struct Utf8Locale {
        Utf8Locale() { std::setlocale(LC_ALL, "C.UTF-8"); }
        ~Utf8Locale() { std::setlocale(LC_ALL, "C"); }
    } locale;
    test_support::TemporaryFolder folder("picture-names");
    SetImageCacheDbPath(Utf8ToWide(folder.File("Thumbnail.db")), 1000);
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    for (const char* name : {"Caf\xC3\xA9.png", "Se\xC3\xB1or \xC3\x85ngstr\xC3\xB6m.png", "\xF0\x9F\x98\x80.png"}) {
        SCOPED_TRACE(name);
        test_support::WriteText(folder.File(name), PngBytes(4, 4));
        ImageRef reference;
        EXPECT_EQ(engine->RequestImage(reference, Utf8ToWide(folder.File(name)), true, false, nullptr, nullptr), S_OK);
        EXPECT_NE(reference.current, nullptr);
    }
    ImageRef broken;
    const std::wstring unconvertible = Utf8ToWide(folder.File("Caf")) + static_cast<wchar_t>(0xD800) + L".png";
    EXPECT_EQ(engine->RequestImage(broken, unconvertible, true, false, nullptr, nullptr),
              HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(broken.current, nullptr);
}

TEST_F(EngineTest, APagesImagesLoadWithItBecomeGlobalWhenItIsShownAndTheNextSetDevicePacksThem)
{
    test_support::TemporaryFolder folder("page-images");
    const std::string picture = folder.File("picture.png");
    test_support::WriteText(picture, PngBytes(8, 6));
    AddPage("pictures");
    std::ofstream(pageFolder.Path() + "pictures")
        << "<page xmlns:t='urn:pictures'><controls><t:c id='c'/></controls></page>\n";
    MakeEngine();
    ImageResource* image = nullptr;
    size_t globalWhileLoading = 99;
    // The control creation of the page asks for the picture while the page loads.
    engine->Hooks().createControl = [&](const std::wstring&, const std::wstring&, Page&, PageObjectEntry&) {
        engine->Frame().AcquireImage(Utf8ToWide(picture).c_str(), 640, 480, &image);
        globalWhileLoading = engine->Frame().Drawing().images.Count();
        return E_FAIL;
    };
    ASSERT_EQ(Go("pictures"), S_OK);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(globalWhileLoading, 0u);
    EXPECT_EQ(engine->Frame().Drawing().images.Count(), 1u);
    // Loaded with the page; the device set-up only packs it.
    const std::int64_t loaded = image->version;
    EXPECT_GT(loaded, 0);
    EXPECT_EQ(image->places[0].page, -1);
    ASSERT_EQ(engine->Frame().SetDevice(nullptr), S_OK);
    EXPECT_EQ(image->version, loaded);
    EXPECT_EQ(image->places[0].page, 0);
    EXPECT_EQ(image->places[0].width, 8);
    EXPECT_EQ(engine->Frame().Drawing().atlas.PageCount(), 1u);
}

TEST_F(EngineTest, WebPicturesAreFetchedOnceAndThenServedFromTheCache)
{
    test_support::TemporaryFolder folder("web-pictures");
    SetImageCacheDbPath(Utf8ToWide(folder.File("Thumbnail.db")), 1000);
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    test_support::TestHttpServer server;
    test_support::HttpReply picture = test_support::HttpReply::Ok(PngBytes(8, 8), "image/png");
    picture.pathPrefix = "/p.jpg";
    server.Add(picture);
    test_support::HttpReply error = test_support::HttpReply::Ok("<html>Not a picture</html>", "text/html");
    error.pathPrefix = "/error.jpg";
    server.Add(error);
    engine->SetTrustedHosts({L"127.0.0.1"});
    const std::wstring url = Utf8ToWide(server.Url("/p.jpg"));

    ImageRef reference;
    bool delivered = true;
    ASSERT_EQ(engine->RequestImage(reference, url, true, true, nullptr, &delivered), S_OK);
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard hold(reference.lock);
        return reference.pending != nullptr;
    }));
    ASSERT_EQ(engine->RefreshImage(reference), S_OK);
    EXPECT_NE(reference.current, nullptr);
    EXPECT_EQ(server.Requests().size(), 1u);

    // The second request is answered from memory at once (a ".png" address would be
    // handed back, not kept).
    ImageRef again;
    ASSERT_EQ(engine->RequestImage(again, url, true, true, nullptr, &delivered), S_OK);
    EXPECT_TRUE(delivered);
    EXPECT_NE(again.current, nullptr);

    // An HTML page served as a picture is neither cached nor delivered.
    const std::wstring page = Utf8ToWide(server.Url("/error.jpg"));
    ImageRef broken;
    ASSERT_EQ(engine->RequestImage(broken, page, true, true, nullptr, nullptr), S_OK);
    ASSERT_TRUE(server.WaitForRequests(2));
    ImageRef later;
    ASSERT_EQ(engine->RequestImage(later, page, true, true, nullptr, &delivered), S_OK);
    EXPECT_FALSE(delivered);
    engine->StopWorkerThreads(false);
    std::int64_t time = 0;
    DWORD size = 0;
    EXPECT_EQ(ImageCache::ForCurrentThread()->GetEntryInfo(page, &time, &size), S_OK);
    std::lock_guard hold(broken.lock);
    EXPECT_EQ(broken.pending, nullptr);
}

TEST_F(EngineTest, AControlsWebPictureComesOnlyFromATrustedHostAndItsRedirectsOnlyToOne)
{
    test_support::TemporaryFolder folder("trusted-pictures");
    SetImageCacheDbPath(Utf8ToWide(folder.File("Thumbnail.db")), 1000);
    using test_support::HttpReply;
    test_support::TestHttpServer server;
    test_support::TestHttpServer elsewhere;
    ASSERT_NE(server.Port(), 0);
    ASSERT_NE(elsewhere.Port(), 0);
    HttpReply picture = HttpReply::Ok(PngBytes(8, 8), "image/png");
    picture.repeat = true;
    elsewhere.Add(picture);
    picture.pathPrefix = "/p.jpg";
    server.Add(picture);
    const std::string elsewherePort = ":" + std::to_string(elsewhere.Port());
    HttpReply away = HttpReply::Redirect("http://localhost" + elsewherePort + "/away.jpg");
    away.pathPrefix = "/away.jpg";
    server.Add(away);
    HttpReply near = HttpReply::Redirect("http://127.0.0.1" + elsewherePort + "/near.jpg");
    near.pathPrefix = "/near.jpg";
    server.Add(near);
    engine->SetTrustedHosts({L"127.0.0.1"});
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);

    const struct {
        std::string url;
        bool delivered;
    } rows[] = {
        // The same server under a host name that is not trusted is never asked.
        {"http://localhost:" + std::to_string(server.Port()) + "/p.jpg", false},
        {"http://127.0.0.1@localhost:" + std::to_string(server.Port()) + "/p.jpg", false},
        {server.Url("/away.jpg"), false},
        {server.Url("/near.jpg"), true},
        {server.Url("/p.jpg"), true},
    };
    ImageRef references[std::size(rows)];
    for (std::size_t index = 0; index < std::size(rows); ++index)
        ASSERT_EQ(engine->RequestImage(references[index], Utf8ToWide(rows[index].url), true, true, nullptr, nullptr),
                  S_OK);
    // The thumbnail worker runs its jobs in order: the last one's picture comes last.
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard hold(references[std::size(rows) - 1].lock);
        return references[std::size(rows) - 1].pending != nullptr;
    }));
    engine->StopWorkerThreads(false);
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        std::lock_guard hold(references[index].lock);
        EXPECT_EQ(references[index].pending != nullptr, rows[index].delivered) << rows[index].url;
    }
    std::vector<std::string> asked;
    for (const auto& request : server.Requests())
        asked.push_back(request.Target());
    EXPECT_EQ(asked, (std::vector<std::string>{"/away.jpg", "/near.jpg", "/p.jpg"}));
    ASSERT_EQ(elsewhere.Requests().size(), 1u);
    EXPECT_EQ(elsewhere.Requests()[0].Target(), "/near.jpg");

    // A script's caching request for an untrusted host asks nobody either.
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    ASSERT_EQ(engine->CacheThumbnail(Bstr(Utf8ToWide(rows[0].url)).Get()), S_OK);
    ImageRef last;
    ASSERT_EQ(engine->RequestImage(last, Utf8ToWide(elsewhere.Url("/last.jpg")), true, true, nullptr, nullptr), S_OK);
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard hold(last.lock);
        return last.pending != nullptr;
    }));
    engine->StopWorkerThreads(false);
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(EngineTest, AWebPictureOfAnUntrustedHostLoadsEmptyWithoutARequest)
{
    test_support::TestHttpServer server;
    test_support::HttpReply picture = test_support::HttpReply::Ok(PngBytes(8, 8), "image/png");
    picture.pathPrefix = "/p.png";
    server.Add(picture);
    PageDownloader downloader(*engine, nullptr);
    ImageLoadSettings settings;
    settings.downloader = &downloader;
    ImageResource image;
    image.name = Utf8ToWide(server.Url("/p.png"));
    EXPECT_EQ(ImageLoader::Load(image, settings), S_OK);
    EXPECT_EQ(image.places[0].width, 0);
    EXPECT_TRUE(server.Requests().empty());
    // Trusted, the same address is fetched.
    engine->SetTrustedHosts({L"127.0.0.1"});
    EXPECT_EQ(ImageLoader::Load(image, settings), S_OK);
    EXPECT_GT(image.places[0].width, 0);
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(EngineTest, APictureRequestCancelledWhileTheServerHoldsItsAnswerEndsWithNothingCached)
{
    test_support::TemporaryFolder folder("cancelled-pictures");
    SetImageCacheDbPath(Utf8ToWide(folder.File("Thumbnail.db")), 1000);
    // Two servers that hold their answer far longer than any test waits (each serves one
    // connection at a time), and one that answers.
    test_support::TestHttpServer holding, holdingControl;
    test_support::HttpReply held = test_support::HttpReply::Ok(PngBytes(8, 8), "image/png");
    held.stallBeforeStatus = std::chrono::minutes(5);
    holding.Add(held);
    holdingControl.Add(held);
    test_support::TestHttpServer answering;
    test_support::HttpReply picture = test_support::HttpReply::Ok(PngBytes(8, 8), "image/png");
    picture.pathPrefix = "/now.jpg";
    answering.Add(picture);
    engine->SetTrustedHosts({L"127.0.0.1"});

    // A picture of a page being created: cancelling the creation ends its load.
    PageCreateJob creation;
    PageDownloader downloader(*engine, nullptr, &creation);
    ImageLoadSettings settings;
    settings.downloader = &downloader;
    ImageResource image;
    image.name = Utf8ToWide(holding.Url("/page.jpg"));
    std::thread cancel([&] {
        if (holding.WaitForRequests(1))
            creation.cancelled = true;
    });
    EXPECT_EQ(ImageLoader::Load(image, settings), E_ABORT);
    cancel.join();

    // A control's picture download: the request is cancelled once it reached the server,
    // and the next job in the queue runs at once.
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    const std::wstring url = Utf8ToWide(holdingControl.Url("/control.jpg"));
    ImageRef reference;
    ASSERT_EQ(engine->RequestImage(reference, url, true, true, nullptr, nullptr), S_OK);
    ASSERT_TRUE(holdingControl.WaitForRequests(1));
    engine->CancelImageRequest(reference);
    ImageRef next;
    ASSERT_EQ(engine->RequestImage(next, Utf8ToWide(answering.Url("/now.jpg")), true, true, nullptr, nullptr), S_OK);
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard hold(next.lock);
        return next.pending != nullptr;
    }));
    engine->StopWorkerThreads(false);
    {
        std::lock_guard hold(reference.lock);
        EXPECT_EQ(reference.pending, nullptr);
    }
    ComPtr<IStream> cached;
    EXPECT_EQ(engine->Resources().FindCachedImage(url, &cached), S_OK);
    EXPECT_EQ(cached, nullptr) << "not kept";
    std::int64_t time = 0;
    DWORD size = 0;
    EXPECT_EQ(ImageCache::ForCurrentThread()->GetEntryInfo(url, &time, &size), S_OK) << "not stored";
}

TEST_F(EngineTest, AnImageLayerThatGoesTakesItsQueuedDownloadsWithIt)
{
    test_support::TemporaryFolder folder("layer-downloads");
    SetImageCacheDbPath(Utf8ToWide(folder.File("Thumbnail.db")), 1000);
    test_support::TestHttpServer server;
    for (const char* path : {"/a.jpg", "/b.jpg", "/c.jpg"}) {
        test_support::HttpReply picture = test_support::HttpReply::Ok(PngBytes(8, 8), "image/png");
        picture.pathPrefix = path;
        server.Add(picture);
    }
    engine->SetTrustedHosts({L"127.0.0.1"});

    // With the workers not started yet both pictures wait in the thumbnail queue.
    auto layer = std::make_unique<ImageLayer>(*engine);
    EXPECT_EQ(layer->SetImages(Utf8ToWide(server.Url("/a.jpg")), Utf8ToWide(server.Url("/b.jpg")), false, true,
                               ImageLayerPlacement{}, false),
              0);
    layer.reset();
    ASSERT_EQ(engine->CacheThumbnail(Bstr(Utf8ToWide(server.Url("/c.jpg"))).Get()), S_OK);
    // The queue runs in order: had the layer's jobs stayed, they would come first.
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    ASSERT_TRUE(server.WaitForRequests(1));
    engine->StopWorkerThreads(false);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Target(), "/c.jpg");
}

// An image layer of a 64 x 64 viewport whose red picture was drawn at once and then
// asked again, asynchronously, at a new placement: its load waits in the image-load
// queue (the workers are not started).
class AsynchronousLoadTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        test_support::WriteText(folder.File("red.png"), PngBytes(8, 8, 0xFFFF0000u));
        engine->Frame().SetViewport(false, 0, 1.0f, 64, 64, 64, 64, 64, 64);
        placement.parentWidth = placement.parentHeight = 32;
    }

    // The layer with its load queued.
    std::unique_ptr<ImageLayer> LoadingLayer()
    {
        auto layer = std::make_unique<ImageLayer>(*engine);
        placement.left = 0;
        EXPECT_EQ(layer->SetImages(Picture(), L"", false, false, placement, false), 1);
        EXPECT_NE(layer->Slot(layer->SlotOfA()).surface.Bits, nullptr);
        placement.left = 8;
        EXPECT_EQ(SetAgain(*layer), 0);
        return layer;
    }

    int SetAgain(ImageLayer& layer) { return layer.SetImages(Picture(), L"", false, true, placement, false); }
    std::wstring Picture() { return Utf8ToWide(folder.File("red.png")); }

    test_support::TemporaryFolder folder{"image-loads"};
    ImageLayerPlacement placement;
};

TEST_F(AsynchronousLoadTest, TheWorkerFillsTheSlotForItsNewestVersionAndTheNextTickRedraws)
{
    const std::unique_ptr<ImageLayer> layer = LoadingLayer();
    const ImageSlot& slot = layer->Slot(layer->SlotOfA());
    EXPECT_EQ(slot.surface.Bits, nullptr);
    EXPECT_EQ(engine->QueuedImageLoads(), 1u);
    // A newer placement's load replaces the queued one.
    placement.left = 16;
    EXPECT_EQ(SetAgain(*layer), 0);
    EXPECT_EQ(engine->QueuedImageLoads(), 1u);
    EXPECT_EQ(Tick(10), 0);

    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return SetAgain(*layer) == 1; }));
    // The picture fills the layer's 16 x 16 pixels inside the slot's border.
    ASSERT_NE(slot.surface.Bits, nullptr);
    EXPECT_EQ(slot.surface.Width, 18);
    EXPECT_EQ(slot.surface.Bits[9 * 18 + 9], 0xFFFF0000u);
    EXPECT_EQ(slot.loadingVersion, 0);
    EXPECT_EQ(Tick(10), 1);
    EXPECT_EQ(Tick(10), 0);
}

TEST_F(AsynchronousLoadTest, AnImageLayerThatGoesTakesItsQueuedImageLoadsWithIt)
{
    std::unique_ptr<ImageLayer> gone = LoadingLayer();
    const std::unique_ptr<ImageLayer> kept = LoadingLayer();
    EXPECT_EQ(engine->QueuedImageLoads(), 2u);
    gone.reset();
    EXPECT_EQ(engine->QueuedImageLoads(), 1u);
    // The job left is the kept layer's.
    ASSERT_EQ(engine->StartWorkerThreads(), S_OK);
    EXPECT_TRUE(WaitFor([&] { return SetAgain(*kept) == 1; }));
}

} // namespace
} // namespace osd_test
