/*
 * Sends the text to stderr by length, not as a format string.
 */
#include "medialib/didl/DebugOutput.h"

#include "platform/text/Utf.h"

#include <cstdio>
#include <string>

void WriteDebugOutput(std::wstring_view text)
{
    const std::string utf8 = WideToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}
