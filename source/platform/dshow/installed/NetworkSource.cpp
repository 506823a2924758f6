/*
 * Reports an open's progress from the base source's byte counters, where a negative length means
 * unknown, and forwards aborts.
 */
#include "platform/dshow/installed/NetworkSource.h"

HRESULT NetworkSource::QueryProgress(LONGLONG* total, LONGLONG* current)
{
    if (!total || !current)
        return E_POINTER;
    *current = BytesBuffered();
    const std::int64_t length = TotalBytes();
    *total = length >= 0 ? length : *current;
    return S_OK;
}

HRESULT NetworkSource::AbortOperation()
{
    Abort();
    return S_OK;
}
