/*
 * Brings texts read from tags into one form. A name list is cut into pieces that are trimmed and
 * inserted in order, while dates and track numbers are rewritten in place.
 */
#include "medialib/metadata/TagText.h"

#include <algorithm>

#include "common/UpnpValue.h"
#include "platform/text/Locale.h"

namespace {

constexpr DWORD kNameCompareFlags = NORM_IGNORECASE | NORM_IGNOREWIDTH | NORM_IGNOREKANATYPE;

std::wstring_view TrimBlanks(std::wstring_view text)
{
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

void InsertName(std::wstring_view name, std::vector<std::wstring>& list)
{
    // This finds the first entry that does not sort before the name, so in a sorted list one more
    // comparison with the same flags is enough to detect a duplicate.
    const auto position =
        std::lower_bound(list.begin(), list.end(), name, [](const std::wstring& entry, std::wstring_view key) {
            return CompareLocale(LOCALE_USER_DEFAULT, kNameCompareFlags, entry, key) < 0;
        });
    if (position != list.end() && CompareLocale(LOCALE_USER_DEFAULT, kNameCompareFlags, *position, name) == 0)
        return;
    list.emplace(position, name);
}

} // namespace

void SplitNameList(std::wstring_view text, std::vector<std::wstring>& list)
{
    if (text.empty())
        return;
    // The slash would otherwise cut this name in two.
    if (text == L"AC/DC") {
        list.emplace_back(text);
        return;
    }
    size_t start = 0;
    // A start equal to the size is still valid and yields an empty piece, which is dropped; the
    // next start is past the size and ends the loop.
    while (start <= text.size()) {
        size_t end = text.find_first_of(L",/|", start);
        if (end == std::wstring_view::npos)
            end = text.size();
        const std::wstring_view name = TrimBlanks(text.substr(start, end - start));
        if (!name.empty())
            InsertName(name, list);
        start = end + 1;
    }
}

void CompleteTagDate(std::wstring& date)
{
    // Length alone decides: "1999" becomes "1999-01-01", "1999-05" becomes "1999-05-01", and
    // "1999-05-17T10:00" is cut to "1999-05-17".
    const size_t length = date.size();
    if (length >= 1 && length <= 4)
        date += L"-01-01";
    else if (length >= 5 && length <= 7)
        date += L"-01";
    else if (length > 10)
        date.resize(10);
}

void MakeTrackNumeric(std::wstring& track)
{
    const LONG number = UpnpValue::ParseLong(track);
    track = number != 0 ? std::to_wstring(number) : std::wstring();
}
