#pragma once
// For the on-screen tests: a recording procedure, SDL's offscreen driver for the
// tests that need no display, and a pump that runs the thread's messages until none
// is left.
#include "platform/window/ScreenTypes.h"
#include "platform/window/WindowTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

constexpr DWORD kHostStyle = WS_POPUP | WS_THICKFRAME;
// The frame styles the full-screen step takes away and gives back.
constexpr DWORD kFrameStyles = 0xF0000;

// A message as the procedure saw it.
struct SeenMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const SeenMessage&) const = default;
};

// Records every message of the kinds given (all when empty) and leaves it to the
// default procedure.
TestHandler Recorder(std::vector<SeenMessage>* seen, std::vector<UINT> kinds = {});

// Dispatches the calling thread's messages (SDL's events among them) until none waits.
void PumpUntilQuiet();

// Runs the test's windows on SDL's offscreen driver.
class OffscreenTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

bool SameRect(const RECT& a, const RECT& b);

// A WM_SIZING answer that keeps the client area at least 640 x 480 by moving the
// dragged edge (the left and top edges for their handles, else the right and bottom).
LRESULT KeepMinimumSize(WPARAM edge, RECT* rect);
