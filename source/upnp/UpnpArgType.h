#pragma once
// The type codes of action arguments: what the action object holds and, through
// UpnpValue::ParseTyped and FormatTyped, the argument's text form.
enum UpnpArgType : int {
    uatObjectId = 0, // string, verbatim
    uatUnsigned32 = 1, // ULONG, decimal
    uatSigned32 = 2, // LONG, signed decimal
    uatString = 3, // string, verbatim
    uatFilter = 4, // filter list or none ("*")
    uatSortCriteria = 5, // sort list
    uatSearchCriteria = 6, // postfix criteria list ("*" for everything)
    uatDirection = 7, // UpnpDirection keyword
    uatBrowseFlag = 8, // UpnpBrowseFlag keyword
    uatTagValues = 9, // tag-value list of XML fragments
    uatElements = 10, // CreateObject Elements: string
    uatConnectionStatus = 11, // UpnpConnectionStatus keyword
    uatStreamedResult = 12, // streamed DIDL-Lite Result: no text form
    uatConnectionIds = 13, // list of 32-bit values
    uatInt64 = 14, // LONGLONG, signed decimal
    uatCreateResult = 15, // DIDL-Lite text of one object
    uatCapabilities = 16, // string list or none ("*")
    uatTransferStatus = 17, // UpnpTransferStatus keyword
    uatProtocolInfoList = 18, // string list
    uatBoolean = 21, // flag, "1" or "0"
};
