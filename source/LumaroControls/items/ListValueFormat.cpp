/*
 * Turns a bound value into row text in one pass: the kind picks a helper, and the result may then
 * fill a message template. Date and year kinds skip the template and hand the value back as it
 * came when it can't be read. The list of values counts only for kinds that reach the end of the
 * switch.
 */
#include "LumaroControls/items/ListValueFormat.h"

#include "common/UpnpValue.h"
#include "platform/text/DateFormat.h"
#include "platform/text/MessageFormat.h"

#include <algorithm>
#include <array>
#include <cwchar>

namespace {

// The text becomes %1; %2 to %4 are filled with empty strings.
std::wstring WithFormat(const std::wstring& text, const std::wstring& format)
{
    return format.empty() ? text : FormatInserts(format, std::array<std::wstring, 4>{text, L"", L"", L""});
}

std::wstring DurationText(const std::wstring& value, bool shortForm)
{
    // Whole seconds only, the fraction is dropped. 3725 seconds give "01:02:05", or "62:05" in the
    // short form, whose minutes run past 59.
    const LONGLONG seconds = UpnpValue::ParseDuration(value.c_str(), nullptr) / UpnpValue::DurationUnitsPerSecond;
    const LONGLONG whole = seconds < 0 ? -seconds : seconds;
    const int sign = seconds < 0 ? -1 : 1;
    wchar_t text[64];
    if (shortForm) {
        std::swprintf(text, 64, L"%02lld:%02lld", sign * (whole / 60), whole % 60);
    } else {
        std::swprintf(text, 64, L"%02lld:%02lld:%02lld", sign * (whole / 3600), (whole / 60) % 60, whole % 60);
    }
    return text;
}

std::wstring DateText(const std::wstring& value, const std::wstring& picture, DWORD style)
{
    const DATE date = UpnpValue::ParseDateTime(value.c_str());
    SYSTEMTIME time{};
    // A date of 0 counts as unreadable.
    if (date == 0 || !VariantTimeToSystemTime(date, &time))
        return value;
    wchar_t text[128];
    if (!GetDateFormatW(LOCALE_USER_DEFAULT, style, &time, picture.empty() ? nullptr : picture.c_str(), text, 128))
        return value;
    return text;
}

std::wstring YearText(const std::wstring& value)
{
    const DATE date = UpnpValue::ParseDateTime(value.c_str());
    SYSTEMTIME time{};
    if (date == 0 || !VariantTimeToSystemTime(date, &time))
        return value;
    return std::to_wstring(time.wYear);
}

}

std::wstring FormatListValue(const std::wstring& value, const std::wstring& format, ListStringFormat kind,
                             const std::vector<std::wstring>* values)
{
    switch (kind) {
    case lsfDateShort:
        return DateText(value, format, DATE_SHORTDATE);
    case lsfDateLong:
        return DateText(value, format, DATE_LONGDATE);
    case lsfDuration:
        return WithFormat(DurationText(value, false), format);
    case lsfDurationShort:
        return WithFormat(DurationText(value, true), format);
    case lsfYear:
        return YearText(value);
    case lsfRating:
        return WithFormat(value.empty() ? L"0" : value, format);
    case lsfString:
    default:
        break;
    }
    // An empty first value empties the whole title, even if later ones are set. With two values,
    // %3 and %4 stay empty.
    if (values) {
        if (format.empty())
            return values->empty() ? std::wstring() : values->front();
        if (values->empty() || values->front().empty())
            return {};
        std::array<std::wstring, 4> inserts;
        for (std::size_t i = 0; i < inserts.size() && i < values->size(); ++i)
            inserts[i] = (*values)[i];
        return FormatInserts(format, inserts);
    }
    if (format.empty())
        return value;
    // An empty value gives no text at all, so a template's fixed words never stand alone.
    return value.empty() ? std::wstring() : WithFormat(value, format);
}
