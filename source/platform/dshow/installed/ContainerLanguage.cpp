/*
 * Turns a container's language tag into a Windows LCID. LcidForLanguageTag lowercases the tag and
 * maps a three-letter code to its two-letter form through a table; LcidForIsoCode then looks for
 * that form among the primary languages. A tag that fails at any of these steps gives 0, so
 * callers have one value to test for.
 */
#include "platform/dshow/installed/ContainerLanguage.h"

#include <cstring>
#include <string>

#include "platform/dshow/installed/Languages.h"

namespace {

struct ThreeLetterCode {
    const char* code;
    const char* isoCode;
};

// The ISO 639-2 codes of the primary languages, both forms where they differ.
constexpr ThreeLetterCode kThreeLetterCodes[] = {
    {"ara", "ar"}, {"bul", "bg"}, {"cat", "ca"}, {"chi", "zh"}, {"zho", "zh"}, {"cze", "cs"}, {"ces", "cs"},
    {"dan", "da"}, {"ger", "de"}, {"deu", "de"}, {"gre", "el"}, {"ell", "el"}, {"eng", "en"}, {"spa", "es"},
    {"fin", "fi"}, {"fre", "fr"}, {"fra", "fr"}, {"heb", "he"}, {"hun", "hu"}, {"ice", "is"}, {"isl", "is"},
    {"ita", "it"}, {"jpn", "ja"}, {"kor", "ko"}, {"dut", "nl"}, {"nld", "nl"}, {"nor", "no"}, {"nob", "no"},
    {"nno", "no"}, {"pol", "pl"}, {"por", "pt"}, {"roh", "rm"}, {"rum", "ro"}, {"ron", "ro"}, {"rus", "ru"},
    {"hrv", "hr"}, {"slo", "sk"}, {"slk", "sk"}, {"alb", "sq"}, {"sqi", "sq"}, {"swe", "sv"}, {"tha", "th"},
    {"tur", "tr"}, {"urd", "ur"}, {"ind", "id"}, {"ukr", "uk"}, {"bel", "be"}, {"slv", "sl"}, {"est", "et"},
    {"lav", "lv"}, {"lit", "lt"}, {"tgk", "tg"}, {"per", "fa"}, {"fas", "fa"}, {"vie", "vi"}, {"arm", "hy"},
    {"hye", "hy"}, {"aze", "az"}, {"baq", "eu"}, {"eus", "eu"}, {"wen", "sb"}, {"hsb", "sb"}, {"mac", "mk"},
    {"mkd", "mk"}, {"sot", "st"}, {"tso", "ts"}, {"tsn", "tn"}, {"ven", "ve"}, {"xho", "xh"}, {"zul", "zu"},
    {"afr", "af"}, {"geo", "ka"}, {"kat", "ka"}, {"fao", "fo"}, {"hin", "hi"}, {"mlt", "mt"}, {"sme", "se"},
    {"gle", "ga"}, {"yid", "yi"}, {"may", "ms"}, {"msa", "ms"}, {"kaz", "kk"}, {"kir", "ky"}, {"swa", "sw"},
};

constexpr LCID kDefaultSublanguage = 1;

// Tries the primary language numbers upwards from 1, skipping those without a code, so the lowest
// number wins if two share one. The sublanguage sits above the ten bits of the primary language: 1
// << 10 is 0x400, and primary 7 makes it 0x407.
LCID LcidForIsoCode(const std::string& isoCode)
{
    for (LCID primary = 1; primary <= Languages::kLastPrimaryLanguage; ++primary) {
        const char* code = Languages::PrimaryLanguageCode(primary);
        if (code && isoCode == code)
            return (kDefaultSublanguage << 10) | primary;
    }
    return 0;
}

} // namespace

LCID LcidForLanguageTag(std::string_view tag)
{
    std::string lower;
    for (char c : tag) {
        // Only ASCII letters pass, so a tag with a region such as "en-US" gives 0. For a letter,
        // setting bit 0x20 gives the lower case: 'D' (0x44) becomes 'd' (0x64).
        if (c < 'A' || (c > 'Z' && c < 'a') || c > 'z')
            return 0;
        lower += static_cast<char>(c | 0x20);
    }
    if (lower.size() == 2)
        return LcidForIsoCode(lower);
    if (lower.size() != 3)
        return 0;
    for (const ThreeLetterCode& entry : kThreeLetterCodes) {
        if (lower == entry.code)
            return LcidForIsoCode(entry.isoCode);
    }
    return 0;
}
