#pragma once
// The services the action framework speaks, by index.
#include <string_view>

enum UpnpServiceIndex : int {
    usiContentDirectory = 0,
    usiConnectionManager = 1,
    usiPersonalVideoRecorder = 2,
    usiAVTransport = 3,
    usiRenderingControl = 4,
    // Not a table entry: marks the local resource actions, which are never written as SOAP.
    usiLocalResource = 5,
};

namespace UpnpServiceTable {
inline constexpr int Count = 5;

// The service type URN of an entry (index 0 to 4; no range check). Its size is the
// length that travels with the text wherever the URN is written.
std::wstring_view Type(UpnpServiceIndex index);
}
