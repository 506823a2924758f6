#pragma once
// The completion sink of fire-and-forget updates: every completion is answered with
// S_OK and ignored (an object handed to it is freed by the caller's holder). It holds
// nothing: the request keeps its sink until it ends and releases it on the server's
// thread, so a library object that passed itself would be kept alive there, and with it
// the application object, whose last release belongs on the UI thread.
#include "platform/com/ComPtr.h"
#include "upnp/soap/ContentDirectorySinkDefaults.h"

namespace ChangeSink {
// A new sink; null when it can't be made.
ComPtr<IContentDirectorySink> Create();
}
