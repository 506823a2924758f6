/*
 * Turns an image control's text into picture entries and tells .png names by their ending.
 */
#include "LumaroControls/ImageList.h"

#include "platform/com/AsciiCase.h"

#include <algorithm>

namespace {

std::wstring Trimmed(std::wstring part)
{
    part.erase(std::remove(part.begin(), part.end(), L'\r'), part.end());
    const wchar_t* const blanks = L" \t\n";
    const std::size_t first = part.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return {};
    return part.substr(first, part.find_last_not_of(blanks) - first + 1);
}

} // namespace

std::vector<ImageEntry> ParseImageText(const std::wstring& text)
{
    std::vector<ImageEntry> entries;
    std::size_t start = 0;
    // A start equal to the size is still a line: an empty one after a final line end, which is
    // then skipped.
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = text.substr(start, end - start);
        const std::size_t bar = line.find(L'|');
        // Only the first bar splits, so "a|b|c" gives the picture "a" and the fallback "b|c".
        ImageEntry entry{Trimmed(line.substr(0, bar)), bar == std::wstring::npos ? L"" : Trimmed(line.substr(bar + 1))};
        if (!entry.name.empty())
            entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

bool IsPngName(std::wstring_view name)
{
    constexpr std::wstring_view kPng = L".png";
    // The size is tested first because the subtraction would wrap for a shorter name.
    return name.size() >= kPng.size() && EqualsIgnoringAsciiCase(name.substr(name.size() - kPng.size()), kPng);
}
