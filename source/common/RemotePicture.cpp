/*
 * Decides whether a picture may be decoded, using its byte size first and then the measures in its
 * header, and logs a refusal for size.
 */
#include "common/RemotePicture.h"

#include "common/TraceLog.h"
#include "common/http/UrlHost.h"
#include "platform/com/MemoryStream.h"
#include "platform/gfx/ImageMeasures.h"
#include "platform/kernel/LastError.h"

#include <vector>

HRESULT CheckRemotePicture(IStream* stream, const wchar_t* address)
{
    if (!stream)
        return E_POINTER;
    STATSTG statistics{};
    HRESULT hr = stream->Stat(&statistics, STATFLAG_NONAME);
    // Checked before the read, so an oversized body is never copied into memory.
    if (SUCCEEDED(hr) && statistics.cbSize.QuadPart > kMaxRemotePictureBytes)
        hr = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    std::vector<BYTE> bytes;
    if (SUCCEEDED(hr))
        hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr))
        hr = ReadWholeStream(stream, &bytes);
    // Runs after failures too, so the caller finds the stream at its start.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ImageMeasures measures;
    if (SUCCEEDED(hr) && FAILED(ReadImageMeasures(bytes, &measures)))
        return E_FAIL;
    // Negative measures are tested on their own because -1 × -1 would pass as 1 pixel. The product
    // is 64-bit, since 65536 × 65536 does not fit 32 bits; exactly 8192 × 8192 is still accepted.
    if (SUCCEEDED(hr)
        && (measures.width < 0 || measures.height < 0
            || static_cast<std::int64_t>(measures.width) * measures.height > kMaxRemotePicturePixels))
        hr = HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)) {
        // The host only: an address may carry keys.
        UrlHostParts parts;
        if (!address || !ParseUrlHost(address, parts))
            parts.host.clear();
        GetTraceLog().Error1(hr, L"Picture too large to show", parts.host.c_str());
    }
    return hr;
}
