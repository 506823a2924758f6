#pragma once
// The UPnP error table: each row's HRESULT holds the UPnP error code in its lower half
// and 0x8890 (generic), 0x8891 (ContentDirectory) or 0x8892 (ConnectionManager) in its
// upper half.
#include "platform/com/HResult.h"

#include <span>

struct UpnpErrorRow {
    HRESULT hr;
    int code;
    const char* description;
};

namespace UpnpError {
// The 28 rows in table order.
std::span<const UpnpErrorRow> Rows();
// The row of an HRESULT, or null.
const UpnpErrorRow* Find(HRESULT hr);
// Codes 402 and 501 give the generic rows for any service; otherwise service 0 looks
// among the ContentDirectory rows and service 1 among the ConnectionManager rows; null
// for anything else. Callers turn null into E_FAIL.
const UpnpErrorRow* FindByCode(int service, int code);
}
