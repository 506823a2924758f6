#pragma once
// The message-pumping wait of a page-script call for its create request.
#include "Lumaro/library/items/ChangeSinkEx.h"

namespace AsyncWait {
// Delivers the calling thread's messages until the sink is done, its cancel source
// reports cancel or WM_QUIT arrives; the sink is looked at before the first wait and
// after each batch of messages, sent ones included. Returns the sink's result when it
// is done, else E_ABORT (E_POINTER for a null sink). A WM_QUIT taken here is posted
// again with its exit code, so the outer loop still ends. Call on the thread that
// created the sink, after the request started.
HRESULT PumpUntilDone(ChangeSinkEx* sink);
}
