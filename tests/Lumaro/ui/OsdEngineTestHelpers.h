#pragma once
// An engine as the frame runs it, for the engine's tests: a fake frame with a host
// window of the window layer and a redraw counter, a page table of names whose files
// hold an empty page, and script pages that record every handler call, by page name,
// and run what the test asks from inside a handler.
//
// Records: "a InitPage <param1> <param2>", "a RestorePageState <bag's "state">",
// "a OnExit forward|backward", "a PostExit", "a Unload", "a Compact",
// "a OnMessage <vmsg>", "a OnTimeElapsed <ms>", "a OnEvent <name>", "a OnSelect <id>". A parameter is
// written as its type and text ("I4:5", "BSTR:x", "EMPTY").
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "platform/com/ComObject.h"
#include "platform/fs/IsolatedFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace osd_test {

// A message the host window received (sent, or posted and dispatched).
struct HostMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool operator==(const HostMessage&) const = default;
};

class FakeFrame final : public IOsdFrameLink {
public:
    FakeFrame();
    ~FakeFrame();
    void Redraw() override { ++redraws; }
    HWND GetHostWindow() override { return window_; }
    void EnableHostWindow(BOOL enable) override { enabled = enable; }
    void HideCursor() override { ++cursorHides; }
    void ShowContextMenu() override { ++contextMenus; }
    // Keeps the list as its names, the empty ones included.
    HRESULT PlayFiles(const wchar_t* names) override;
    HRESULT StartScreenSaver(BOOL playVideo) override
    {
        screenSavers.push_back(playVideo);
        return S_OK;
    }
    HostCallbacks* GetHostCallbacks() override { return hostCallbacks; }
    PlayerHostInterface* GetPlayerHost() override { return nullptr; }

    int redraws = 0;
    std::vector<BOOL> screenSavers;
    std::vector<std::wstring> playedFiles;
    // The host window's WM_SYSCOMMAND and WM_APP messages, in the order received.
    std::vector<HostMessage> hostMessages;
    HostCallbacks* hostCallbacks = nullptr;
    int cursorHides = 0;
    int contextMenus = 0;
    BOOL enabled = TRUE;

private:
    HWND window_ = nullptr;
};

// What a recording page does inside a handler, given the handler's name.
using HandlerAction = std::function<void(const std::string& handler)>;

class RecordingPage final : public ComObject<ILumaroPage> {
public:
    RecordingPage(std::string name, std::vector<std::string>& log, HandlerAction action)
            : name_(std::move(name)),
              log_(log),
              action_(std::move(action))
    {}

    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT InitPage(VARIANT param1, VARIANT param2, ILumaroPropertyBag* pbag) override;
    HRESULT RestorePageState(ILumaroPropertyBag* pbag) override;
    HRESULT OnExit(ILumaroPropertyBag* pbag, VARIANT_BOOL fForward) override;
    HRESULT PostExit() override { return Record("PostExit"); }
    HRESULT Unload() override { return Record("Unload"); }
    HRESULT Compact() override { return Record("Compact"); }
    HRESULT OnMessage(LONG vmsg, VARIANT_BOOL* pfHandled) override;
    HRESULT OnTimeElapsed(LONG nElapsed, VARIANT_BOOL* pfRefresh) override;
    // Records "OnSelect <control id>" and answers handlesSelect.
    HRESULT OnSelect(IDispatch* control, VARIANT_BOOL* handled) override;
    HRESULT OnControlNotify(IDispatch*, LONG, VARIANT, VARIANT, VARIANT*) override { return S_OK; }
    HRESULT OnEvent(BSTR bstrEvent) override;
    HRESULT ShowTooltip(BSTR) override { return S_OK; }

    // What OnMessage and OnTimeElapsed answer.
    bool handles = false;
    bool refreshes = false;
    bool handlesSelect = false;

private:
    HRESULT Record(const std::string& handler, const std::string& detail = {});

    std::string name_;
    std::vector<std::string>& log_;
    HandlerAction action_;
};

std::string Describe(const VARIANT& value);
// The bytes of a PNG picture of that size in one ARGB colour (transparent by default).
std::string PngBytes(int width, int height, std::uint32_t colour = 0);
// The bytes of a short mono 16-bit PCM wave of silence (800 samples at 8 kHz).
std::string SilentWaveBytes();

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the engine (again) with a display mode and a debug flag.
    void MakeEngine(LONG displayMode = osmOverlay, bool debug = false);
    // Adds a page of that name to the page table, with an empty page file.
    void AddPage(const std::string& name);
    HRESULT Go(const std::string& name, bool async = false, bool startSequence = false,
               const VARIANT* param1 = nullptr);
    HRESULT Jump(const std::string& name, bool changePage);
    LONG Tick(DWORD elapsed);
    std::string CurrentPage();
    // The calls recorded since the last Take, and forgets them.
    std::vector<std::string> Take();
    // Ticks with no time until the page-creation worker is idle and the slot is taken.
    void WaitForWorker();
    // Starts the trace log, switched on, for the rest of the test; what it holds when read
    // (reading closes it).
    void StartLog();
    std::string LogText();

    folder_test::IsolatedFolders folders;
    folder_test::TemporaryFolder pageFolder;
    FakeFrame frame;
    std::unique_ptr<OsdEngine> engine;
    std::vector<std::string> log;
    // Run inside the handlers of the page of that name.
    std::map<std::string, HandlerAction> actions;
    // The recording page of each page name, as last created.
    std::map<std::string, ComPtr<RecordingPage>> scripts;
    std::vector<std::string> pageNames;
    DWORD cookie_ = 0;
    const std::wstring logProgram = L"LumaroEngineTest" + std::to_wstring(::getpid());
};

} // namespace osd_test
