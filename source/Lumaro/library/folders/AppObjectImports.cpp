/*
 * Turns a script's import choice into scan entries and file-queue requests, and reports the import
 * settings that apply to a path. ImportFolder reduces each accepted form of input to a list of
 * targets, records the settings of each full path, then queues those paths. The two type queries
 * share one classification of the path on disk; the property-bag query prefers a stored scan entry
 * and falls back to that classification.
 */
#include "Lumaro/library/AppObject.h"

#include "Lumaro/library/folders/ScanEntryBag.h"
#include "idl/MediaScanPathType.h"
#include "medialib/folders/ScanFolderSet.h"
#include "medialib/metadata/ImportFolderScan.h"
#include "medialib/metadata/ScanMediaType.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/text/Utf.h"

#include <sys/stat.h>

// Imports chosen on the settings pages and the import settings of a path.

namespace {

enum class PathKind { Missing, Folder, File };

// A folder only when the path itself is one: a symbolic link to a folder is never
// followed, so it counts as missing.
PathKind KindOfPath(std::wstring_view path)
{
    if (!path.starts_with(L'/'))
        return PathKind::Missing;
    const std::string path8 = WideToUtf8(path);
    struct stat info {};
    // lstat describes the link itself, which is what lets links be told from real folders below.
    if (::lstat(path8.c_str(), &info) != 0)
        return PathKind::Missing;
    if (S_ISDIR(info.st_mode))
        return PathKind::Folder;
    // For a link, stat overwrites info with the target's data. A link to a song file ends as File;
    // a dangling link or one to a folder ends as Missing.
    if (S_ISLNK(info.st_mode) && (::stat(path8.c_str(), &info) != 0 || S_ISDIR(info.st_mode)))
        return PathKind::Missing;
    // Whatever else exists is a File, not just regular files.
    return PathKind::File;
}

// One path to import, with its settings and whether it is to be scanned as a folder.
struct ImportTarget {
    std::wstring path;
    ImportSettings settings;
    bool dir = false;
};

// The folders of a scan-folder list with the settings of their rows.
HRESULT ReadScanFolderList(IUnknown* object, std::vector<ImportTarget>* targets)
{
    ComPtr<ILumaroScanFolderList> list;
    // A null object and one that is not a scan-folder list fail alike, and ImportFolder then
    // queues nothing.
    if (!object
        || FAILED(object->QueryInterface(ILumaroScanFolderList::Iid, reinterpret_cast<void**>(list.GetAddressOf()))))
        return E_NOINTERFACE;
    // The count starts at 0, so a failed get_Count reads as an empty list.
    LONG count = 0;
    list->get_Count(&count);
    for (LONG at = 0; at < count; ++at) {
        Bstr title;
        ComPtr<ILumaroPropertyBag> bag;
        // A row that cannot give its title or its bag is skipped; the other rows are still
        // imported.
        if (FAILED(list->GetItemTitle(at, &title)) || FAILED(list->GetItemPropBag(at, bag.GetAddressOf())))
            continue;
        // Each row brings its own settings and is marked as a folder. The type, patterns and fDir
        // passed to ImportFolder do not apply to this form.
        targets->push_back({std::wstring(title.view()), ReadImportSettings(bag.Get()), true});
    }
    return S_OK;
}

HRESULT ReadPathArray(SAFEARRAY* array, const ImportTarget& shape, std::vector<ImportTarget>* targets)
{
    if (!array)
        return S_OK;
    // The lock keeps the array's data in place while it is read, and each successful lock needs
    // the unlock below. The strings are copied, so the targets do not depend on the array
    // afterwards.
    HRESULT hr = SafeArrayLock(array);
    if (FAILED(hr))
        return hr;
    const auto* paths = static_cast<const BSTR*>(array->pvData);
    for (ULONG at = 0; at < array->rgsabound[0].cElements; ++at) {
        // Each path gets a full copy of the call's settings; only the path differs between the
        // targets.
        ImportTarget target = shape;
        target.path = BstrView(paths[at]);
        targets->push_back(std::move(target));
    }
    SafeArrayUnlock(array);
    return S_OK;
}

} // namespace

HRESULT AppObject::ImportFolder(VARIANT varPath, LONG type, VARIANT_BOOL fDir, BSTR bstrFolderStruct,
                                BSTR bstrFilenameFormat, BSTR bstrGenre, BSTR bstrAlbum, BSTR bstrArtist,
                                BSTR bstrActor, BSTR bstrDirector, BSTR bstrYear, BSTR bstMPAA)
{
    ImportTarget shape;
    shape.settings.type = type;
    shape.settings.folderPattern = BstrView(bstrFolderStruct);
    shape.settings.fileNamePattern = BstrView(bstrFilenameFormat);
    // The order here is a contract with the AddImportFolderScan call below, which reads the values
    // by index: genre is 0, album 1, artist 2, actor 3, director 4, year 5 and the MPAA rating 6.
    shape.settings.defaults = {std::wstring(BstrView(bstrGenre)),    std::wstring(BstrView(bstrAlbum)),
                               std::wstring(BstrView(bstrArtist)),   std::wstring(BstrView(bstrActor)),
                               std::wstring(BstrView(bstrDirector)), std::wstring(BstrView(bstrYear)),
                               std::wstring(BstrView(bstMPAA))};
    shape.dir = fDir != VARIANT_FALSE;

    std::vector<ImportTarget> targets;
    HRESULT hr = S_OK;
    // A variant of some other type matches no branch, leaves the list empty and ends in S_OK with
    // nothing imported.
    if (varPath.vt == VT_BSTR) {
        shape.path = BstrView(varPath.bstrVal);
        targets.push_back(shape);
    } else if (varPath.vt == VT_DISPATCH || varPath.vt == VT_UNKNOWN) {
        // One read serves both types: the variant's pointers share storage, and IDispatch derives
        // from IUnknown.
        hr = ReadScanFolderList(varPath.punkVal, &targets);
    } else if (varPath.vt == (VT_ARRAY | VT_BSTR)) {
        hr = ReadPathArray(varPath.parray, shape, &targets);
    }
    if (FAILED(hr))
        return hr;

    GetMediaStore(kScriptingStoreIndex);
    std::vector<std::wstring> queued;
    for (const ImportTarget& target : targets) {
        // Only a full path names what the user chose.
        if (!target.path.starts_with(L'/'))
            continue;
        const ImportSettings& settings = target.settings;
        const auto& values = settings.defaults;
        AddImportFolderScan(target.path, settings.type, target.dir ? 1 : 0, settings.folderPattern,
                            settings.fileNamePattern, values[0], values[1], values[2], values[3], values[4], values[5],
                            values[6]);
        queued.push_back(target.path);
    }
    // Queuing waits until the settings of all targets have been handed over, so no path enters the
    // queue ahead of its own settings. Without a file queue the settings are still recorded.
    for (const std::wstring& path : queued) {
        if (fileQueue_)
            fileQueue_->Add(path, L"", fctImport, FileQueueRequest);
    }
    return S_OK;
}

HRESULT AppObject::GetMediaFileType(BSTR bstrFilename, LONG* ptype)
{
    if (!ptype)
        return E_POINTER;
    *ptype = msptNotDetermined;
    if (!bstrFilename)
        return E_INVALIDARG;
    const std::wstring_view path = BstrView(bstrFilename);
    // The path on disk picks the judge: the folder scanner for folders, the file's own media type
    // for files. A missing path keeps the undetermined type set above and still answers S_OK.
    switch (KindOfPath(path)) {
    case PathKind::Folder:
        *ptype = folderScanner_.FolderMediaType(path);
        break;
    case PathKind::File:
        *ptype = GetScanMediaType(path);
        break;
    case PathKind::Missing:
        break;
    }
    return S_OK;
}

HRESULT AppObject::GetMediaFileTypePropBag(BSTR bstrFilename, ILumaroPropertyBag** ppbag)
{
    if (!ppbag)
        return E_POINTER;
    *ppbag = nullptr;
    const std::wstring_view path = BstrView(bstrFilename);
    // This is false for a missing path and for a link to a folder too, and both kinds of bag below
    // carry it.
    const bool dir = KindOfPath(path) == PathKind::Folder;
    GetMediaStore(kScriptingStoreIndex);
    MediaScanRecord entry;
    // A stored entry wins even if the path no longer exists on disk. An entry marked as not media
    // is passed over, and the type is worked out afresh.
    if (path.starts_with(L'/') && ReadMediaScanEntry(path, &entry) && entry.Type != msptNotMedia) {
        ImportSettings settings{entry.Type, entry.ScanFormat, entry.FileFormat, SplitImportDefaults(entry.Additional)};
        // A stored type of 0 gives way to the automatic one: with Type 0 and AutoType 3 the bag is
        // made with type 3, while settings.type stays 0.
        return MakeScanEntryBag(path, entry.Type != 0 ? entry.Type : entry.AutoType, dir, settings, ppbag);
    }
    LONG type = msptNotDetermined;
    // The result can be ignored because type is preset: a null name fails with E_INVALIDARG and
    // leaves it undetermined.
    GetMediaFileType(bstrFilename, &type);
    ImportSettings settings;
    // An undetermined type becomes msptMixed, so a bag made on this path does not carry
    // msptNotDetermined.
    settings.type = type != msptNotDetermined ? type : msptMixed;
    return MakeScanEntryBag(path, settings.type, dir, settings, ppbag);
}
