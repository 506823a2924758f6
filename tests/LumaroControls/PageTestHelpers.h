#pragma once
// What the control suites' pages on the page harness share: skin pictures of one colour
// and nine-slice frames, the log a page script keeps, frames drawn until a picture
// arrives, the controls of the page in front, and the local server that pages take web
// pictures from.
#include "idl/LumaroUIControls.h"
#include "platform/com/ComPtr.h"
#include "support/TestHttpServer.h"
#include "support/page_harness/PageHarness.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace controls_test {

// A PNG file of width x height pixels all of the colour (0xAARRGGBB).
std::string SolidPng(int width, int height, std::uint32_t argb);
// A PNG frame of 3 x slice pixels square for nine slices of slice pixels: the corners,
// the edges and the centre each of one colour (0xAARRGGBB).
std::string FramePng(int slice, std::uint32_t corner, std::uint32_t edge, std::uint32_t centre);

// The values a page script added to the engine's property bag of the name, joined by "|";
// the bag is emptied.
std::string TakeScriptLog(page_harness::PageHarness& harness, const wchar_t* bagName);

// Fails a child run with the step's code (d3d_test::Failed) after printing what the
// script logged.
int Unexpected(int code, const std::string& step, const std::string& logged);

// Ticks and draws frames until shown accepts one (a picture that comes from a download or
// a worker arrives a few frames later) or 30 seconds pass; the last frame, empty when a
// frame could not be drawn.
std::vector<std::uint32_t> RenderUntil(page_harness::PageHarness& harness,
                                       const std::function<bool(const std::vector<std::uint32_t>&)>& shown);

// The control of that id on the page in front, or null; on the interface thread.
ComPtr<ILumaroControl> CurrentPageControl(OsdEngine& engine, const wchar_t* id);

// Lists the host of the local server among the engine's trusted hosts.
bool TrustLocalServer();
// Whether the server was asked for the path.
bool Requested(const test_support::TestHttpServer& server, const std::string& path);

} // namespace controls_test
