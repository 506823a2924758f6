#pragma once
// The completion sink of fire-and-forget updates: every completion is answered with
// S_OK and ignored (an object handed to it is freed by the caller's holder).
#include "upnp/soap/ContentDirectorySinkDefaults.h"

namespace ChangeSink {
// A new sink with one reference; null when it can't be made.
void CreateForSink(IContentDirectorySink** sink);
}
