#pragma once
// One mapping from SQLite result codes to HRESULTs, shared by every database class.
#include "platform/com/HResult.h"

// 0 (OK) and 101 (DONE) give S_OK, 100 (ROW) gives S_FALSE, 7 (NOMEM) gives
// E_OUTOFMEMORY, 13 (FULL) gives kDiskFull and is counted (DiskFull.h), any other
// code c gives 0x88890000 | c.
HRESULT SqliteResultToHResult(int result);
