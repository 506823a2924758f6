#pragma once
// The relational and logical operators of UPnP search criteria.
#include <string_view>

enum UpnpSearchOperator : int {
    usoEqual = 0,
    usoNotEqual = 1,
    usoLess = 2,
    usoLessOrEqual = 3,
    usoGreater = 4,
    usoGreaterOrEqual = 5,
    usoContains = 6,
    usoDoesNotContain = 7,
    usoDerivedFrom = 8,
    // "exists" with "true".
    usoExists = 9,
    // "exists" with "false"; it has no keyword of its own.
    usoExistsFalse = 10,
    usoNone = 12,
};

enum UpnpLogicalOperator : int {
    uloAnd = 0,
    uloOr = 1,
    uloNone = 3,
};

// Case-insensitive, whole text: "=", "!=", "<", "<=", ">", ">=", "contains",
// "doesNotContain", "derivedfrom", "exists" give 0 to 9; anything else usoNone.
UpnpSearchOperator ParseUpnpSearchOperator(std::wstring_view text);
// The keyword of 0 to 9; the empty string for any other value.
std::wstring_view UpnpSearchOperatorName(int value);
// "and" and "or" give 0 and 1; anything else uloNone.
UpnpLogicalOperator ParseUpnpLogicalOperator(std::wstring_view text);
std::wstring_view UpnpLogicalOperatorName(int value);
