#include "platform/mediafile/AvResult.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

#include "platform/kernel/LastError.h"

HRESULT HResultFromAvError(int error)
{
    if (error >= 0)
        return S_OK;
    if (error == AVERROR_EXIT)
        return E_ABORT;
    if (error == AVERROR(ENOMEM))
        return E_OUTOFMEMORY;
    // FFmpeg's own codes are tags far below any errno.
    if (error > -4096)
        return HRESULT_FROM_WIN32(Win32ErrorFromErrno(-error));
    return E_FAIL;
}
