/*
 * Escapes the text in one pass: a"b\c becomes a\"b\\c.
 */
#include "avvocab/EscapeUpnpString.h"

std::wstring EscapeUpnpString(std::wstring_view text)
{
    std::wstring escaped;
    escaped.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'\\' || c == L'"')
            escaped += L'\\';
        escaped += c;
    }
    return escaped;
}
