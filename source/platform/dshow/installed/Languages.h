#pragma once
// The language table of stream selection: 131 languages, each with its Windows
// language identifier and its two-letter ISO 639-1 code, and the codes of the
// primary language identifiers 1 to 65 for LCIDs the table lacks; and the user's
// preferred languages (PreferredLanguages.cpp).
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/text/Locale.h"

struct LanguageRecord {
    // Language, optional region in parentheses, code in brackets: "German(Austria)[de-at]".
    const wchar_t* name;
    LCID lcid;
    // "de" for every German variant.
    const char* isoCode;
    // The two letters with the first in the high byte: 0x6465 for "de".
    std::uint16_t packedCode;
};

class Languages {
public:
    static constexpr std::size_t kCount = 131;
    static constexpr unsigned kLastPrimaryLanguage = 65;

    // The records in name order, "Afrikaans[af]" to "Zulu[zu]".
    static const std::array<LanguageRecord, kCount>& Records();
    // The records sorted by LCID for binary search; built once.
    static const std::array<const LanguageRecord*, kCount>& Sorted();
    // The record with the LCID, or null.
    static const LanguageRecord* Find(LCID lcid);
    // The two-letter code of the record with the LCID; null when the table lacks it.
    static const char* IsoCodeFor(LCID lcid);
    // The packed two-letter code of the record with the LCID; 0 when the table lacks it.
    static std::uint16_t FindByLcid(LCID lcid);
    // The two-letter code of the LCID's primary language (its low 10 bits) when that
    // lies between 1 and 65; null otherwise.
    static const char* PrimaryLanguageCode(LCID lcid);

    // The user's preferred languages: the settings "LCIDAudio", "LCIDSubtitle" and
    // "LCIDDVDMenu" of the program's key, the user's value first, then the machine's.
    // Each answers the two-letter code of the LCID, null when the setting is missing
    // or the table lacks its LCID, and writes the LCID (0 when missing) to *lcid when
    // lcid is given.
    static const char* PreferredAudio(LCID* lcid = nullptr);
    static const char* PreferredSubtitle(LCID* lcid = nullptr);
    static const char* PreferredDvdMenu(LCID* lcid = nullptr);
};
