#pragma once
// Enters the network source and the WM ASF Reader in the class table and the
// installed-filter table, once per process: the network source for the "http" and
// "https" protocols AddSourceFilter opens, the WM ASF Reader (made by class) with no
// protocol or extension of its own. S_OK, or the first failure, at every call.
#include "platform/com/HResult.h"

HRESULT RegisterInstalledNetworkSources();
