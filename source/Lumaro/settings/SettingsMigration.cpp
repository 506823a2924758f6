/*
 * Brings settings stored under older keys into the product key, then moves the Xcard values to
 * their display profile 1 names. The key copy has to run first: the second step writes to the
 * user's key, whose existence makes the copy step do nothing.
 */
#include "Lumaro/settings/SettingsMigration.h"

#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/settings/RegistryCopy.h"

namespace Settings {

namespace {

// Tried in this order; the first one the user has is the only one copied.
constexpr const wchar_t* kOldKeys[] = {
    L"Software\\Kelo\\Lumaro\\3.0",
    L"Software\\Kelo\\Pelvane\\3.0\\PVHost",
    L"Software\\Kelo\\Pelvane\\2.0\\PVHost",
};

constexpr const wchar_t* kFolderValues[] = {
    L"BookmarksRoot", L"CaptureRoot", L"CDDBRoot",   L"ImageRoot",
    L"PlaylistsRoot", L"RecordRoot",  L"SearchRoot", L"TimeShiftRoot",
};

struct XcardValue {
    const wchar_t* oldName;
    DWORD defaultValue;
    const wchar_t* newName;
};

constexpr XcardValue kXcardValues[] = {
    {L"Brightness", 500, L"Profile1XcardBrightness"}, {L"Contrast", 500, L"Profile1XcardContrast"},
    {L"Saturation", 500, L"Profile1XcardSaturation"}, {L"OutputMode", 0, L"Profile1XcardOutputMode"},
    {L"AudioMode", 0, L"Profile1XcardAudioMode"},
};

void CopyOldProductKey()
{
    if (Registry::KeyExists(HKEY_CURRENT_USER, ProductKey))
        return;
    for (const wchar_t* oldKey : kOldKeys) {
        if (!Registry::KeyExists(HKEY_CURRENT_USER, oldKey))
            continue;
        Registry::CopyKeyTree(HKEY_CURRENT_USER, oldKey, HKEY_CURRENT_USER, ProductKey);
        // Compared under the old key but deleted from the new one, so this must follow the copy.
        for (const wchar_t* name : kFolderValues)
            Registry::DeleteUserValueIfSameAsMachine(oldKey, ProductKey, name);
        return;
    }
}

void MoveXcardValues()
{
    DWORD migrated = 0;
    GetDword(L"XcardSettingMigrated", 0, &migrated);
    if (migrated != 0)
        return;
    for (const XcardValue& value : kXcardValues) {
        DWORD data = value.defaultValue;
        GetDword(value.oldName, value.defaultValue, &data);
        SetUserDword(value.newName, data);
    }
    // Written after the values, so a run cut short before this point moves them again next time.
    SetUserDword(L"XcardSettingMigrated", 1);
}

}

void MigrateOldVersions()
{
    CopyOldProductKey();
    MoveXcardValues();
}

}
