/*
 * Carries out the registry calls on top of the hive databases. A typical call resolves its handle
 * to a hive file, key id and access, checks the access, gets the calling thread's database for
 * that hive and works on the key id there. Calls that take a subkey also split its path into
 * parts, which the database walks from that id. Database pointers are borrowed and not deleted
 * here, and failures travel back as error codes.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/HiveDatabase.h"
#include "platform/registry/KeyHandle.h"
#include "platform/registry/RegistryName.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool Allows(const OpenedKey& key, REGSAM needed)
{
    // Every needed bit must be present: KEY_READ (0x20019) allows KEY_ENUMERATE_SUB_KEYS (0x8) but
    // not KEY_CREATE_SUB_KEY (0x4).
    return (key.access & needed) == needed;
}

// Keys below HKEY_CLASSES_ROOT are never changed through it.
bool ReadOnlyView(const OpenedKey& key)
{
    // Tests the ceiling, not the access: a key opened with KEY_READ under HKEY_LOCAL_MACHINE still
    // has the ceiling KEY_ALL_ACCESS and is no read-only view.
    return (key.ceiling & KEY_SET_VALUE) == 0;
}

std::wstring_view ValueName(const wchar_t* name)
{
    // Building a string_view from a null pointer is undefined, so null becomes the empty name
    // here.
    return name ? std::wstring_view(name) : std::wstring_view();
}

// Resolves the handle and splits the path below it.
LONG ResolvePath(HKEY handle, const wchar_t* subKey, OpenedKey* key, std::vector<std::wstring>* parts)
{
    if (LONG result = ResolveKey(handle, key))
        return result;
    return SplitKeyPath(subKey, parts);
}

enum class HiveUse { Read, Write, WriteExisting };

// Resolves the handle, checks that it was opened with the needed access and opens its
// hive: for writing, a missing hive is created unless only an existing one will do.
// ERROR_FILE_NOT_FOUND means the hive is missing.
LONG OpenKeyHive(HKEY handle, REGSAM needed, HiveUse use, OpenedKey* key, HiveDatabase** database)
{
    if (LONG result = ResolveKey(handle, key))
        return result;
    // Checked before the hive is opened, so a handle without the right is refused even when the
    // file is missing, and no file is created for it.
    if (!Allows(*key, needed))
        return ERROR_ACCESS_DENIED;
    if (use == HiveUse::Read)
        return HiveDatabase::ForReading(key->hive, database);
    return HiveDatabase::ForWriting(key->hive, use == HiveUse::Write, database);
}

// Copies a name with its terminator when it fits the buffer of *length characters.
LONG CopyName(const std::wstring& text, wchar_t* buffer, DWORD* length)
{
    // The terminator needs room too: "Run" needs *length to be at least 4 and leaves it at 3. On
    // failure neither the buffer nor *length changes.
    if (text.size() + 1 > *length)
        return ERROR_MORE_DATA;
    std::wmemcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// Copies value data when it fits; *dataSize always ends as the data's size.
LONG CopyData(const std::vector<BYTE>& bytes, BYTE* data, DWORD* dataSize)
{
    // Without a size pointer there is nothing to report; callers have already refused a data
    // buffer that comes without one.
    if (!dataSize)
        return ERROR_SUCCESS;
    auto needed = static_cast<DWORD>(bytes.size());
    LONG result = ERROR_SUCCESS;
    // A null buffer is a size query and succeeds. With 10 bytes stored and *dataSize 4, the buffer
    // stays untouched, *dataSize becomes 10 and the result is ERROR_MORE_DATA. Empty data skip the
    // copy, since an empty vector's pointer may be null.
    if (data) {
        if (*dataSize < needed)
            result = ERROR_MORE_DATA;
        else if (needed != 0)
            std::memcpy(data, bytes.data(), needed);
    }
    *dataSize = needed;
    return result;
}

}

LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD, REGSAM desired, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenedKey opened;
    std::vector<std::wstring> parts;
    if (LONG status = ResolvePath(key, subKey, &opened, &parts))
        return status;
    // Stays the handle's own key when the lookup below is skipped.
    KeyId id = opened.id;
    // The root of a hive always exists, even before the hive's file does.
    if (!parts.empty() || id != RootKeyId) {
        // Any other key must be found in the file, so a missing hive fails here with
        // ERROR_FILE_NOT_FOUND.
        HiveDatabase* database = nullptr;
        if (LONG status = HiveDatabase::ForReading(opened.hive, &database))
            return status;
        if (LONG status = database->FindKey(opened.id, parts, &id))
            return status;
    }
    *result = NewKeyHandle({opened.hive, id, desired & opened.ceiling, opened.ceiling});
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD, const wchar_t* keyClass, DWORD, REGSAM desired,
                     const void*, HKEY* result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenedKey opened;
    std::vector<std::wstring> parts;
    if (LONG status = ResolvePath(key, subKey, &opened, &parts))
        return status;
    KeyId id = opened.id;
    bool created = false;
    HiveDatabase* database = nullptr;
    // Looks with a read connection first, so an existing key can be opened in a hive that the
    // caller may not write, and without the right to create subkeys.
    LONG status = HiveDatabase::ForReading(opened.hive, &database);
    if (status == ERROR_SUCCESS)
        status = database->FindKey(opened.id, parts, &id);
    // The root of a missing hive counts as an existing key; opening it creates no file.
    if (status == ERROR_FILE_NOT_FOUND && parts.empty() && id == RootKeyId)
        status = ERROR_SUCCESS;
    // Only a missing key leads to a write; other errors are returned as they are.
    if (status == ERROR_FILE_NOT_FOUND) {
        if (!Allows(opened, KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        status = HiveDatabase::ForWriting(opened.hive, true, &database);
        // CreateKey itself reports whether it made the key, because another process may have added
        // it since the lookup above.
        if (status == ERROR_SUCCESS)
            status = database->CreateKey(opened.id, parts, ValueName(keyClass), &id, &created);
    }
    if (status != ERROR_SUCCESS)
        return status;
    // The new handle's access is cut to the ceiling, which it also passes on: below
    // HKEY_CLASSES_ROOT, KEY_ALL_ACCESS (0xF003F) becomes KEY_READ (0x20019).
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewKeyHandle({opened.hive, id, desired & opened.ceiling, opened.ceiling});
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    return CloseKeyHandle(key);
}

LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize)
{
    // A buffer without a size cannot be filled, as its length would be unknown.
    if (reserved || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    OpenedKey opened;
    HiveDatabase* database = nullptr;
    if (LONG status = OpenKeyHive(key, KEY_QUERY_VALUE, HiveUse::Read, &opened, &database))
        return status;
    RegistryValue value;
    if (LONG status = database->QueryValue(opened.id, ValueName(valueName), &value))
        return status;
    // Set before the data are copied, so the caller learns the type even when the result is
    // ERROR_MORE_DATA.
    if (type)
        *type = value.type;
    return CopyData(value.data, data, dataSize);
}

LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    // Null data with size 0 is accepted and stores an empty value.
    if (!data && dataSize != 0)
        return ERROR_INVALID_PARAMETER;
    OpenedKey opened;
    HiveDatabase* database = nullptr;
    if (LONG status = OpenKeyHive(key, KEY_SET_VALUE, HiveUse::Write, &opened, &database))
        return status;
    return database->SetValue(opened.id, ValueName(valueName), type, data, dataSize);
}

LONG RegDeleteValueW(HKEY key, const wchar_t* valueName)
{
    OpenedKey opened;
    HiveDatabase* database = nullptr;
    // Deleting never creates a hive: a missing one gives ERROR_FILE_NOT_FOUND.
    if (LONG status = OpenKeyHive(key, KEY_SET_VALUE, HiveUse::WriteExisting, &opened, &database))
        return status;
    return database->DeleteValue(opened.id, ValueName(valueName));
}

LONG RegDeleteKeyW(HKEY key, const wchar_t* subKey)
{
    OpenedKey opened;
    std::vector<std::wstring> parts;
    if (LONG status = ResolvePath(key, subKey, &opened, &parts))
        return status;
    // An empty path would name the handle's own key, which this call does not delete.
    if (parts.empty())
        return ERROR_INVALID_PARAMETER;
    if (ReadOnlyView(opened))
        return ERROR_ACCESS_DENIED;
    HiveDatabase* database = nullptr;
    if (LONG status = HiveDatabase::ForWriting(opened.hive, false, &database))
        return status;
    // With false, a key that still has subkeys is refused rather than emptied.
    return database->DeleteKey(opened.id, parts, false);
}

LONG RegDeleteTreeW(HKEY key, const wchar_t* subKey)
{
    OpenedKey opened;
    std::vector<std::wstring> parts;
    if (LONG status = ResolvePath(key, subKey, &opened, &parts))
        return status;
    if (ReadOnlyView(opened))
        return ERROR_ACCESS_DENIED;
    HiveDatabase* database = nullptr;
    LONG status = HiveDatabase::ForWriting(opened.hive, false, &database);
    // The root of a missing hive is already empty, so there is nothing to delete. A named subkey
    // in a missing hive still gives ERROR_FILE_NOT_FOUND.
    if (status == ERROR_FILE_NOT_FOUND && parts.empty() && opened.id == RootKeyId)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    // An empty path clears the handle's key but keeps it, so the handle goes on naming a valid
    // key.
    return parts.empty() ? database->ClearKey(opened.id) : database->DeleteKey(opened.id, parts, true);
}

LONG RegCopyTreeW(HKEY source, const wchar_t* subKey, HKEY destination)
{
    OpenedKey from;
    OpenedKey to;
    std::vector<std::wstring> parts;
    if (LONG status = ResolvePath(source, subKey, &from, &parts))
        return status;
    if (LONG status = ResolveKey(destination, &to))
        return status;
    // Destinations at or below HKEY_CLASSES_ROOT fail here, since their access never includes
    // KEY_CREATE_SUB_KEY.
    if (!Allows(from, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS) || !Allows(to, KEY_CREATE_SUB_KEY))
        return ERROR_ACCESS_DENIED;
    // The whole source is read into memory before the destination is opened for writing. Source
    // and destination may therefore share a hive, and a copy into a key below the source does not
    // meet its own new keys.
    RegistryTree tree;
    HiveDatabase* database = nullptr;
    LONG status = HiveDatabase::ForReading(from.hive, &database);
    KeyId id = from.id;
    if (status == ERROR_SUCCESS)
        status = database->FindKey(from.id, parts, &id);
    if (status == ERROR_SUCCESS)
        status = database->ReadTree(id, &tree);
    // A missing source hive copies as an empty tree.
    if (status == ERROR_FILE_NOT_FOUND && parts.empty() && id == RootKeyId)
        status = ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    if (LONG written = HiveDatabase::ForWriting(to.hive, true, &database))
        return written;
    return database->MergeTree(to.id, {}, tree, HiveDatabase::ExistingValues::Replace);
}

LONG RegAddTreeW(HKEY key, const wchar_t* subKey, const RegistryTree& tree)
{
    OpenedKey opened;
    std::vector<std::wstring> parts;
    if (LONG status = ResolvePath(key, subKey, &opened, &parts))
        return status;
    // Both rights are needed because the tree can bring subkeys as well as values.
    if (ReadOnlyView(opened) || !Allows(opened, KEY_CREATE_SUB_KEY | KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    HiveDatabase* database = nullptr;
    if (LONG status = HiveDatabase::ForWriting(opened.hive, true, &database))
        return status;
    // Keep is the difference from RegCopyTreeW, which replaces: here a value already present wins
    // over the tree's.
    return database->MergeTree(opened.id, parts, tree, HiveDatabase::ExistingValues::Keep);
}

LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength, DWORD* reserved, wchar_t* keyClass,
                   DWORD* classLength, void* lastWriteTime)
{
    if (!name || !nameLength || reserved || lastWriteTime || (keyClass && !classLength))
        return ERROR_INVALID_PARAMETER;
    OpenedKey opened;
    HiveDatabase* database = nullptr;
    LONG status = OpenKeyHive(key, KEY_ENUMERATE_SUB_KEYS, HiveUse::Read, &opened, &database);
    // A missing hive reads as an empty key, so the enumeration ends at once instead of failing.
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_NO_MORE_ITEMS;
    if (status != ERROR_SUCCESS)
        return status;
    RegistrySubkey subkey;
    if (LONG found = database->EnumKey(opened.id, index, &subkey))
        return found;
    // Both buffers are checked before either is written, so ERROR_MORE_DATA leaves names and
    // lengths unchanged and the two copies below cannot fail.
    if (subkey.name.size() + 1 > *nameLength || (keyClass && subkey.keyClass.size() + 1 > *classLength))
        return ERROR_MORE_DATA;
    CopyName(subkey.name, name, nameLength);
    // Without a class buffer, the length alone can still be asked for.
    if (keyClass)
        CopyName(subkey.keyClass, keyClass, classLength);
    else if (classLength)
        *classLength = static_cast<DWORD>(subkey.keyClass.size());
    return ERROR_SUCCESS;
}

LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataSize)
{
    if (!name || !nameLength || reserved || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    OpenedKey opened;
    HiveDatabase* database = nullptr;
    LONG status = OpenKeyHive(key, KEY_QUERY_VALUE, HiveUse::Read, &opened, &database);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_NO_MORE_ITEMS;
    if (status != ERROR_SUCCESS)
        return status;
    RegistryValue value;
    if (LONG found = database->EnumValue(opened.id, index, &value))
        return found;
    // The name goes first: if it does not fit, type and data stay untouched. If only the data do
    // not fit, the name and its shorter length are already written, so a caller must set
    // *nameLength again before a retry.
    if (LONG copied = CopyName(value.name, name, nameLength))
        return copied;
    if (type)
        *type = value.type;
    return CopyData(value.data, data, dataSize);
}
