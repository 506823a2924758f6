#pragma once
#include <string_view>

// An XML name as the search-criteria parser accepts it: not empty, not beginning with
// "xml" in any case; the first character a Letter (BaseChar or Ideographic of XML 1.0
// Second Edition, Appendix B), '_' or ':'; every further one a Letter, a Digit, '-',
// '.', ':', '_', a CombiningChar or an Extender.
bool IsXmlName(std::wstring_view name);
