#pragma once
// A frame as the host runs it, for the tests of its timers and its window: a recording
// host window, a recording player, the manual clock, and the current engine started on
// a page table of empty pages whose scripts record their handler calls
// (osd_test::RecordingPage: "main OnMessage 23", "main OnEvent player.startscreensaver",
// "main OnTimeElapsed 66").
//
// On an X server (onScreen) the host window is shown, so that the cursor, the monitor
// and the window pictures are real; otherwise it is a hidden window.
#include "Lumaro/display/FullScreenFrame.h"
#include "Lumaro/player/IdlePlayerHost.h"
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace frame_test {

// Records the calls the frame makes as "Tick 66", "FitVideoWindow", "DvdMouseMove 3 4".
class RecordingPlayer final : public IdlePlayerHost {
public:
    HRESULT QueryPlayer(REFIID, void** object) override;
    HRESULT FitVideoWindow() override { return Record("FitVideoWindow"); }
    HRESULT Tick(DWORD elapsed) override { return Record("Tick " + std::to_string(elapsed)); }
    HRESULT OnGraphEvent(LONG a, LONG b) override
    {
        return Record("OnGraphEvent " + std::to_string(a) + " " + std::to_string(b));
    }
    HRESULT OnSecondGraphEvent() override { return Record("OnSecondGraphEvent"); }
    BOOL PushSubtitleFrame() override { return Record("PushSubtitleFrame") == S_OK && subtitleDelivered; }
    HRESULT HaltGraph(LONG* pausedState) override;
    HRESULT ResumeGraph(LONG pausedState) override { return Record("ResumeGraph " + std::to_string(pausedState)); }
    HRESULT PollDiscTimers() override { return Record("PollDiscTimers"); }
    HRESULT DvdMouseMove(LONG x, LONG y) override
    {
        return Record("DvdMouseMove " + std::to_string(x) + " " + std::to_string(y));
    }
    HRESULT DvdMouseClick(LONG x, LONG y) override
    {
        return Record("DvdMouseClick " + std::to_string(x) + " " + std::to_string(y));
    }
    BOOL IsQuiet() override { return quiet; }
    HRESULT PlaySideVideo(const wchar_t*) override { return Record("PlaySideVideo"); }
    HRESULT CloseSideVideo() override { return Record("CloseSideVideo"); }
    HRESULT ReleaseTextures() override { return Record("ReleaseTextures"); }
    HRESULT SetOutputGeometry(LONG screenWidth, LONG screenHeight, LONG outputWidth, LONG outputHeight,
                              float aspect) override
    {
        displayArea = {screenWidth, screenHeight, outputWidth, outputHeight, aspect};
        return S_OK;
    }
    BOOL Paint(DeviceContext* context) override;
    HRESULT Render(LONG width, LONG height, float pixelAspect, PlayerPictures* pictures) override
    {
        if (renderHook)
            renderHook(width, height, pixelAspect, pictures);
        return S_OK;
    }
    HRESULT OnDiscInfoReady() override { return Record("OnDiscInfoReady"); }
    HRESULT PlayQueueIndex(LONG position) override { return Record("PlayQueueIndex " + std::to_string(position)); }

    // The calls recorded since the last Take, which forgets them.
    std::vector<std::string> Take();
    // How many recorded calls are exactly this one.
    size_t Count(const std::string& call) const;

    BOOL quiet = TRUE;
    BOOL subtitleDelivered = FALSE;
    // Paint clears to black and fills this rectangle (left, top, right, bottom) opaque red,
    // answering 1, as a running slideshow paints; without one it paints nothing: 0.
    std::optional<RECT> picture;
    struct DisplayArea {
        LONG screenWidth = 0;
        LONG screenHeight = 0;
        LONG outputWidth = 0;
        LONG outputHeight = 0;
        float aspect = 0.0f;
    };
    // The last display area given.
    DisplayArea displayArea;
    // When set, gives the Direct3D frame its slideshow pictures, as the player's show does.
    std::function<void(LONG width, LONG height, float pixelAspect, PlayerPictures* pictures)> renderHook;
    std::vector<std::string> calls;

private:
    HRESULT Record(const std::string& call)
    {
        calls.push_back(call);
        return S_OK;
    }
};

struct RigOptions {
    DWORD mode = osmOverlay;
    bool fullScreen = false;
    // Shows the host window: only on an X server.
    bool onScreen = false;
    // "DemoTimeOut" in seconds, written before the frame reads it.
    DWORD demoTimeout = 300;
    // The main page's file; empty: a page of nothing. Its controls come from the build's
    // control plug-in.
    std::string mainPage{};
    // Where the pointer rests when the frame is made (screen pixels); only on screen.
    std::optional<POINT> cursor{};
};

class FrameRig {
public:
    explicit FrameRig(const RigOptions& options);
    ~FrameRig();
    FrameRig(const FrameRig&) = delete;
    FrameRig& operator=(const FrameRig&) = delete;

    // The frame window's procedure, as the message loop would run it.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Delivers the thread's waiting messages (the timers that are due among them).
    void Pump();
    // Moves the manual clock and delivers what became due.
    void Advance(ULONGLONG milliseconds);
    // The messages the host window received, in order; forgets them.
    std::vector<UINT> TakeHostMessages();
    // The page script calls recorded since the last Take, which forgets them.
    std::vector<std::string> TakeLog();
    // Navigates the current engine synchronously and lets the page exchange finish.
    void Go(const std::string& page);
    std::string CurrentPage();
    // The display count of the system cursor (shown while 0 or more).
    static int CursorCount();

    folder_test::IsolatedFolders folders;
    // The engine's interface sounds play on SDL's silent driver.
    folder_test::ScopedEnvironment audio{"SDL_AUDIODRIVER", "dummy"};
    folder_test::TemporaryFolder skinFolder;
    ManualClock clock;
    RecordingPlayer player;
    HWND host = nullptr;
    FullScreenFrame* frame = nullptr;
    OsdEngine* engine = nullptr;
    std::vector<std::string> log;
    std::map<std::string, ComPtr<osd_test::RecordingPage>> scripts;
    std::vector<UINT> hostMessages;

private:
    static LRESULT HostProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    DWORD componentCookie_ = 0;
};

// The pixel (0xAARRGGBB) of the frame window's picture at (x, y); with clear, the
// picture is emptied afterwards (every pixel 0).
std::uint32_t WindowPixel(HWND window, int x, int y, bool clear = false);
}
