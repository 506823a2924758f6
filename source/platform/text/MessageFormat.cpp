/*
 * Expands message templates in a single pass from left to right. FormatMessageW builds the whole
 * result in a string and copies it out only when it fits, so a failing call leaves the buffer
 * untouched. FormatInserts wraps it for C++ strings, computing a large enough buffer beforehand.
 */
#include "platform/text/MessageFormat.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

DWORD FormatMessageW(DWORD flags, const void* source, DWORD, DWORD, wchar_t* buffer, DWORD size,
                     const DWORD_PTR* arguments, DWORD count)
{
    if (!(flags & FORMAT_MESSAGE_FROM_STRING) || !(flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) || !source || !buffer
        || size == 0)
        return 0;
    const std::wstring_view pattern(static_cast<const wchar_t*>(source));
    std::wstring out;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const wchar_t c = pattern[i];
        // A "%" as the last character has nothing to introduce and is copied like ordinary text.
        if (c != L'%' || i + 1 >= pattern.size()) {
            out += c;
            ++i;
            continue;
        }
        const wchar_t next = pattern[i + 1];
        if (next == L'%') {
            out += L'%';
            i += 2;
        } else if (next == L'n') {
            out += L'\n';
            i += 2;
        } else if (next >= L'1' && next <= L'9') {
            const std::size_t start = i;
            DWORD number = static_cast<DWORD>(next - L'0');
            i += 2;
            // At most two digits are taken: "%12" is insert 12, and "%123" is insert 12 followed
            // by a literal "3".
            if (i < pattern.size() && pattern[i] >= L'0' && pattern[i] <= L'9') {
                number = number * 10 + static_cast<DWORD>(pattern[i] - L'0');
                ++i;
            }
            if (arguments && number <= count) {
                // Inserts count from 1, the array from 0. The text is appended without being
                // scanned, so a "%1" inside an argument stays as it is.
                const auto* text = reinterpret_cast<const wchar_t*>(arguments[number - 1]);
                if (text)
                    out += text;
            } else {
                // No such argument: the insert is kept as written rather than read.
                out += pattern.substr(start, i - start);
            }
        } else {
            // Only the "%" is consumed; the character after it is handled in the next round.
            out += c;
            ++i;
        }
    }
    if (out.size() + 1 > size)
        return 0;
    std::memcpy(buffer, out.c_str(), (out.size() + 1) * sizeof(wchar_t));
    return static_cast<DWORD>(out.size());
}

std::wstring FormatInserts(std::wstring_view pattern, std::span<const std::wstring> inserts)
{
    std::vector<DWORD_PTR> arguments;
    std::size_t longest = 0;
    for (const std::wstring& insert : inserts) {
        arguments.push_back(reinterpret_cast<DWORD_PTR>(insert.c_str()));
        longest = std::max(longest, insert.size());
    }
    // Every insert takes at least two characters of the template.
    const std::wstring source(pattern);
    // At most half the template's length can be inserts, each growing to the longest text. "%1 %2"
    // with a longest text of 10 gets 5 + 3 * 10 + 1 = 36 characters, the last 1 being for the NUL.
    std::wstring buffer(source.size() + (source.size() / 2 + 1) * longest + 1, L'\0');
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, source.c_str(), 0, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), arguments.data(), static_cast<DWORD>(arguments.size()));
    // Cuts the spare space and the NUL; a result of 0 gives the empty string.
    buffer.resize(length);
    return buffer;
}
