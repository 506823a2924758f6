/*
 * Runs an engine for tests against a fake frame and scripted pages, leaving its effects in plain
 * vectors. When the engine needs a page's script, its createScriptPage hook builds a
 * RecordingPage; the page's handlers append to the fixture's log and then run the action the test
 * stored under that page's name. Host messages take another path, through the window procedure
 * into the frame's record. SetUp must come first, because it registers the component and makes the
 * engine that the other helpers use.
 */
#include "Lumaro/ui/OsdEngineTestHelpers.h"

#include "Lumaro/library/folders/MachineComponent.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassFactory.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"
#include "platform/window/Window.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace osd_test {

namespace {

constexpr wchar_t kFrameClass[] = L"OsdEngineTestFrame";

std::string Narrow(std::wstring_view text)
{
    return WideToUtf8(text);
}

// The user data is null until the constructor has stored the frame, so messages that arrive during
// window creation go unrecorded. Recorded messages still go on to the default procedure.
LRESULT RecordingHostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SYSCOMMAND || message >= WM_APP) {
        if (auto* frame = reinterpret_cast<FakeFrame*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            frame->hostMessages.push_back({message, wParam, lParam});
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

FakeFrame::FakeFrame()
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecordingHostProcedure;
    windowClass.lpszClassName = kFrameClass;
    // Each frame registers the same class name again and the result goes unchecked; the window
    // creation below needs only that the name is known.
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, kFrameClass, L"", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    // The window keeps the frame's address, so the frame must stay in place while the window
    // lives.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

FakeFrame::~FakeFrame()
{
    if (window_)
        DestroyWindow(window_);
}

HRESULT FakeFrame::PlayFiles(const wchar_t* names)
{
    playedFiles.clear();
    // The list ends with an empty name after the last one; the first may be empty.
    const wchar_t* name = names;
    // The test comes after the step, so an empty first name is kept: "", "/a", "/b" and the
    // closing empty name give three entries. Size plus one steps over each name's terminator.
    do {
        playedFiles.emplace_back(name);
        name += playedFiles.back().size() + 1;
    } while (*name);
    return S_OK;
}

std::string PngBytes(int width, int height, std::uint32_t colour)
{
    std::unique_ptr<Bitmap> bitmap;
    EXPECT_EQ(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap), S_OK);
    // Colour 0 skips the clear and leaves the pixels as Create made them.
    if (colour)
        Graphics(bitmap.get()).Clear(colour);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(EncodePng(bitmap->Surface(), &bytes), S_OK);
    return std::string(bytes.begin(), bytes.end());
}

std::string SilentWaveBytes()
{
    const std::uint32_t samples = 800;
    const std::uint32_t dataBytes = samples * 2;
    std::string bytes;
    // Writes the lowest byte first, as RIFF requires: 16000 (0x3E80) in four bytes becomes 80 3E
    // 00 00.
    auto word = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    // The RIFF size leaves out its own eight-byte start: 36 + 1600 = 1636 for a file of 1644
    // bytes.
    word(36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    // The 16 format bytes are PCM, one channel, 8000 samples a second, 16000 bytes a second, 2
    // bytes a sample and 16 bits.
    word(16, 4);
    word(1, 2);
    word(1, 2);
    word(8000, 4);
    word(16000, 4);
    word(2, 2);
    word(16, 2);
    bytes += "data";
    word(dataBytes, 4);
    bytes.append(dataBytes, '\0');
    return bytes;
}

// An error loses its code, and a type without a case shows only its number, so a VT_BOOL reads
// "VT11".
std::string Describe(const VARIANT& value)
{
    switch (value.vt) {
    case VT_EMPTY:
        return "EMPTY";
    case VT_I4:
        return "I4:" + std::to_string(value.lVal);
    case VT_BSTR:
        return "BSTR:" + Narrow(BstrView(value.bstrVal));
    case VT_ERROR:
        return "ERROR";
    default:
        return "VT" + std::to_string(value.vt);
    }
}

// The entry is logged before the action runs, so calls the action provokes are listed after the
// handler that caused them.
HRESULT RecordingPage::Record(const std::string& handler, const std::string& detail)
{
    log_.push_back(name_ + " " + handler + (detail.empty() ? "" : " " + detail));
    if (action_)
        action_(handler);
    return S_OK;
}

HRESULT RecordingPage::InitPage(VARIANT param1, VARIANT param2, ILumaroPropertyBag*)
{
    return Record("InitPage", Describe(param1) + " " + Describe(param2));
}

// Shows what OnExit stored: for page "a" the value reads "BSTR:a left". Without a bag it reads
// "EMPTY".
HRESULT RecordingPage::RestorePageState(ILumaroPropertyBag* pbag)
{
    Variant state;
    if (pbag) {
        Bstr name(L"state");
        pbag->GetPropertyByName(name.Get(), &state);
    }
    return Record("RestorePageState", Describe(state));
}

HRESULT RecordingPage::OnExit(ILumaroPropertyBag* pbag, VARIANT_BOOL fForward)
{
    // The bag is filled before Record, so an action run from this handler finds the state already
    // stored.
    if (pbag) {
        Bstr name(L"state");
        Variant value(Utf8ToWide(name_ + " left"));
        pbag->SetPropertyByName(name.Get(), value);
    }
    return Record("OnExit", fForward != VARIANT_FALSE ? "forward" : "backward");
}

HRESULT RecordingPage::OnMessage(LONG vmsg, VARIANT_BOOL* pfHandled)
{
    // Only a yes is written; otherwise the caller's initial value stands. An action that changes
    // the flag takes effect from the next call.
    if (handles && pfHandled)
        *pfHandled = VARIANT_TRUE;
    return Record("OnMessage", std::to_string(vmsg));
}

HRESULT RecordingPage::OnTimeElapsed(LONG nElapsed, VARIANT_BOOL* pfRefresh)
{
    if (refreshes && pfRefresh)
        *pfRefresh = VARIANT_TRUE;
    return Record("OnTimeElapsed", std::to_string(nElapsed));
}

HRESULT RecordingPage::OnEvent(BSTR bstrEvent)
{
    return Record("OnEvent", Narrow(BstrView(bstrEvent)));
}

// Unlike the other answers, this one is written both ways, so handled must not be null. A missing
// control, or one without the interface, leaves the id empty.
HRESULT RecordingPage::OnSelect(IDispatch* control, VARIANT_BOOL* handled)
{
    ComPtr<ILumaroControl> element;
    Bstr id;
    if (control && SUCCEEDED(control->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(&element)))
        && element)
        element->get_id(&id);
    *handled = handlesSelect ? VARIANT_TRUE : VARIANT_FALSE;
    return Record("OnSelect", Narrow(id.view()));
}

void EngineTest::SetUp()
{
    ASSERT_EQ(RegisterMachineComponent(&cookie_), S_OK);
    MakeEngine();
}

void EngineTest::StartLog()
{
    // The name includes the process id, so test processes running side by side use different
    // names.
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, (logProgram + L"Log").c_str(), 1), ERROR_SUCCESS);
    StartTracing(logProgram);
}

std::string EngineTest::LogText()
{
    GetTraceLog().Close();
    std::stringstream text;
    text << std::ifstream(GetTraceLogPath(logProgram)).rdbuf();
    return text.str();
}

// The workers stop while the engine still exists, and the pages are released before the log they
// refer to is destroyed.
void EngineTest::TearDown()
{
    if (engine) {
        engine->StopWorkerThreads(false);
        engine.reset();
    }
    scripts.clear();
    CoRevokeClassObject(cookie_);
}

void EngineTest::MakeEngine(LONG displayMode, bool debug)
{
    if (engine) {
        engine->StopWorkerThreads(false);
        engine.reset();
    }
    OsdEngineLinks links;
    links.frame = &frame;
    links.displayMode = displayMode;
    links.debug = debug;
    engine = std::make_unique<OsdEngine>(std::move(links));
    engine->Hooks().createScriptPage = [this](Page& page, ILumaroPage** script) {
        const std::string name = Narrow(page.Name());
        // The action is looked up at each handler call, so a test may set or replace it after the
        // page was created.
        HandlerAction action = [this, name](const std::string& handler) {
            if (auto found = actions.find(name); found != actions.end() && found->second)
                found->second(handler);
        };
        ComPtr<RecordingPage> created = MakeComObject<RecordingPage>(name, log, std::move(action));
        // The map keeps one reference and Detach hands the other to the engine, so tests can reach
        // the page through scripts.
        scripts[name] = created;
        *script = created.Detach();
        return S_OK;
    };
    // A new engine starts without the test's pages, so those added earlier are entered again.
    for (const std::string& name : pageNames) {
        PageTableEntry entry{Utf8ToWide(name), {Utf8ToWide(pageFolder.Path() + name)}};
        engine->Pages().InsertPageEntry(std::move(entry));
    }
}

void EngineTest::AddPage(const std::string& name)
{
    std::ofstream(pageFolder.Path() + name) << "<page/>\n";
    pageNames.push_back(name);
    PageTableEntry entry{Utf8ToWide(name), {Utf8ToWide(pageFolder.Path() + name)}};
    engine->Pages().InsertPageEntry(std::move(entry));
}

HRESULT EngineTest::Go(const std::string& name, bool async, bool startSequence, const VARIANT* param1)
{
    Bstr page(Utf8ToWide(name));
    Variant first = param1 ? Variant(*param1) : Variant();
    return engine->Pages().Navigate(page.Get(), first, Variant(), Variant(), startSequence ? VARIANT_TRUE : VARIANT_FALSE,
                            async ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT EngineTest::Jump(const std::string& name, bool changePage)
{
    Bstr page(Utf8ToWide(name));
    return engine->Pages().NavigateJump(page.Get(), Variant(), Variant(), Variant(), VARIANT_FALSE,
                                changePage ? VARIANT_TRUE : VARIANT_FALSE);
}

LONG EngineTest::Tick(DWORD elapsed)
{
    LONG code = 0;
    engine->Tick(nullptr, elapsed, &code);
    return code;
}

std::string EngineTest::CurrentPage()
{
    Bstr name;
    engine->Pages().GetCurrentPage(&name);
    return Narrow(name.view());
}

std::vector<std::string> EngineTest::Take()
{
    // Only the contents move out; the vector itself stays, so the references held by the pages
    // remain valid.
    return std::exchange(log, {});
}

void EngineTest::WaitForWorker()
{
    // Gives up after 10 seconds and ticks anyway, so a stuck worker ends in a failed expectation
    // instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (engine->IsCreatingPage() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Tick(0);
}

} // namespace osd_test
