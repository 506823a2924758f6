#pragma once
// The full-screen frame in-process, for the frame's suites: a host window of the window
// layer on the test thread, the idle player, the manual clock as the current clock, and
// a program folder of the test's own with a main skin ("skin": a default theme whose
// main page has a "mainmenu" and a text, and whose status page has a "resizer"), the
// start-up skin ("startup": the start-up page with its three texts) and an empty
// extensions folder. Page scripts run (javascript).
#include "Lumaro/display/FullScreenFrame.h"
#include "Lumaro/player/PlayerObject.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/Clock.h"

#include <gtest/gtest.h>

#include <string>

namespace frame_test {

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file below the program folder (its folders made).
    void WriteProgramFile(const std::string& relativePath, const std::string& text);
    // What the host hands the frame: the fixture's folders, 640 x 480 in a 1280 x 720
    // monitor, the player, automatic aspect.
    FrameCreateParams Params(DWORD displayMethod = osmOverlay);
    // Makes the frame (and its player) as the host does; Create is the test's.
    void MakeFrame();
    // Makes the frame and runs Create with the parameters.
    HRESULT MakeAndCreate(const FrameCreateParams& params);
    // Makes the host window again with that style (WS_CAPTION puts it on screen, which
    // needs a display), before the frame is made.
    void RemakeHost(DWORD style);
    // Runs every message waiting for the test thread's windows.
    void Pump();

    folder_test::IsolatedFolders folders;
    folder_test::TemporaryFolder program;
    ManualClock clock;
    HWND host = nullptr;
    IFullScreenFrame* frame = nullptr;
    // The same object as frame.
    FullScreenFrame* object = nullptr;
    PlayerObject* player = nullptr;
};

// A page script that stores the name of every event it gets as the setting
// "FiredEvent".
extern const char kEventRecordingScript[];

}
