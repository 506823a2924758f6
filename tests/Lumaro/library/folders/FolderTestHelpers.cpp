/*
 * Builds the application object on a test's own data folder and drive list, and reads lists and
 * property bags back as plain strings. The list helpers go through the IListDataSource interface,
 * so they work on import lists and scan folder lists alike. Failures come back as empty results or
 * an unadvised sink, so the caller's comparison is what reports them.
 */
#include "FolderTestHelpers.h"

#include "platform/com/Bstr.h"
#include "platform/text/Utf.h"

namespace folder_tests {

HRESULT CreateApp(const std::string& dataFolder, const std::vector<Drive>& drives, ComPtr<ILumaro>& app)
{
    AppObject::Seams seams;
    // The lambda holds its own copy of the drives, since it can be called after the caller's
    // vector is gone.
    seams.folders.drives = [drives] { return drives; };
    return AppObject::Create(L"/opt/lumaro/", Utf8ToWide(dataFolder), nullptr, nullptr, nullptr, app.GetAddressOf(),
                             seams);
}

ComPtr<RecordingSink> AdviseRecorder(IUnknown* list)
{
    ComPtr<IListDataSource> source;
    list->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    // An object without the list interface still yields a sink, one that records nothing.
    if (source)
        source->Advise(sink.Get());
    return sink;
}

std::vector<std::wstring> RowTitles(IUnknown* list)
{
    ComPtr<IListDataSource> source;
    list->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
    std::vector<std::wstring> titles;
    // A null source ends the loop before GetCount is called on it.
    for (LONG at = 0; source && at < source->GetCount(); ++at) {
        Bstr title;
        source->GetItemTitle(at, &title);
        titles.emplace_back(title.view());
    }
    return titles;
}

std::wstring BagText(ILumaroPropertyBag* bag, const wchar_t* name)
{
    Variant value;
    Variant text;
    // A missing name, an empty value and one that cannot become text all give "", so a test that
    // must tell them apart has to read the variant itself.
    if (FAILED(bag->GetPropertyByName(Bstr(name).Get(), &value)) || value.vt == VT_EMPTY
        || FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        return {};
    return std::wstring(BstrView(text.bstrVal));
}

std::vector<std::wstring> BagNames(ILumaroPropertyBag* bag)
{
    LONG count = 0;
    bag->Count(&count);
    std::vector<std::wstring> names;
    for (LONG at = 0; at < count; ++at) {
        Bstr name;
        bag->GetPropertyName(at, &name);
        names.emplace_back(name.view());
    }
    return names;
}

} // namespace folder_tests
