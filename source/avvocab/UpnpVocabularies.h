#pragma once
// The keyword vocabularies of enumerated argument values and of the search-criteria
// operators. Parsing is case-insensitive and whole-text, and gives the vocabulary's
// default when nothing matches; the name of a value outside the vocabulary is the empty
// string.
#include "idl/UpnpAvTypes.h"

#include <string_view>

// Default udOutput.
UpnpDirection ParseUpnpDirection(std::wstring_view text);
std::wstring_view UpnpDirectionName(int value);
// Default ucsUnknown.
UpnpConnectionStatus ParseUpnpConnectionStatus(std::wstring_view text);
std::wstring_view UpnpConnectionStatusName(int value);
// Default ubfBrowseMetadata.
UpnpBrowseFlag ParseUpnpBrowseFlag(std::wstring_view text);
std::wstring_view UpnpBrowseFlagName(int value);
// Default utsCompleted.
UpnpTransferStatus ParseUpnpTransferStatus(std::wstring_view text);
std::wstring_view UpnpTransferStatusName(int value);
// "=", "!=", "<", "<=", ">", ">=", "contains", "doesNotContain", "derivedfrom", "exists"
// give 0 to 9; default usoNone.
UpnpSearchOperator ParseUpnpSearchOperator(std::wstring_view text);
// The keyword of 0 to 9; the empty string for any other value.
std::wstring_view UpnpSearchOperatorName(int value);
// "and" and "or" give 0 and 1; default uloNone.
UpnpLogicalOperator ParseUpnpLogicalOperator(std::wstring_view text);
std::wstring_view UpnpLogicalOperatorName(int value);
