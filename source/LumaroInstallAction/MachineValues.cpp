/*
 * Gives machine-wide settings a value without replacing what is already set. Numbers are read with
 * a default and written back, so a missing one is created and an existing port is kept. Identity
 * texts come from the device identity store and are handed to the caller only when they are new.
 */
#include "LumaroInstallAction/MachineValues.h"

#include "common/DeviceIdentityStore.h"
#include "common/Settings.h"
#include "platform/registry/Registry.h"
#include "platform/text/Locale.h"
#include "platform/text/Utf.h"

#include <fstream>

namespace {

// Values of the identity are read as the system read them: up to 160 bytes of
// UTF-16, so 79 characters and the terminator.
constexpr size_t IdentityCharacters = 79;

bool WriteMachineDword(const wchar_t* name, DWORD value)
{
    return Settings::SetMachineValue(name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value))
        == ERROR_SUCCESS;
}

bool EnsureIdentityText(const wchar_t* name, std::wstring* generated)
{
    std::wstring text;
    // Only S_FALSE counts as newly made. An existing text and a failure both return false and
    // leave *generated untouched.
    if (EnsureDeviceIdentity(name, IdentityCharacters, &text) != S_FALSE)
        return false;
    *generated = text;
    return true;
}

}

void FixDatabaseLocale()
{
    // ConvertDefaultLocale turns a placeholder such as LOCALE_USER_DEFAULT into the actual locale
    // id; a stored id that is already specific is written back as it is.
    WriteMachineDword(L"DBLCID", ConvertDefaultLocale(Settings::GetMachineDword(L"DBLCID", LOCALE_USER_DEFAULT)));
}

bool EnsureUpnpUdn(std::wstring* generated)
{
    return EnsureIdentityText(L"UPnPUDN", generated);
}

bool EnsureUpnpSerialNumber(std::wstring* generated)
{
    return EnsureIdentityText(L"UPnPSerialNum", generated);
}

bool WriteUpnpText(const std::wstring& path, const std::wstring& udn, const std::wstring& serialNumber)
{
    std::ofstream file(WideToUtf8(path), std::ios::binary | std::ios::trunc);
    file << "UDN: " << WideToUtf8(udn) << "\nSerialNum: " << WideToUtf8(serialNumber) << "\n";
    // Flushing first brings out errors that buffering would hide. A file that could not be opened
    // also ends here as false, since the stream stays in its failed state.
    return static_cast<bool>(file.flush());
}

void EnsureUpnpPorts()
{
    const struct {
        const wchar_t* name;
        DWORD defaultValue;
    } ports[] = {{L"UPnPDiscoveryPort", 1900}, {L"UPnPBasePort", 61210}, {L"UPnPEventPort", 61211}};
    // A stored UPnPBasePort of 50000 is written back as 50000; without a value, 61210 is stored.
    for (const auto& port : ports)
        WriteMachineDword(port.name, Settings::GetMachineDword(port.name, port.defaultValue));
}
