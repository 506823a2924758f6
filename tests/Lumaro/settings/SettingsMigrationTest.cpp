/*
 * Checks how a user's settings move from the keys of older versions into the current product key,
 * and how the old Xcard values move into display profile 1. Each case fills registry keys, the
 * loop calls MigrateOldVersions, and the observe step describes the resulting values as text. That
 * text is the number for a DWORD, "other" for a value of another type and "none" for a missing
 * one. The cases need a fresh IsolatedFolders each, because an existing product key alone already
 * stops the copy.
 */
#include <gtest/gtest.h>

#include "Lumaro/settings/RegistryCopy.h"
#include "Lumaro/settings/SettingsMigration.h"
#include "SettingsTestHelpers.h"
#include "common/Settings.h"
#include "platform/fs/IsolatedFolders.h"

#include <functional>
#include <optional>
#include <string>

namespace {

using app_settings_test::HasValueAt;
using app_settings_test::ReadDwordAt;
using app_settings_test::WriteBytesAt;
using app_settings_test::WriteDwordAt;
using app_settings_test::WriteTextAt;
using Settings::ProductKey;

// The older keys that settings can come from. Only one of them is used: with values in both the
// Lumaro key and the Pelvane 2.0 key, the Lumaro key is taken.
constexpr wchar_t kLumaro3[] = L"Software\\Kelo\\Lumaro\\3.0";
constexpr wchar_t kPelvane3[] = L"Software\\Kelo\\Pelvane\\3.0\\PVHost";
constexpr wchar_t kPelvane2[] = L"Software\\Kelo\\Pelvane\\2.0\\PVHost";

// ReadDwordAt gives nothing both for a missing value and for one of another type, so HasValueAt is
// asked afterwards to tell "none" from "other".
std::string UserValue(const wchar_t* path, const wchar_t* name)
{
    const std::optional<DWORD> value = ReadDwordAt(HKEY_CURRENT_USER, path, name);
    if (value)
        return std::to_string(*value);
    return HasValueAt(HKEY_CURRENT_USER, path, name) ? "other" : "none";
}

std::string NewValue(const wchar_t* name)
{
    return UserValue(ProductKey, name);
}

TEST(SettingsMigrationTest, OlderVersionsMoveOnce)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<std::string()> observe;
        std::string expected;
    };
    const Case cases[] = {
        {"only the first older key that exists is copied",
         [] {
             // Volume in both keys shows which one is preferred, 300 against 200. FlipVideo exists
             // only in the key that loses, so "none" shows that the keys are not merged.
             WriteDwordAt(HKEY_CURRENT_USER, kLumaro3, L"Volume", 300);
             WriteDwordAt(HKEY_CURRENT_USER, kPelvane2, L"Volume", 200);
             WriteDwordAt(HKEY_CURRENT_USER, kPelvane2, L"FlipVideo", 1);
         },
         [] { return NewValue(L"Volume") + " " + NewValue(L"FlipVideo"); }, "300 none"},
        {"the older Pelvane key serves when the newer ones are missing",
         [] { WriteDwordAt(HKEY_CURRENT_USER, kPelvane3, L"Volume", 400); }, [] { return NewValue(L"Volume"); }, "400"},
        {"subkeys are copied with their values",
         [] { WriteDwordAt(HKEY_CURRENT_USER, L"Software\\Kelo\\Lumaro\\3.0\\Skins\\Blue", L"Size", 3); },
         [] { return UserValue(L"Software\\Kelo\\Lumaro\\4.0\\Skins\\Blue", L"Size"); }, "3"},
        {"data above 4096 bytes stays behind, the rest is copied",
         [] {
             // The two sizes lie on either side of the limit: 4096 bytes are still copied, 4097
             // are not. The small value beside them shows that a skipped value does not end the
             // copy.
             WriteBytesAt(HKEY_CURRENT_USER, kLumaro3, L"Big", std::vector<BYTE>(4097, 1));
             WriteBytesAt(HKEY_CURRENT_USER, kLumaro3, L"Fits", std::vector<BYTE>(4096, 1));
             WriteDwordAt(HKEY_CURRENT_USER, kLumaro3, L"After", 5);
         },
         [] { return NewValue(L"Big") + " " + NewValue(L"Fits") + " " + NewValue(L"After"); }, "none other 5"},
        {"a folder value that repeated the machine's is dropped, another kept",
         [] {
             // The two ImageRoot paths differ only in case and count as equal, so the user's copy
             // is dropped. RecordRoot names a different folder and is kept; it reads as "other"
             // because it is a string.
             WriteTextAt(HKEY_LOCAL_MACHINE, kLumaro3, L"ImageRoot", L"/srv/Images");
             WriteTextAt(HKEY_CURRENT_USER, kLumaro3, L"ImageRoot", L"/SRV/images");
             WriteTextAt(HKEY_LOCAL_MACHINE, kLumaro3, L"RecordRoot", L"/srv/Rec");
             WriteTextAt(HKEY_CURRENT_USER, kLumaro3, L"RecordRoot", L"/home/me/Rec");
         },
         [] { return NewValue(L"ImageRoot") + " " + NewValue(L"RecordRoot"); }, "none other"},
        {"an existing product key is not migrated again",
         [] {
             // One value is enough to make the product key exist. FlipVideo is missing there and
             // still does not come over, so the copy does not fill gaps either.
             WriteDwordAt(HKEY_CURRENT_USER, ProductKey, L"Volume", 100);
             WriteDwordAt(HKEY_CURRENT_USER, kLumaro3, L"Volume", 300);
             WriteDwordAt(HKEY_CURRENT_USER, kLumaro3, L"FlipVideo", 1);
         },
         [] { return NewValue(L"Volume") + " " + NewValue(L"FlipVideo"); }, "100 none"},
        {"the Xcard values move into profile 1 and stay",
         [] {
             // One source value lies in the user's hive and one in the machine's, and both have to
             // arrive. Contrast and output mode are stored nowhere, so profile 1 gets 500 and 0
             // for them.
             WriteDwordAt(HKEY_CURRENT_USER, ProductKey, L"Brightness", 300);
             WriteDwordAt(HKEY_LOCAL_MACHINE, ProductKey, L"AudioMode", 2);
         },
         [] {
             return NewValue(L"Profile1XcardBrightness") + " " + NewValue(L"Profile1XcardContrast") + " "
                 + NewValue(L"Profile1XcardOutputMode") + " " + NewValue(L"Profile1XcardAudioMode") + " "
                 + NewValue(L"XcardSettingMigrated") + " " + NewValue(L"Brightness");
         },
         "300 500 0 2 1 300"},
        {"the Xcard values move once",
         [] {
             WriteDwordAt(HKEY_CURRENT_USER, ProductKey, L"Brightness", 300);
             // The move happens here already, so the loop's call is the second one. Brightness
             // changes to 100 in between, and profile 1 must keep the 300 from the first move.
             Settings::MigrateOldVersions();
             WriteDwordAt(HKEY_CURRENT_USER, ProductKey, L"Brightness", 100);
         },
         [] { return NewValue(L"Profile1XcardBrightness"); }, "300"},
        {"a key that does not open copies nothing and says so", [] {},
         [] {
             // Calls the copy directly, so the migration in the loop has no part in the result.
             // The first 0 is the reported failure, the second shows that no empty target key was
             // left behind.
             return std::to_string(Registry::CopyKeyTree(HKEY_CURRENT_USER, L"Software\\Missing", HKEY_CURRENT_USER,
                                                         L"Software\\Copy"))
                 + " " + std::to_string(Registry::KeyExists(HKEY_CURRENT_USER, L"Software\\Copy"));
         },
         "0 0"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        folder_test::IsolatedFolders folders;
        test.arrange();
        Settings::MigrateOldVersions();
        EXPECT_EQ(test.observe(), test.expected);
    }
}

}
