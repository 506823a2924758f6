/*
 * Looks up language names and two-letter codes by Windows locale identifier. There are two
 * independent routes. Find searches the record table through an index sorted by LCID, and needs
 * the exact language and region. PrimaryLanguageCode ignores the region and indexes a second table
 * by the low bits of the LCID. The two can disagree or answer for different LCIDs, so one is not a
 * replacement for the other. All results point into constant tables and stay valid for the life of
 * the program.
 */
#include "platform/dshow/installed/Languages.h"

#include <algorithm>

namespace {

// Each row holds a display name, the LCID, the two-letter code and the same code packed into 16
// bits with the first letter in the high byte: "af" is 0x61 and 0x66, giving 0x6166. A new row
// must keep the two forms in step and needs an LCID of its own. kCount must change with it: too
// small does not compile, while too large leaves zeroed rows at the end, which would sort first
// and make Find(0) return an empty record.
constexpr std::array<LanguageRecord, Languages::kCount> kRecords = {{
    {L"Afrikaans[af]", 0x0436, "af", 0x6166},
    {L"Albanian[sq]", 0x041C, "sq", 0x7371},
    {L"Arabic(U.A.E.)[ar-ae]", 0x3801, "ar", 0x6172},
    {L"Arabic(Bahrain)[ar-bh]", 0x3C01, "ar", 0x6172},
    {L"Arabic(Algeria)[ar-dz]", 0x1401, "ar", 0x6172},
    {L"Arabic(Egypt)[ar-eg]", 0x0C01, "ar", 0x6172},
    {L"Arabic(Iraq)[ar-iq]", 0x0801, "ar", 0x6172},
    {L"Arabic(Jordan)[ar-jo]", 0x2C01, "ar", 0x6172},
    {L"Arabic(Kuwait)[ar-kw]", 0x3401, "ar", 0x6172},
    {L"Arabic(Lebanon)[ar-lb]", 0x3001, "ar", 0x6172},
    {L"Arabic(Libya)[ar-ly]", 0x1001, "ar", 0x6172},
    {L"Arabic(Morocco)[ar-ma]", 0x1801, "ar", 0x6172},
    {L"Arabic(Oman)[ar-om]", 0x2001, "ar", 0x6172},
    {L"Arabic(Qatar)[ar-qa]", 0x4001, "ar", 0x6172},
    {L"Arabic(Saudi Arabia)[ar-sa]", 0x0401, "ar", 0x6172},
    {L"Arabic(Syria)[ar-sy]", 0x2801, "ar", 0x6172},
    {L"Arabic(Tunisia)[ar-tn]", 0x1C01, "ar", 0x6172},
    {L"Arabic(Yemen)[ar-ye]", 0x2401, "ar", 0x6172},
    {L"Armenian[hy]", 0x042B, "hy", 0x6879},
    {L"Azeri(Latin)[az-az]", 0x042C, "az", 0x617A},
    {L"Azeri(Cyrillic)[az-az]", 0x082C, "az", 0x617A},
    {L"Basque[eu]", 0x042D, "eu", 0x6575},
    {L"Belarusian[be]", 0x0423, "be", 0x6265},
    {L"Bulgarian[bg]", 0x0402, "bg", 0x6267},
    {L"Catalan[ca]", 0x0403, "ca", 0x6361},
    {L"Chinese(China)[zh-cn]", 0x0804, "zh", 0x7A68},
    {L"Chinese(Hong Kong SAR)[zh-hk]", 0x0C04, "zh", 0x7A68},
    {L"Chinese(Macau SAR)[zh-mo]", 0x1404, "zh", 0x7A68},
    {L"Chinese(Singapore)[zh-sg]", 0x1004, "zh", 0x7A68},
    {L"Chinese(Taiwan)[zh-tw]", 0x0404, "zh", 0x7A68},
    {L"Croatian[hr]", 0x041A, "hr", 0x6872},
    {L"Czech[cs]", 0x0405, "cs", 0x6373},
    {L"Danish[da]", 0x0406, "da", 0x6461},
    {L"Dutch(Netherlands)[nl-nl]", 0x0413, "nl", 0x6E6C},
    {L"Dutch(Belgium)[nl-be]", 0x0813, "nl", 0x6E6C},
    {L"English(Australia)[en-au]", 0x0C09, "en", 0x656E},
    {L"English(Belize))[en-bz]", 0x2809, "en", 0x656E},
    {L"English(Canada))[en-ca]", 0x1009, "en", 0x656E},
    {L"English(Carribbean))[en-cb]", 0x2409, "en", 0x656E},
    {L"English(Ireland)[en-ie]", 0x1809, "en", 0x656E},
    {L"English(Jamaica)[en-jm]", 0x2009, "en", 0x656E},
    {L"English(New Zealand)[en-nz]", 0x1409, "en", 0x656E},
    {L"English(Philippines)[en-ph]", 0x3409, "en", 0x656E},
    {L"English(South Africa)[en-za]", 0x1C09, "en", 0x656E},
    {L"English(Trinidad)[en-tt]", 0x2C09, "en", 0x656E},
    {L"English(Great Britain)[en-gb]", 0x0809, "en", 0x656E},
    {L"English(United States)[en-us]", 0x0409, "en", 0x656E},
    {L"Estonian[et]", 0x0425, "et", 0x6574},
    {L"Farsi[fa]", 0x0429, "fa", 0x6661},
    {L"Finnish[fi]", 0x040B, "fi", 0x6669},
    {L"Faroese[fo]", 0x0438, "fo", 0x666F},
    {L"French(France)[fr-fr]", 0x040C, "fr", 0x6672},
    {L"French(Belgium)[fr-be]", 0x080C, "fr", 0x6672},
    {L"French(Canada)[fr-ca]", 0x0C0C, "fr", 0x6672},
    {L"French(Luxembourg)[fr-lu]", 0x140C, "fr", 0x6672},
    {L"French(Switzerland)[fr-ch]", 0x100C, "fr", 0x6672},
    {L"Gaelic(Ireland)[gd-ie]", 0x083C, "gd", 0x6764},
    {L"Gaelic(Scotland)[gd]", 0x043C, "gd", 0x6764},
    {L"German(Germany)[de-de]", 0x0407, "de", 0x6465},
    {L"German(Austria)[de-at]", 0x0C07, "de", 0x6465},
    {L"German(Liechtenstein)[de-li]", 0x1407, "de", 0x6465},
    {L"German(Luxembourg)[de-lu]", 0x1007, "de", 0x6465},
    {L"German(Switzerland)[de-ch]", 0x0807, "de", 0x6465},
    {L"Greek[el]", 0x0408, "el", 0x656C},
    {L"Hebrew[he]", 0x040D, "he", 0x6865},
    {L"Hindi[hi]", 0x0439, "hi", 0x6869},
    {L"Hungarian[hu]", 0x040E, "hu", 0x6875},
    {L"Icelandic[is]", 0x040F, "is", 0x6973},
    {L"Indonesian[id]", 0x0421, "id", 0x6964},
    {L"Italian(Italy)[it-it]", 0x0410, "it", 0x6974},
    {L"Italian(Switzerland)[it-ch]", 0x0810, "it", 0x6974},
    {L"Japanese[ja]", 0x0411, "ja", 0x6A61},
    {L"Korean[ko]", 0x0412, "ko", 0x6B6F},
    {L"Latvian[lv]", 0x0426, "lv", 0x6C76},
    {L"Lithuanian[lt]", 0x0427, "lt", 0x6C74},
    {L"Macedonian[mk]", 0x042F, "mk", 0x6D6B},
    {L"Malay(Malaysia)[ms-my]", 0x043E, "ms", 0x6D73},
    {L"Malay(Brunei)[ms-bn]", 0x083E, "ms", 0x6D73},
    {L"Maltese[mt]", 0x043A, "mt", 0x6D74},
    {L"Marathi[mr]", 0x044E, "mr", 0x6D72},
    {L"Norwegian(Bokmal)[no-no]", 0x0414, "no", 0x6E6F},
    {L"Norwegian(Nynorsk)[no-no]", 0x0814, "no", 0x6E6F},
    {L"Polish[pl]", 0x0415, "pl", 0x706C},
    {L"Portuguese(Portugal)[pt-pt]", 0x0816, "pt", 0x7074},
    {L"Portuguese(Brazil)[pt-br]", 0x0416, "pt", 0x7074},
    {L"Raeto-Romance[rm]", 0x0417, "rm", 0x726D},
    {L"Romanian(Romania)[ro]", 0x0418, "ro", 0x726F},
    {L"Romanian(Moldova)[ro-mo]", 0x0818, "ro", 0x726F},
    {L"Russian[ru]", 0x0419, "ru", 0x7275},
    {L"Russian(Moldova)[ru-mo]", 0x0819, "ru", 0x7275},
    {L"Serbian(Cyrillic)[sr-sp]", 0x0C1A, "sr", 0x7372},
    {L"Serbian(Latin)[sr-sp]", 0x081A, "sr", 0x7372},
    {L"Setsuana[tn]", 0x0432, "tn", 0x746E},
    {L"Slovenian[sl]", 0x0424, "sl", 0x736C},
    {L"Slovak[sk]", 0x041B, "sk", 0x736B},
    {L"Sorbian[sb]", 0x042E, "sb", 0x7362},
    {L"Spanish(Spain)[es-es]", 0x040A, "es", 0x6573},
    {L"Spanish(Argentina)[es-ar]", 0x2C0A, "es", 0x6573},
    {L"Spanish(Bolivia)[es-bo]", 0x400A, "es", 0x6573},
    {L"Spanish(Chile)[es-cl]", 0x340A, "es", 0x6573},
    {L"Spanish(Colombia)[es-co]", 0x240A, "es", 0x6573},
    {L"Spanish(Costa Rica)[es-cr]", 0x140A, "es", 0x6573},
    {L"Spanish(Dominican Republic)[es-do]", 0x1C0A, "es", 0x6573},
    {L"Spanish(Ecuador)[es-ec]", 0x300A, "es", 0x6573},
    {L"Spanish(Guatemala)[es-gt]", 0x100A, "es", 0x6573},
    {L"Spanish(Honduras)[es-hn]", 0x480A, "es", 0x6573},
    {L"Spanish(Mexico)[es-mx]", 0x080A, "es", 0x6573},
    {L"Spanish(Nicaragua)[es-ni]", 0x4C0A, "es", 0x6573},
    {L"Spanish(Panama)[es-pa]", 0x180A, "es", 0x6573},
    {L"Spanish(Peru)[es-pe]", 0x280A, "es", 0x6573},
    {L"Spanish(Puerto Rico)[es-pr]", 0x500A, "es", 0x6573},
    {L"Spanish(Paraguay)[es-py]", 0x3C0A, "es", 0x6573},
    {L"Spanish(El Salvador)[es-sv]", 0x440A, "es", 0x6573},
    {L"Spanish(Uruguay)[es-uy]", 0x380A, "es", 0x6573},
    {L"Spanish(Venezuela)[es-ve]", 0x200A, "es", 0x6573},
    {L"Southern Sotho[st]", 0x0430, "st", 0x7374},
    {L"Swahili[sw]", 0x0441, "sw", 0x7377},
    {L"Swedish(Sweden)[sv-se]", 0x041D, "sv", 0x7376},
    {L"Swedish(Finland)[sv-fi]", 0x081D, "sv", 0x7376},
    {L"Tamil[ta]", 0x0449, "ta", 0x7461},
    {L"Thai[th]", 0x041E, "th", 0x7468},
    {L"Turkish[tr]", 0x041F, "tr", 0x7472},
    {L"Tsonga[ts]", 0x0431, "ts", 0x7473},
    {L"Ukrainian[uk]", 0x0422, "uk", 0x756B},
    {L"Urdu[ur]", 0x0420, "ur", 0x7572},
    {L"Uzbek(Cyrillic)[uz-uz]", 0x0843, "uz", 0x757A},
    {L"Uzbek(Latin)[uz-uz]", 0x0443, "uz", 0x757A},
    {L"Vietnamese[vi]", 0x042A, "vi", 0x7669},
    {L"Xhosa[xh]", 0x0434, "xh", 0x7868},
    {L"Yiddish[yi]", 0x043D, "yi", 0x7969},
    {L"Zulu[zu]", 0x0435, "zu", 0x7A75},
}};

// Indexed by the primary language identifier; entry 0 is unused.
constexpr std::array<const char*, Languages::kLastPrimaryLanguage + 1> kPrimaryLanguageCodes = {
    nullptr, "ar", "bg", "ca", "zh", "cs", "da", "de", "el", "en", "es", "fi", "fr", "he", "hu", "is", "it",
    "ja",    "ko", "nl", "no", "pl", "pt", "rm", "ro", "ru", "hr", "sk", "sq", "sv", "th", "tr", "ur", "id",
    "uk",    "be", "sl", "et", "lv", "lt", "tg", "fa", "vi", "hy", "az", "eu", "sb", "mk", "st", "ts", "tn",
    "ve",    "xh", "zu", "af", "ka", "fo", "hi", "mt", "se", "ga", "yi", "ms", "kk", "ky", "sw",
};

} // namespace

// Gives the rows in table order, which follows the names roughly and not the LCIDs, so it cannot
// be searched by halves; Sorted is the view for that.
const std::array<LanguageRecord, Languages::kCount>& Languages::Records()
{
    return kRecords;
}

// Orders pointers instead of copying records, so an entry found here is the same object as the one
// in Records.
const std::array<const LanguageRecord*, Languages::kCount>& Languages::Sorted()
{
    // Built on the first call and only read afterwards; the language makes this initialisation
    // thread-safe, so callers need no lock.
    static const std::array<const LanguageRecord*, kCount> sorted = [] {
        std::array<const LanguageRecord*, kCount> pointers{};
        for (std::size_t index = 0; index < kCount; ++index)
            pointers[index] = &kRecords[index];
        // Ascending by LCID, the order Find relies on: 0x0401 comes first and 0x500A last. Equal
        // LCIDs would land in no fixed order.
        std::sort(pointers.begin(), pointers.end(),
                  [](const LanguageRecord* a, const LanguageRecord* b) { return a->lcid < b->lcid; });
        return pointers;
    }();
    return sorted;
}

// Binary search for an exact LCID; null when the table has no such record. It does not fall back
// to another region of the same language.
const LanguageRecord* Languages::Find(LCID lcid)
{
    const auto& sorted = Sorted();
    const auto found =
        std::lower_bound(sorted.begin(), sorted.end(), lcid,
                         [](const LanguageRecord* record, LCID wanted) { return record->lcid < wanted; });
    // lower_bound gives the first record not below the wanted LCID, which need not be a match. For
    // 0x0437 it stops at 0x0438, Faroese, and the comparison turns that into null; for an LCID
    // above 0x500A it gives the end, which must be tested before it is dereferenced.
    return found != sorted.end() && (*found)->lcid == lcid ? *found : nullptr;
}

// Null for an LCID without a record, so callers must check before using the result as a string.
const char* Languages::IsoCodeFor(LCID lcid)
{
    const LanguageRecord* record = Find(lcid);
    return record ? record->isoCode : nullptr;
}

// Returns the packed code, for example 0x656E for 0x0409. 0 can serve as "not found" because two
// letters never pack to 0.
std::uint16_t Languages::FindByLcid(LCID lcid)
{
    const LanguageRecord* record = Find(lcid);
    return record ? record->packedCode : 0;
}

// Works from the language part alone, so it also answers for LCIDs without a record: 0x0437 gives
// "ka". The reverse happens too: 0x044E has a record with "mr" but its primary language, 78, has
// no code here. Croatian and Serbian share primary language 0x1A, so 0x081A gives "hr" here and
// "sr" from IsoCodeFor.
const char* Languages::PrimaryLanguageCode(LCID lcid)
{
    // The low ten bits of an LCID are the primary language; the mask removes the region and sort
    // bits. 0x0C0C becomes 0x0C, entry 12, "fr".
    const LCID primary = lcid & 0x3FF;
    // The upper bound keeps the index inside the array, as the mask alone allows values up to
    // 1023. An LCID such as 0x0400 has primary language 0 and gives null.
    return primary >= 1 && primary <= kLastPrimaryLanguage ? kPrimaryLanguageCodes[primary] : nullptr;
}
