/*
 * Returns whatever value the identity store filled in, even when it reports failure; the failure
 * is only logged, under the value's name.
 */
#include "upnp/device/DeviceIdentity.h"

#include "common/DeviceIdentityStore.h"
#include "common/TraceLog.h"
#include "platform/text/Utf.h"

namespace {

constexpr std::size_t IdentityCharacters = 80;

}

std::string LoadDeviceIdentity(const wchar_t* name)
{
    std::wstring value;
    const HRESULT hr = EnsureDeviceIdentity(name, IdentityCharacters, &value);
    if (FAILED(hr))
        GetTraceLog().Error1(hr, L"Device identity not stored", name);
    return WideToUtf8(value);
}
