/*
 * Answers a player's questions about play mode, loading progress and protocol from the state of
 * the underlying push source. Both progress calls share one estimate, worked out afresh on each
 * call.
 */
#include "platform/dshow/installed/WmAsfReader.h"

#include "platform/dshow/installed/ReaderProtocol.h"

#include <algorithm>

HRESULT WmAsfReader::GetPlayMode(WMT_PLAY_MODE* mode)
{
    if (!mode)
        return E_POINTER;
    *mode = IsNetworkItem() ? WMT_PLAY_MODE_STREAMING : WMT_PLAY_MODE_DOWNLOAD;
    return S_OK;
}

void WmAsfReader::Progress(DWORD* percent, QWORD* left) const
{
    const std::int64_t received = BytesBuffered();
    const std::int64_t total = TotalBytes();
    *percent = 0;
    *left = 0;
    // With no known total, both results stay zero.
    if (total <= 0)
        return;
    *percent = static_cast<DWORD>(std::clamp<std::int64_t>(received * 100 / total, 0, 100));
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(LoadingTime()).count();
    if (received > 0 && received < total && elapsed > 0) {
        // Assumes the rest arrives at the average rate so far. With 1000000 of 4000000 bytes after
        // 2 s, rest is 3 and elapsed 2000000 microseconds; times 10 for 100-ns units, that gives
        // 60000000, or 6 s.
        const double rest = static_cast<double>(total - received) / static_cast<double>(received);
        *left = static_cast<QWORD>(rest * static_cast<double>(elapsed) * 10.0);
    }
}

HRESULT WmAsfReader::GetBufferProgress(DWORD* percent, QWORD* buffering)
{
    if (!percent || !buffering)
        return E_POINTER;
    Progress(percent, buffering);
    return S_OK;
}

HRESULT WmAsfReader::GetDownloadProgress(DWORD* percent, QWORD* bytes, QWORD* download)
{
    if (!percent || !bytes || !download)
        return E_POINTER;
    Progress(percent, download);
    *bytes = static_cast<QWORD>(std::max<std::int64_t>(BytesBuffered(), 0));
    return S_OK;
}

HRESULT WmAsfReader::GetProtocolName(wchar_t* name, DWORD* length)
{
    return CopyProtocolName(Protocol(), name, length);
}

HRESULT WmAsfReader::StopBuffering()
{
    Abort();
    return S_OK;
}
