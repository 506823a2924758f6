/*
 * Turns a template candidate's text into the text an item takes: a class name, a date, a duration
 * or unescaped text. Apply picks the helper for the function, and the helper appends to the
 * caller's string, so what earlier parts put there stays. No state is kept between calls.
 */
#include "upnp/webservice/TemplateFunctions.h"

#include "common/MediaFileTypes.h"
#include "common/TextEncoders.h"
#include "common/UpnpValue.h"
#include "upnp/webservice/Rfc822Date.h"

#include <ctime>
#include <cwchar>

namespace {

// The prefix test is case-sensitive: "image/png" gives the image class, while "Image/png" appends
// nothing, just like an unknown type.
void ClassFromMime(std::wstring_view value, std::wstring& result)
{
    if (value.starts_with(L"image/"))
        result += L"object.item.imageItem";
    else if (value.starts_with(L"audio/"))
        result += L"object.item.audioItem";
    else if (value.starts_with(L"video/"))
        result += L"object.item.videoItem";
}

void ClassFromSuffix(std::wstring_view value, std::wstring& result)
{
    std::wstring extension;
    GetUrlExtension(value, extension);
    if (extension.empty())
        return;
    switch (MediaFileTypes::Lookup(extension)) {
    case stypeAudio:
        result += L"object.item.audioItem";
        break;
    case stypeVideo:
        result += L"object.item.videoItem";
        break;
    case stypePicture:
        result += L"object.item.imageItem";
        break;
    default:
        break;
    }
}

void Rfc822DateText(std::wstring_view value, std::wstring& result)
{
    // A value that does not parse leaves the zeroed time, which is the variant date 0.
    SYSTEMTIME time{};
    ParseRfc822Date(value, time);
    DATE date = 0;
    if (!SystemTimeToVariantTime(&time, &date))
        date = 0;
    result += UpnpValue::FormatDateTime(date);
}

void DurationText(std::wstring_view value, std::wstring& result)
{
    // Widened before the multiplication, so that the product is formed in at least 64 bits instead
    // of LONG.
    const LONG seconds = UpnpValue::ParseLong(value);
    result += UpnpValue::FormatDuration(static_cast<LONGLONG>(seconds) * UpnpValue::DurationUnitsPerSecond);
}

}

std::wstring TemplateFunctions::UnixDateText(double seconds)
{
    // Broken down in the local zone, the epoch gives the local clock time of that instant: 01:00
    // on 1 January 1970 where the zone was then one hour ahead of UTC.
    const std::time_t epoch = 0;
    std::tm local{};
    localtime_r(&epoch, &local);
    SYSTEMTIME base{};
    base.wYear = static_cast<WORD>(local.tm_year + 1900);
    base.wMonth = static_cast<WORD>(local.tm_mon + 1);
    base.wDay = static_cast<WORD>(local.tm_mday);
    base.wHour = static_cast<WORD>(local.tm_hour);
    base.wMinute = static_cast<WORD>(local.tm_min);
    base.wSecond = static_cast<WORD>(local.tm_sec);
    DATE date = 0;
    SystemTimeToVariantTime(&base, &date);
    // A variant date counts days, so 86400 seconds add 1.0 and 43200 add 0.5.
    return UpnpValue::FormatDateTime(date + seconds / 86400.0);
}

void TemplateFunctions::Apply(TemplateFunction function, std::wstring_view value, std::wstring& result)
{
    switch (function) {
    case TemplateFunction::ClassFromMime:
        ClassFromMime(value, result);
        break;
    case TemplateFunction::ClassFromSuffix:
        ClassFromSuffix(value, result);
        break;
    case TemplateFunction::ParseRfc822Date:
        Rfc822DateText(value, result);
        break;
    case TemplateFunction::ParseUnixDate: {
        // wcstod needs a terminated string, which a view does not promise. Text that does not
        // start with a number gives 0, and so the epoch itself.
        const std::wstring text(value);
        result += UnixDateText(std::wcstod(text.c_str(), nullptr));
        break;
    }
    case TemplateFunction::ParseDurationFromSec:
        DurationText(value, result);
        break;
    case TemplateFunction::XmlUnescape: {
        // Unescaping works in place, so it gets a copy of the value.
        std::wstring text(value);
        XmlUnescape(text);
        result += text;
        break;
    }
    case TemplateFunction::None:
    case TemplateFunction::Live365Auth:
        result += value;
        break;
    }
}
