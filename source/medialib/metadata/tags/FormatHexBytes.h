#pragma once
// Bytes as upper-case hex pairs joined by "-" ("01-0A-FF"), the text form of a CD
// identifier kept in upnp:toc.
#include <cstddef>
#include <string>

#include "platform/com/HResult.h"

void FormatHexBytes(const BYTE* bytes, std::size_t length, std::wstring& out);
