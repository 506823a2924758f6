/*
 * Cuts attribute lists into trimmed pieces; the two list functions differ only in the separator
 * they hand to one splitter.
 */
#include "Lumaro/ui/ListText.h"

#include "common/IsBlankText.h"

#include <algorithm>

namespace {

constexpr const wchar_t* kBlanks = L" \t\n";

std::vector<std::wstring> SplitList(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> pieces;
    std::size_t start = 0;
    // Without a further separator the end becomes the text's size and the next start lies beyond
    // it, which ends the loop: "a,,b" starts at 0, 2, 3 and 5, and yields a and b.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring piece = text.substr(start, end - start);
        if (!IsBlankText(piece))
            pieces.push_back(std::move(TrimBlanks(piece)));
        start = end + 1;
    }
    return pieces;
}

} // namespace

std::wstring& TrimBlanks(std::wstring& text)
{
    const std::size_t last = text.find_last_not_of(kBlanks);
    // Text of only blanks is emptied here, and the next erase then removes nothing.
    text.erase(last == std::wstring::npos ? 0 : last + 1);
    text.erase(0, std::min(text.find_first_not_of(kBlanks), text.size()));
    return text;
}

std::vector<std::wstring> SplitCommaList(const std::wstring& text)
{
    return SplitList(text, L',');
}

std::vector<std::wstring> SplitSemicolonList(const std::wstring& text)
{
    return SplitList(text, L';');
}
