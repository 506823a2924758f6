#include "common/UpnpValue.h"

#include "platform/com/AsciiCase.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <limits>

namespace {
// long is 32 bits on Windows, whose conversion the texts were written for.
constexpr LONGLONG LongMax = std::numeric_limits<std::int32_t>::max();
constexpr LONGLONG LongMin = std::numeric_limits<std::int32_t>::min();
constexpr int FractionDigits = 7;

using Wide = __int128;

bool IsCBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool FitsInt64(Wide value)
{
    return value >= std::numeric_limits<LONGLONG>::min() && value <= std::numeric_limits<LONGLONG>::max();
}

// The fraction after the point: F0/F1, or decimal digits. Gives (seconds + fraction)
// times 10,000,000 truncated toward zero; false when it cannot be computed.
bool ApplyFraction(std::wstring_view text, Wide seconds, Wide& units)
{
    std::size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits]))
        ++digits;
    if (digits < text.size() && text[digits] == L'/') {
        Wide numerator = UpnpValue::ParseLong(text.substr(0, digits));
        Wide denominator = UpnpValue::ParseLong(text.substr(digits + 1));
        if (denominator == 0)
            return false;
        units = (seconds * denominator + numerator) * UpnpValue::DurationUnitsPerSecond / denominator;
        return true;
    }
    Wide fraction = 0;
    for (std::size_t i = 0; i < FractionDigits; ++i)
        fraction = fraction * 10 + (i < digits ? text[i] - L'0' : 0);
    bool beyond = false;
    for (std::size_t i = FractionDigits; i < digits; ++i)
        beyond = beyond || text[i] != L'0';
    units = seconds * UpnpValue::DurationUnitsPerSecond + fraction;
    // Digits past the seventh only matter when truncation toward zero rounds up.
    if (beyond && units < 0)
        ++units;
    return true;
}
}

namespace UpnpValue {
LONG ParseLong(std::wstring_view text, std::size_t* consumed)
{
    std::size_t at = 0;
    while (at < text.size() && IsCBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    std::size_t start = at;
    // Past the 32-bit range the value only saturates, so the digits stop counting there.
    LONGLONG magnitude = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at)
        if (magnitude <= LongMax)
            magnitude = magnitude * 10 + (text[at] - L'0');
    if (at == start) {
        if (consumed)
            *consumed = 0;
        return 0;
    }
    if (consumed)
        *consumed = at;
    LONGLONG value = negative ? -magnitude : magnitude;
    if (value > LongMax)
        return static_cast<LONG>(LongMax);
    if (value < LongMin)
        return static_cast<LONG>(LongMin);
    return static_cast<LONG>(value);
}

DATE ParseDateTime(const wchar_t* text)
{
    if (!text)
        return 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::swscanf(text, L"%4d-%2d-%2d:%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second);
    if (year == 0)
        return 0;
    auto field = [](int value) { return static_cast<WORD>(value < 0 || value > 0xFFFF ? 0xFFFF : value); };
    SYSTEMTIME time{field(year), field(month), 0, field(day), field(hour), field(minute), field(second), 0};
    DATE date = 0;
    if (!SystemTimeToVariantTime(&time, &date))
        return 0;
    return date;
}

std::wstring FormatDateTime(DATE date)
{
    SYSTEMTIME time{};
    if (!VariantTimeToSystemTime(date, &time))
        time = SYSTEMTIME{};
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d-%02d-%02d:%02d:%02d:%02d", time.wYear, time.wMonth, time.wDay, time.wHour,
                  time.wMinute, time.wSecond);
    return text;
}

LONGLONG ParseDuration(const wchar_t* text, bool* notImplemented)
{
    if (notImplemented)
        *notImplemented = false;
    if (!text)
        return 0;
    std::wstring_view rest(text);
    if (EqualsIgnoringAsciiCase(rest, L"NOT_IMPLEMENTED")) {
        if (notImplemented)
            *notImplemented = true;
        return 0;
    }
    bool negative = false;
    if (!rest.empty() && (rest[0] == L'+' || rest[0] == L'-')) {
        negative = rest[0] == L'-';
        rest.remove_prefix(1);
    }
    Wide seconds = 0;
    for (;;) {
        std::size_t consumed = 0;
        seconds = seconds * 60 + ParseLong(rest, &consumed);
        if (!FitsInt64(seconds))
            return 0;
        rest.remove_prefix(consumed);
        if (rest.empty() || rest[0] != L':')
            break;
        rest.remove_prefix(1);
    }
    Wide units = seconds * DurationUnitsPerSecond;
    if (!rest.empty() && rest[0] == L'.' && !ApplyFraction(rest.substr(1), seconds, units))
        return 0;
    if (negative)
        units = -units;
    return FitsInt64(units) ? static_cast<LONGLONG>(units) : 0;
}

std::wstring FormatDuration(LONGLONG duration, bool notImplemented)
{
    if (notImplemented)
        return L"NOT_IMPLEMENTED";
    // The magnitude in unsigned arithmetic, so that the most negative value does not overflow.
    ULONGLONG magnitude = duration < 0 ? 0 - static_cast<ULONGLONG>(duration) : static_cast<ULONGLONG>(duration);
    ULONGLONG remainder = magnitude % DurationUnitsPerSecond;
    ULONGLONG totalSeconds = magnitude / DurationUnitsPerSecond;
    long long hours = static_cast<long long>(totalSeconds / 3600);
    unsigned minutes = static_cast<unsigned>(totalSeconds / 60 % 60);
    unsigned seconds = static_cast<unsigned>(totalSeconds % 60);
    wchar_t hourText[32];
    if (duration < 0 && hours == 0)
        std::swprintf(hourText, 32, L"-00");
    else
        std::swprintf(hourText, 32, L"%02lld", duration < 0 ? -hours : hours);
    wchar_t text[64];
    if (remainder != 0)
        std::swprintf(text, 64, L"%ls:%02u:%02u.%07llu", hourText, minutes, seconds, remainder);
    else
        std::swprintf(text, 64, L"%ls:%02u:%02u", hourText, minutes, seconds);
    return text;
}

std::wstring FormatGuid(const GUID& guid)
{
    wchar_t text[40];
    std::swprintf(text, 40, L"%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2, guid.Data3,
                  guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}
}

void FormatInt64(std::wstring& text, LONGLONG value)
{
    text = std::to_wstring(value);
}
