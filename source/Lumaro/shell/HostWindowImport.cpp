// The import requests of the pages and the desktop menu: a chosen folder or chosen
// files open the skin's "import.page" with a property bag that describes them.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/DialogArguments.h"
#include "Lumaro/shell/DriveRequest.h"
#include "Lumaro/shell/HostApp.h"
#include "Lumaro/shell/HostWindow.h"
#include "common/Settings.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/Lumaro.h"
#include "idl/LumaroOSD.h"
#include "idl/LumaroPropertyBag.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Variant.h"
#include "platform/shell/ResourceLibrary.h"

#include <algorithm>

namespace {

constexpr LONG kMixedTypes = 1;
// The keys of the several-files bag after "path", "autotype", "type" and "dir", each
// an empty string.
constexpr const wchar_t* kEmptyKeys[] = {L"dirstruct", L"filename", L"genre", L"album", L"artist",
                                         L"actor",     L"director", L"year",  L"mpaa"};

// Opens "import.page" with the bag: two empty parameters, a start sequence, asynchronous.
void NavigateToImport(ILumaroOSD* osd, ILumaroPropertyBag* bag)
{
    const Bstr page(L"import.page");
    osd->Navigate(page.Get(), Variant(), Variant(), Variant(static_cast<IDispatch*>(bag)), VARIANT_TRUE, VARIANT_TRUE);
}

// For a single path, file or folder, the app itself describes the item in the bag. When it fails
// or gives no bag, the page is not opened and nothing is reported.
void NavigateWithTypeBag(ILumaro* app, ILumaroOSD* osd, const std::wstring& path)
{
    ComPtr<ILumaroPropertyBag> bag;
    const Bstr name(path);
    if (SUCCEEDED(app->GetMediaFileTypePropBag(name.Get(), bag.GetAddressOf())) && bag)
        NavigateToImport(osd, bag.Get());
}

// The files' common type, or 1 when they differ.
LONG CommonType(ILumaro* app, const std::vector<std::wstring>& paths)
{
    // Empty until the first file has set it, so that file is compared with nothing. Types 3, 3, 5
    // set it to 3, pass the second file and return 1 at the third; 3, 3 returns 3.
    std::optional<LONG> common;
    for (const std::wstring& path : paths) {
        LONG type = kMixedTypes;
        const Bstr name(path);
        // A file whose type cannot be found counts as a mixed selection and ends the search at
        // once.
        if (FAILED(app->GetMediaFileType(name.Get(), &type)) || (common && *common != type))
            return kMixedTypes;
        common = type;
    }
    return common.value_or(kMixedTypes);
}

// Gives a one-dimensional, zero-based array of strings in the order of the paths, or an empty
// variant when the array cannot be created.
Variant PathArray(const std::vector<std::wstring>& paths)
{
    Variant value;
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(paths.size()));
    if (array == nullptr)
        return value;
    for (LONG index = 0; index < static_cast<LONG>(paths.size()); ++index) {
        const Bstr path(paths[static_cast<size_t>(index)]);
        // The array stores its own copy of the string, so the temporary one may be freed at the
        // end of each pass.
        SafeArrayPutElement(array, &index, path.Get());
    }
    // The type is set together with the pointer, once the array is filled; until then the variant
    // stays empty.
    value.vt = VT_ARRAY | VT_BSTR;
    value.parray = array;
    return value;
}

void AddBagEntry(ILumaroPropertyBag* bag, const wchar_t* name, const Variant& value)
{
    const Bstr key(name);
    bag->AddProperty(key.Get(), value);
}

}

void HostWindow::OpenImportPage(bool folder)
{
    if (frame_ == nullptr)
        return;
    ComPtr<ILumaro> app;
    ComPtr<ILumaroOSD> osd;
    frame_->GetAppObject(app.GetAddressOf());
    frame_->GetOsd(osd.GetAddressOf());
    // The two calls' results are not looked at; the pointers decide. Both are fetched before the
    // dialog opens and stay referenced until the import returns, so the choice is made and the
    // page opened with the same objects.
    if (!app || !osd)
        return;
    if (folder)
        ImportFolder(app.Get(), osd.Get());
    else
        ImportFiles(app.Get(), osd.Get());
}

void HostWindow::ImportFolder(ILumaro* app, ILumaroOSD* osd)
{
    wchar_t start[4096] = {};
    // The size is given in bytes, not in characters.
    DWORD size = sizeof(start);
    Settings::GetString(L"LastBrowseFolder", L"", start, &size);
    const std::optional<std::string> output =
        RunDialog(DialogArguments::ChooseFolder(HostApp::ResourceString(10011), start));
    if (!output)
        return;
    const std::vector<std::wstring> paths = DialogArguments::ChosenPaths(*output);
    if (paths.empty())
        return;
    // The dialog program reports only the confirmed folder.
    Settings::SetUserString(L"LastBrowseFolder", paths.front());
    // This comes after the folder was saved: a folder on a non-fixed drive is not imported, yet
    // the next dialog still starts there.
    if (IsOnNonFixedDrive(paths.front(), driveSources_))
        return;
    NavigateWithTypeBag(app, osd, paths.front());
}

void HostWindow::ImportFiles(ILumaro* app, ILumaroOSD* osd)
{
    const std::optional<std::string> output = RunDialog(DialogArguments::OpenFiles(HostApp::ResourceString(10012)));
    if (!output)
        return;
    const std::vector<std::wstring> paths = DialogArguments::ChosenPaths(*output);
    // One file on a non-fixed drive drops the whole selection, not just that file.
    if (paths.empty() || std::any_of(paths.begin(), paths.end(), [this](const std::wstring& path) {
            return IsOnNonFixedDrive(path, driveSources_);
        }))
        return;
    // A single file goes the folder's way, with the bag made by the app; only two or more files
    // need the bag built below.
    if (paths.size() == 1) {
        NavigateWithTypeBag(app, osd, paths.front());
        return;
    }
    const LONG type = CommonType(app, paths);
    ComPtr<ILumaroPropertyBag> bag;
    const Bstr noName(L"");
    if (FAILED(osd->GetPropertyBag(noName.Get(), bag.GetAddressOf())) || !bag)
        return;
    // Here "path" holds an array of strings, even when all files share one type.
    AddBagEntry(bag.Get(), L"path", PathArray(paths));
    AddBagEntry(bag.Get(), L"autotype", Variant(type));
    // Both type entries start with the same value: files of types 2 and 2 give 2 in each, files of
    // types 2 and 3 give 1 in each.
    AddBagEntry(bag.Get(), L"type", Variant(type));
    AddBagEntry(bag.Get(), L"dir", Variant(false));
    for (const wchar_t* key : kEmptyKeys)
        AddBagEntry(bag.Get(), key, Variant(L""));
    NavigateToImport(osd, bag.Get());
}
