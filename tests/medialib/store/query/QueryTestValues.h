#pragma once
// The classes and protocol info the query suites import, and the value an answer's
// counts keep until the query sets them.
#include <string>

#include "platform/com/HResult.h"

namespace query_test {

inline const std::wstring kFolder = L"object.container.storageFolder";
inline const std::wstring kTrack = L"object.item.audioItem.musicTrack";
inline const std::wstring kMp3 = L"http-get:*:audio/mpeg:*";
inline constexpr DWORD kUntouched = 0xDEADBEEF;

} // namespace query_test
