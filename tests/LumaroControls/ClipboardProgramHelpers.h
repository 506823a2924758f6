#pragma once
// Another program of the desktop for the clipboard tests of the control suites.
#include "support/ChildBody.h"

namespace controls_test {

// Copies its first argument to the clipboard of the display and keeps offering it
// (test_support::ServeClipboardText) until the test lets it end; run it through
// test_support::OtherClipboardProgram.
const test_support::ChildBody& CopyingProgram();

} // namespace controls_test
