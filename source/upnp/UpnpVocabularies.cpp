/*
 * Turns enumerated argument values into protocol keywords and back. Each vocabulary is an array
 * whose position is the enum value, so the shared lookup works with plain integers and the
 * functions here only add the array, the default and the cast. Reordering an array or an enum
 * alone would change the meaning of values.
 */
#include "upnp/UpnpVocabularies.h"

#include "common/UpnpKeywords.h"

namespace {
constexpr std::wstring_view Directions[] = {L"Output", L"Input"};
constexpr std::wstring_view ConnectionStatuses[] = {L"OK", L"ContentFormatMismatch", L"InsufficientBandwidth",
                                                    L"UnreliableChannel", L"Unknown"};
constexpr std::wstring_view BrowseFlags[] = {L"BrowseMetadata", L"BrowseDirectChildren"};
constexpr std::wstring_view TransferStatuses[] = {L"IN_PROGRESS", L"STOPPED", L"ERROR", L"COMPLETED"};
}

UpnpDirection ParseUpnpDirection(std::wstring_view text)
{
    // "input" matches position 1 and gives udInput; an unknown word gives udOutput.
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
    // An unrecognised status reads as completed, not as an error.
    return static_cast<UpnpTransferStatus>(ParseUpnpKeyword(TransferStatuses, text, utsCompleted));
}

std::wstring_view UpnpTransferStatusName(int value)
{
    return UpnpKeywordName(TransferStatuses, value);
}
