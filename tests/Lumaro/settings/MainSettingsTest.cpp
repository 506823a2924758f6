/*
 * Checks how stored registry values become a settings record, how saved fields come back on the
 * next load, and which line count a display profile gets on its first start. Both tests are
 * tables: a case's arrange step writes values into the user's or the machine's hive, then Loaded()
 * builds a record from them, and the outcome is compared. Each case holds its own IsolatedFolders,
 * created before anything is written, because the cases count on starting without the values of
 * the one before.
 */
#include <gtest/gtest.h>

#include "Lumaro/settings/MainSettings.h"
#include "SettingsTestHelpers.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"

#include <functional>
#include <string>

namespace {

using app_settings_test::WriteDwordAt;
using app_settings_test::WriteTextAt;
using Settings::MainRecord;
using Settings::ProductKey;

// Writes below ProductKey in the user's hive, the one whose values win over the machine's when
// both have the same name.
void UserDword(const wchar_t* name, DWORD value)
{
    WriteDwordAt(HKEY_CURRENT_USER, ProductKey, name, value);
}

// The two run-time fields are set to nonzero values before the load. The case that expects "0 0"
// thus proves that LoadGeneral resets them, and not merely that a new record starts out with
// zeros.
MainRecord Loaded()
{
    MainRecord record;
    record.mute = 1;
    record.audioChannelMode = 2;
    Settings::LoadGeneral(record);
    return record;
}

// Taking a LONG keeps the sign, so a window position of -20 prints as "-20" and not as a large
// unsigned number.
std::string Number(LONG value)
{
    return std::to_string(value);
}

TEST(MainSettingsTest, LoadingRules)
{
    // The observed fields are turned into text, so that one table can check strings, single
    // numbers and whole groups of fields alike.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<std::string(const MainRecord&)> observe;
        std::string expected;
    };
    const Case cases[] = {
        {"DisplayProfile 2 reads the Profile3 values",
         [] {
             // DisplayProfile counts from 0 while the value names count from 1, so 2 selects
             // "Profile3". The different method under Profile1 is a decoy: reading the wrong
             // profile would not give 1.
             UserDword(L"DisplayProfile", 2);
             UserDword(L"Profile3DisplayMethod", osmVMR9);
             UserDword(L"Profile1DisplayMethod", osmXcard);
         },
         [](const MainRecord& record) { return WideToUtf8(record.profilePrefix) + " " + Number(record.displayMethod); },
         "Profile3 1"},
        {"a display method of 7 is osmOverlay", [] { UserDword(L"Profile1DisplayMethod", 7); },
         [](const MainRecord& record) { return Number(record.displayMethod); }, "0"},
        {"without TVAspect osmXcard is tvaStandard", [] { UserDword(L"Profile1DisplayMethod", osmXcard); },
         [](const MainRecord& record) { return Number(record.tvAspect); }, "0"},
        {"without TVAspect osmVMR9 is tvaSquarePixel", [] { UserDword(L"Profile1DisplayMethod", osmVMR9); },
         [](const MainRecord& record) { return Number(record.tvAspect); }, "2"},
        {"a stored TVAspect wins", [] { UserDword(L"Profile1TVAspect", tvaWide); },
         [](const MainRecord& record) { return Number(record.tvAspect); }, "1"},
        {"Volume -5 is 500", [] { UserDword(L"Volume", static_cast<DWORD>(-5)); },
         [](const MainRecord& record) { return Number(record.volume); }, "500"},
        {"Volume as a string is 500", [] { WriteTextAt(HKEY_CURRENT_USER, ProductKey, L"Volume", L"700"); },
         [](const MainRecord& record) { return Number(record.volume); }, "500"},
        {"Volume 700 stays", [] { UserDword(L"Volume", 700); },
         [](const MainRecord& record) { return Number(record.volume); }, "700"},
        {"AutoPlayDrive E:\\ is the letter E",
         [] { WriteTextAt(HKEY_CURRENT_USER, ProductKey, L"AutoPlayDrive", L"E:\\"); },
         [](const MainRecord& record) { return WideToUtf8(record.autoPlayDrive); }, "E"},
        {"AutoPlayDrive as a DWORD is empty", [] { UserDword(L"AutoPlayDrive", 69); },
         [](const MainRecord& record) { return WideToUtf8(record.autoPlayDrive); }, ""},
        {"the machine's UseAmazon 0 counts without a user value",
         [] { WriteDwordAt(HKEY_LOCAL_MACHINE, ProductKey, L"UseAmazon", 0); },
         [](const MainRecord& record) { return Number(record.useAmazon); }, "0"},
        {"the user's UseAmazon 1 wins over the machine's 0",
         [] {
             // The case above shows that this 0 counts when it stands alone, so a result of 1
             // means that the user's value overruled it.
             WriteDwordAt(HKEY_LOCAL_MACHINE, ProductKey, L"UseAmazon", 0);
             UserDword(L"UseAmazon", 1);
         },
         [](const MainRecord& record) { return Number(record.useAmazon); }, "1"},
        {"the defaults", [] {},
         [](const MainRecord& record) {
             // Nothing is stored here, so the numbers are the loader's own defaults. The prefix
             // shows that a missing DisplayProfile means index 0, which is "Profile1".
             return Number(record.screenSaverTimeoutMinute) + " " + Number(record.autoZoomLimit) + " "
                 + Number(record.overlayContrast) + " " + Number(record.xcardBrightness) + " "
                 + Number(record.remoteButtonInterval) + " " + WideToUtf8(record.profilePrefix);
         },
         "10 250 10000 500 100 Profile1"},
        {"the run-time values start at 0", [] {},
         [](const MainRecord& record) { return Number(record.mute) + " " + Number(record.audioChannelMode); }, "0 0"},
        {"a saved display method goes under the current profile",
         [] {
             UserDword(L"DisplayProfile", 1);
             // Loaded() has to come after DisplayProfile is written, since the record tells the
             // save which profile is current. Index 1 means Profile2, and the load in the loop
             // looks for the method under that same profile.
             Settings::SaveDisplayMethod(Loaded(), osmVMR9);
         },
         [](const MainRecord& record) { return Number(record.displayMethod); }, "1"},
        {"a saved placement loads again, negative positions included",
         [] {
             MainRecord record;
             record.windowX = -20;
             record.windowY = 30;
             record.windowW = 640;
             record.windowH = 480;
             record.windowF = 1;
             record.transporterX = -5;
             record.transporterHidden = 1;
             record.volume = 250;
             // Each of the three saves covers its own part of the record, so leaving one out would
             // lose the window, the transporter or the volume fields from the expected text.
             Settings::SaveWindowPlacement(record);
             Settings::SaveTransporterPlacement(record);
             Settings::SaveVolume(record);
         },
         [](const MainRecord& record) {
             return Number(record.windowX) + " " + Number(record.windowY) + " " + Number(record.windowW) + " "
                 + Number(record.windowH) + " " + Number(record.windowF) + " " + Number(record.transporterX) + " "
                 + Number(record.transporterHidden) + " " + Number(record.volume);
         },
         "-20 30 640 480 1 -5 1 250"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // This has to exist before arrange runs and live until the record has been observed, as
        // the values written and the load that reads them must meet in the same isolated place.
        folder_test::IsolatedFolders folders;
        test.arrange();
        EXPECT_EQ(test.observe(Loaded()), test.expected);
    }
}

TEST(MainSettingsTest, TheFirstStartOfADisplayProfileWritesTheScreensLines)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // 0 stands for a screen whose size is not known.
        LONG screenLines;
        // The function's return value: the line count it stored, or 0 when it stored nothing.
        DWORD written;
        // "Profile1TVRes" and "Profile2TVRes" afterwards (0: none).
        DWORD profile1;
        DWORD profile2;
    };
    // The stored count is the screen's, held between 480 and 720: 1080 and 768 become 720, 576
    // stays, 400 becomes 480. A screen of 0 lines is not raised to 480 but stores nothing. A
    // number already present in either hive blocks the write, while a string does not.
    const Case cases[] = {
        {"a 1080-line screen: the skin's 720 design lines", [] {}, 1080, 720, 720, 0},
        {"a 720-line screen", [] {}, 720, 720, 720, 0},
        {"a 576-line screen", [] {}, 576, 576, 576, 0},
        {"fewer lines than pages are laid out for", [] {}, 400, 480, 480, 0},
        {"a screen of unknown size", [] {}, 0, 0, 0, 0},
        {"the current profile's own", [] { UserDword(L"DisplayProfile", 1); }, 768, 720, 0, 720},
        {"a profile's lines stay", [] { UserDword(L"Profile1TVRes", 576); }, 1080, 0, 576, 0},
        {"the machine's lines count", [] { WriteDwordAt(HKEY_LOCAL_MACHINE, ProductKey, L"Profile1TVRes", 720); }, 1080,
         0, 720, 0},
        {"a text is no line count", [] { WriteTextAt(HKEY_CURRENT_USER, ProductKey, L"Profile1TVRes", L"720"); }, 1080,
         720, 720, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        folder_test::IsolatedFolders folders;
        test.arrange();
        EXPECT_EQ(Settings::SaveTvLinesOnFirstStart(Loaded(), test.screenLines), test.written);
        // Loaded again so that the second start below works from the registry as the first start
        // left it.
        const MainRecord record = Loaded();
        DWORD profile1 = 0;
        DWORD profile2 = 0;
        // Both profiles are read in each case, so lines stored under a profile that is not the
        // current one would show up as well.
        Settings::GetDword(L"Profile1TVRes", 0, &profile1);
        Settings::GetDword(L"Profile2TVRes", 0, &profile2);
        EXPECT_EQ(profile1, test.profile1);
        EXPECT_EQ(profile2, test.profile2);
        // A second start on another screen changes nothing.
        EXPECT_EQ(Settings::SaveTvLinesOnFirstStart(record, 2160), test.profile1 || test.profile2 ? 0u : 720u);
    }
}

}
