/*
 * Lets scripts queue drive scans, follow the folder scanner, share library objects and reach
 * drives and network shares. Scans are only queued here, and progress is read from the queue and
 * the scanner. Items are told apart by their id: a local one that does not parse as a number is
 * taken as a file-system path, and the share methods work on those alone. The drive, tray and
 * reconnect seams replace the machine's own when they are set.
 */
#include "Lumaro/library/AppObject.h"

#include "Lumaro/library/folders/DriveChecks.h"
#include "Lumaro/library/folders/Drives.h"
#include "Lumaro/library/folders/ImportList.h"
#include "Lumaro/library/folders/ScanFolderList.h"
#include "common/TraceLog.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/ObjectId.h"
#include "platform/com/Bstr.h"
#include "platform/shell/NetworkReconnect.h"
#include "platform/text/Utf.h"

#include <algorithm>

// The scan-folder and drive methods of the application object.

HRESULT AppObject::ScanDrive(BSTR bstrDrive)
{
    // The drive text is copied into the job, which the queue then owns, so the caller may free its
    // string as soon as this returns. The scan's outcome is not part of the answer.
    auto job = std::make_unique<DriveScanJob>();
    job->drive = BstrView(bstrDrive);
    driveScanQueue_.Add(std::move(job));
    return S_OK;
}

HRESULT AppObject::StopScanDrive()
{
    driveScanQueue_.Clear();
    return S_OK;
}

HRESULT AppObject::IsScanningDrive(VARIANT_BOOL* pfScanning)
{
    if (!pfScanning)
        return E_POINTER;
    *pfScanning = driveScanQueue_.HasWork() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT AppObject::GetScanFolderScanning(BSTR* pbstrFolder)
{
    if (!pbstrFolder)
        return E_POINTER;
    std::wstring scanning;
    // The scanner reports two strings in one call; null skips the one not wanted.
    // GetScanFolderFound asks for the other half.
    folderScanner_.GetProgressStrings(&scanning, nullptr);
    return Bstr(scanning).CopyTo(pbstrFolder);
}

HRESULT AppObject::GetScanFolderFound(BSTR* pbstrFolder)
{
    if (!pbstrFolder)
        return E_POINTER;
    std::wstring found;
    folderScanner_.GetProgressStrings(nullptr, &found);
    return Bstr(found).CopyTo(pbstrFolder);
}

HRESULT AppObject::IsDriveNewFixedDrive(BSTR bstrDrive, VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = VARIANT_FALSE;
    if (!bstrDrive)
        return E_INVALIDARG;
    const std::string mountPoint = WideToUtf8(BstrView(bstrDrive));
    // A path that is not a listed fixed drive, or an object without a file queue, answers S_OK
    // with false, not an error.
    if (!FindFixedDrive(ListMachineDrives(), mountPoint) || !fileQueue_)
        return S_OK;
    BOOL isNew = FALSE;
    // What counts as new is kept in the file queue's flags, under a bit derived from the mount
    // point. If the call fails, the answer stays false and the failure is returned.
    HRESULT hr = fileQueue_->TestAndSetFlags(FixedDriveBit(mountPoint), &isNew);
    if (SUCCEEDED(hr))
        *pf = isNew ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
}

HRESULT AppObject::ShareMediaFolder(BSTR bstrId, VARIANT_BOOL fShare)
{
    if (!bstrId)
        return E_INVALIDARG;
    const std::wstring_view text = BstrView(bstrId);
    // Only plain digits get through: "12" is accepted, while "-12", "12a" and an empty id change
    // nothing and still answer S_OK. This is also why nonNumeric needs no check after the parse.
    const bool digitsOnly = !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t character) {
        return character >= L'0' && character <= L'9';
    });
    std::int64_t id = 0;
    bool nonNumeric = false;
    if (!digitsOnly || FAILED(ParseObjectId(text, false, &id, &nonNumeric, nullptr)))
        return S_OK;
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    if (!store)
        return E_FAIL;
    // Any value other than VARIANT_FALSE turns sharing on, so a caller that passes 1 in place of
    // VARIANT_TRUE (-1) is understood.
    return store->SetSharingMode(id, fShare != VARIANT_FALSE);
}

std::vector<Drive> AppObject::ListMachineDrives() const
{
    // A drive source set in the seams replaces the machine's list for every caller of this method,
    // the share and new-drive checks included.
    return folderSeams_.drives ? folderSeams_.drives() : ListDrivesWithIdleOpticalDrives();
}

HRESULT AppObject::GetScanFolderList(ILumaroScanFolderList** ppList)
{
    return ScanFolderList::Create(this, ppList);
}

HRESULT AppObject::GetImportList(ILumaroImportList** ppList)
{
    return ImportList::Create(this, ppList);
}

HRESULT AppObject::GetDrives(IDispatch* pdispOnChange, ILumaroDrives** ppdrives)
{
    // The tray seam is a pointer to an object that is used in place, so it must outlive this call.
    return Drives::Create(this, player_.Get(), pdispOnChange, folderSeams_.trays ? *folderSeams_.trays : MachineTrays(),
                          ppdrives);
}

namespace {

// The id of a local item; S_FALSE (nothing read) for an item of another server.
HRESULT LocalItemId(IBrowseItem* item, std::wstring* id)
{
    VARIANT_BOOL local = VARIANT_FALSE;
    // An item that cannot say whether it is local is treated as remote. S_FALSE passes SUCCEEDED,
    // so callers have to compare with S_OK to know that the id was read.
    if (FAILED(item->IsLocal(&local)) || local == VARIANT_FALSE)
        return S_FALSE;
    Bstr text;
    HRESULT hr = item->GetId(&text);
    if (FAILED(hr))
        return hr;
    *id = text.view();
    return S_OK;
}

// Whether a local item's id is a path (the live drive and folder objects), not a library id.
bool HasPathId(IBrowseItem* item, std::wstring* path)
{
    std::wstring id;
    if (LocalItemId(item, &id) != S_OK)
        return false;
    std::int64_t number = 0;
    bool nonNumeric = false;
    // A numeric id parses without setting nonNumeric and is refused here, as is an id that does
    // not parse at all.
    if (FAILED(ParseObjectId(id, true, &number, &nonNumeric, nullptr)) || !nonNumeric)
        return false;
    // The path is handed over only on success; after false the caller's string is unchanged. A
    // caller that needs just the answer passes null.
    if (path)
        *path = std::move(id);
    return true;
}

} // namespace

HRESULT AppObject::IsObjectUnderDriveList(IBrowseItem* pItem, VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = VARIANT_FALSE;
    if (!pItem)
        return E_INVALIDARG;
    *pf = HasPathId(pItem, nullptr) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT AppObject::GetFolderOfItem(ISearchResultItem* pItem, BSTR* pbstrFolder)
{
    if (!pbstrFolder)
        return E_POINTER;
    *pbstrFolder = nullptr;
    if (!pItem)
        return E_INVALIDARG;
    Bstr res;
    // The temporary property name lives until the end of this full expression, long enough for the
    // call.
    HRESULT hr = pItem->GetPropertyStringValue(Bstr(L"res").Get(), &res);
    // An item without a resource leaves the folder null and returns the result of the property
    // read, so S_OK does not promise a folder.
    if (SUCCEEDED(hr) && !res.view().empty())
        Bstr(FolderOfPath(res.view())).CopyTo(pbstrFolder);
    return hr;
}

HRESULT AppObject::IsNetworkShareDisconnected(ISearchResultItem* pItem, VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = VARIANT_FALSE;
    if (!pItem)
        return E_INVALIDARG;
    // Down: mounted but not answering, or not mounted where ConnectNetworkShare would mount it.
    std::wstring path;
    // Library ids and remote items stop here and answer false; the leading slash also drops path
    // ids that are not absolute.
    if (HasPathId(pItem, &path) && path.starts_with(L'/')) {
        const std::string place = WideToUtf8(path);
        // The mounted drives are checked first; the reconnect seam is consulted only when they do
        // not already show the share as down.
        if (IsOnDisconnectedShare(ListMachineDrives(), place) || IsOnUnmountedShare(place, folderSeams_.reconnect))
            *pf = VARIANT_TRUE;
    }
    return S_OK;
}

HRESULT AppObject::ConnectNetworkShare(ISearchResultItem* pItem)
{
    if (!pItem)
        return E_INVALIDARG;
    // The share that holds the path of a live drive or folder object is mounted again when
    // it is not mounted; the request and a failure reach the log only.
    std::wstring path;
    if (HasPathId(pItem, &path) && path.starts_with(L'/')) {
        GetTraceLog().Info2(L"Reconnect the network share of ", path.c_str());
        const HRESULT hr = RestoreNetworkConnection(WideToUtf8(path), folderSeams_.reconnect);
        GetTraceLog().Error1(hr, L"Network share not reconnected", path.c_str());
    }
    // The script gets S_OK even when mounting failed; IsNetworkShareDisconnected can be asked for
    // the resulting state.
    return S_OK;
}
