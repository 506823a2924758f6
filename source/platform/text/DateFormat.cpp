#include "platform/text/DateFormat.h"

#include "platform/text/Utf.h"

#include <unicode/udat.h>
#include <unicode/udatpg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

bool IsAsciiLetter(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// The ICU field of a run of one picture letter; empty for a letter that is no field of
// the kind asked (dates or times).
std::u16string PictureField(wchar_t c, std::size_t run, bool time)
{
    if (!time) {
        switch (c) {
        case L'd':
            return run == 1 ? u"d" : run == 2 ? u"dd" : run == 3 ? u"EEE" : u"EEEE";
        case L'M':
            return run == 1 ? u"M" : run == 2 ? u"MM" : run == 3 ? u"MMM" : u"MMMM";
        case L'y':
            return run <= 2 ? u"yy" : u"yyyy";
        case L'g':
            return u"G";
        default:
            return {};
        }
    }
    switch (c) {
    case L'h':
        return run == 1 ? u"h" : u"hh";
    case L'H':
        return run == 1 ? u"H" : u"HH";
    case L'm':
        return run == 1 ? u"m" : u"mm";
    case L's':
        return run == 1 ? u"s" : u"ss";
    case L't':
        return u"a";
    default:
        return {};
    }
}

// The ICU pattern of a picture: the picture's fields become ICU fields and every other
// letter is quoted, since ICU reads every letter as a field.
std::u16string PictureToPattern(std::wstring_view picture, bool time)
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
        if (std::u16string field = PictureField(c, run, time); !field.empty()) {
            pattern += field;
        } else if (IsAsciiLetter(c)) {
            pattern += u'\'';
            pattern += WideToUtf16(picture.substr(i, run));
            pattern += u'\'';
        } else {
            pattern += WideToUtf16(picture.substr(i, run));
        }
        i += run;
    }
    return pattern;
}

bool IsPatternBlank(char16_t c)
{
    return c == u' ' || c == u'\u00A0' || c == u'\u202F' || c == u'\u2009';
}

// One piece of an ICU pattern: a run of one field letter, or literal text (quoted or not).
struct PatternPiece {
    std::u16string text;
    bool field = false;
};

std::vector<PatternPiece> SplitPattern(const std::u16string& pattern)
{
    std::vector<PatternPiece> pieces;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char16_t c = pattern[i];
        std::size_t end = i + 1;
        if (c == u'\'') {
            while (end < pattern.size() && pattern[end] != u'\'')
                ++end;
            end = std::min(end + 1, pattern.size());
        } else if (IsAsciiLetter(c)) {
            while (end < pattern.size() && pattern[end] == c)
                ++end;
        } else {
            while (end < pattern.size() && pattern[end] != u'\'' && !IsAsciiLetter(pattern[end]))
                ++end;
        }
        const bool field = IsAsciiLetter(c);
        if (!field && !pieces.empty() && !pieces.back().field)
            pieces.back().text += pattern.substr(i, end - i);
        else
            pieces.push_back({pattern.substr(i, end - i), field});
        i = end;
    }
    return pieces;
}

// The time pattern with the fields the flags drop taken out (each with the literal text
// before it, or after it when it comes first) and, for the 24-hour clock, the 12-hour
// fields made 24-hour ones.
std::u16string AdjustTimePattern(const std::u16string& pattern, DWORD flags)
{
    std::u16string dropped;
    if (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS))
        dropped += u"sS";
    if (flags & TIME_NOMINUTESORSECONDS)
        dropped += u"m";
    if (flags & TIME_FORCE24HOURFORMAT)
        dropped += u"aBb";
    std::vector<PatternPiece> pieces = SplitPattern(pattern);
    for (std::size_t i = 0; i < pieces.size();) {
        PatternPiece& piece = pieces[i];
        if (piece.field && (flags & TIME_FORCE24HOURFORMAT) && (piece.text[0] == u'h' || piece.text[0] == u'K'))
            piece.text.assign(piece.text.size(), u'H');
        if (!piece.field || dropped.find(piece.text[0]) == std::u16string::npos) {
            ++i;
            continue;
        }
        if (i > 0 && !pieces[i - 1].field) {
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i) - 1, pieces.begin() + i + 1);
            --i;
        } else if (i + 1 < pieces.size() && !pieces[i + 1].field) {
            pieces.erase(pieces.begin() + i, pieces.begin() + i + 2);
        } else {
            pieces.erase(pieces.begin() + i);
        }
    }
    std::u16string adjusted;
    for (const PatternPiece& piece : pieces)
        adjusted += piece.text;
    while (!adjusted.empty() && IsPatternBlank(adjusted.back()))
        adjusted.pop_back();
    while (!adjusted.empty() && IsPatternBlank(adjusted.front()))
        adjusted.erase(adjusted.begin());
    return adjusted;
}

SYSTEMTIME LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SYSTEMTIME today{};
    today.wYear = static_cast<WORD>(local.tm_year + 1900);
    today.wMonth = static_cast<WORD>(local.tm_mon + 1);
    today.wDay = static_cast<WORD>(local.tm_mday);
    today.wHour = static_cast<WORD>(local.tm_hour);
    today.wMinute = static_cast<WORD>(local.tm_min);
    today.wSecond = static_cast<WORD>(local.tm_sec);
    return today;
}

const std::u16string kUtc = u"UTC";

// A format by its locale and how it is made: ICU's style of times and of dates, or a
// pattern (both styles UDAT_PATTERN).
struct FormatRequest {
    std::string locale;
    UDateFormatStyle timeStyle;
    UDateFormatStyle dateStyle;
    std::u16string pattern;
    auto operator<=>(const FormatRequest&) const = default;
};

// How many formats a thread keeps before it starts over.
constexpr std::size_t kKeptFormats = 32;

// Opening a format costs far more than formatting with it (the locale's data, its
// number formats): each thread keeps those it opened. A format formats on one thread
// at a time, hence never shared. Null when ICU refuses the request.
UDateFormat* KeptFormat(const FormatRequest& request, UErrorCode* status)
{
    struct Close {
        void operator()(UDateFormat* format) const { udat_close(format); }
    };
    thread_local std::map<FormatRequest, std::unique_ptr<UDateFormat, Close>> kept;
    if (U_FAILURE(*status))
        return nullptr;
    if (const auto found = kept.find(request); found != kept.end())
        return found->second.get();
    const bool patterned = request.timeStyle == UDAT_PATTERN;
    std::unique_ptr<UDateFormat, Close> opened(
        udat_open(request.timeStyle, request.dateStyle, request.locale.c_str(), kUtc.data(),
                  static_cast<int32_t>(kUtc.size()), patterned ? request.pattern.data() : nullptr,
                  patterned ? static_cast<int32_t>(request.pattern.size()) : 0, status));
    if (U_FAILURE(*status) || !opened)
        return nullptr;
    if (kept.size() >= kKeptFormats)
        kept.clear();
    return kept.emplace(request, std::move(opened)).first->second.get();
}

// The thread's kept format of the pattern.
UDateFormat* PatternFormat(const std::string& locale, const std::u16string& pattern, UErrorCode* status)
{
    return KeptFormat({locale, UDAT_PATTERN, UDAT_PATTERN, pattern}, status);
}

// The pattern of an open format.
std::u16string PatternOf(UDateFormat* format, UErrorCode* status)
{
    std::u16string pattern(64, u'\0');
    int32_t length = udat_toPattern(format, false, pattern.data(), static_cast<int32_t>(pattern.size()), status);
    if (*status == U_BUFFER_OVERFLOW_ERROR) {
        *status = U_ZERO_ERROR;
        pattern.assign(static_cast<std::size_t>(length) + 1, u'\0');
        length = udat_toPattern(format, false, pattern.data(), static_cast<int32_t>(pattern.size()), status);
    }
    pattern.resize(U_SUCCESS(*status) ? static_cast<std::size_t>(length) : 0);
    return pattern;
}

std::u16string SkeletonPattern(const std::string& locale, const std::u16string& skeleton, UErrorCode* status)
{
    UDateTimePatternGenerator* generator = udatpg_open(locale.c_str(), status);
    if (U_FAILURE(*status))
        return {};
    std::u16string pattern(64, u'\0');
    const int32_t length = udatpg_getBestPattern(generator, skeleton.data(), static_cast<int32_t>(skeleton.size()),
                                                 pattern.data(), static_cast<int32_t>(pattern.size()), status);
    udatpg_close(generator);
    pattern.resize(U_SUCCESS(*status) ? static_cast<std::size_t>(length) : 0);
    return pattern;
}

// Formats the moment with a kept format and writes it as the callers answer.
int WriteFormatted(UDateFormat* format, UErrorCode status, SYSTEMTIME moment, wchar_t* text, int size)
{
    if (U_FAILURE(status) || !format)
        return 0;
    DATE variantDate = 0;
    moment.wMilliseconds = 0;
    if (!SystemTimeToVariantTime(&moment, &variantDate))
        return 0;
    // ICU counts milliseconds since 1970-01-01 UTC; the moment is formatted in UTC so
    // that no time zone moves it. Whole seconds, rounded: the day fraction is inexact.
    const UDate when = std::round((variantDate - 25569.0) * 86400.0) * 1000.0;
    std::u16string formatted(64, u'\0');
    int32_t length =
        udat_format(format, when, formatted.data(), static_cast<int32_t>(formatted.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        formatted.assign(static_cast<std::size_t>(length) + 1, u'\0');
        length = udat_format(format, when, formatted.data(), static_cast<int32_t>(formatted.size()), nullptr, &status);
    }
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

} // namespace

int GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, const wchar_t* picture, wchar_t* text, int size)
{
    if (size < 0 || (size > 0 && !text))
        return 0;
    SYSTEMTIME date = time ? *time : LocalNow();
    date.wHour = date.wMinute = date.wSecond = 0;
    const std::string locale = LcidToLocaleName(ConvertDefaultTimeLocale(lcid));
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format = nullptr;
    if (picture && *picture) {
        format = PatternFormat(locale, PictureToPattern(picture, false), &status);
    } else if (flags & DATE_YEARMONTH) {
        const std::u16string pattern = SkeletonPattern(locale, u"yMMMM", &status);
        if (U_SUCCESS(status))
            format = PatternFormat(locale, pattern, &status);
    } else {
        const UDateFormatStyle style = (flags & DATE_LONGDATE) ? UDAT_LONG : UDAT_SHORT;
        format = KeptFormat({locale, UDAT_NONE, style, {}}, &status);
    }
    return WriteFormatted(format, status, date, text, size);
}

int GetTimeFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, const wchar_t* picture, wchar_t* text, int size)
{
    if (size < 0 || (size > 0 && !text))
        return 0;
    SYSTEMTIME moment = time ? *time : LocalNow();
    if (moment.wHour > 23 || moment.wMinute > 59 || moment.wSecond > 59)
        return 0;
    // Only the time of day counts: a fixed valid day carries it.
    moment.wYear = 2000;
    moment.wMonth = 1;
    moment.wDay = 1;
    const std::string locale = LcidToLocaleName(ConvertDefaultTimeLocale(lcid));
    UErrorCode status = U_ZERO_ERROR;
    std::u16string pattern;
    if (picture && *picture) {
        pattern = PictureToPattern(picture, true);
    } else {
        UDateFormat* localeFormat = KeptFormat({locale, UDAT_MEDIUM, UDAT_NONE, {}}, &status);
        if (localeFormat)
            pattern = PatternOf(localeFormat, &status);
        if (U_FAILURE(status) || !localeFormat)
            return 0;
    }
    UDateFormat* format = PatternFormat(locale, AdjustTimePattern(pattern, flags), &status);
    return WriteFormatted(format, status, moment, text, size);
}
