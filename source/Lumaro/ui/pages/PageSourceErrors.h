// What loading a page, style or script source can fail with, and the line a parse error
// log quotes from it.
#pragma once

#include "platform/com/HResult.h"
#include "platform/com/Stream.h"

#include <string>

// A remote page, style or script on a host that is not trusted.
constexpr HRESULT kUntrustedHost = MakeHResult(0x88880005);
// A remote source that could not be downloaded.
constexpr HRESULT kDownloadFailed = MakeHResult(0x88880006);

// The text of the stream's line, counted from 1, read as UTF-8 from the start; empty when
// there is no such line.
std::wstring LineOfStream(IStream* stream, LONG line);
