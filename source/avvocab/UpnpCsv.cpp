/*
 * Splits and joins escaped comma lists: the values "a,b" and "c" join to "a\,b,c" and split back
 * into the same two.
 */
#include "avvocab/UpnpCsv.h"

namespace UpnpCsv {
std::vector<std::wstring> Split(std::wstring_view text)
{
    // Begins with one open entry; each unescaped comma opens the next, and characters go to the
    // last.
    std::vector<std::wstring> entries(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        // The index steps over the escaped character, so its comma does not split. A backslash
        // ending the text is kept.
        if (c == L'\\' && i + 1 < text.size() && (text[i + 1] == L'\\' || text[i + 1] == L','))
            entries.back() += text[++i];
        else if (c == L',')
            entries.emplace_back();
        else
            entries.back() += c;
    }
    return entries;
}

std::wstring Join(const std::vector<std::wstring>& values)
{
    std::wstring text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += L',';
        for (wchar_t c : values[i]) {
            if (c == L',' || c == L'\\')
                text += L'\\';
            text += c;
        }
    }
    return text;
}

std::wstring JoinUnsigned(const std::vector<std::uint32_t>& values)
{
    std::wstring text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += L',';
        text += std::to_wstring(values[i]);
    }
    return text;
}
}
