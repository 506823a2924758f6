/*
 * Reads one setting through the shell's user-then-machine lookup.
 */
#include "platform/registry/ProductSettings.h"

#include "platform/registry/ShellRegistry.h"

bool ReadProductDword(const wchar_t* name, DWORD* value)
{
    DWORD read = 0;
    DWORD size = sizeof(read);
    DWORD type = REG_NONE;
    // Type and size must both match; otherwise *value stays untouched.
    if (SHRegGetUSValueW(ProductSettingsKey, name, &type, &read, &size, FALSE, nullptr, 0) != ERROR_SUCCESS
        || type != REG_DWORD || size != sizeof(read))
        return false;
    *value = read;
    return true;
}
