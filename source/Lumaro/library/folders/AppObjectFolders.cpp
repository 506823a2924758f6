#include "Lumaro/library/AppObject.h"

#include "Lumaro/library/folders/DriveChecks.h"
#include "Lumaro/library/folders/ImportList.h"
#include "Lumaro/library/folders/ScanFolderList.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/ObjectId.h"
#include "platform/com/Bstr.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cwctype>

// The scan-folder and drive methods of the application object.

HRESULT AppObject::ScanDrive(BSTR bstrDrive)
{
    auto job = std::make_unique<DriveScanJob>();
    job->drive = BstrView(bstrDrive);
    driveScanQueue_.Add(std::move(job));
    return S_OK;
}

HRESULT AppObject::StopScanDrive()
{
    driveScanQueue_.Cancel();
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
    if (!FindFixedDrive(ListMachineDrives(), mountPoint) || !fileQueue_)
        return S_OK;
    BOOL isNew = FALSE;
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
    return store->SetSharingMode(id, fShare != VARIANT_FALSE);
}

std::vector<Drive> AppObject::ListMachineDrives() const
{
    return folderSeams_.drives ? folderSeams_.drives() : ListDrives();
}

HRESULT AppObject::GetScanFolderList(ILumaroScanFolderList** ppList)
{
    return ScanFolderList::Create(this, ppList);
}

HRESULT AppObject::GetImportList(ILumaroImportList** ppList)
{
    return ImportList::Create(this, ppList);
}
