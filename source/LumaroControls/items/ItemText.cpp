/*
 * Orders item texts and tests them against prefixes and a search filter. Apart from class prefixes
 * and numbers, characters are compared by the locale with case, kana type and width ignored. The
 * filter works in two stages: Set stores the text and builds its failure table, and Matches reads
 * both, so they must only change together.
 */
#include "LumaroControls/items/ItemText.h"

#include <algorithm>

namespace {

constexpr DWORD kItemCompareFlags = NORM_IGNORECASE | NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH;

// An empty text would pass as a number; CompareItemText deals with empty texts before asking.
bool IsNumber(std::wstring_view text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

std::wstring_view SkipLeadingZeros(std::wstring_view number)
{
    // The last character stays, so "000" becomes "0" and not an empty text.
    while (number.size() > 1 && number.front() == L'0')
        number.remove_prefix(1);
    return number;
}

int Sign(int value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

bool SameCharacter(wchar_t a, wchar_t b)
{
    return a == b || CompareLocale(LOCALE_USER_DEFAULT, kItemCompareFlags, {&a, 1}, {&b, 1}) == 0;
}

}

int CompareItemText(LCID lcid, std::wstring_view a, std::wstring_view b)
{
    if (a.empty())
        return b.empty() ? 0 : -1;
    if (b.empty())
        return 1;
    const bool aNumber = IsNumber(a);
    const bool bNumber = IsNumber(b);
    if (aNumber != bNumber)
        return aNumber ? -1 : 1;
    if (aNumber) {
        a = SkipLeadingZeros(a);
        b = SkipLeadingZeros(b);
        // Without leading zeros the longer number is the larger, as "12" against "9"; at equal
        // length character order is value order. Nothing is converted, so long numbers cannot
        // overflow.
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        return Sign(a.compare(b));
    }
    return Sign(CompareLocale(lcid, kItemCompareFlags, a, b));
}

bool StartsWithText(std::wstring_view text, std::wstring_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    return CompareLocale(LOCALE_USER_DEFAULT, kItemCompareFlags, text.substr(0, prefix.size()), prefix) == 0;
}

bool ClassMatchesPrefix(std::wstring_view itemClass, std::wstring_view prefix)
{
    if (!itemClass.starts_with(prefix))
        return false;
    // The size test comes first and keeps the index inside the class.
    return itemClass.size() == prefix.size() || itemClass[prefix.size()] == L'.';
}

bool TextFilter::Set(std::wstring_view filter, bool fromStart)
{
    if (filter == filter_ && fromStart == fromStart_)
        return false;
    filter_.assign(filter);
    fromStart_ = fromStart;
    // Entry k belongs to the first k characters, so the table is one longer than the filter:
    // "abab" gives -1, 0, 0, 1, 2.
    failure_.assign(1, -1);
    int candidate = -1;
    std::size_t position = 0;
    while (position < filter_.size()) {
        if (candidate >= 0 && SameCharacter(filter_[position], filter_[static_cast<std::size_t>(candidate)])) {
            ++candidate;
            failure_.push_back(candidate);
            ++position;
        } else if (candidate > 0) {
            candidate = failure_[static_cast<std::size_t>(candidate)];
        } else {
            failure_.push_back(0);
            candidate = 0;
            ++position;
        }
    }
    return true;
}

bool TextFilter::Matches(std::wstring_view text) const
{
    if (filter_.empty())
        return true;
    if (fromStart_)
        return StartsWithText(text, filter_);
    std::size_t start = 0;
    std::size_t matched = 0;
    while (start + filter_.size() <= text.size()) {
        if (SameCharacter(text[start + matched], filter_[matched])) {
            if (++matched == filter_.size())
                return true;
            continue;
        }
        const int border = failure_[matched];
        if (matched == 0) {
            ++start;
        } else {
            // Searching "abac" in "ababac" fails after 3 matches with border 1: start moves on by
            // 2 and the one "a" already matched is not compared again.
            start += matched - static_cast<std::size_t>(border);
            matched = static_cast<std::size_t>(border);
        }
    }
    return false;
}
