#pragma once
// The main program's interface in-process, started as its host window starts it: a
// hidden host window of the size, the full-screen frame in the display method with the
// player (started on the data folder), the start-up screen's thread, the main engine
// with the real application object over the data folder's library, and the default
// theme of the build's program folder with the build's control plug-in. The frame's own
// window timers tick it while Run delivers the thread's messages, as the program's
// message loop does; keys reach the frame as commands, as the host window hands them
// over after its input map (which, with the host's drive watches, remote and import
// queue, is left out). The hidden window has no monitor to lay the pages out for, so
// the viewport keeps the given size. Only on the thread that made it.
#include "Lumaro/display/FullScreenFrame.h"
#include "Lumaro/player/PlayerObject.h"

#include <chrono>
#include <functional>
#include <string>

namespace bench {

class InterfaceFrame {
public:
    using Clock = std::chrono::steady_clock;

    // dataFolder ends with "/". Ready tells whether the main engine started.
    InterfaceFrame(DWORD displayMethod, LONG width, LONG height, const std::string& dataFolder);
    ~InterfaceFrame();
    InterfaceFrame(const InterfaceFrame&) = delete;
    InterfaceFrame& operator=(const InterfaceFrame&) = delete;

    bool Ready() const { return ready_; }
    FullScreenFrame& Frame() { return *frame_; }
    PlayerObject& Player() { return *player_; }

    // A command as the host window hands over a key's.
    void Key(LONG vmsg);
    // Delivers the thread's messages until `done` answers true (asked after every
    // message and every millisecond) or the limit passes; false at the limit. Each of the frame's display
    // ticks is timed: `onTick` gets its milliseconds and when it ended.
    bool Run(const std::function<bool()>& done, std::chrono::milliseconds limit,
             const std::function<void(double milliseconds, Clock::time_point end)>& onTick = {});
    // Delivers the messages for the time, sleeping between them.
    void RunFor(std::chrono::milliseconds time);
    // Delivers the messages until the current page is the one (by file name), then for
    // `settle` more; false when it did not come within the limit.
    bool AwaitPage(const std::wstring& name, std::chrono::milliseconds settle,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));

    // The main engine's current page's file name ("albums.page"); empty before one.
    std::wstring CurrentPage();
    // The count of a list or grid control (by id) of the current page; -1 without one.
    LONG ControlCount(const wchar_t* id);
    // The first row a list or grid of the current page shows; -1 without one.
    LONG ControlTopRow(const wchar_t* id);
    // The main engine's image layers that draw a picture whose name starts with the
    // prefix (the pictures of a folder shown by the current page's controls).
    LONG PicturesShown(const std::wstring& prefix);
    // Whether the player shows a slideshow.
    bool SlideshowActive();
    // The pixels of the picture that are not black: the software picture of the pages,
    // or the Direct3D back buffer that the render thread presents.
    long LitPixels();

private:
    HWND host_ = nullptr;
    FullScreenFrame* frame_ = nullptr;
    PlayerObject* player_ = nullptr;
    DWORD method_ = 0;
    UINT_PTR tickTimer_ = 0;
    bool ready_ = false;
};

}
