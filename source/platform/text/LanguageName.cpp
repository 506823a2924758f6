/*
 * Maps an LCID to an ICU locale id through the locale table, then asks ICU for that language's
 * name in English.
 */
#include "platform/text/LanguageName.h"

#include <unicode/uloc.h>

std::wstring LanguageDisplayName(LCID lcid)
{
    const std::string locale = LcidToLocaleName(lcid);
    if (locale.empty())
        return {};
    UChar name[128] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getDisplayLanguage(locale.c_str(), "en", name, 128, &status);
    // A length of exactly 128 leaves no room for the NUL and is only a warning to ICU, so it is
    // tested here.
    if (U_FAILURE(status) || length <= 0 || length >= 128)
        return {};
    std::wstring text;
    text.reserve(static_cast<std::size_t>(length));
    // Language names in English are within the basic plane.
    for (int32_t i = 0; i < length; ++i)
        text.push_back(static_cast<wchar_t>(name[i]));
    return text;
}
