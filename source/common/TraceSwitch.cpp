#include "common/TraceSwitch.h"

#include "common/KernelObjects.h"
#include "common/Settings.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/registry/RegistryKey.h"

namespace {

DWORD ReadSwitchValue(const std::wstring& valueName)
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Settings::ProductKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return 0;
    return value;
}

}

TraceSwitch::TraceSwitch(std::wstring name) : name_(std::move(name)), switchName_(name_ + L"Log")
{
    SecurityAttributes everyAccount;
    event_.Reset(CreateGlobalEvent(everyAccount.Get(), TRUE, FALSE, switchName_));
    DWORD value = ReadSwitchValue(switchName_);
    if (event_) {
        if (value != 0)
            SetEvent(event_.Get());
        else
            ResetEvent(event_.Get());
    }
    TraceVerbose = value == 2 ? TRUE : FALSE;
    Settings::LoadUpnpSettings(Settings::ProcessRecord());
}

bool TraceSwitch::IsOn() const
{
    return event_ && WaitForSingleObject(event_.Get(), 0) == WAIT_OBJECT_0;
}
