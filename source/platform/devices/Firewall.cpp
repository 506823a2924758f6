/*
 * Keeps a list of programs as registry strings under one machine key and reads them back. Adding
 * and removing open that key for writing, which creates it when absent, while finding and listing
 * need it to exist already. EntryText and ParseEntry are each other's inverse and must change
 * together. Each call opens the key afresh, so the registry holds the only state.
 */
#include "platform/devices/Firewall.h"

#include "platform/registry/RegistryKey.h"

#include <cwchar>

namespace Firewall {

namespace {

// The name goes last, so it may contain colons without upsetting ParseEntry.
std::wstring EntryText(const FirewallApplication& application)
{
    return application.processImageFileName + L":"
        + (application.scope == NET_FW_SCOPE_LOCAL_SUBNET ? L"LocalSubNet" : L"*") + L":"
        + (application.enabled ? L"Enabled" : L"Disabled") + L":" + application.name;
}

// The entry's fields after its path; false when the text has not that form.
bool ParseEntry(const std::wstring& path, const std::wstring& text, FirewallApplication* application)
{
    // The known path is matched as a prefix instead of searching for the first colon, since a path
    // such as C:\a.exe holds one itself.
    if (text.size() <= path.size() || text.compare(0, path.size(), path) != 0 || text[path.size()] != L':')
        return false;
    const std::wstring rest = text.substr(path.size() + 1);
    const size_t scopeEnd = rest.find(L':');
    // A missing first colon carries npos through, so one test covers both. For "*:Enabled:Game"
    // the colons are at 1 and 9, giving the state "Enabled" and the name "Game".
    const size_t stateEnd = scopeEnd == std::wstring::npos ? scopeEnd : rest.find(L':', scopeEnd + 1);
    if (stateEnd == std::wstring::npos)
        return false;
    application->processImageFileName = path;
    // Any scope text other than "LocalSubNet" reads as all, and any state other than "Enabled" as
    // disabled.
    application->scope = rest.substr(0, scopeEnd) == L"LocalSubNet" ? NET_FW_SCOPE_LOCAL_SUBNET : NET_FW_SCOPE_ALL;
    application->enabled = rest.substr(scopeEnd + 1, stateEnd - scopeEnd - 1) == L"Enabled";
    application->name = rest.substr(stateEnd + 1);
    return true;
}

LONG OpenList(REGSAM access, RegistryKey* key)
{
    if (access & KEY_SET_VALUE)
        return RegCreateKeyExW(HKEY_LOCAL_MACHINE, ApplicationListKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                               nullptr, key->Put(), nullptr);
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, ApplicationListKey, 0, access, key->Put());
}

LONG ReadText(HKEY key, const wchar_t* name, std::wstring* text)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    // The first query fetches only the type and the size in bytes.
    LONG result = RegQueryValueExW(key, name, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS)
        return result;
    // A value of another type counts as not listed.
    if (type != REG_SZ)
        return ERROR_FILE_NOT_FOUND;
    // One character more than the data needs, so text stored without its terminating null still
    // ends.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (result != ERROR_SUCCESS)
        return result;
    // Drops the stored terminator and the spare character, which would otherwise count in the
    // string's length.
    buffer.resize(std::wcslen(buffer.c_str()));
    *text = buffer;
    return ERROR_SUCCESS;
}

}

HRESULT FindApplication(const std::wstring& path, FirewallApplication* application)
{
    RegistryKey key;
    LONG result = OpenList(KEY_QUERY_VALUE, &key);
    std::wstring text;
    if (result == ERROR_SUCCESS)
        result = ReadText(key.Get(), path.c_str(), &text);
    if (result != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
    // An entry whose text does not parse is reported the same way as a missing one.
    return ParseEntry(path, text, application) ? S_OK : HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

HRESULT AddApplication(const FirewallApplication& application)
{
    // An empty value name would address the key's default value instead of an entry.
    if (application.processImageFileName.empty())
        return E_INVALIDARG;
    RegistryKey key;
    LONG result = OpenList(KEY_SET_VALUE, &key);
    if (result == ERROR_SUCCESS) {
        const std::wstring text = EntryText(application);
        // The size is in bytes and includes the terminating null, as REG_SZ data expects.
        result = RegSetValueExW(key.Get(), application.processImageFileName.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
}

HRESULT RemoveApplication(const std::wstring& path)
{
    RegistryKey key;
    LONG result = OpenList(KEY_SET_VALUE, &key);
    if (result == ERROR_SUCCESS)
        result = RegDeleteValueW(key.Get(), path.c_str());
    return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
}

HRESULT ListApplications(std::vector<FirewallApplication>* applications)
{
    applications->clear();
    RegistryKey key;
    const LONG result = OpenList(KEY_QUERY_VALUE, &key);
    // No key means nothing has been added yet, so the list is empty and the call succeeds.
    if (result == ERROR_FILE_NOT_FOUND)
        return S_OK;
    if (result != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(static_cast<DWORD>(result));
    for (DWORD index = 0;; ++index) {
        wchar_t name[4096];
        // Set again on each pass, because the call replaces the capacity with the length of the
        // name it found.
        DWORD nameLength = std::size(name);
        if (RegEnumValueW(key.Get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        FirewallApplication application;
        std::wstring text;
        // Values of another type or form are skipped without failing the listing.
        if (ReadText(key.Get(), name, &text) == ERROR_SUCCESS && ParseEntry(name, text, &application))
            applications->push_back(application);
    }
    return S_OK;
}

}
