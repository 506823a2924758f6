#pragma once
// FFmpeg's error numbers as result codes.
#include "platform/com/HResult.h"

// AVERROR_EXIT (a deadline or an interrupt) gives E_ABORT, an errno value its
// Windows error as an HRESULT, out of memory E_OUTOFMEMORY, anything else (damaged
// data, no demuxer or decoder) E_FAIL. A non-negative value gives S_OK.
HRESULT HResultFromAvError(int error);
