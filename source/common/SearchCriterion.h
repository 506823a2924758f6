#pragma once
// One entry of a parsed search-criteria list, which is in postfix order. A relational
// term has an operator 0 to 10 and link -1; a logical entry has empty strings, operator
// usoNone and link uloAnd or uloOr, combining the two results before it. An empty list
// means everything.
#include "common/UpnpSearchOperators.h"

#include <string>

struct SearchCriterion {
    // "upnp:class", "dc:title", ...; empty when only an attribute was named.
    std::wstring property;
    // The part after "@"; empty when none.
    std::wstring attribute;
    // Unquoted, with its backslash escapes removed.
    std::wstring value;
    UpnpSearchOperator op = usoNone;
    int link = -1;
};
