#pragma once
// The text rules of the item lists: item order, class prefixes and the text filter.
#include "platform/text/Locale.h"

#include <string>
#include <string_view>
#include <vector>

// Compares item texts: empty before anything else, numbers (ASCII digits only) before
// other texts and by value (leading zeros skipped, so "007" equals "7"), other texts by
// the locale without regard to case, kana type and width. Answers -1, 0 or 1.
int CompareItemText(LCID lcid, std::wstring_view a, std::wstring_view b);

// True when text and prefix have the same first characters by the user's locale (case,
// kana type and width ignored); a text shorter than the prefix never does.
bool StartsWithText(std::wstring_view text, std::wstring_view prefix);

// True when the class begins with prefix (exactly) and ends there or goes on with ".".
bool ClassMatchesPrefix(std::wstring_view itemClass, std::wstring_view prefix);

// The text filter: a text matches anywhere (Knuth-Morris-Pratt over the locale's
// comparison of single characters) or, from the start, at its beginning. An empty filter
// matches everything.
class TextFilter {
public:
    // Answers false when neither changed.
    bool Set(std::wstring_view filter, bool fromStart);
    bool Matches(std::wstring_view text) const;

    const std::wstring& Text() const { return filter_; }
    bool FromStart() const { return fromStart_; }

private:
    std::wstring filter_;
    bool fromStart_ = false;
    // failure_[k]: the length of the longest proper border of the first k characters.
    std::vector<int> failure_;
};
