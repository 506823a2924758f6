/*
 * Reads a stored identity text or makes and stores a new one, so that the text stays the same from
 * one run to the next.
 */
#include "common/DeviceIdentityStore.h"

#include "common/MakeRandomUdn.h"
#include "common/Settings.h"
#include "platform/registry/Registry.h"

HRESULT EnsureDeviceIdentity(const wchar_t* name, std::size_t maxCharacters, std::wstring* text)
{
    *text = Settings::GetMachineString(name, maxCharacters);
    if (!text->empty())
        return S_OK;
    *text = MakeRandomUdn();
    if (text->empty())
        return E_FAIL;
    // The size is in bytes and includes the terminator: 10 characters give 11 * sizeof(wchar_t).
    const LONG status = Settings::SetMachineValue(name, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                                                  static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
    return status == ERROR_SUCCESS ? S_FALSE : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}
