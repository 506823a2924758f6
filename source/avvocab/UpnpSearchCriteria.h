#pragma once
// The SearchCriteria language, parsed to a postfix list of SearchCriterion and written
// back (SearchCriterion). "and" binds tighter than "or", equal operators group to the left and
// parentheses group: a or b and c gives a b c and or.
#include "idl/UpnpAvTypes.h"
#include "platform/com/HResult.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace UpnpSearchCriteria {
// Criteria come from network peers: longer or deeper texts are refused with E_FAIL.
inline constexpr std::size_t MaxTerms = 1000;
inline constexpr std::size_t MaxNesting = 100;

// "*" in any case gives an empty list (everything); an empty text is E_FAIL; any other
// text is parsed by Parse.
HRESULT ParseText(std::wstring_view text, std::vector<SearchCriterion>& list);
// Appends the postfix form of the text to the list; E_FAIL on a syntax error, a
// property that is not an XML name, or a text beyond the caps (the list is then
// incomplete).
HRESULT Parse(std::wstring_view text, std::vector<SearchCriterion>& list);
// "*" for an empty list; otherwise every logical operation in one pair of parentheses
// and a single term without any. E_INVALIDARG for a list that is not well-formed postfix.
HRESULT Format(const std::vector<SearchCriterion>& list, std::wstring& text);
}
