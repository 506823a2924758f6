/*
 * Reads a mail-style date such as "Thu, 06 Nov 2014 23:30:00 -0500" and converts it to UTC.
 * ParseRfc822Date works on a lowercased copy and consumes it from the front word by word: optional
 * weekday, day, month, year, clock, zone. The helpers take a view by reference and shorten it by
 * what they read, so the order of the calls is the grammar. The result is written after every part
 * has been accepted; a refused text leaves it alone.
 */
#include "upnp/webservice/Rfc822Date.h"

#include <array>
#include <cwctype>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kMaxCharacters = 199;

constexpr std::array<std::wstring_view, 7> kDays = {L"sun", L"mon", L"tue", L"wed", L"thu", L"fri", L"sat"};
constexpr std::array<std::wstring_view, 12> kMonths = {L"jan", L"feb", L"mar", L"apr", L"may", L"jun",
                                                       L"jul", L"aug", L"sep", L"oct", L"nov", L"dec"};

// Maps a zone name to the same digits a numeric zone has, so one piece of code reads both. Names
// are lower case because the text is lowercased first, and a positive offset has no sign, as the
// caller strips "+".
struct NamedZone {
    std::wstring_view name;
    std::wstring_view numeric;
};
constexpr std::array<NamedZone, 15> kZones = {{
    {L"ut", L"0000"},
    {L"gmt", L"0000"},
    {L"z", L"0000"},
    {L"est", L"-0500"},
    {L"edt", L"-0400"},
    {L"cst", L"-0600"},
    {L"cdt", L"-0500"},
    {L"mst", L"-0700"},
    {L"mdt", L"-0600"},
    {L"pst", L"-0800"},
    {L"pdt", L"-0700"},
    {L"a", L"-0100"},
    {L"m", L"-1200"},
    {L"n", L"0100"},
    {L"y", L"1200"},
}};

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

void SkipBlanks(std::wstring_view& text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
}

// The run up to the next blank, removed from the text with the blanks after it.
std::wstring_view TakeWord(std::wstring_view& text)
{
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end]))
        ++end;
    std::wstring_view word = text.substr(0, end);
    text.remove_prefix(end);
    SkipBlanks(text);
    return word;
}

// A leading integer with an optional sign, as %d reads it.
std::optional<int> LeadingInteger(std::wstring_view& text)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    const std::size_t digitsStart = at;
    long long value = 0;
    // The bound stops after at most nine significant digits: 99,999,999 may still grow to
    // 999,999,999, which fits an int. Digits beyond that stay in the text.
    while (at < text.size() && std::iswdigit(text[at]) && value < 100000000)
        value = value * 10 + (text[at++] - L'0');
    if (at == digitsStart)
        return std::nullopt;
    text.remove_prefix(at);
    return static_cast<int>(negative ? -value : value);
}

std::optional<int> TwoDigits(std::wstring_view& text)
{
    std::wstring_view digits = text.substr(0, 2);
    const std::size_t before = digits.size();
    std::optional<int> value = LeadingInteger(digits);
    // Drops just the characters that were read, so two calls on "0530" give 5 and then 30.
    text.remove_prefix(before - digits.size());
    return value;
}

// Needs hour, minute and second, so "23:30" is refused. Whatever follows the seconds in the word
// is ignored, and the outputs are set once all three parts have passed.
bool ReadClock(std::wstring_view word, int& hour, int& minute, int& second)
{
    std::optional<int> parts[3];
    for (int at = 0; at < 3; ++at) {
        if (at > 0) {
            if (!word.starts_with(L':'))
                return false;
            word.remove_prefix(1);
        }
        parts[at] = LeadingInteger(word);
        if (!parts[at])
            return false;
    }
    // A part outside a clock's range (a leap second allowed) is no time of day, and a
    // huge one would overflow the minutes below.
    if (*parts[0] < 0 || *parts[0] > 23 || *parts[1] < 0 || *parts[1] > 59 || *parts[2] < 0 || *parts[2] > 60)
        return false;
    hour = *parts[0];
    minute = *parts[1];
    second = *parts[2];
    return true;
}

std::wstring_view NumericZone(std::wstring_view zone)
{
    // A zone that is already numeric passes through; a name not in the table counts as UTC.
    if (zone.starts_with(L'-') || (!zone.empty() && std::iswdigit(zone.front())))
        return zone;
    for (const NamedZone& named : kZones) {
        if (named.name == zone)
            return named.numeric;
    }
    return L"0000";
}

// Moves the date by whole days through the automation date, where one day is 1, so month and year
// ends roll over by themselves: 1 March less a day is the last of February. The clock fields come
// back as zero, so the caller must set them afterwards. On failure the time is unchanged.
bool ShiftDays(SYSTEMTIME& time, int days)
{
    DATE date = 0;
    SYSTEMTIME day = time;
    day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
    if (!SystemTimeToVariantTime(&day, &date) || !VariantTimeToSystemTime(date + days, &day))
        return false;
    time = day;
    return true;
}

}

bool ParseRfc822Date(std::wstring_view original, SYSTEMTIME& result)
{
    // The words taken below are views into this copy, so it has to live until the end of the
    // function. The cut bounds the work on an overlong text.
    std::wstring copy(original.substr(0, kMaxCharacters));
    for (wchar_t& c : copy) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    std::wstring_view text = copy;
    SkipBlanks(text);
    if (text.empty())
        return false;

    int weekday = 0;
    for (std::size_t at = 0; at < kDays.size(); ++at) {
        if (!text.starts_with(kDays[at]))
            continue;
        weekday = static_cast<int>(at);
        // The whole word goes, so "thu," and "thursday," are both consumed with their comma; a
        // comma standing apart after a blank is removed below.
        TakeWord(text);
        if (text.empty())
            return false;
        if (text.starts_with(L',')) {
            text.remove_prefix(1);
            SkipBlanks(text);
        }
        if (text.empty())
            return false;
        break;
    }

    std::wstring_view dayWord = TakeWord(text);
    std::wstring_view monthWord = TakeWord(text);
    std::wstring_view yearWord = TakeWord(text);
    const std::optional<int> day = LeadingInteger(dayWord);
    const std::optional<int> year = LeadingInteger(yearWord);
    if (!day || monthWord.empty() || !year)
        return false;
    int month = 0;
    for (std::size_t at = 0; at < kMonths.size() && month == 0; ++at) {
        // Matching by prefix accepts the full name too: "november" starts with "nov" and gives 11.
        if (monthWord.starts_with(kMonths[at]))
            month = static_cast<int>(at) + 1;
    }
    if (month == 0)
        return false;
    int fullYear = *year;
    // Short years are put in a century with 50 as the pivot: 14 becomes 2014, 49 becomes 2049 and
    // 94 becomes 1994.
    if (fullYear < 1900)
        fullYear += fullYear < 50 ? 2000 : 1900;

    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!ReadClock(TakeWord(text), hour, minute, second))
        return false;

    // The plus goes here because NumericZone recognizes a leading minus or digit, and "+0200"
    // would otherwise be taken for an unknown name.
    if (text.starts_with(L'+'))
        text.remove_prefix(1);
    std::wstring_view zoneWord = TakeWord(text);
    std::wstring_view zone = NumericZone(zoneWord.empty() ? std::wstring_view(L"gmt") : zoneWord);
    int sign = 1;
    if (zone.starts_with(L'-')) {
        sign = -1;
        zone.remove_prefix(1);
    }
    const std::optional<int> zoneHours = TwoDigits(zone);
    const std::optional<int> zoneMinutes = TwoDigits(zone);
    if (!zoneHours || !zoneMinutes)
        return false;

    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(fullYear);
    time.wMonth = static_cast<WORD>(month);
    time.wDayOfWeek = static_cast<WORD>(weekday);
    time.wDay = static_cast<WORD>(*day);
    // Local time less the offset is UTC, in minutes. 23:30 at -0500 gives 1410 + 300 = 1710, which
    // becomes 270, or 04:30 on the next day; 01:00 at +0200 gives 60 - 120 = -60, which becomes
    // 1380, or 23:00 on the day before.
    int total = hour * 60 + minute - sign * (*zoneHours * 60 + *zoneMinutes);
    if (total < 0) {
        total += 1440;
        ShiftDays(time, -1);
    } else if (total >= 1440) {
        total -= 1440;
        ShiftDays(time, 1);
    }
    // Set after the day shift, which would have cleared these fields.
    time.wHour = static_cast<WORD>(total / 60);
    time.wMinute = static_cast<WORD>(total % 60);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = 0;
    result = time;
    return true;
}
