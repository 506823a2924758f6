// The main program's start with a recording frame and a recording player, for the
// tests that need the program as a process of its own. Every call of the frame and the
// player, and every message box, is appended with its arguments as one line to the
// file LUMARO_TEST_RECORD names. The environment steers the run:
//   LUMARO_TEST_FAIL="<operation> <hex result>"   that frame or player operation
//       (InitXcardOutput, Create, InitMainEngine, CreatePlayer, PlayerStart) fails
//   LUMARO_TEST_DISPLAY_FAILED=1                 the frame reports a failed display
//   LUMARO_TEST_REFUSE=1                          both refusal tests fail
//   LUMARO_TEST_BOX_ANSWER=yes|no                 the answer of every box (no by default)
//   LUMARO_TEST_EXIT_ACTION=<ShutdownMethod>      once the start is over, the pages ask
//       for that exit and confirm it (WM_APP+20, then WM_APP+24 with 1)
// Started with "/restart", the program only records its arguments and ends, so a test
// that restarts it sees the new process without starting a second run.
#include "Lumaro/shell/HostApp.h"
#include "Lumaro/shell/HostWindow.h"
#include "common/Folders.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/ResourceLibrary.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void Record(const std::string& line)
{
    const std::string path = Environment("LUMARO_TEST_RECORD");
    if (path.empty())
        return;
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = write(file, text.data(), text.size());
    close(file);
}

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The result the environment sets for the operation, else S_OK.
HRESULT ResultOf(const std::string& operation)
{
    std::istringstream words(Environment("LUMARO_TEST_FAIL"));
    std::string name;
    std::string result;
    if (words >> name >> result && name == operation)
        return static_cast<HRESULT>(std::stoul(result, nullptr, 16));
    return S_OK;
}

class RecordingFrame final : public IFullScreenFrame {
public:
    explicit RecordingFrame(HWND host) : host_(host) {}

    void Release() override
    {
        Record("Release");
        delete this;
    }
    HRESULT InitXcardOutput() override { return Answer("InitXcardOutput"); }
    HRESULT Create(const FrameCreateParams& params) override
    {
        Record("Create mode=" + std::to_string(params.mode) + " style=" + Hex(params.fullScreenStyleMask)
               + " size=" + std::to_string(params.width) + "x" + std::to_string(params.height)
               + " fullscreen=" + std::to_string(params.startFullScreen) + " debug=" + std::to_string(params.debug)
               + " theme=" + WideToUtf8(params.theme) + " lang=" + WideToUtf8(params.language));
        return ResultOf("Create");
    }
    HRESULT StartStartupThread() override { return Answer("StartStartupThread"); }
    HRESULT StopStartupThread() override
    {
        Record("StopStartupThread");
        if (const std::string action = Environment("LUMARO_TEST_EXIT_ACTION"); !action.empty()) {
            PostMessageW(host_, WM_EXIT_REQUEST, static_cast<WPARAM>(std::stoi(action)), 0);
            PostMessageW(host_, WM_EXIT_CONFIRM, 1, 0);
        }
        return S_OK;
    }
    HRESULT InitMainEngine() override { return Answer("InitMainEngine"); }
    HRESULT Destroy() override { return Answer("Destroy"); }
    BOOL HasDisplayFailed() override
    {
        Record("HasDisplayFailed");
        return Environment("LUMARO_TEST_DISPLAY_FAILED") == "1";
    }
    HRESULT AddVideoFilter(IBaseFilter*, DWORD*) override { return Answer("AddVideoFilter"); }
    HRESULT RemoveVideoFilter(DWORD handle) override { return Answer("RemoveVideoFilter", handle); }
    HRESULT SetStreamVideoSize(DWORD handle, LONG width, LONG height, float) override
    {
        return Answer("SetStreamVideoSize", handle, width, height);
    }
    HRESULT GetStreamAspect(DWORD handle, float*) override { return Answer("GetStreamAspect", handle); }
    HRESULT SetStreamOutput(DWORD handle, float, float, float, float, float) override
    {
        return Answer("SetStreamOutput", handle);
    }
    HRESULT GetStreamVideoSize(DWORD handle, LONG*, LONG*) override { return Answer("GetStreamVideoSize", handle); }
    HRESULT GetScaledAspectRatio(float*) override { return Answer("GetScaledAspectRatio"); }
    HRESULT GetVideoOverscanFractions(float*, float*, float*, float*) override
    {
        return Answer("GetVideoOverscanFractions");
    }
    HRESULT AttachOverlayMixer(IBaseFilter*) override { return Answer("AttachOverlayMixer"); }
    HRESULT DetachOverlayMixer() override { return Answer("DetachOverlayMixer"); }
    HRESULT GetXcardFrame(DWORD**, LONG*, LONG*) override { return Answer("GetXcardFrame"); }
    HRESULT PresentFrame(LONG kind, BOOL flag) override { return Answer("PresentFrame", kind, flag); }
    HRESULT OnCommand(LONG vmsg, BOOL*) override { return Answer("OnCommand", vmsg); }
    BOOL OnChar(UINT code) override
    {
        Answer("OnChar", code);
        return FALSE;
    }
    HRESULT OnActivate(BOOL active, BOOL deferred) override { return Answer("OnActivate", active, deferred); }
    HRESULT SetMinimized(BOOL minimized) override { return Answer("SetMinimized", minimized); }
    HRESULT ShowWindowCommand(BOOL maximize) override { return Answer("ShowWindowCommand", maximize); }
    HRESULT SetFullScreen(BOOL full) override { return Answer("SetFullScreen", full); }
    DWORD IsFullScreen() override
    {
        Answer("IsFullScreen");
        return 0;
    }
    HRESULT SetAspectRatio(float) override { return Answer("SetAspectRatio"); }
    HRESULT SetAntiflickerOverride(DWORD value) override { return Answer("SetAntiflickerOverride", value); }
    HRESULT GetWindow(HWND*) override { return Answer("GetWindow"); }
    HRESULT GetOsd(ILumaroOSD**) override { return Answer("GetOsd"); }
    HRESULT OnMouseWheel(LONG delta) override { return Answer("OnMouseWheel", delta); }
    HRESULT GetResizeGripThreshold(LONG*) override { return Answer("GetResizeGripThreshold"); }
    HRESULT GetTransporterPlacement(LONG*, LONG*, DWORD*, DWORD*) override { return Answer("GetTransporterPlacement"); }
    HRESULT BeginBusy(LONG a, LONG b) override { return Answer("BeginBusy", a, b); }
    HRESULT EndBusy(LONG a) override { return Answer("EndBusy", a); }
    HRESULT FireEvent(const wchar_t* name) override
    {
        Record("FireEvent " + WideToUtf8(name != nullptr ? name : L""));
        return S_OK;
    }
    HRESULT Activate() override { return Answer("Activate"); }
    HRESULT MarkExiting() override { return Answer("MarkExiting"); }
    HRESULT XcardQuery(LONG width, LONG height) override { return Answer("XcardQuery", width, height); }
    HRESULT CaptureStreamFrame(DWORD handle, DWORD*, BYTE**) override { return Answer("CaptureStreamFrame", handle); }
    HRESULT GetDvdParentalLevel(LONG*) override { return Answer("GetDvdParentalLevel"); }
    HRESULT LockParentalControl() override { return Answer("LockParentalControl"); }
    HRESULT GetDevice(IDirect3DDevice9**) override { return Answer("GetDevice"); }
    HRESULT InvalidateLayers() override { return Answer("InvalidateLayers"); }
    HRESULT EnableRendering() override { return Answer("EnableRendering"); }
    HRESULT CapturePicture(void*, LONG width, LONG height) override { return Answer("CapturePicture", width, height); }
    float GetAspectRatio() override
    {
        Answer("GetAspectRatio");
        return 1.0f;
    }
    HRESULT ApplyScreenAspect() override { return Answer("ApplyScreenAspect"); }
    HRESULT AddDemoMessage(LONG vmsg) override { return Answer("AddDemoMessage", vmsg); }
    HRESULT GetAppObject(ILumaro**) override { return Answer("GetAppObject"); }
    BOOL IsBusy() override
    {
        Answer("IsBusy");
        return FALSE;
    }
    HRESULT GetServer(IClassFactory** server) override
    {
        *server = nullptr;
        Answer("GetServer");
        return E_NOTIMPL;
    }
    HRESULT UpdateTopmost() override { return Answer("UpdateTopmost"); }
    LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        Answer("SendToWindow", message, wParam, lParam);
        return 0;
    }
    HRESULT SuspendResume(BOOL resume) override { return Answer("SuspendResume", resume); }
    HRESULT OnPowerResume() override { return Answer("OnPowerResume"); }

private:
    // Records the call with its arguments and answers as the environment says.
    template <class... Arguments>
    HRESULT Answer(const std::string& operation, Arguments... arguments)
    {
        std::string line = operation;
        ((line += " " + std::to_string(arguments)), ...);
        Record(line);
        return ResultOf(operation);
    }

    HWND host_;
};

class RecordingHostPlayer final : public PlayerObject {
public:
    using PlayerObject::PlayerObject;

    HRESULT Start(OSDScreenMode displayMethod, const std::wstring& dataFolder, const std::wstring& programFilterPrefs,
                  const std::wstring& dataFilterPrefs) override
    {
        Record("PlayerStart mode=" + std::to_string(displayMethod) + " " + WideToUtf8(programFilterPrefs) + " "
               + WideToUtf8(dataFilterPrefs));
        const HRESULT hr = ResultOf("PlayerStart");
        return FAILED(hr) ? hr : PlayerObject::Start(displayMethod, dataFolder, programFilterPrefs, dataFilterPrefs);
    }
    void Stop() override
    {
        Record("PlayerStop");
        PlayerObject::Stop();
    }
    void Destroy() override
    {
        Record("PlayerDestroy");
        PlayerObject::Destroy();
    }
};

// Answers every box as the environment says and records the text's id and the box type.
void AnswerBoxes()
{
    std::shared_ptr<ResourceLibrary> resources =
        ResourceLibrary::Load(WideToUtf8(GetInstallPath() + L"LumaroResource.txt"));
    const int answer = Environment("LUMARO_TEST_BOX_ANSWER") == "yes" ? IDYES : IDNO;
    SetMessageBoxAnswer([resources, answer](const std::wstring& text, const std::wstring& caption, UINT type) {
        int id = 0;
        for (int candidate = 10000; candidate <= 10023 && id == 0 && resources; ++candidate)
            id = !text.empty() && resources->LoadString(candidate) == text ? candidate : 0;
        Record("MessageBox " + std::to_string(id) + " type=" + std::to_string(type) + " " + WideToUtf8(caption));
        return (type & 0xF) == MB_YESNO ? answer : IDOK;
    });
}

}

int main(int argc, char** argv)
{
    HostApp::BlockExitSignals();
    std::vector<std::wstring> arguments;
    std::string line = "Run";
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(Utf8ToWide(argv[i]));
        line += std::string(" ") + argv[i];
    }
    Record(line);
    if (argc > 1 && std::strcmp(argv[1], "/restart") == 0)
        return 0;
    AnswerBoxes();
    HostApp::StartParts parts;
    parts.createFrame = [](IFullScreenFrame** frame, HWND host) {
        Record("CreateFrame");
        const HRESULT hr = ResultOf("CreateFrame");
        *frame = SUCCEEDED(hr) ? new RecordingFrame(host) : nullptr;
        return hr;
    };
    parts.createPlayer = [](IFullScreenFrame* frame, PlayerObject** player) {
        Record("CreatePlayer");
        const HRESULT hr = ResultOf("CreatePlayer");
        *player = SUCCEEDED(hr) ? new RecordingHostPlayer(frame) : nullptr;
        return hr;
    };
    if (Environment("LUMARO_TEST_REFUSE") == "1") {
        parts.processorTest = [] { return false; };
        parts.xmlTest = [] { return false; };
    }
    const int result = HostApp::Run(arguments, parts);
    Record("Exit " + std::to_string(result));
    return result;
}
