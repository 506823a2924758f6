/*
 * Copies registry keys with their subkeys and values from one place to another, and drops a user's
 * copied value when it only repeated the machine's. CopyKeyTree opens both ends and hands the
 * handles to CopyKey and CopyValues; CopyKey calls CopyKeyTree again for each subkey it makes, so
 * the two recurse down the tree. Keys opened here are held by RegistryKey objects local to each
 * call, one set per level of depth.
 */
#include "Lumaro/settings/RegistryCopy.h"

#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryName.h"

#include <string>

namespace Registry {

namespace {

constexpr DWORD kNameCharacters = 260;
constexpr DWORD kValueBytes = 4096;

// The REG_SZ text of a value; empty when it is missing, of another type or longer
// than a path.
std::wstring ReadText(HKEY root, const wchar_t* path, const wchar_t* name)
{
    RegistryKey key;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS)
        return {};
    wchar_t text[kNameCharacters + 1] = {};
    // One character is held back from the size, so the zeroed last element still ends the text
    // when the stored data has no terminator.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    DWORD type = REG_NONE;
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS
        || type != REG_SZ)
        return {};
    return text;
}

}

bool KeyExists(HKEY root, const wchar_t* path)
{
    RegistryKey key;
    return RegOpenKeyExW(root, path, 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

bool CopyKeyTree(HKEY sourceRoot, const wchar_t* sourcePath, HKEY destinationRoot, const wchar_t* destinationPath)
{
    RegistryKey source;
    if (RegOpenKeyExW(sourceRoot, sourcePath, 0, KEY_READ, source.Put()) != ERROR_SUCCESS)
        return false;
    RegistryKey destination;
    if (RegCreateKeyExW(destinationRoot, destinationPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        destination.Put(), nullptr)
        != ERROR_SUCCESS)
        return false;
    // Both halves run before their results are combined, so a failure among the subkeys does not
    // keep this key's own values from being copied.
    const bool keysCopied = CopyKey(source.Get(), destination.Get());
    const bool valuesCopied = CopyValues(source.Get(), destination.Get());
    return keysCopied && valuesCopied;
}

bool CopyKey(HKEY source, HKEY destination)
{
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameCharacters + 1] = {};
        wchar_t keyClass[kNameCharacters + 1] = {};
        // The call overwrites both lengths with those it found, so they are set to the full buffer
        // size again for each subkey.
        DWORD nameLength = kNameCharacters + 1;
        DWORD classLength = kNameCharacters + 1;
        const LONG status = RegEnumKeyExW(source, index, name, &nameLength, nullptr, keyClass, &classLength, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            return true;
        if (status == ERROR_MORE_DATA)
            continue;
        RegistryKey created;
        if (status != ERROR_SUCCESS)
            return false;
        if (RegCreateKeyExW(destination, name, 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            created.Put(), nullptr)
            != ERROR_SUCCESS)
            return false;
        // The open handles serve as roots and the name as a relative path. The destination subkey
        // exists by now, made above with its class, so the nested call merely opens it.
        CopyKeyTree(source, name, destination, name);
    }
}

bool CopyValues(HKEY source, HKEY destination)
{
    bool copied = true;
    for (DWORD index = 0;; ++index) {
        wchar_t name[kNameCharacters + 1] = {};
        BYTE data[kValueBytes];
        DWORD nameLength = kNameCharacters + 1;
        DWORD size = sizeof(data);
        DWORD type = REG_NONE;
        const LONG status = RegEnumValueW(source, index, name, &nameLength, nullptr, &type, data, &size);
        if (status == ERROR_NO_MORE_ITEMS)
            return copied;
        if (status == ERROR_MORE_DATA)
            continue;
        if (status != ERROR_SUCCESS)
            return false;
        // A failed write is remembered and the walk goes on to the next value, while a failed
        // enumeration ends it.
        if (RegSetValueExW(destination, name, 0, type, data, size) != ERROR_SUCCESS)
            copied = false;
    }
}

void DeleteUserValueIfSameAsMachine(const wchar_t* oldPath, const wchar_t* newPath, const wchar_t* name)
{
    const std::wstring machine = ReadText(HKEY_LOCAL_MACHINE, oldPath, name);
    const std::wstring user = ReadText(HKEY_CURRENT_USER, oldPath, name);
    // A missing value reads as empty, so without the first test two missing values would count as
    // equal.
    if (user.empty() || FoldRegistryName(user) != FoldRegistryName(machine))
        return;
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, newPath, 0, KEY_SET_VALUE, key.Put()) == ERROR_SUCCESS)
        RegDeleteValueW(key.Get(), name);
}

}
