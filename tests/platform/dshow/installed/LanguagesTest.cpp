/*
 * Checks the language table, the lookups built on it, the preferred languages read from the
 * registry, and the step from a container's language tag to an LCID. The table tests fix its
 * contents and ordering, which the lookups by LCID depend on. The registry test writes its values
 * inside isolated folders, so the user's own settings are neither read nor changed. Throughout, a
 * missing language shows as a null code, while a missing LCID shows as 0.
 */
#include "platform/dshow/installed/Languages.h"
#include "platform/dshow/installed/ContainerLanguage.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/ShellRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Compares each record's three forms of the language code with one another, then checks that names
// and LCIDs are unique.
TEST(LanguagesTest, TheTableHoldsItsRecordsInNameOrderAndSortsThemByLcid)
{
    const auto& records = Languages::Records();
    EXPECT_EQ(std::wstring(records.front().name), L"Afrikaans[af]");
    EXPECT_EQ(std::wstring(records.back().name), L"Zulu[zu]");
    std::set<std::wstring> names;
    for (const LanguageRecord& record : records) {
        const std::wstring name = record.name;
        names.insert(name);
        // The code in brackets starts with the two-letter code, which the packed value holds.
        const size_t open = name.find(L'[');
        // Fatal, because the lines below read the two characters after the bracket.
        ASSERT_NE(open, std::wstring::npos) << record.lcid;
        ASSERT_EQ(std::strlen(record.isoCode), 2u) << record.lcid;
        EXPECT_EQ(name[open + 1], static_cast<wchar_t>(record.isoCode[0])) << record.lcid;
        EXPECT_EQ(name[open + 2], static_cast<wchar_t>(record.isoCode[1])) << record.lcid;
        // The first letter goes in the high byte: "de" is 0x64 and 0x65, which gives 0x6465.
        EXPECT_EQ(record.packedCode, (record.isoCode[0] << 8) | record.isoCode[1]) << record.lcid;
    }
    // A set drops duplicates, so reaching the full count proves that no name occurs twice.
    EXPECT_EQ(names.size(), Languages::kCount);
    // These spellings, with the doubled bracket and all, belong to the table's data; correcting
    // one changes the name that gets looked up.
    for (const wchar_t* misspelt :
         {L"English(Belize))[en-bz]", L"English(Canada))[en-ca]", L"English(Carribbean))[en-cb]"})
        EXPECT_TRUE(names.count(misspelt)) << misspelt;

    const auto& sorted = Languages::Sorted();
    // The same object must come back on each call, so callers may keep pointers into it.
    EXPECT_EQ(&sorted, &Languages::Sorted());
    for (size_t index = 1; index < sorted.size(); ++index)
        EXPECT_LT(sorted[index - 1]->lcid, sorted[index]->lcid) << "LCIDs are unique and ascending";
}

// An LCID absent from the table has no code of its own but may still have a primary one: 0x0C0A
// isn't listed, yet its low ten bits, 0x0A, lead to "es". 0x0442 has neither.
TEST(LanguagesTest, LooksUpCodesByLcid)
{
    struct Case {
        LCID lcid;
        const char* isoCode;
        std::uint16_t packed;
        const char* primaryCode;
    };
    const Case cases[] = {
        {0x0407, "de", 0x6465, "de"}, {0x0C07, "de", 0x6465, "de"},  {0x0409, "en", 0x656E, "en"},
        {0x2809, "en", 0x656E, "en"}, {0x0436, "af", 0x6166, "af"},  {0x0435, "zu", 0x7A75, "zu"},
        {0x0441, "sw", 0x7377, "sw"}, {0x0000, nullptr, 0, nullptr}, {0x0807, "de", 0x6465, "de"},
        {0x0C0A, nullptr, 0, "es"},   {0x0442, nullptr, 0, nullptr}, {0x0437, nullptr, 0, "ka"},
        {0x0401, "ar", 0x6172, "ar"},
    };
    for (const Case& c : cases) {
        const char* code = Languages::IsoCodeFor(c.lcid);
        // Null becomes "-", so that the texts are compared instead of the pointers and a missing
        // code can't match a real one.
        EXPECT_EQ(code ? std::string(code) : "-", c.isoCode ? std::string(c.isoCode) : "-") << std::hex << c.lcid;
        EXPECT_EQ(Languages::FindByLcid(c.lcid), c.packed) << std::hex << c.lcid;
        const char* primary = Languages::PrimaryLanguageCode(c.lcid);
        EXPECT_EQ(primary ? std::string(primary) : "-", c.primaryCode ? std::string(c.primaryCode) : "-")
            << std::hex << c.lcid;
    }
}

TEST(LanguagesTest, PreferredLanguagesAreTheUsersSettingElseTheMachines)
{
    folder_test::IsolatedFolders folders;
    constexpr wchar_t kKey[] = L"Software\\Kelo\\Lumaro\\4.0";
    // The flag picks the place: FORCE_HKLM writes the machine's value, FORCE_HKCU the user's.
    // LCIDAudio gets both, to show that the user's wins.
    const auto set = [&](const wchar_t* name, DWORD flags, DWORD lcid) {
        ASSERT_EQ(SHRegSetUSValueW(kKey, name, REG_DWORD, &lcid, sizeof(lcid), flags), ERROR_SUCCESS);
    };
    set(L"LCIDAudio", SHREGSET_FORCE_HKLM, 0x0407);
    set(L"LCIDAudio", SHREGSET_FORCE_HKCU, 0x040C);
    set(L"LCIDSubtitle", SHREGSET_FORCE_HKLM, 0x0C07);
    // A language the table lacks still tells its LCID; a text is no setting.
    set(L"LCIDDVDMenu", SHREGSET_FORCE_HKCU, 0x0442);
    const wchar_t text[] = L"1033";
    ASSERT_EQ(SHRegSetUSValueW(kKey, L"LCIDDVDMenu", REG_SZ, text, sizeof(text), SHREGSET_FORCE_HKLM), ERROR_SUCCESS);

    struct Case {
        const char* (*preferred)(LCID*);
        const char* code;
        LCID lcid;
    };
    const Case cases[] = {
        {Languages::PreferredAudio, "fr", 0x040C},
        {Languages::PreferredSubtitle, "de", 0x0C07},
        {Languages::PreferredDvdMenu, nullptr, 0x0442},
    };
    for (const Case& c : cases) {
        // Starts at 1, a value no case expects, so an LCID that was never written is noticed.
        LCID lcid = 1;
        const char* code = c.preferred(&lcid);
        EXPECT_EQ(code ? std::string(code) : "-", c.code ? std::string(c.code) : "-") << std::hex << c.lcid;
        EXPECT_EQ(lcid, c.lcid);
        // This compares addresses, not letters: both calls must return the same stored string.
        EXPECT_EQ(c.preferred(nullptr), code) << "the LCID is written only when asked for";
    }

    // The machine's text is no LCID: without the user's value the setting is missing.
    folder_test::IsolatedFolders empty;
    // The new isolation hides the values set above, which is why PreferredAudio finds nothing
    // below although it was set earlier.
    ASSERT_EQ(SHRegSetUSValueW(kKey, L"LCIDDVDMenu", REG_SZ, text, sizeof(text), SHREGSET_FORCE_HKLM), ERROR_SUCCESS);
    LCID lcid = 1;
    EXPECT_EQ(Languages::PreferredDvdMenu(&lcid), nullptr);
    // A missing setting writes 0 over the 1 put there before; it doesn't leave the caller's value
    // alone.
    EXPECT_EQ(lcid, 0u);
    lcid = 1;
    EXPECT_EQ(Languages::PreferredAudio(&lcid), nullptr);
    EXPECT_EQ(lcid, 0u);
}

// Both three-letter forms, "ger" and "deu", and the two-letter "de" lead to one LCID, and capitals
// make no difference. A tag with a digit, one that is too long and one that names no known
// language give 0.
TEST(LanguagesTest, ContainerLanguageTagsNameTheLanguagesDefaultLcid)
{
    struct Case {
        const char* tag;
        LCID lcid;
    };
    const Case cases[] = {
        {"ger", 0x0407}, {"deu", 0x0407}, {"de", 0x0407},  {"ENG", 0x0409}, {"fre", 0x040C},
        {"fra", 0x040C}, {"jpn", 0x0411}, {"swa", 0x0441}, {"und", 0},      {"", 0},
        {"e1g", 0},      {"german", 0},   {"xx", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LcidForLanguageTag(c.tag), c.lcid) << c.tag;
}

} // namespace
