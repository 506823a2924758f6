// The full-screen frame as an object (its faces, aspect ratio, automation server and
// events) and its start-up screen on a thread of its own (the progress phases, the
// wind-down, an early main engine, Destroy meanwhile, the string tables, a broken
// library).
#include "Lumaro/display/FrameTestHelpers.h"
#include "Lumaro/display/StartupControls.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "common/MediaFileTypes.h"
#include "common/Settings.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComObject.h"
#include "platform/com/Variant.h"
#include "platform/fs/KnownFolders.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/screen/Monitors.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/shell/DropTargets.h"
#include "platform/text/Utf.h"
#include "support/DesktopProgram.h"
#include "support/XServerRun.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace frame_test {

namespace {

// A player whose automation face refuses every interface.
class RefusingPlayer final : public PlayerObject {
public:
    using PlayerObject::PlayerObject;
    // Clears the out pointer before refusing, as COM asks, so a caller that looks at the pointer
    // instead of the result still sees null.
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The frame can still get hold of the player through this second door, which answers S_OK for
    // whatever interface is asked. The pointer is the object itself and no reference is added
    // here, so its lifetime stays with whoever owns the player.
    HRESULT QueryPlayer(REFIID, void** object) override
    {
        *object = static_cast<ILumaroPlayer*>(this);
        return S_OK;
    }
};

// An automation client's event receiver: the names it was invoked with.
class RecordingReceiver final : public ComObject<IDispatch> {
public:
    // Invoke is the one method that does any work. The other three answer E_NOTIMPL, so an event
    // source has to call by dispatch id and cannot look up a name or type information first.
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispId, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                   UINT*) override
    {
        // Records a call only in the exact shape expected: the default member (id 0), called as a
        // method, with a single BSTR argument. A call in another shape still gets S_OK but leaves
        // no name, so it shows up in a test as a missing event.
        if (dispId == 0 && flags == DISPATCH_METHOD && parameters && parameters->cArgs == 1
            && parameters->rgvarg[0].vt == VT_BSTR)
            names.emplace_back(BstrView(parameters->rgvarg[0].bstrVal));
        return S_OK;
    }

    std::vector<std::wstring> names;
};

// Reads a string setting back, which is how the page scripts in these tests report to the C++
// side: they store what they heard and the test compares it.
std::wstring StoredString(const wchar_t* name)
{
    wchar_t buffer[256] = {};
    // The size goes in as bytes, not characters: 256 times the size of wchar_t.
    DWORD size = sizeof buffer;
    Settings::GetString(name, L"", buffer, &size);
    return buffer;
}

// Tells whether a control of the page in front is visible. No page, no such control or a failed
// lookup all count as not visible, which is what lets the test of a page without these controls
// expect a count of 0.
VARIANT_BOOL StartupPageControlVisible(OsdEngine& engine, const wchar_t* id)
{
    const int index = engine.Pages().CurrentIndex();
    // With no page in front the index may be negative or past the stack, so both ends are checked
    // before the entry is dereferenced.
    if (index < 0 || static_cast<std::size_t>(index) >= engine.Pages().StackSize())
        return VARIANT_FALSE;
    Page* page = engine.Pages().StackEntry(index)->page;
    ComPtr<ILumaroControl> control;
    VARIANT_BOOL visible = VARIANT_FALSE;
    if (page && SUCCEEDED(page->GetControl(id, control.GetAddressOf())) && control)
        control->get_visible(&visible);
    return visible;
}

// The start-up page's controls as the frame drives them, recorded on the way: "texts 1",
// "progress <value>", "bar hidden", "texts 0". The phases reaching 0.8 are signalled;
// onFind runs when the controls are looked up, before the first step.
class RecordingStartupControls final : public StartupControls {
public:
    // The engine has to be kept before ShowTexts runs, since that dereferences it to count the
    // visible texts. The hook comes last, so whatever it triggers happens with the real lookup
    // already done.
    void Find(OsdEngine& engine) override
    {
        engine_ = &engine;
        StartupControls::Find(engine);
        if (onFind)
            onFind();
    }
    // The real controls are changed first, so the count below sees the result of this call. Record
    // takes the lock itself and the mutex is not recursive, so it must be called before the lock
    // is taken here.
    void ShowTexts(bool visible) override
    {
        StartupControls::ShowTexts(visible);
        Record(visible ? "texts 1" : "texts 0");
        int shown = 0;
        // Adds one for each text that is visible: 3 when all are shown, 0 when all are hidden or
        // absent.
        for (const wchar_t* id : {L"progress", L"copyright", L"lumarooverlay"})
            shown += StartupPageControlVisible(*engine_, id) == VARIANT_TRUE;
        std::lock_guard hold(lock);
        visibleTexts.push_back(shown);
    }
    // The value and its step are stored under one lock hold, so the two lists agree on how many
    // progress calls there were.
    void SetProgress(float value) override
    {
        StartupControls::SetProgress(value);
        std::lock_guard hold(lock);
        progress.push_back(value);
        steps.push_back("progress");
        // The flag is set under the lock and stays set. The first value of 0.8 or more wakes the
        // waiter; a jump straight to 1.0 would do so too.
        if (value >= 0.8f) {
            phaseTwo = true;
            changed.notify_all();
        }
    }
    void HideBar() override
    {
        StartupControls::HideBar();
        Record("bar hidden");
    }

    // Blocks the test thread until the progress reaches 0.8. The predicate is checked before
    // sleeping, so a signal sent before the wait began is not lost. There is no time limit, so the
    // start-up thread must be running by then.
    void WaitForPhaseTwo()
    {
        std::unique_lock hold(lock);
        changed.wait(hold, [this] { return phaseTwo; });
    }

    // Has to be set before the controls are handed to the frame and the start-up thread is
    // started, as it is read without the lock.
    std::function<void()> onFind;
    // Guards phaseTwo and the three lists, which are filled during the start-up screen. The tests
    // read the lists without it, but only after StopStartupThread or Destroy has returned.
    std::mutex lock;
    std::condition_variable changed;
    bool phaseTwo = false;
    std::vector<float> progress;
    std::vector<std::string> steps;
    // How many of the start-up page's three texts were visible after each ShowTexts.
    std::vector<int> visibleTexts;

private:
    // Not owned. It is null until Find has run.
    OsdEngine* engine_ = nullptr;
    void Record(const char* step)
    {
        std::lock_guard hold(lock);
        steps.emplace_back(step);
    }
};

} // namespace

using FullScreenFrameTest = FrameFixture;

// Checks which interfaces the frame answers to and that its class object hands out the frame
// itself instead of making another one.
TEST_F(FullScreenFrameTest, AnswersExactlyItsFacesAndIsItsOwnClassObject)
{
    MakeFrame();
    IUnknown* identity = nullptr;
    ASSERT_EQ(object->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(&identity)), S_OK);
    // These six must be answered. The three in the next loop are used inside the program and must
    // be refused, although the frame works with them.
    for (const IID& iid : {IRenderClient::Iid, IDDrawExclModeVideoCallback::Iid, IDropTarget::Iid, IClassFactory::Iid,
                           ILumaroAutomationServer::Iid, IDispatch::Iid}) {
        ComPtr<IUnknown> face;
        EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(face.GetAddressOf())), S_OK);
        EXPECT_TRUE(face);
    }
    for (const IID& iid : {IFrameHost::Iid, ILumaroOSD::Iid, IPlayerServices::Iid}) {
        ComPtr<IUnknown> face;
        EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(face.GetAddressOf())), E_NOINTERFACE);
    }

    ComPtr<IClassFactory> server;
    ASSERT_EQ(frame->GetServer(server.GetAddressOf()), S_OK);
    ComPtr<IUnknown> created;
    // COM aggregation passes an outer object here. Any non-null outer must be refused, and the
    // frame's own identity serves as a handy one.
    EXPECT_EQ(server->CreateInstance(identity, IUnknown::Iid, reinterpret_cast<void**>(created.GetAddressOf())),
              CLASS_E_NOAGGREGATION);
    EXPECT_FALSE(created);
    ASSERT_EQ(server->CreateInstance(nullptr, IUnknown::Iid, reinterpret_cast<void**>(created.GetAddressOf())), S_OK);
    // Two COM pointers belong to the same object when their IUnknown pointers are equal, so this
    // shows that the "created" object is the existing frame.
    EXPECT_EQ(created.Get(), identity);
    EXPECT_EQ(server->LockServer(TRUE), S_OK);
    // This raw pointer came with a reference from QueryInterface, which must be given back by
    // hand, unlike those held by ComPtr.
    identity->Release();

    // The frame window is a visible child of the host window.
    HWND window = nullptr;
    ASSERT_EQ(frame->GetWindow(&window), S_OK);
    // The mask keeps just the two bits, and the comparison demands both; a test for non-zero would
    // pass with either one.
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);
}

// With the overlay method there is no Direct3D chain behind the frame, so the calls meant for it
// must fail with a clear code instead of reaching for one.
TEST_F(FullScreenFrameTest, OutsideTheDirect3DMethodTheChainsForwardersAnswerUnexpected)
{
    ASSERT_EQ(MakeAndCreate(Params(osmOverlay)), S_OK);
    DWORD handle = 0;
    LONG width = 0, height = 0;
    float aspect = 0;
    // The calls run in the listed order while this table is built, and the loop below merely
    // compares. A wrong answer is therefore reported by name without hiding the others.
    const std::vector<std::pair<const char*, HRESULT>> results = {
        {"AddVideoFilter", frame->AddVideoFilter(nullptr, &handle)},
        {"RemoveVideoFilter", frame->RemoveVideoFilter(1)},
        {"SetStreamVideoSize", frame->SetStreamVideoSize(1, 720, 576, 1.0f)},
        {"GetStreamAspect", frame->GetStreamAspect(1, &aspect)},
        {"SetStreamOutput", frame->SetStreamOutput(1, 0, 0, 1, 1, 1.0f)},
        {"GetStreamVideoSize", frame->GetStreamVideoSize(1, &width, &height)},
    };
    for (const auto& [name, result] : results)
        EXPECT_EQ(result, E_UNEXPECTED) << name;
    DWORD size = 0;
    BYTE* data = nullptr;
    // The capture call differs from its neighbours: it answers E_FAIL, not E_UNEXPECTED.
    EXPECT_EQ(frame->CaptureStreamFrame(1, &size, &data), E_FAIL);
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(frame->GetDevice(&device), E_UNEXPECTED);
    EXPECT_EQ(device, nullptr);
}

// Two values are told apart here: GetAspectRatio on the frame interface reports what the engine
// uses, while AspectRatio on the object is the ratio set by hand or taken from the monitor.
TEST_F(FullScreenFrameTest, TheAspectRatioIsTheEnginesOrTheMonitorsWhenAutomatic)
{
    MakeFrame();
    EXPECT_EQ(frame->GetAspectRatio(), 1.0f) << "no engine before Create";
    FrameCreateParams params = Params();
    params.player = player;
    ASSERT_EQ(frame->Create(params), S_OK);
    EXPECT_TRUE(object->AutomaticAspect());
    // 1280 by 720 gives about 1.778, the monitor's shape, since no ratio was set.
    EXPECT_FLOAT_EQ(object->AspectRatio(), 1280.0f / 720.0f);
    EXPECT_EQ(frame->GetAspectRatio(), object->StartupEngine()->Frame().GetAdjustedAspectRatio());

    // Setting a non-zero ratio switches the automatic mode off, and the object then reports that
    // ratio unchanged.
    ASSERT_EQ(frame->SetAspectRatio(1.5f), S_OK);
    EXPECT_FALSE(object->AutomaticAspect());
    EXPECT_EQ(object->AspectRatio(), 1.5f);
}

TEST_F(FullScreenFrameTest, AnAutomaticAspectRatioComesFromTheMonitorAtTheNextLayout)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    // The driver is chosen before the host window is remade, so that the new window and the
    // monitor it reports come from the X server.
    folder_test::ScopedEnvironment video("SDL_VIDEODRIVER", "x11");
    RemakeHost(WS_CAPTION);
    ASSERT_NE(host, nullptr);
    FrameCreateParams params = Params();
    // Starts from a fixed ratio, so that the later change to automatic is a real change and not
    // the state the frame began in.
    params.aspectRatio = 1.5f;
    ASSERT_EQ(MakeAndCreate(params), S_OK);
    EXPECT_FALSE(object->AutomaticAspect());
    // Zero stands for automatic. The 1.5 given at creation must be gone and the monitor's shape
    // used in its place.
    ASSERT_EQ(frame->SetAspectRatio(0.0f), S_OK);
    EXPECT_TRUE(object->AutomaticAspect());
    const RECT monitor = GetWindowMonitorRect(object->Window());
    const LONG width = monitor.right - monitor.left;
    const LONG height = monitor.bottom - monitor.top;
    // Keeps the division below from running with a height of zero.
    ASSERT_GT(height, 0);
    EXPECT_FLOAT_EQ(object->AspectRatio(), static_cast<float>(width) / static_cast<float>(height));
}

TEST_F(FullScreenFrameTest, CreateRegistersTheDropTargetOutsideTheXcardMethodAndDestroyRevokesIt)
{
    // Each round builds and tears down a whole frame, once with a method that registers a drop
    // target and once with the one that does not.
    for (const auto& [method, registers] : {std::pair{osmOverlay, true}, std::pair{osmXcard, false}}) {
        SCOPED_TRACE(method);
        ASSERT_EQ(MakeAndCreate(Params(method)), S_OK);
        // The handle is kept now because it is needed after Destroy, when the registration is
        // checked again.
        const HWND window = object->Window();
        EXPECT_EQ(FindDropTarget(window).Get(), registers ? static_cast<IDropTarget*>(object) : nullptr);
        frame->Destroy();
        // Trying to revoke once more must find nothing. In the overlay round this shows that
        // Destroy revoked the target; in the Xcard round there was none to begin with.
        EXPECT_EQ(RevokeDragDrop(window), DRAGDROP_E_NOTREGISTERED);
        Player::Destroy(player);
        frame->Release();
        // The pointer is cleared right after the release, so nothing can use the old frame before
        // the next round makes a new one.
        frame = nullptr;
    }
}

namespace {

// A page whose picture control, over the whole page, takes dropped picture files; its
// script keeps the ids of the controls that told it of a drop as the setting "Dropped".
const char kImageDropPage[] =
    "<page xmlns:c='urn:schemas-kelo-com:ui:controls'><controls>"
    "<c:image id='cover' pos='0,0' size='640,480' accepttype='1'/></controls>"
    "<layout><group id='root' root='yes' size='640,480'><controlgroup id='row' size='640,480'>"
    "<control id='cover'/></controlgroup></group></layout>"
    "<behavior scriptlang='javascript'>function Drops(){}\n"
    "Drops.prototype = new baseClass();\n"
    "var dropped = '';\n"
    "Drops.prototype.OnControlNotify = function(c, nc, p1, p2) {\n"
    "  if (nc == 9) { dropped += c.id + ';'; settings.SetStringValue('Dropped', dropped); }\n"
    "  return 0;\n"
    "};\n"
    "baseClass = Drops;</behavior></page>\n";

// Two picture controls side by side that take picture files, the right one pictures as
// well; the script keeps, as the setting "Dropped", which of them took the focus (the
// drag's feedback) and which the drop.
const char kTwoImageDropPage[] =
    "<page xmlns:c='urn:schemas-kelo-com:ui:controls'><controls>"
    "<c:image id='left' pos='0,0' size='320,480' accepttype='1'/>"
    "<c:image id='right' pos='320,0' size='320,480' accepttype='9'/></controls>"
    "<layout><group id='root' root='yes' size='640,480'><controlgroup id='row' size='640,480'>"
    "<control id='left'/><control id='right'/></controlgroup></group></layout>"
    "<behavior scriptlang='javascript'>function Drops(){}\n"
    "Drops.prototype = new baseClass();\n"
    "var seen = '';\n"
    "Drops.prototype.OnControlNotify = function(c, nc, p1, p2) {\n"
    "  if (nc == 9 || nc == 10) { seen += (nc == 9 ? 'drop ' : 'focus ') + c.id + ';';\n"
    "    settings.SetStringValue('Dropped', seen); }\n"
    "  return 0;\n"
    "};\n"
    "baseClass = Drops;</behavior></page>\n";

// The X window of a top-level window on screen.
unsigned long XWindowOf(HWND window)
{
    // SDL reads the version from the structure to know its layout, so it must be filled in before
    // the query. The result is 0 when there is no SDL window or the query fails, and the caller
    // checks for that.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* sdlWindow = GetTopLevelSdlWindow(window);
    return sdlWindow != nullptr && SDL_GetWindowWMInfo(sdlWindow, &info) == SDL_TRUE ? info.info.x11.window : 0;
}

// Queues one drop event as SDL would send it for the host's window. The begin and complete events
// carry no file.
void PushDesktopDrop(HWND host, Uint32 type, const char* file = nullptr)
{
    SDL_Event event{};
    event.type = type;
    event.drop.windowID = SDL_GetWindowID(GetTopLevelSdlWindow(host));
    // The receiver of an SDL drop event frees the file name with SDL_free, so it needs a copy from
    // SDL's own allocator and not the caller's literal.
    event.drop.file = file ? SDL_strdup(file) : nullptr;
    SDL_PushEvent(&event);
}

} // namespace

// Files dropped from the desktop (SDL's drop events on the host window) reach the picture
// control under the pointer on the page in front through the frame's drop target: a
// picture file is taken and the page hears of it once; a song is refused by the control,
// so the frame drops it with no kinds left and the page hears nothing.
TEST_F(FullScreenFrameTest, ADesktopDropOfAPictureFileReachesAnImageThatTakesPictureFiles)
{
    folder_test::ScopedEnvironment video("SDL_VIDEODRIVER", "offscreen");
    // The file kinds come from this list. It has to be loaded before the drops, since the control
    // decides by kind whether it takes a file.
    MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
    RemakeHost(WS_CAPTION | WS_VISIBLE);
    ASSERT_NE(host, nullptr);
    // The page is written before InitStartupEngine, which loads it.
    WriteProgramFile("startup/themes/default/main.page", kImageDropPage);
    FrameCreateParams params = Params();
    params.extensionsFolder = Utf8ToWide(GetDefaultPluginFolder());
    ASSERT_EQ(MakeAndCreate(params), S_OK);
    ASSERT_EQ(object->InitStartupEngine(), S_OK);
    object->CurrentEngine()->ShowOSD(VARIANT_TRUE);

    // SDL's drop events carry no position here, so the pointer is first moved onto the picture
    // control. The motion must be queued ahead of the drops.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(GetTopLevelSdlWindow(host));
    motion.motion.x = 160;
    motion.motion.y = 120;
    SDL_PushEvent(&motion);
    // The song goes first and the picture second, each as a full begin, file, complete sequence.
    // The picture's suffix is in capitals, so the kind must be found whatever the case.
    for (const char* file : {"/music/song.mp3", "/pictures/Cover.JPG"}) {
        PushDesktopDrop(host, SDL_DROPBEGIN);
        PushDesktopDrop(host, SDL_DROPFILE, file);
        PushDesktopDrop(host, SDL_DROPCOMPLETE);
    }
    Pump();
    // The script appends an entry for each drop it hears. One entry means that the picture arrived
    // once and the song not at all; had both come through, this would read "cover;cover;".
    EXPECT_EQ(StoredString(L"Dropped"), L"cover;");
}

// Another program's drag over the host window on X11: the drop feedback (the focus of the
// picture control under the pointer) follows the drag, the source hears that a picture file
// is taken as a copy and a song is refused, and the drop delivers the file to the control
// under the pointer; a dragged picture (not a file) is taken by the control that takes
// pictures and read from the source at the drop.
TEST_F(FullScreenFrameTest, ADesktopDragMovesTheDropFeedbackAndItsDropDeliversTheFiles)
{
    LUMARO_RUN_TEST_ON_X_SERVER();
    folder_test::ScopedEnvironment video("SDL_VIDEODRIVER", "x11");
    MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
    RemakeHost(WS_CAPTION | WS_VISIBLE);
    ASSERT_NE(host, nullptr);
    WriteProgramFile("startup/themes/default/main.page", kTwoImageDropPage);
    FrameCreateParams params = Params();
    params.extensionsFolder = Utf8ToWide(GetDefaultPluginFolder());
    ASSERT_EQ(MakeAndCreate(params), S_OK);
    ASSERT_EQ(object->InitStartupEngine(), S_OK);
    object->CurrentEngine()->ShowOSD(VARIANT_TRUE);
    Pump();
    // The other program addresses its drag messages to an X window, so the host's own is needed.
    const unsigned long target = XWindowOf(host);
    ASSERT_NE(target, 0u);

    using test_support::DragAnswer;
    // The source's answers once there are count of them (all it has after 20 s).
    const auto answers = [this](test_support::DesktopProgram& source, std::size_t count) {
        // The frame answers from this thread's message loop, so the wait has to keep pumping;
        // merely sleeping would leave the source without an answer. At the deadline the answers so
        // far are returned, and the comparison fails instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (source.Answers().size() < count && std::chrono::steady_clock::now() < deadline) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return source.Answers();
    };
    const DragAnswer copy{"XdndStatus", true, "XdndActionCopy"};
    {
        // Each source lives in its own block, so it is gone before the next one offers the same
        // selection.
        test_support::DesktopProgram source("XdndSelection", {{"text/uri-list", "file:///pictures/Cover.JPG\r\n"}});
        source.Enter(target, {"text/uri-list"});
        // x 100 lies over the left picture and x 500 over the right one, so the two positions move
        // the focus from one to the other.
        source.Position(target, 100, 200);
        EXPECT_EQ(answers(source, 1), std::vector<DragAnswer>{copy});
        EXPECT_EQ(StoredString(L"Dropped"), L"focus left;");
        source.Position(target, 500, 200);
        // The answers accumulate over the whole drag, so the second position is checked with both
        // replies in the list.
        EXPECT_EQ(answers(source, 2), (std::vector<DragAnswer>{copy, copy}));
        EXPECT_EQ(StoredString(L"Dropped"), L"focus left;focus right;");
        source.Drop(target);
        EXPECT_EQ(answers(source, 3).back(), (DragAnswer{"XdndFinished", true, "XdndActionCopy"}));
        EXPECT_EQ(StoredString(L"Dropped"), L"focus left;focus right;drop right;");
        EXPECT_EQ(source.DataRequests(), 1) << "the list is asked for once";
    }
    {
        test_support::DesktopProgram source("XdndSelection", {{"text/uri-list", "file:///music/song.mp3\r\n"}});
        source.Enter(target, {"text/uri-list"});
        source.Position(target, 100, 200);
        // A refusal carries no action. The drop that follows is finished as refused too, and the
        // stored setting stays as the first drag left it.
        EXPECT_EQ(answers(source, 1), (std::vector<DragAnswer>{{"XdndStatus", false, ""}}));
        source.Drop(target);
        EXPECT_EQ(answers(source, 2).back(), (DragAnswer{"XdndFinished", false, ""}));
        EXPECT_EQ(StoredString(L"Dropped"), L"focus left;focus right;drop right;") << "a song is not a picture";
    }
    {
        // Makes a real 4 by 4 PNG in memory, so the source offers picture data and not the name of
        // a file.
        std::vector<std::uint8_t> png;
        SurfacePtr surface;
        ASSERT_EQ(CreateSurface(4, 4, false, &surface), S_OK);
        ASSERT_EQ(EncodePng(surface.get(), &png), S_OK);
        test_support::DesktopProgram source("XdndSelection", {{"image/png", std::string(png.begin(), png.end())}});
        source.Enter(target, {"image/png"});
        source.Position(target, 500, 200);
        EXPECT_EQ(answers(source, 1), std::vector<DragAnswer>{copy});
        EXPECT_EQ(source.DataRequests(), 0) << "nothing is read before the drop";
        source.Drop(target);
        EXPECT_EQ(answers(source, 2).back(), (DragAnswer{"XdndFinished", true, "XdndActionCopy"}));
        // The drop adds one entry and no new "focus right;", because the script hears of no focus
        // change during this drag.
        EXPECT_EQ(StoredString(L"Dropped"), L"focus left;focus right;drop right;drop right;");
        EXPECT_EQ(source.DataRequests(), 1);
    }
}

TEST_F(FullScreenFrameTest, TheAutomationServerAnswersForTheMainEngineAndThePlayer)
{
    MakeFrame();
    // Stands in for the fixture's player in the parameters. It is a local, so the frame has to be
    // destroyed before the test returns, which is why the test tears everything down itself.
    RefusingPlayer refusing(frame);
    FrameCreateParams params = Params();
    params.player = &refusing;
    ASSERT_EQ(frame->Create(params), S_OK);
    ComPtr<ILumaroAutomationServer> server;
    ASSERT_EQ(object->QueryInterface(ILumaroAutomationServer::Iid, reinterpret_cast<void**>(server.GetAddressOf())),
              S_OK);

    ComPtr<ILumaroPlayer> scriptPlayer;
    // The player's own refusal must come through to the script unchanged, with the out pointer
    // left empty.
    EXPECT_EQ(server->get_player(scriptPlayer.GetAddressOf()), E_NOINTERFACE);
    EXPECT_FALSE(scriptPlayer);
    ComPtr<IDispatch> status;
    EXPECT_EQ(server->get_status(status.GetAddressOf()), E_UNEXPECTED) << "the main engine has no status page yet";
    ComPtr<ILumaroSettings> settings;
    EXPECT_EQ(server->get_settings(settings.GetAddressOf()), S_OK);
    EXPECT_TRUE(settings);
    // The engines' faces keep nothing alive: plain pointers.
    ILumaroOSD* osd = nullptr;
    ASSERT_EQ(server->get_osd(&osd), S_OK);
    EXPECT_EQ(osd, static_cast<ILumaroOSD*>(&object->MainEngine()->Script()));

    // Through IDispatch as a script reaches it: "player" by name, dispatch id 0x66.
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"player");
    ASSERT_EQ(server->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 0x66);
    // The references held here are let go before the frame is destroyed and released, so none of
    // them outlives it.
    server = nullptr;
    settings = nullptr;
    frame->Destroy();
    Player::Destroy(player);
    frame->Release();
    frame = nullptr;
}

TEST_F(FullScreenFrameTest, FireEventReachesThePageScriptAndTheAdvisedReceivers)
{
    ASSERT_EQ(MakeAndCreate(Params()), S_OK);
    ASSERT_EQ(object->InitStartupEngine(), S_OK);
    // While the start-up engine is current, its page script hears the event and stores the name.
    ASSERT_EQ(frame->FireEvent(L"lumaro.close"), S_OK);
    EXPECT_EQ(StoredString(L"FiredEvent"), L"lumaro.close");

    ComPtr<RecordingReceiver> receiver = MakeComObject<RecordingReceiver>();
    ComPtr<ILumaroAutomationServer> server;
    ASSERT_EQ(object->QueryInterface(ILumaroAutomationServer::Iid, reinterpret_cast<void**>(server.GetAddressOf())),
              S_OK);
    // Advised after the first event, so "lumaro.close" must not show up in the receiver's list.
    ASSERT_EQ(server->AdviseEvent(receiver.Get()), S_OK);
    // The main engine takes over; its receivers get the next event.
    object->HandOverToMainEngine(nullptr);
    ASSERT_EQ(object->CurrentEngine(), object->MainEngine());
    ASSERT_EQ(frame->FireEvent(L"player.stop"), S_OK);
    EXPECT_EQ(receiver->names, std::vector<std::wstring>{L"player.stop"});
    EXPECT_EQ(StoredString(L"FiredEvent"), L"lumaro.close") << "the start-up page no longer hears events";

    // After this the list has to stay at one name although another event is fired.
    ASSERT_EQ(server->UnadviseEvent(receiver.Get()), S_OK);
    ASSERT_EQ(frame->FireEvent(L"player.play"), S_OK);
    EXPECT_EQ(receiver->names.size(), 1u);
}

TEST_F(FullScreenFrameTest, TheStringTablesAreTheLanguagesWithEnglishFillingWhatItLacks)
{
    // The id "b" exists in English alone, so it shows the filling in; "a" exists in both, so it
    // shows that the chosen language wins.
    WriteProgramFile("startup/Strings/English.xml",
                     "<strings><string id='a'>English a</string><string id='b'>English b</string></strings>\n");
    WriteProgramFile("startup/Strings/German.xml", "<strings><string id='a'>Deutsch a</string></strings>\n");
    struct Case {
        const wchar_t* language;
        const wchar_t* a;
        const wchar_t* b;
    };
    // German gives "Deutsch a" from its own file and "English b" from the fallback. The second
    // round asks for "english" in small letters, though the file is named English.xml.
    for (const Case& c : {Case{L"German", L"Deutsch a", L"English b"}, Case{L"english", L"English a", L"English b"}}) {
        SCOPED_TRACE(WideToUtf8(c.language));
        FrameCreateParams params = Params();
        params.language = c.language;
        ASSERT_EQ(MakeAndCreate(params), S_OK);
        ASSERT_EQ(object->InitStartupEngine(), S_OK);
        // A reference into the start-up engine, so it must not be used after the Destroy below.
        auto& strings = object->StartupEngine()->Resources().StringTable();
        EXPECT_EQ(strings[L"a"], c.a);
        EXPECT_EQ(strings[L"b"], c.b);
        frame->Destroy();
        Player::Destroy(player);
        frame->Release();
        frame = nullptr;
    }
}

TEST_F(FullScreenFrameTest, ABrokenLibraryFileFailsTheMainEngineAsALibraryFailure)
{
    // 4096 equal bytes are no database. The file has to be in place before InitMainEngine, which
    // opens the library.
    std::ofstream(folders.DataFolder() + "MediaLibrary.db", std::ios::binary) << std::string(4096, '\x5A');
    ASSERT_EQ(MakeAndCreate(Params()), S_OK);
    EXPECT_EQ(frame->InitMainEngine(), FullScreenFrame::kLibraryFailed);
}

using FrameStartupTest = FrameFixture;

// Follows a full start-up: phase one, phase two, then the wind-down, with the main engine current
// at the end.
TEST_F(FrameStartupTest, TheProgressRisesThroughBothPhasesAndTheScreenWindsDownWhenTheMainEngineIsReady)
{
    ASSERT_EQ(MakeAndCreate(Params()), S_OK);
    auto owned = std::make_unique<RecordingStartupControls>();
    // Taken before ownership moves to the frame. It stays good as long as the frame keeps these
    // controls.
    RecordingStartupControls& controls = *owned;
    object->SetStartupControls(std::move(owned));
    ASSERT_EQ(frame->StartStartupThread(), S_OK);
    // Without this wait the stop could come during phase one, and the checks on sixty steps would
    // fail.
    controls.WaitForPhaseTwo();
    ASSERT_EQ(frame->StopStartupThread(), S_OK);

    ASSERT_FALSE(controls.steps.empty());
    EXPECT_EQ(controls.steps.front(), "texts 1");
    // The wind-down is the last three steps. Stepping back by three is possible because phase two
    // was reached, which means that many steps are already recorded.
    const std::vector<std::string> ending(controls.steps.end() - 3, controls.steps.end());
    EXPECT_EQ(ending, (std::vector<std::string>{"progress", "bar hidden", "texts 0"}));
    // 62 is sixty steps of phase one, at least one of phase two and the final 1.0 of the
    // wind-down.
    ASSERT_GE(controls.progress.size(), 62u) << "sixty steps of phase one, then phase two";
    EXPECT_EQ(controls.progress.front(), 0.0f);
    // The loop leaves out the last value, which belongs to the wind-down and is checked on its own
    // below.
    for (std::size_t i = 1; i + 1 < controls.progress.size(); ++i)
        EXPECT_GE(controls.progress[i], controls.progress[i - 1]) << i;
    // Counting from zero, index 59 is the sixtieth and last step of phase one, and index 60 the
    // first of phase two.
    EXPECT_LT(controls.progress[59], 0.8f);
    EXPECT_GE(controls.progress[60], 0.8f);
    EXPECT_EQ(controls.progress.back(), 1.0f);
    // The texts of the start-up page were shown, then hidden, and the main engine took over.
    EXPECT_EQ(controls.visibleTexts, (std::vector<int>{3, 0}));
    EXPECT_EQ(object->CurrentEngine(), object->MainEngine());
    Pump();
}

TEST_F(FrameStartupTest, AMainEngineReadyBeforeTheFirstStepStillGetsOneStepAndTheWholeWindDown)
{
    ASSERT_EQ(MakeAndCreate(Params()), S_OK);
    auto owned = std::make_unique<RecordingStartupControls>();
    RecordingStartupControls& controls = *owned;
    // Find runs before the first progress step, so the ready signal is already set when the phases
    // begin.
    controls.onFind = [this] { object->SignalMainEngineReady(); };
    object->SetStartupControls(std::move(owned));
    ASSERT_EQ(frame->StartStartupThread(), S_OK);
    ASSERT_EQ(frame->StopStartupThread(), S_OK);
    // 0.0 is the one step that is still made, and 1.0 comes from the wind-down; nothing lies
    // between them.
    EXPECT_EQ(controls.progress, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(controls.steps, (std::vector<std::string>{"texts 1", "progress", "progress", "bar hidden", "texts 0"}));
    EXPECT_EQ(object->CurrentEngine(), object->MainEngine());
}

TEST_F(FrameStartupTest, DestroyDuringTheStartupScreenEndsItsLoopsAndSkipsTheHandOver)
{
    ASSERT_EQ(MakeAndCreate(Params()), S_OK);
    auto owned = std::make_unique<RecordingStartupControls>();
    RecordingStartupControls& controls = *owned;
    object->SetStartupControls(std::move(owned));
    ASSERT_EQ(frame->StartStartupThread(), S_OK);
    // Called straight after the start, without waiting for phase two, so it meets the screen in
    // phase one.
    ASSERT_EQ(frame->Destroy(), S_OK);
    EXPECT_EQ(object->CurrentEngine(), object->StartupEngine());
    // "bar hidden" and "texts 0" belong to the wind-down, so neither may appear when the screen is
    // cut short.
    for (const std::string& step : controls.steps)
        EXPECT_TRUE(step == "texts 1" || step == "progress") << step;
    // At least one step must have been made, and the next check, below 0.8, shows that the loop
    // ended before phase two.
    ASSERT_FALSE(controls.progress.empty());
    EXPECT_LT(controls.progress.back(), 0.8f);
    Player::Destroy(player);
    frame->Release();
    frame = nullptr;
}

TEST_F(FrameStartupTest, AStartupPageWithoutItsControlsRunsEveryPhase)
{
    // The page holds nothing but an empty root group, so the lookups of the bar and the texts find
    // nothing.
    WriteProgramFile("startup/themes/default/main.page",
                     "<page><layout><group id='root' root='yes'/></layout></page>\n");
    ASSERT_EQ(MakeAndCreate(Params()), S_OK);
    auto owned = std::make_unique<RecordingStartupControls>();
    RecordingStartupControls& controls = *owned;
    object->SetStartupControls(std::move(owned));
    ASSERT_EQ(frame->StartStartupThread(), S_OK);
    controls.WaitForPhaseTwo();
    ASSERT_EQ(frame->StopStartupThread(), S_OK);
    // The progress is recorded even with no bar to move, so the phases and the wind-down can still
    // be followed here.
    EXPECT_EQ(controls.progress.back(), 1.0f);
    EXPECT_EQ(controls.steps.back(), "texts 0");
    // Both calls, to show and to hide, count 0 because the controls are not on the page.
    EXPECT_EQ(controls.visibleTexts, (std::vector<int>{0, 0}));
    EXPECT_EQ(object->CurrentEngine(), object->MainEngine());
}

// The render thread draws the current engine, the start-up screen's, while that screen's
// thread starts it and sets its video layout: the values it reads (the display method,
// the frame, the video layout) need no order with the start. The render side here waits
// on a relaxed flag, which ThreadSanitizer counts as no order, as there is none in the
// program.
TEST_F(FrameStartupTest, TheRenderSideReadsTheStartupEngineWhileItsThreadStartsIt)
{
    ASSERT_EQ(MakeAndCreate(Params()), S_OK);
    auto owned = std::make_unique<RecordingStartupControls>();
    std::atomic<bool> started{false};
    // The hook captures locals by reference and runs during the start-up, so the start-up thread
    // has to be stopped before the test returns.
    owned->onFind = [&] {
        started.store(true, std::memory_order_relaxed);
        object->SignalMainEngineReady();
    };
    object->SetStartupControls(std::move(owned));
    OsdEngine* engine = object->StartupEngine();
    // Starts at -1, a value the checks below do not accept, so a 0 shows that the render side
    // really read the layout. The failure code in background serves the same purpose.
    LONG layout[2] = {-1, -1};
    HRESULT background = E_FAIL;
    std::thread render([&] {
        while (!started.load(std::memory_order_relaxed))
            std::this_thread::yield();
        layout[0] = engine->Frame().VideoLayout(0);
        layout[1] = engine->Frame().VideoLayout(1);
        ComPtr<IDirect3DTexture9> texture;
        background = engine->Frame().GetBackgroundImage(texture.GetAddressOf());
    });
    // EXPECT and not ASSERT: a return from here would destroy a thread that has not been joined,
    // which ends the whole program.
    EXPECT_EQ(frame->StartStartupThread(), S_OK);
    // Set already when the start-up screen found its controls; else the wait ends here.
    started.store(true, std::memory_order_relaxed);
    // Joining also orders the render thread's writes before the checks below, so layout and
    // background need no lock.
    render.join();
    ASSERT_EQ(frame->StopStartupThread(), S_OK);
    EXPECT_EQ(layout[0], 0);
    EXPECT_EQ(layout[1], 0);
    // The start-up theme has no background picture.
    EXPECT_EQ(background, S_FALSE);
}

}
