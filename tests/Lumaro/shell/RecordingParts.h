/*
 * Stands in for the frame and the player so that a test can read from a text file what the shell
 * called, in which order and with which numbers. Most frame methods go through Answer, which
 * writes the line with Record and takes the result from ResultOf; the few that return something
 * else write their line and answer from members or the environment. The player passes starting and
 * ending on to PlayerObject and only records requests to play, drive events and power changes.
 * Both settings are read from the environment again at each call, so they can differ from one call
 * to the next.
 */
#pragma once
// A frame and a player that append every call, with its arguments, as one line to the
// file LUMARO_TEST_RECORD names, and answer as LUMARO_TEST_FAIL says ("<operation>
// <hex result>": that operation fails). The test host program runs the shell with
// them; the in-process host window tests use them directly.
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/shell/HostWindow.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/Lumaro.h"
#include "idl/LumaroOSD.h"
#include "platform/devices/XcardBoard.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace shell_test {

// An unset variable and an empty one both give an empty string, so callers cannot tell them apart.
inline std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Without a record file, or when it cannot be opened, the line is dropped silently and the caller
// carries on.
inline void Record(const std::string& line)
{
    const std::string path = Environment("LUMARO_TEST_RECORD");
    if (path.empty())
        return;
    // The file is opened anew for each line. O_APPEND puts every write at the current end, so
    // several threads or processes can share one file without overwriting each other, and
    // O_CLOEXEC keeps the descriptor out of programs the shell starts.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    // The line end is added first so that the whole line goes out in a single write and lines from
    // different threads do not mix.
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = write(file, text.data(), text.size());
    close(file);
}

// Eight digits with leading zeros: E_FAIL becomes "0x80004005" and S_OK "0x00000000".
inline std::string Hex(HRESULT hr)
{
    // The text takes ten characters and its end mark, so 16 is enough.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The result the environment sets for the operation, else S_OK.
inline HRESULT ResultOf(const std::string& operation)
{
    // Only the first two words count, so one operation can fail at a time. With "Create 80004005",
    // ResultOf("Create") gives E_FAIL and every other operation S_OK.
    std::istringstream words(Environment("LUMARO_TEST_FAIL"));
    std::string name;
    std::string result;
    // The name must match exactly, including case. The number may start with 0x; text that is no
    // hexadecimal number makes std::stoul throw.
    if (words >> name >> result && name == operation)
        return static_cast<HRESULT>(std::stoul(result, nullptr, 16));
    return S_OK;
}

// A frame that draws nothing. It keeps just enough state to answer the shell's questions: full
// screen or not, busy or not, and the objects and picture a test has set.
class RecordingFrame final : public IFullScreenFrame {
public:
    explicit RecordingFrame(HWND host) : host_(host) {}

    // What the in-process tests hand out: the application object and the engine (none
    // until set; the frame holds no reference) and the busy answer.
    void UseScriptObjects(ILumaro* app, ILumaroOSD* osd)
    {
        app_ = app;
        osd_ = osd;
    }
    // The Xcard TV picture GetXcardFrame hands out (none until set; the test keeps it).
    void UseXcardPicture(DWORD* pixels, LONG width, LONG height)
    {
        xcardPicture_ = pixels;
        xcardWidth_ = width;
        xcardHeight_ = height;
    }
    // Busy from the IsBusy call after the next `afterCalls` ones.
    void SetBusy(bool busy, int afterCalls = 0)
    {
        busy_ = busy;
        callsBeforeBusy_ = afterCalls;
    }

    // Deletes the frame at the first call, without counting references, so it must have been
    // created with new and must not be used afterwards.
    void Release() override
    {
        Record("Release");
        delete this;
    }
    // The Xcard output needs the board from the class table: "XcardBoard" records that
    // the program's start entered one there.
    HRESULT InitXcardOutput() override
    {
        // Answered first, so "InitXcardOutput" comes before "XcardBoard" in the record. The result
        // is the one from the environment, whether or not a board is found.
        const HRESULT result = Answer("InitXcardOutput");
        IXcardDevice* board = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_XcardDevice, nullptr, CLSCTX_INPROC_SERVER, IXcardDevice::Iid,
                                       reinterpret_cast<void**>(&board)))) {
            Record("XcardBoard");
            board->Release();
        }
        return result;
    }
    HRESULT Create(const FrameCreateParams& params) override
    {
        // Kept even when Create is set to fail, so IsFullScreen reports the requested start mode
        // either way.
        fullScreen_ = params.startFullScreen;
        Record("Create mode=" + std::to_string(params.mode) + " style=" + Hex(params.fullScreenStyleMask)
               + " size=" + std::to_string(params.width) + "x" + std::to_string(params.height)
               + " fullscreen=" + std::to_string(params.startFullScreen) + " debug=" + std::to_string(params.debug)
               + " theme=" + WideToUtf8(params.theme) + " lang=" + WideToUtf8(params.language)
               + " saver=" + WideToUtf8(params.screenSaverVideo));
        return ResultOf("Create");
    }
    HRESULT StartStartupThread() override { return Answer("StartStartupThread"); }
    HRESULT StopStartupThread() override
    {
        // Answers S_OK whatever LUMARO_TEST_FAIL says. With LUMARO_TEST_EXIT_ACTION set it also
        // plays the user leaving the program: the request carries the action's number, then the
        // confirmation carries 1. Both are posted, not sent, so this call returns without waiting
        // for them and the window gets them in this order.
        Record("StopStartupThread");
        if (const std::string action = Environment("LUMARO_TEST_EXIT_ACTION"); !action.empty()) {
            PostMessageW(host_, WM_EXIT_REQUEST, static_cast<WPARAM>(std::stoi(action)), 0);
            PostMessageW(host_, WM_EXIT_CONFIRM, 1, 0);
        }
        return S_OK;
    }
    HRESULT InitMainEngine() override { return Answer("InitMainEngine"); }
    // Never returns with LUMARO_TEST_BLOCK_DESTROY=1: a teardown that blocks.
    HRESULT Destroy() override
    {
        // Recorded before the loop, so the file shows that the teardown began even if it never
        // ends.
        const HRESULT hr = Answer("Destroy");
        while (Environment("LUMARO_TEST_BLOCK_DESTROY") == "1")
            std::this_thread::sleep_for(std::chrono::seconds(1));
        return hr;
    }
    // Returns a BOOL, so it has a variable of its own in place of LUMARO_TEST_FAIL; any value but
    // "1" means that the display works.
    BOOL HasDisplayFailed() override
    {
        Record("HasDisplayFailed");
        return Environment("LUMARO_TEST_DISPLAY_FAILED") == "1";
    }
    HRESULT AddVideoFilter(IBaseFilter*, DWORD*) override { return Answer("AddVideoFilter"); }
    HRESULT RemoveVideoFilter(DWORD handle) override { return Answer("RemoveVideoFilter", handle); }
    HRESULT SetStreamVideoSize(DWORD handle, LONG width, LONG height, float) override
    {
        // The aspect, a float, is left out of the line, as floats are in the other methods: handle
        // 3 at 720 by 576 gives "SetStreamVideoSize 3 720 576".
        return Answer("SetStreamVideoSize", handle, width, height);
    }
    // The aspect is not written even though the answer may be S_OK, so the caller keeps the value
    // it had. The other methods with unnamed out parameters do the same.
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
    HRESULT GetXcardFrame(DWORD** buffer, LONG* width, LONG* height) override
    {
        *buffer = xcardPicture_;
        *width = xcardWidth_;
        *height = xcardHeight_;
        // The picture is handed out before the answer is chosen, so the out parameters are set
        // even when the call is told to fail. Until a test sets a picture, the buffer is null and
        // both sizes are 0.
        return Answer("GetXcardFrame");
    }
    HRESULT PresentFrame(LONG kind, BOOL flag) override { return Answer("PresentFrame", kind, flag); }
    HRESULT OnCommand(LONG vmsg, BOOL*) override { return Answer("OnCommand", vmsg); }
    // Takes the character after TakeCharacters(true), as a page's text entry.
    BOOL OnChar(UINT code) override
    {
        // The result is ignored: whether the character is taken depends on the switch alone, and
        // LUMARO_TEST_FAIL has no effect here.
        Answer("OnChar", code);
        return takeCharacters_ ? TRUE : FALSE;
    }
    // A member, not the environment: the host's threads read the environment while a
    // test switches this between keys.
    void TakeCharacters(bool take) { takeCharacters_ = take; }
    HRESULT OnActivate(BOOL active, BOOL deferred) override { return Answer("OnActivate", active, deferred); }
    HRESULT SetMinimized(BOOL minimized) override { return Answer("SetMinimized", minimized); }
    HRESULT ShowWindowCommand(BOOL maximize) override { return Answer("ShowWindowCommand", maximize); }
    HRESULT SetFullScreen(BOOL full) override
    {
        // Any value other than FALSE counts as full screen, and the state changes even when the
        // call is told to fail.
        fullScreen_ = full != FALSE;
        return Answer("SetFullScreen", full);
    }
    // 0x1000 after SetFullScreen (1), as the frame answers.
    DWORD IsFullScreen() override
    {
        Answer("IsFullScreen");
        return fullScreen_ ? 0x1000 : 0;
    }
    HRESULT SetAspectRatio(float) override { return Answer("SetAspectRatio"); }
    HRESULT SetAntiflickerOverride(DWORD value) override { return Answer("SetAntiflickerOverride", value); }
    HRESULT GetWindow(HWND*) override { return Answer("GetWindow"); }
    HRESULT GetOsd(ILumaroOSD** osd) override
    {
        *osd = osd_;
        // The caller gets a reference of its own and must release it. Without an engine the
        // pointer is null and the answer can still be S_OK.
        if (osd_ != nullptr)
            osd_->AddRef();
        return Answer("GetOsd");
    }
    HRESULT OnMouseWheel(LONG delta) override { return Answer("OnMouseWheel", delta); }
    HRESULT GetResizeGripThreshold(LONG* value) override
    {
        *value = 1000;
        return Answer("GetResizeGripThreshold");
    }
    HRESULT GetTransporterPlacement(LONG*, LONG*, DWORD*, DWORD*) override { return Answer("GetTransporterPlacement"); }
    HRESULT BeginBusy(LoadingAbort* abort, LONG count) override
    {
        // The abort object is recorded as 1 or 0, not by address, which would differ from run to
        // run: "BeginBusy 1 3" means an abort object and a count of 3.
        return Answer("BeginBusy", abort != nullptr ? 1 : 0, count);
    }
    HRESULT EndBusy(LONG count) override { return Answer("EndBusy", count); }
    HRESULT FireEvent(const wchar_t* name) override
    {
        // A null name is recorded as an empty one.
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
    HRESULT GetAppObject(ILumaro** app) override
    {
        *app = app_;
        // Reference counting works as in GetOsd: the caller releases what it gets, and a null
        // pointer is possible with S_OK.
        if (app_ != nullptr)
            app_->AddRef();
        return Answer("GetAppObject");
    }
    BOOL IsBusy() override
    {
        Answer("IsBusy");
        // After SetBusy(true, 2) the first two calls count 2 down to 0 and answer FALSE; the third
        // and later ones answer TRUE until the test changes it.
        if (callsBeforeBusy_ > 0) {
            --callsBeforeBusy_;
            return FALSE;
        }
        return busy_ ? TRUE : FALSE;
    }
    HRESULT GetServer(IClassFactory** server) override
    {
        *server = nullptr;
        // There is no class factory to hand out, so the pointer is cleared and the answer is
        // E_NOTIMPL whatever the environment says.
        Answer("GetServer");
        return E_NOTIMPL;
    }
    HRESULT UpdateTopmost() override { return Answer("UpdateTopmost"); }
    LRESULT SendToWindow(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The numbers are written in decimal, so WM_CLOSE (0x10) without parameters gives
        // "SendToWindow 16 0 0". The message is not passed on to the window.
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
        // Appends each argument after a blank, so Answer("PresentFrame", 2, 1) records
        // "PresentFrame 2 1". The arguments go through std::to_string and must therefore be
        // numbers; texts need Record directly, as in FireEvent.
        std::string line = operation;
        ((line += " " + std::to_string(arguments)), ...);
        Record(line);
        return ResultOf(operation);
    }

    // The window that gets the exit messages StopStartupThread posts.
    HWND host_;
    bool fullScreen_ = false;
    // Atomic because a test switches it while the host's threads read it in OnChar.
    std::atomic<bool> takeCharacters_{false};
    ILumaro* app_ = nullptr;
    ILumaroOSD* osd_ = nullptr;
    bool busy_ = false;
    int callsBeforeBusy_ = 0;
    DWORD* xcardPicture_ = nullptr;
    LONG xcardWidth_ = 0;
    LONG xcardHeight_ = 0;
};

// A real PlayerObject with a record in front. Start, Shutdown and Destroy go on to the base class,
// so its set-up and teardown still run; playing, drive and power calls end here with S_OK, so no
// medium is needed.
class RecordingHostPlayer final : public PlayerObject {
public:
    using PlayerObject::PlayerObject;

    // The playback graph's filters the in-process tests set.
    std::vector<GraphFilterEntry> filters;

    // Records the mode and the two filter preference paths; the data folder is passed on but not
    // recorded.
    HRESULT Start(OSDScreenMode displayMethod, const std::wstring& dataFolder, const std::wstring& programFilterPrefs,
                  const std::wstring& dataFilterPrefs) override
    {
        Record("PlayerStart mode=" + std::to_string(displayMethod) + " " + WideToUtf8(programFilterPrefs) + " "
               + WideToUtf8(dataFilterPrefs));
        // When the environment sets a failure, the base class is not started at all. Otherwise the
        // result is that of the base class, which can fail by itself.
        const HRESULT hr = ResultOf("PlayerStart");
        return FAILED(hr) ? hr : PlayerObject::Start(displayMethod, dataFolder, programFilterPrefs, dataFilterPrefs);
    }
    HRESULT Shutdown() override
    {
        Record("PlayerStop");
        return PlayerObject::Shutdown();
    }
    void Destroy() override
    {
        Record("PlayerDestroy");
        PlayerObject::Destroy();
    }
    // A list of several names is recorded with each name ended by a null character.
    HRESULT PlayPath(const wchar_t* paths, LONG flag) override
    {
        // The paths are names laid end to end, each with its null character, and an empty name
        // ends the list. At "a\0b\0\0" the loop reads "a", steps over 2 characters, reads "b" and
        // stops. A single path needs the second null character too, since the loop looks beyond
        // the first name.
        std::vector<std::wstring> names;
        for (const wchar_t* at = paths; *at != L'\0'; at += names.back().size() + 1)
            names.emplace_back(at);
        // A single name is written plain, as in "PlayPath /a 0". An empty list leaves the text
        // empty, so two blanks stand before the flag.
        std::string text = names.size() == 1 ? WideToUtf8(names.front()) : std::string();
        if (names.size() > 1) {
            for (const std::wstring& name : names)
                text += WideToUtf8(name) + '\0';
        }
        Record("PlayPath " + text + " " + std::to_string(flag));
        return S_OK;
    }
    HRESULT PlayDriveLetter(const std::wstring& mountPoint) override
    {
        Record("PlayDriveLetter " + WideToUtf8(mountPoint));
        return S_OK;
    }
    HRESULT PlayDriveOrScan(const std::wstring& mountPoint, LONG flag) override
    {
        Record("AutoPlay " + WideToUtf8(mountPoint) + " " + std::to_string(flag));
        return S_OK;
    }
    HRESULT OnDriveInserted(const std::wstring& mountPoint) override
    {
        Record("OnDriveInserted " + WideToUtf8(mountPoint));
        return S_OK;
    }
    HRESULT OnDriveMediaChanged(const std::wstring& mountPoint) override
    {
        Record("OnDriveMediaChanged " + WideToUtf8(mountPoint));
        return S_OK;
    }
    // Hands out a copy, so a caller can go on using its list after the test changes the filters.
    std::vector<GraphFilterEntry> GetGraphFilters() override { return filters; }
    HRESULT ShowFilterPropertyPages(const GraphFilterEntry& entry) override
    {
        Record("ShowFilterPropertyPages " + WideToUtf8(entry.name));
        return S_OK;
    }
    HRESULT Suspend() override
    {
        Record("PlayerSuspend");
        return S_OK;
    }
    HRESULT Resume(LONG value) override
    {
        Record("PlayerResume " + std::to_string(value));
        return S_OK;
    }
};

}
