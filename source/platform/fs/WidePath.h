#pragma once
// std::filesystem paths to and from the system's wide text. The standard library
// converts wide text by the "C" locale's rules whatever locale the program set, and
// throws on any character beyond ASCII; every conversion between the two goes through
// these instead, which use UTF-8 (the text layer) and never throw.
#include "platform/com/HResult.h"

#include <filesystem>
#include <string>
#include <string_view>

constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

// The path that the wide text names, as UTF-8. HRESULT_FROM_WIN32(
// ERROR_NO_UNICODE_TRANSLATION) when the text holds a character no file name can
// carry (a surrogate, a value above U+10FFFF), HRESULT_FROM_WIN32(ERROR_INVALID_NAME)
// when it holds a NUL, which would cut the name short; the path is then empty.
HRESULT PathFromWide(std::wstring_view wide, std::filesystem::path* path);

// The wide text of a path or of a part of one (filename(), extension()); bytes that
// are not UTF-8 become U+FFFD, as in Utf8ToWide.
std::wstring WideFromPath(const std::filesystem::path& path);
