/*
 * Makes subscription ids and steps event keys for the subscriber lists.
 */
#include "upnp/gena/EventSubscriber.h"

#include "platform/com/Guid.h"

#include <cstdio>
#include <limits>

HRESULT MakeSubscriptionId(std::string& sid)
{
    GUID guid;
    const HRESULT hr = CoCreateGuid(&guid);
    if (FAILED(hr))
        return hr;
    // Exactly enough room: 5 characters for "uuid:", 32 digits, 4 hyphens and the terminating zero
    // make 42.
    char text[42];
    std::snprintf(text, sizeof(text), "uuid:%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    // Reached only when a GUID was made; on failure the caller's string is unchanged.
    sid = text;
    return S_OK;
}

std::uint32_t NextEventKey(std::uint32_t seq)
{
    return seq == std::numeric_limits<std::uint32_t>::max() ? 1 : seq + 1;
}
