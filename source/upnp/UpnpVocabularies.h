#pragma once
// The keyword vocabularies of enumerated argument values. Parsing is case-insensitive
// and whole-text, and gives the vocabulary's default when nothing matches; the name of
// a value outside the vocabulary is the empty string.
#include <string_view>

enum UpnpDirection : int {
    udOutput = 0,
    udInput = 1,
};

enum UpnpConnectionStatus : int {
    ucsOK = 0,
    ucsContentFormatMismatch = 1,
    ucsInsufficientBandwidth = 2,
    ucsUnreliableChannel = 3,
    ucsUnknown = 4,
};

enum UpnpBrowseFlag : int {
    ubfBrowseMetadata = 0,
    ubfBrowseDirectChildren = 1,
};

enum UpnpTransferStatus : int {
    utsInProgress = 0,
    utsStopped = 1,
    utsError = 2,
    utsCompleted = 3,
};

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
