/*
 * Converts import settings to a property bag and back. MakeScanEntryBag and ReadImportSettings
 * share the property names, so a name changed in one must change in the other. "path", "autotype"
 * and "dir" are only written here; reading a bag back ignores them. SplitImportDefaults gives the
 * array form of the defaults that both directions use.
 */
#include "Lumaro/library/folders/ScanEntryBag.h"

#include "avvocab/UpnpCsv.h"
#include "common/PropertyBag.h"
#include "platform/com/Bstr.h"

namespace {

// The position here is the index into ImportSettings::defaults. Both loops run to the size of that
// array, so this table needs at least as many names, in the same order.
constexpr const wchar_t* kDefaultNames[] = {L"genre", L"album", L"artist", L"actor", L"director", L"year", L"mpaa"};

HRESULT Set(ILumaroPropertyBag* bag, const wchar_t* name, const Variant& value)
{
    return bag->SetPropertyByName(Bstr(name).Get(), value);
}

// The named value converted to vt, or null when missing or not convertible.
bool Read(ILumaroPropertyBag* bag, const wchar_t* name, VARTYPE vt, Variant* value)
{
    // The raw value is tested before the conversion because VariantChangeType turns VT_EMPTY into
    // 0 or "" and succeeds, which would make a missing value look present.
    Variant raw;
    if (FAILED(bag->GetPropertyByName(Bstr(name).Get(), &raw)) || raw.vt == VT_EMPTY)
        return false;
    return SUCCEEDED(VariantChangeType(value, &raw, 0, vt));
}

std::wstring ReadText(ILumaroPropertyBag* bag, const wchar_t* name)
{
    Variant value;
    return Read(bag, name, VT_BSTR, &value) ? std::wstring(BstrView(value.bstrVal)) : std::wstring();
}

} // namespace

std::array<std::wstring, 7> SplitImportDefaults(std::wstring_view additional)
{
    std::array<std::wstring, 7> defaults;
    std::vector<std::wstring> values = UpnpCsv::Split(additional);
    // Two values fill defaults[0] and defaults[1] and leave the other five empty; an eighth value
    // is dropped.
    for (std::size_t at = 0; at < defaults.size() && at < values.size(); ++at)
        defaults[at] = std::move(values[at]);
    return defaults;
}

HRESULT MakeScanEntryBag(std::wstring_view path, int autoType, bool dir, const ImportSettings& settings,
                         ILumaroPropertyBag** bag)
{
    HRESULT hr = PropertyBag::CreateInstance(bag);
    if (FAILED(hr))
        return hr;
    ILumaroPropertyBag* created = *bag;
    // The results of the Set calls are not looked at: the caller gets the bag and the success of
    // its creation even if a property could not be stored.
    Set(created, L"path", Variant(path));
    Set(created, L"autotype", Variant(static_cast<LONG>(autoType)));
    Set(created, L"type", Variant(static_cast<LONG>(settings.type)));
    Set(created, L"dir", Variant(dir));
    Set(created, L"dirstruct", Variant(std::wstring_view(settings.folderPattern)));
    Set(created, L"filename", Variant(std::wstring_view(settings.fileNamePattern)));
    for (std::size_t at = 0; at < settings.defaults.size(); ++at)
        Set(created, kDefaultNames[at], Variant(std::wstring_view(settings.defaults[at])));
    return hr;
}

ImportSettings ReadImportSettings(ILumaroPropertyBag* bag)
{
    ImportSettings settings;
    Variant type;
    // A type held as the text "2" is read as 2.
    if (Read(bag, L"type", VT_I4, &type))
        settings.type = type.lVal;
    settings.folderPattern = ReadText(bag, L"dirstruct");
    settings.fileNamePattern = ReadText(bag, L"filename");
    for (std::size_t at = 0; at < settings.defaults.size(); ++at)
        settings.defaults[at] = ReadText(bag, kDefaultNames[at]);
    return settings;
}
