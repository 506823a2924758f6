#pragma once
// What the control suites' pages on the page harness share: skin pictures of one colour,
// the status page that holds only its root group, and the log a page script keeps.
#include "support/page_harness/PageHarness.h"

#include <cstdint>
#include <string>

namespace controls_test {

// A PNG file of width x height pixels all of the colour (0xAARRGGBB).
std::string SolidPng(int width, int height, std::uint32_t argb);

// The values a page script added to the engine's property bag of the name, joined by "|";
// the bag is emptied.
std::string TakeScriptLog(page_harness::PageHarness& harness, const wchar_t* bagName);

// Fails a child run with the step's code (d3d_test::Failed) after printing what the
// script logged.
int Unexpected(int code, const std::string& step, const std::string& logged);

} // namespace controls_test
