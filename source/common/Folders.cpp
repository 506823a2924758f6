/*
 * Works out the data, program and plug-in folders afresh on each call, keeping no result. For the
 * program and plug-in folders an empty string means "not set" and passes the choice to the next
 * source, so an override beats the registry and the default.
 */
#include "common/Folders.h"

#include "common/Settings.h"
#include "platform/fs/KnownFolders.h"
#include "platform/registry/RegistryKey.h"
#include "platform/text/Utf.h"

#include <vector>

namespace {

// The machine's "InstallPath" with a final "/", or the empty text.
std::wstring InstallPathSetting()
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Settings::ProductKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return L"";
    DWORD type = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key.Get(), L"InstallPath", nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return L"";
    // The size counts bytes, and registry text may lack its terminator; the extra zeroed element
    // supplies one.
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key.Get(), L"InstallPath", nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size)
            != ERROR_SUCCESS
        || type != REG_SZ)
        return L"";
    // Copying stops at the first null, so a stored terminator can't become back() and hide a final
    // slash.
    std::wstring path(text.data());
    if (!path.empty() && path.back() != L'/')
        path += L'/';
    return path;
}

}

std::wstring GetCommonDataFolder()
{
    return Utf8ToWide(GetDataFolder());
}

std::wstring GetInstallPath()
{
    if (std::string folder = GetInstallFolderOverride(); !folder.empty())
        return Utf8ToWide(folder);
    if (std::wstring setting = InstallPathSetting(); !setting.empty())
        return setting;
    return Utf8ToWide(GetDefaultInstallFolder());
}

std::wstring GetPluginPath()
{
    if (std::string folder = GetPluginFolderOverride(); !folder.empty())
        return Utf8ToWide(folder);
    return Utf8ToWide(GetDefaultPluginFolder());
}
