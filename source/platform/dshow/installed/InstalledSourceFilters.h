#pragma once
// Enters the file source and the demultiplexer in the class table and the
// installed-filter table, once per process: the file source (MERIT_UNLIKELY, as
// sources are never chosen for a pin) for the extensions of local media files that
// AddSourceFilter opens; the demultiplexer at MERIT_NORMAL for the byte-stream
// subtypes it parses and, as a second class at MERIT_UNLIKELY, for byte streams of
// any subtype. S_OK, or the first failure, at every call.
#include "platform/com/HResult.h"
#include "platform/dshow/core/InstalledFilters.h"

HRESULT RegisterInstalledSourceFilters();

// The output pins of the demultiplexer and of the sources that share its pins: any
// number of video, audio and text streams.
InstalledPin DemuxStreamOutputs();
