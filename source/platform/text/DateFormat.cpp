#include "platform/text/DateFormat.h"

#include "platform/text/Utf.h"

#include <unicode/udat.h>

#include <cstring>
#include <ctime>
#include <string>

namespace {

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// The ICU pattern of a date picture: the picture's fields become ICU fields and every
// other letter is quoted, since ICU reads every letter as a field.
std::u16string PictureToPattern(std::wstring_view picture)
{
    std::u16string pattern;
    std::size_t i = 0;
    while (i < picture.size()) {
        const wchar_t c = picture[i];
        if (c == L'\'') {
            // Quoted text: the same form in both notations, "''" included.
            std::size_t end = i + 1;
            while (end < picture.size()) {
                if (picture[end] == L'\'') {
                    if (end + 1 < picture.size() && picture[end + 1] == L'\'') {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            pattern += WideToUtf16(picture.substr(i, end - i));
            pattern += u'\'';
            i = end + 1;
            continue;
        }
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == c)
            ++run;
        switch (c) {
        case L'd':
            pattern += run == 1 ? u"d" : run == 2 ? u"dd" : run == 3 ? u"EEE" : u"EEEE";
            break;
        case L'M':
            pattern += run == 1 ? u"M" : run == 2 ? u"MM" : run == 3 ? u"MMM" : u"MMMM";
            break;
        case L'y':
            pattern += run <= 2 ? u"yy" : u"yyyy";
            break;
        case L'g':
            pattern += u"G";
            break;
        default:
            if (IsAsciiLetter(c)) {
                pattern += u'\'';
                pattern += WideToUtf16(picture.substr(i, run));
                pattern += u'\'';
            } else {
                pattern += WideToUtf16(picture.substr(i, run));
            }
            break;
        }
        i += run;
    }
    return pattern;
}

SYSTEMTIME LocalToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SYSTEMTIME today{};
    today.wYear = static_cast<WORD>(local.tm_year + 1900);
    today.wMonth = static_cast<WORD>(local.tm_mon + 1);
    today.wDay = static_cast<WORD>(local.tm_mday);
    return today;
}

}

int GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, const wchar_t* picture, wchar_t* text, int size)
{
    if (size < 0 || (size > 0 && !text))
        return 0;
    SYSTEMTIME date = time ? *time : LocalToday();
    date.wHour = date.wMinute = date.wSecond = date.wMilliseconds = 0;
    DATE variantDate = 0;
    if (!SystemTimeToVariantTime(&date, &variantDate))
        return 0;
    // ICU counts milliseconds since 1970-01-01 UTC; the date is formatted in UTC so that
    // no time zone moves it to another day.
    const UDate when = (variantDate - 25569.0) * 86400000.0;

    const std::string locale = LcidToLocaleName(ConvertDefaultLocale(lcid));
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format = nullptr;
    const std::u16string zone = u"UTC";
    if (picture && *picture) {
        const std::u16string pattern = PictureToPattern(picture);
        format = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.c_str(), zone.data(), static_cast<int32_t>(zone.size()),
                           pattern.data(), static_cast<int32_t>(pattern.size()), &status);
    } else {
        const UDateFormatStyle style = (flags & DATE_LONGDATE) ? UDAT_LONG : UDAT_SHORT;
        format = udat_open(UDAT_NONE, style, locale.c_str(), zone.data(), static_cast<int32_t>(zone.size()), nullptr, 0,
                           &status);
    }
    if (U_FAILURE(status) || !format) {
        if (format)
            udat_close(format);
        return 0;
    }
    std::u16string formatted(64, u'\0');
    int32_t length =
        udat_format(format, when, formatted.data(), static_cast<int32_t>(formatted.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        formatted.assign(static_cast<std::size_t>(length) + 1, u'\0');
        length = udat_format(format, when, formatted.data(), static_cast<int32_t>(formatted.size()), nullptr, &status);
    }
    udat_close(format);
    if (U_FAILURE(status))
        return 0;
    formatted.resize(static_cast<std::size_t>(length));
    const std::wstring wide = Utf16ToWide(formatted);
    const int needed = static_cast<int>(wide.size()) + 1;
    if (size == 0)
        return needed;
    if (needed > size)
        return 0;
    std::memcpy(text, wide.c_str(), static_cast<std::size_t>(needed) * sizeof(wchar_t));
    return needed;
}
