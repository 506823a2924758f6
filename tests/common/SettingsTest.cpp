/*
 * Checks how settings are read from the user's and the machine's registry hives, and when a reader
 * falls back to its default. IsolatedFolders supplies the hives, so it has to exist before a value
 * is written, and the table tests build a new one per case to keep values from leaking into the
 * next. The general readers prefer the user's value and then take the machine's, while the UPnP
 * settings and DBLCID come from the machine alone. Values of the wrong type or size count as
 * absent.
 */
#include "ProductKeyValues.h"

#include "common/Settings.h"
#include "common/SystemQueries.h"
#include "platform/com/Date.h"
#include "platform/fs/IsolatedFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using folder_test::IsolatedFolders;
using folder_test::ScopedEnvironment;
using settings_test::WriteBinary;
using settings_test::WriteDword;
using settings_test::WriteString;
using settings_test::WriteValue;

// The user default locale comes from LANG alone while it lives.
class SwedishLocale {
    // LC_ALL takes precedence over LC_COLLATE, and both over LANG, so either one left set would
    // hide the Swedish value.
    ScopedEnvironment all_{"LC_ALL", std::nullopt};
    ScopedEnvironment collate_{"LC_COLLATE", std::nullopt};
    ScopedEnvironment lang_{"LANG", "sv_SE.UTF-8"};
};

// Goes through the loader of the whole record, so the base port follows the machine-only rule and
// is 61210 when nothing usable is stored.
DWORD LoadedBasePort()
{
    Settings::Record record;
    Settings::LoadUpnpSettings(record);
    return record.upnpBasePort;
}

// Drops the return code, so the cases judge the value alone, whether stored or default.
DWORD Dword(const wchar_t* name, DWORD defaultValue)
{
    DWORD value = 0;
    Settings::GetDword(name, defaultValue, &value);
    return value;
}

TEST(SettingsTest, EdgeCasesOfTheReaders)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<DWORD()> read;
        DWORD expected;
    };
    const Case cases[] = {
        {"UPnPBasePort only under the user is ignored", [] { WriteDword(HKEY_CURRENT_USER, L"UPnPBasePort", 5000); },
         LoadedBasePort, 61210},
        {"ConnectedToInternet 0 for the user and 1 for the machine is offline",
         [] {
             // The user's 0 has to win although both the machine's value and the probe passed to
             // IsConnectedToInternet say online.
             WriteDword(HKEY_CURRENT_USER, L"ConnectedToInternet", 0);
             WriteDword(HKEY_LOCAL_MACHINE, L"ConnectedToInternet", 1);
         },
         [] { return static_cast<DWORD>(IsConnectedToInternet([] { return true; })); }, FALSE},
        {"a text where a DWORD is expected gives the default", [] { WriteString(HKEY_CURRENT_USER, L"Volume", L"7"); },
         [] { return Dword(L"Volume", 500); }, 500},
        {"an empty text where a DWORD is expected gives the default",
         [] { WriteString(HKEY_CURRENT_USER, L"Volume", L""); }, [] { return Dword(L"Volume", 500); }, 500},
        {"a machine DWORD counts when the user has none", [] { WriteDword(HKEY_LOCAL_MACHINE, L"UseAmazon", 0); },
         [] { return Dword(L"UseAmazon", 1); }, 0},
        {"the user's DWORD wins over the machine's",
         [] {
             // The default passed is 7, so the result tells the three sources apart: 0 for the
             // machine, 1 for the user, 7 for neither.
             WriteDword(HKEY_LOCAL_MACHINE, L"UseAmazon", 0);
             WriteDword(HKEY_CURRENT_USER, L"UseAmazon", 1);
         },
         [] { return Dword(L"UseAmazon", 7); }, 1},
        {"DBLCID absent gives the user's locale", [] {}, [] { return static_cast<DWORD>(GetDatabaseLcid()); }, 1053},
        {"DBLCID under the user only is ignored", [] { WriteDword(HKEY_CURRENT_USER, L"DBLCID", 1031); },
         [] { return static_cast<DWORD>(GetDatabaseLcid()); }, 1053},
        {"DBLCID of the machine", [] { WriteDword(HKEY_LOCAL_MACHINE, L"DBLCID", 1031); },
         [] { return static_cast<DWORD>(GetDatabaseLcid()); }, 1031},
    };
    // Lives across the whole loop, since the cases without a machine DBLCID expect 1053, the
    // Swedish locale id.
    SwedishLocale locale;
    for (const Case& c : cases) {
        IsolatedFolders folders;
        c.arrange();
        EXPECT_EQ(c.read(), c.expected) << c.what;
    }
}

TEST(SettingsTest, GetQwordTakesOnlyEightByteBinaries)
{
    IsolatedFolders folders;
    const DATE cleanup = 39146.875;
    ULONGLONG bits = 0;
    // A DATE is a double and GetQword returns raw bits, so the expected number is the same eight
    // bytes copied, not a converted value.
    std::memcpy(&bits, &cleanup, sizeof(bits));
    const ULONGLONG qword = 42;
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, L"LastDBValueCleanup", REG_BINARY, &cleanup, sizeof(cleanup)),
              ERROR_SUCCESS);
    // Eight bytes long like the date, but REG_QWORD: the type alone makes the reader give the
    // default 7 instead of 42.
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, L"Qword", REG_QWORD, &qword, sizeof(qword)), ERROR_SUCCESS);
    ASSERT_EQ(WriteBinary(HKEY_CURRENT_USER, L"Short", {1, 2, 3, 4}), ERROR_SUCCESS);
    ASSERT_EQ(WriteValue(HKEY_LOCAL_MACHINE, L"MachineDate", REG_BINARY, &cleanup, sizeof(cleanup)), ERROR_SUCCESS);

    struct Case {
        const wchar_t* name;
        ULONGLONG expected;
    };
    for (const Case& c : {Case{L"LastDBValueCleanup", bits}, Case{L"Qword", 7}, Case{L"Short", 7}, Case{L"Missing", 7},
                          Case{L"MachineDate", bits}}) {
        // Starts at 0, so a 7 shows that the default was really written.
        ULONGLONG value = 0;
        Settings::GetQword(c.name, 7, &value);
        EXPECT_EQ(value, c.expected) << testing::PrintToString(c.name);
    }
}

TEST(SettingsTest, GetStringTakesTextsThatFitAndOtherwiseCopiesTheDefault)
{
    IsolatedFolders folders;
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"theme", L"d\u00e9faut \U0001F600"), ERROR_SUCCESS);
    ASSERT_EQ(WriteString(HKEY_CURRENT_USER, L"long", std::wstring(300, L'x')), ERROR_SUCCESS);
    ASSERT_EQ(WriteDword(HKEY_CURRENT_USER, L"number", 5), ERROR_SUCCESS);
    // Stored without a closing zero; the reader has to add one for the buffer to read "ab".
    const wchar_t unterminated[] = {L'a', L'b'};
    ASSERT_EQ(WriteValue(HKEY_CURRENT_USER, L"unterminated", REG_SZ, unterminated, sizeof(unterminated)),
              ERROR_SUCCESS);

    struct Case {
        const wchar_t* name;
        DWORD bufferCharacters;
        std::wstring expected;
    };
    // The last case has room for four characters, so the stored text does not fit and the default
    // itself is cut to "def" plus the terminator. The 300-character text is too long even for 260
    // and gives the default whole.
    const Case cases[] = {
        {L"theme", 260, L"d\u00e9faut \U0001F600"},
        {L"long", 260, L"default"},
        {L"number", 260, L"default"},
        {L"missing", 260, L"default"},
        {L"unterminated", 260, L"ab"},
        {L"theme", 4, L"def"},
    };
    for (const Case& c : cases) {
        // Filled with '?' and not with zeros, so the terminator that ends the comparison below is
        // one GetString wrote.
        std::vector<wchar_t> buffer(c.bufferCharacters, L'?');
        // The size counts bytes in both directions: the capacity going in, and the text with its
        // terminator coming out, so "ab" gives 3 * sizeof(wchar_t).
        DWORD size = c.bufferCharacters * sizeof(wchar_t);
        Settings::GetString(c.name, L"default", buffer.data(), &size);
        EXPECT_EQ(std::wstring(buffer.data()), c.expected) << testing::PrintToString(c.name);
        EXPECT_EQ(size, (c.expected.size() + 1) * sizeof(wchar_t)) << testing::PrintToString(c.name);
    }
}

TEST(SettingsTest, LoadUpnpSettingsReadsTheMachineAlone)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Settings::Record expected;
    };
    const Case cases[] = {
        {"all defaults", [] {}, {1, 61210, 61211, 100}},
        {"machine DWORDs are taken",
         [] {
             WriteDword(HKEY_LOCAL_MACHINE, L"UPnPTTL", 4);
             WriteDword(HKEY_LOCAL_MACHINE, L"UPnPBasePort", 8200);
             WriteDword(HKEY_LOCAL_MACHINE, L"UPnPEventPort", 8201);
             WriteDword(HKEY_LOCAL_MACHINE, L"RemoteButtonInterval", 250);
         },
         {4, 8200, 8201, 250}},
        {"binaries of up to four bytes are taken",
         [] {
             // Read with the low byte first: 0x08 + 0x20 * 256 = 8200. The single byte below is
             // widened with zeros to 2, and the five bytes for the event port are too many, so its
             // default 61211 stays.
             WriteBinary(HKEY_LOCAL_MACHINE, L"UPnPBasePort", {0x08, 0x20, 0, 0});
             WriteBinary(HKEY_LOCAL_MACHINE, L"UPnPTTL", {0x02});
             WriteBinary(HKEY_LOCAL_MACHINE, L"UPnPEventPort", {1, 2, 3, 4, 5});
         },
         {2, 8200, 61211, 100}},
        {"texts are not taken",
         [] {
             WriteString(HKEY_LOCAL_MACHINE, L"UPnPBasePort", L"");
             WriteString(HKEY_LOCAL_MACHINE, L"UPnPTTL", L"8");
         },
         {1, 61210, 61211, 100}},
        {"user values are ignored",
         [] {
             WriteDword(HKEY_CURRENT_USER, L"UPnPTTL", 9);
             WriteDword(HKEY_CURRENT_USER, L"RemoteButtonInterval", 9);
         },
         {1, 61210, 61211, 100}},
    };
    for (const Case& c : cases) {
        IsolatedFolders folders;
        c.arrange();
        // None of the defaults is 0, so a field the loader skipped would fail the comparison.
        Settings::Record record{0, 0, 0, 0};
        Settings::LoadUpnpSettings(record);
        EXPECT_EQ(record.upnpTtl, c.expected.upnpTtl) << c.what;
        EXPECT_EQ(record.upnpBasePort, c.expected.upnpBasePort) << c.what;
        EXPECT_EQ(record.upnpEventPort, c.expected.upnpEventPort) << c.what;
        EXPECT_EQ(record.remoteButtonInterval, c.expected.remoteButtonInterval) << c.what;
    }
}

TEST(SettingsTest, AHiveThatIsNotADatabaseGivesTheDefaults)
{
    IsolatedFolders folders;
    for (const std::string& path : {folders.UserHivePath(), folders.MachineHivePath()}) {
        // The stream closes at the end of each pass, so both damaged hives are on disk before the
        // first read.
        std::ofstream file(path, std::ios::binary);
        file << std::string(2048, 'x');
    }
    DWORD value = 0;
    // The error is reported and the default is still written, so a caller that ignores the code
    // gets a usable value.
    EXPECT_EQ(Settings::GetDword(L"Volume", 500, &value), static_cast<LONG>(ERROR_BADDB));
    EXPECT_EQ(value, 500u);
    ULONGLONG qword = 0;
    Settings::GetQword(L"LastDBValueCleanup", 3, &qword);
    EXPECT_EQ(qword, 3u);
    EXPECT_EQ(LoadedBasePort(), 61210u);
    EXPECT_TRUE(IsConnectedToInternet([] { return true; }));
}

}
