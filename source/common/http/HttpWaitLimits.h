#pragma once
// Bounds on how long an HTTP call waits for its server, for calls a user waits on.
#include "common/http/HttpCallbacks.h"
#include "platform/com/Stream.h"

#include <chrono>
#include <string>

// How long a call waits for the server: to connect, and for each next byte of the answer
// (a stalled server fails the call with E_FAIL; a slow but steady one never does).
struct HttpWaitLimits {
    std::chrono::milliseconds connect{100000};
    std::chrono::milliseconds receive{100000};
};

// The limits of a call the user waits on, such as the check of an address about to play.
inline constexpr HttpWaitLimits kInteractiveWaitLimits{std::chrono::milliseconds(5000),
                                                       std::chrono::milliseconds(5000)};

// HttpGetContentType and HttpGetStream (HttpClient.h) within the limits.
HRESULT HttpGetContentType(const wchar_t* url, CancelCheck* cancel, std::wstring* contentType, std::wstring* finalUrl,
                           const HttpWaitLimits& limits);
HRESULT HttpGetStream(const wchar_t* url, bool reload, const BYTE* postData, DWORD postLength, const wchar_t* language,
                      const wchar_t* osm, CancelCheck* cancel, ProgressCallback* progress, IStream** stream,
                      ISequentialStream* dataSink, std::wstring* contentType, RedirectCheck* redirect,
                      const HttpWaitLimits& limits);
