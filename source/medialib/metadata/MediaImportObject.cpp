/*
 * Holds a file's metadata as an ordered list of named text records that a script can read, change,
 * add to and remove from. WriteFrom turns a MediaInfo into records, the property methods work on
 * them, and ReadInto turns the remaining ones back into a MediaInfo. Typed values are converted to
 * and from text at the edge, so the list itself stores just strings. Collections from
 * GetProperties point at the same records, which is why a record is flagged as removed and not
 * destroyed.
 */
#include "medialib/metadata/MediaImportObject.h"

#include "common/UpnpValue.h"
#include "medialib/metadata/MediaImportProperties.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

// Ties a property name to a record member, so that WriteFrom and ReadInto share one table and a
// new field needs a single new row.
struct TextField {
    const wchar_t* name;
    std::wstring MediaInfo::*field;
};

// The record's text fields in the order WriteFrom writes them (after "upnp:class").
constexpr TextField kTextFields[] = {
    {L"dc:title", &MediaInfo::title},     {L"upnp:lmruserRating", &MediaInfo::userRating},
    {L"upnp:album", &MediaInfo::album},   {L"upnp:originalTrackNumber", &MediaInfo::originalTrackNumber},
    {L"upnp:genre", &MediaInfo::genre},   {L"dc:date", &MediaInfo::date},
    {L"upnp:toc", &MediaInfo::toc},       {L"dc:publisher", &MediaInfo::publisher},
    {L"upnp:author", &MediaInfo::author}, {L"dc:description", &MediaInfo::description},
    {L"upnp:rating", &MediaInfo::rating}, {L"upnp:lmrupc", &MediaInfo::upc},
};

// Like TextField, but for members with several values, each of which becomes a record of its own
// under the same name.
struct PeopleField {
    const wchar_t* name;
    std::vector<std::wstring> MediaInfo::*field;
};

constexpr PeopleField kPeopleFields[] = {
    {L"upnp:artist", &MediaInfo::artists},
    {L"upnp:director", &MediaInfo::directors},
    {L"upnp:actor", &MediaInfo::actors},
};

// Getters pass an empty view for a property that does not exist, so a script gets an empty string
// and not an error.
HRESULT CopyOut(std::wstring_view text, BSTR* target)
{
    if (!target)
        return E_POINTER;
    return Bstr(text).CopyTo(target);
}
}

namespace ImportValueText {
std::wstring FromLong(LONG value)
{
    return std::to_wstring(value);
}

std::wstring FromDate(DATE value)
{
    return UpnpValue::FormatDateTime(value);
}

LONG ToLong(std::wstring_view text)
{
    return UpnpValue::ParseLong(text);
}

DATE ToDate(const std::wstring& text)
{
    return UpnpValue::ParseDateTime(text.c_str());
}
}

HRESULT MediaImportObject::CreateInstance(MediaImportObject** object)
{
    if (!object)
        return E_POINTER;
    *object = MakeComObject<MediaImportObject>().Detach();
    return *object ? S_OK : E_OUTOFMEMORY;
}

// Each record has its own allocation: when the vector grows, just the owning pointers move, and
// the raw pointers held by collections stay good.
ImportPropertyRecord* MediaImportObject::Append(std::wstring_view name, std::wstring_view value)
{
    records_.push_back(
        std::make_unique<ImportPropertyRecord>(ImportPropertyRecord{false, std::wstring(name), std::wstring(value)}));
    return records_.back().get();
}

void MediaImportObject::WriteFrom(const MediaInfo& info)
{
    // The object class stands in when the record has no class of its own.
    const std::wstring& upnpClass = info.upnpClass.empty() ? info.objectClass : info.upnpClass;
    if (!upnpClass.empty())
        Append(L"upnp:class", upnpClass);
    for (const TextField& text : kTextFields)
        if (!(info.*text.field).empty())
            Append(text.name, info.*text.field);
    for (const PeopleField& people : kPeopleFields)
        for (const std::wstring& person : info.*people.field)
            if (!person.empty())
                Append(people.name, person);
    // Cover art travels beside the records, so the property methods do not see it; get_coverart
    // and put_coverart do.
    coverArt_ = info.coverArt;
}

void MediaImportObject::ReadInto(MediaInfo* info) const
{
    // Cleared first, so that a property the script removed ends up empty and does not keep its old
    // value.
    for (const TextField& text : kTextFields)
        (info->*text.field).clear();
    for (const PeopleField& people : kPeopleFields)
        (info->*people.field).clear();
    info->extraProperties.clear();
    for (const auto& record : records_) {
        if (record->removed)
            continue;
        // The class was not cleared above: without a class record the caller's value stays.
        if (record->name == L"upnp:class") {
            info->upnpClass = record->value;
            continue;
        }
        if (record->name == L"res")
            continue;
        auto text = std::find_if(std::begin(kTextFields), std::end(kTextFields),
                                 [&](const TextField& field) { return record->name == field.name; });
        if (text != std::end(kTextFields)) {
            // With several records of one text name the last wins: "A" followed by an added "B"
            // leaves "B".
            info->*text->field = record->value;
            continue;
        }
        auto people = std::find_if(std::begin(kPeopleFields), std::end(kPeopleFields),
                                   [&](const PeopleField& field) { return record->name == field.name; });
        if (people != std::end(kPeopleFields)) {
            (info->*people->field).push_back(record->value);
            continue;
        }
        info->extraProperties.push_back({record->name, record->value});
    }
    // The sort has to be stable so that values sharing a name keep the order in which they were
    // added.
    std::stable_sort(info->extraProperties.begin(), info->extraProperties.end(),
                     [](const MediaProperty& a, const MediaProperty& b) { return a.name < b.name; });
    info->coverArt = coverArt_;
}

// Exact, case-sensitive comparison in the order of the list, so the earliest record of a name
// answers for it.
ImportPropertyRecord* MediaImportObject::FindFirst(std::wstring_view name) const
{
    for (const auto& record : records_)
        if (record->name == name)
            return record.get();
    return nullptr;
}

// Changes an existing record and creates none: an unknown name still gives S_OK. New values come
// in through the collection's Add methods.
HRESULT MediaImportObject::ChangeFirst(BSTR name, std::wstring value)
{
    if (!name)
        return E_INVALIDARG;
    if (ImportPropertyRecord* record = FindFirst(BstrView(name)))
        record->value = std::move(value);
    return S_OK;
}

HRESULT MediaImportObject::GetPropertyStringValue(BSTR bstrProp, BSTR* pbstr)
{
    if (!bstrProp)
        return E_INVALIDARG;
    const ImportPropertyRecord* record = FindFirst(BstrView(bstrProp));
    return CopyOut(record ? std::wstring_view(record->value) : std::wstring_view(), pbstr);
}

HRESULT MediaImportObject::GetPropertyDateValue(BSTR bstrProp, DATE* pdt)
{
    if (!bstrProp)
        return E_INVALIDARG;
    if (!pdt)
        return E_POINTER;
    const ImportPropertyRecord* record = FindFirst(BstrView(bstrProp));
    *pdt = record ? ImportValueText::ToDate(record->value) : 0;
    return S_OK;
}

HRESULT MediaImportObject::GetPropertyLongValue(BSTR bstrProp, LONG* pl)
{
    if (!bstrProp)
        return E_INVALIDARG;
    if (!pl)
        return E_POINTER;
    const ImportPropertyRecord* record = FindFirst(BstrView(bstrProp));
    *pl = record ? ImportValueText::ToLong(record->value) : 0;
    return S_OK;
}

HRESULT MediaImportObject::GetPropertyDurationValue(BSTR bstrProp, LONG* plSecond)
{
    if (!bstrProp)
        return E_INVALIDARG;
    if (!plSecond)
        return E_POINTER;
    const ImportPropertyRecord* record = FindFirst(BstrView(bstrProp));
    bool notImplemented = false;
    // The division drops fractions, so a text worth 90.5 seconds gives 90. The clamp keeps a huge
    // duration from wrapping when it is narrowed to LONG.
    LONGLONG seconds = record
        ? UpnpValue::ParseDuration(record->value.c_str(), &notImplemented) / UpnpValue::DurationUnitsPerSecond
        : 0;
    *plSecond = static_cast<LONG>(std::clamp<LONGLONG>(seconds, LONG_MIN, LONG_MAX));
    return S_OK;
}

HRESULT MediaImportObject::GetProperties(BSTR bstrProp, IMediaImportProperties** ppProperties)
{
    if (!bstrProp)
        return E_INVALIDARG;
    if (!ppProperties)
        return E_POINTER;
    *ppProperties = nullptr;
    // The collection is a snapshot of the records that match now; one appended later by other
    // means does not show up in it. No match still gives a collection, an empty one, through which
    // a script can add the first value.
    std::vector<ImportPropertyRecord*> matching;
    for (const auto& record : records_)
        if (!record->removed && record->name == BstrView(bstrProp))
            matching.push_back(record.get());
    MediaImportProperties* properties = nullptr;
    HRESULT hr = MediaImportProperties::CreateInstance(this, BstrView(bstrProp), std::move(matching), &properties);
    *ppProperties = properties;
    return hr;
}

HRESULT MediaImportObject::ChangePropertyStringValue(BSTR bstrProp, BSTR bstrValue)
{
    // Checked here because the text is read before ChangeFirst gets to check the name.
    if (!bstrValue)
        return E_INVALIDARG;
    return ChangeFirst(bstrProp, std::wstring(BstrView(bstrValue)));
}

HRESULT MediaImportObject::ChangePropertyDateValue(BSTR bstrProp, DATE dtValue)
{
    return ChangeFirst(bstrProp, ImportValueText::FromDate(dtValue));
}

HRESULT MediaImportObject::ChangePropertyLongValue(BSTR bstrProp, LONG lValue)
{
    return ChangeFirst(bstrProp, ImportValueText::FromLong(lValue));
}

HRESULT MediaImportObject::ChangePropertyDurationValue(BSTR bstrProp, LONG lSecond)
{
    // Widened before multiplying, as the product of seconds and units may not fit in 32 bits.
    return ChangeFirst(bstrProp,
                       UpnpValue::FormatDuration(static_cast<LONGLONG>(lSecond) * UpnpValue::DurationUnitsPerSecond));
}

// Flags each record of the name, since collections may still point at them; ReadInto and
// GetProperties then pass over them. Removing an unknown name succeeds.
HRESULT MediaImportObject::RemoveProperty(BSTR bstrProp)
{
    if (!bstrProp)
        return E_INVALIDARG;
    for (const auto& record : records_)
        if (record->name == BstrView(bstrProp))
            record->removed = true;
    return S_OK;
}

HRESULT MediaImportObject::get_coverart(BSTR* pbstr)
{
    return CopyOut(coverArt_, pbstr);
}

HRESULT MediaImportObject::put_coverart(BSTR bstr)
{
    coverArt_ = BstrView(bstr);
    return S_OK;
}
