#include "common/UpnpSearchOperators.h"

#include "common/UpnpKeywords.h"

namespace {
constexpr std::wstring_view SearchOperators[] = {
    L"=", L"!=", L"<", L"<=", L">", L">=", L"contains", L"doesNotContain", L"derivedfrom", L"exists",
};

constexpr std::wstring_view LogicalOperators[] = {L"and", L"or"};
}

UpnpSearchOperator ParseUpnpSearchOperator(std::wstring_view text)
{
    return static_cast<UpnpSearchOperator>(ParseUpnpKeyword(SearchOperators, text, usoNone));
}

std::wstring_view UpnpSearchOperatorName(int value)
{
    return UpnpKeywordName(SearchOperators, value);
}

UpnpLogicalOperator ParseUpnpLogicalOperator(std::wstring_view text)
{
    return static_cast<UpnpLogicalOperator>(ParseUpnpKeyword(LogicalOperators, text, uloNone));
}

std::wstring_view UpnpLogicalOperatorName(int value)
{
    return UpnpKeywordName(LogicalOperators, value);
}
