/*
 * Translates between numeric LCIDs and ICU locale names by searching one constant table, and turns
 * the two default LCIDs into a concrete one from environment variables. Both directions prefer an
 * exact match and otherwise fall back to the first row of the language, so the order of the rows
 * decides results. The default conversions pass the variable's text through LocaleNameToLcid;
 * those for collation and for time differ only in the second variable they consult.
 */
#include "platform/text/Locale.h"

#include "platform/com/AsciiCase.h"

#include <cstdlib>
#include <initializer_list>

namespace {

constexpr LCID EnglishUnitedStates = 0x0409;

struct LocaleEntry {
    LCID lcid;
    std::string_view language;
    std::string_view territory;
    std::string_view keywords;
};

// The first entry of each language is its default, both for a name with an
// unknown territory and for an LCID with an unknown sublanguage. Entries with
// keywords are alternative sort orders and never the answer for a name.
constexpr LocaleEntry LocaleTable[] = {
    {0x0409, "en", "US", ""},
    {0x0809, "en", "GB", ""},
    {0x0C09, "en", "AU", ""},
    {0x1009, "en", "CA", ""},
    {0x1409, "en", "NZ", ""},
    {0x1809, "en", "IE", ""},
    {0x1C09, "en", "ZA", ""},
    {0x0407, "de", "DE", ""},
    {0x0807, "de", "CH", ""},
    {0x0C07, "de", "AT", ""},
    {0x1007, "de", "LU", ""},
    {0x1407, "de", "LI", ""},
    {0x040C, "fr", "FR", ""},
    {0x080C, "fr", "BE", ""},
    {0x0C0C, "fr", "CA", ""},
    {0x100C, "fr", "CH", ""},
    {0x140C, "fr", "LU", ""},
    {0x0C0A, "es", "ES", ""},
    {0x040A, "es", "ES", "@collation=traditional"},
    {0x080A, "es", "MX", ""},
    {0x2C0A, "es", "AR", ""},
    {0x0410, "it", "IT", ""},
    {0x0810, "it", "CH", ""},
    {0x0413, "nl", "NL", ""},
    {0x0813, "nl", "BE", ""},
    {0x0416, "pt", "BR", ""},
    {0x0816, "pt", "PT", ""},
    {0x041D, "sv", "SE", ""},
    {0x081D, "sv", "FI", ""},
    {0x0406, "da", "DK", ""},
    {0x0414, "nb", "NO", ""},
    {0x0814, "nn", "NO", ""},
    {0x040B, "fi", "FI", ""},
    {0x0415, "pl", "PL", ""},
    {0x0419, "ru", "RU", ""},
    {0x0411, "ja", "JP", ""},
    {0x0804, "zh", "CN", ""},
    {0x0404, "zh", "TW", ""},
    {0x0C04, "zh", "HK", ""},
    {0x1004, "zh", "SG", ""},
    {0x0412, "ko", "KR", ""},
    {0x0405, "cs", "CZ", ""},
    {0x0408, "el", "GR", ""},
    {0x040E, "hu", "HU", ""},
    {0x041F, "tr", "TR", ""},
    {0x0422, "uk", "UA", ""},
};

// The low ten bits hold the language and the bits above them the sublanguage: 0x0407 and 0x0807
// both give 0x0007.
LCID PrimaryLanguage(LCID lcid)
{
    return lcid & 0x03FF;
}

// The keywords follow the territory directly because they carry their own "@": 0x040A gives
// "es_ES@collation=traditional".
std::string EntryName(const LocaleEntry& entry)
{
    std::string name(entry.language);
    name += '_';
    name += entry.territory;
    name += entry.keywords;
    return name;
}

// Splits "ll[_Ssss][_TT][.codeset][@modifier]" (or with "-") into language
// and territory; a four-letter script subtag is skipped.
void SplitLocaleName(std::string_view name, std::string_view& language, std::string_view& territory)
{
    // The codeset must go first: in "sv.UTF-8" its hyphen would otherwise pass for the separator
    // after the language.
    name = name.substr(0, name.find_first_of(".@"));
    const auto languageEnd = name.find_first_of("_-");
    language = name.substr(0, languageEnd);
    territory = {};
    if (languageEnd == std::string_view::npos)
        return;
    std::string_view rest = name.substr(languageEnd + 1);
    const auto subtagEnd = rest.find_first_of("_-");
    // In "zh_Hant_TW" the rest is "Hant_TW" with its separator at index 4, so the territory is
    // read from "TW".
    if (subtagEnd == 4)
        rest = rest.substr(subtagEnd + 1);
    territory = rest.substr(0, rest.find_first_of("_-"));
}

} // namespace

std::string LcidToLocaleName(LCID lcid)
{
    const LCID languageId = lcid & 0xFFFF;
    for (const auto& entry : LocaleTable) {
        if (entry.lcid == languageId)
            return EntryName(entry);
    }
    // An unlisted sublanguage such as 0x2007 shares 0x0007 with German and gets "de_DE", the first
    // such row. LOCALE_USER_DEFAULT and LOCALE_SYSTEM_DEFAULT have language bits of 0 and match no
    // row, so they need converting before this call.
    for (const auto& entry : LocaleTable) {
        if (PrimaryLanguage(entry.lcid) == PrimaryLanguage(languageId))
            return EntryName(entry);
    }
    return {};
}

LCID LocaleNameToLcid(std::string_view name)
{
    std::string_view language;
    std::string_view territory;
    SplitLocaleName(name, language, territory);
    if (EqualsIgnoringAsciiCase(language, "no"))
        language = "nb"; // the older code for Norwegian Bokmål

    const LocaleEntry* languageDefault = nullptr;
    for (const auto& entry : LocaleTable) {
        if (!EqualsIgnoringAsciiCase(entry.language, language) || !entry.keywords.empty())
            continue;
        if (EqualsIgnoringAsciiCase(entry.territory, territory))
            return entry.lcid;
        // Kept from the first match only, so "de_BE" gives 0x0407 rather than a later German row.
        // The search goes on because the exact territory may still follow.
        if (!languageDefault)
            languageDefault = &entry;
    }
    return languageDefault ? languageDefault->lcid : 0;
}

namespace {

LCID LocaleFromVariables(LCID lcid, std::initializer_list<const char*> variables)
{
    if (lcid != LOCALE_USER_DEFAULT && lcid != LOCALE_SYSTEM_DEFAULT)
        return lcid;
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        // The first variable with any text decides alone: with LC_ALL "C" and LANG "de_DE" the
        // answer is 0x0409, and LANG is not consulted.
        if (value && *value) {
            const LCID found = LocaleNameToLcid(value);
            return found ? found : EnglishUnitedStates;
        }
    }
    return EnglishUnitedStates;
}

} // namespace

LCID ConvertDefaultLocale(LCID lcid)
{
    return LocaleFromVariables(lcid, {"LC_ALL", "LC_COLLATE", "LANG"});
}

LCID ConvertDefaultTimeLocale(LCID lcid)
{
    return LocaleFromVariables(lcid, {"LC_ALL", "LC_TIME", "LANG"});
}

LCID GetUserDefaultLCID()
{
    return ConvertDefaultLocale(LOCALE_USER_DEFAULT);
}
