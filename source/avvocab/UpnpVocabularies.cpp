/*
 * Maps keywords to enumerated values and back through one table per vocabulary. Each Parse
 * function casts the index that ParseUpnpKeyword finds in its table, or the fallback passed with
 * it, and the matching Name function looks the number up in the same table.
 */
#include "avvocab/UpnpVocabularies.h"

#include "avvocab/UpnpKeywords.h"

namespace {
// A keyword's position is its enumerator's number, here and in the tables below, so reordering a
// table or inserting in the middle changes the meaning of numbers.
constexpr std::wstring_view Directions[] = {L"Output", L"Input"};
constexpr std::wstring_view ConnectionStatuses[] = {L"OK", L"ContentFormatMismatch", L"InsufficientBandwidth",
                                                    L"UnreliableChannel", L"Unknown"};
constexpr std::wstring_view BrowseFlags[] = {L"BrowseMetadata", L"BrowseDirectChildren"};
constexpr std::wstring_view TransferStatuses[] = {L"IN_PROGRESS", L"STOPPED", L"ERROR", L"COMPLETED"};
// "<=" stands at index 3, so it parses to 3 and the name of 3 is "<=" again. Whole-text matching
// keeps "<" at 2 from being taken for "<=".
constexpr std::wstring_view SearchOperators[] = {
    L"=", L"!=", L"<", L"<=", L">", L">=", L"contains", L"doesNotContain", L"derivedfrom", L"exists",
};
constexpr std::wstring_view LogicalOperators[] = {L"and", L"or"};
}

UpnpDirection ParseUpnpDirection(std::wstring_view text)
{
    return static_cast<UpnpDirection>(ParseUpnpKeyword(Directions, text, udOutput));
}

std::wstring_view UpnpDirectionName(int value)
{
    return UpnpKeywordName(Directions, value);
}

UpnpConnectionStatus ParseUpnpConnectionStatus(std::wstring_view text)
{
    return static_cast<UpnpConnectionStatus>(ParseUpnpKeyword(ConnectionStatuses, text, ucsUnknown));
}

std::wstring_view UpnpConnectionStatusName(int value)
{
    return UpnpKeywordName(ConnectionStatuses, value);
}

UpnpBrowseFlag ParseUpnpBrowseFlag(std::wstring_view text)
{
    return static_cast<UpnpBrowseFlag>(ParseUpnpKeyword(BrowseFlags, text, ubfBrowseMetadata));
}

std::wstring_view UpnpBrowseFlagName(int value)
{
    return UpnpKeywordName(BrowseFlags, value);
}

UpnpTransferStatus ParseUpnpTransferStatus(std::wstring_view text)
{
    // The result alone does not show that a text was unknown: it gives utsCompleted too.
    return static_cast<UpnpTransferStatus>(ParseUpnpKeyword(TransferStatuses, text, utsCompleted));
}

std::wstring_view UpnpTransferStatusName(int value)
{
    return UpnpKeywordName(TransferStatuses, value);
}

UpnpSearchOperator ParseUpnpSearchOperator(std::wstring_view text)
{
    // usoNone tells the caller that the text is no search operator.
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
