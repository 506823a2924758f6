#include "common/DeviceIdentityStore.h"

#include "common/MakeRandomUdn.h"
#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"

HRESULT EnsureDeviceIdentity(const wchar_t* name, std::size_t maxCharacters, std::wstring* text)
{
    *text = Settings::GetMachineString(name, maxCharacters);
    if (!text->empty())
        return S_OK;
    *text = MakeRandomUdn();
    if (text->empty())
        return E_FAIL;
    RegistryKey key;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, Settings::ProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_SET_VALUE, nullptr, key.Put(), nullptr);
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                                static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
    return status == ERROR_SUCCESS ? S_FALSE : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}
