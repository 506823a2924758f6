#pragma once
// Makes the graph library's filters creatable by class identifier: enters the graph
// layer (RegisterGraphLayer), points the layer's FFmpeg log at the trace log, and adds
// the equalizer, the frame grabber's video renderer, the audio tap's renderer, the two
// identities of the deaccelerator, the DTS/AC3 source and the QuickTime source to the
// in-process class table.
// Nothing is written to any registry. The program calls it at start and the tests in
// their set-up; it runs once, later calls answer the first call's result.
#include "platform/com/HResult.h"

HRESULT RegisterGraphLibrary();
