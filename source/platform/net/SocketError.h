#pragma once
// The HRESULT of a failed socket call, from errno.
#include "platform/com/HResult.h"

HRESULT SocketErrorResult(int error);
HRESULT LastSocketError();
