/*
 * Reads one identity value from the machine settings as UTF-8, falling back to a random UDN when
 * it is empty.
 */
#include "LumaroDMS/DeviceIdentity.h"

#include "common/MakeRandomUdn.h"
#include "common/Settings.h"
#include "platform/text/Utf.h"

namespace {

constexpr std::size_t IdentityCharacters = 80;

}

std::string LoadDeviceIdentity(const wchar_t* name)
{
    const std::wstring value = Settings::GetMachineString(name, IdentityCharacters);
    return WideToUtf8(value.empty() ? MakeRandomUdn() : value);
}
