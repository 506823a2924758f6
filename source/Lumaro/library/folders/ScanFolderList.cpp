/*
 * Serves the settings pages from records_, a copy of the store's folder rows. Create fills the
 * copy, the getters index into it, and Update merges a newer read and tells the sinks. Update and
 * RemoveItem can shift rows, so an index got before either call may name another folder after it.
 */
#include "Lumaro/library/folders/ScanFolderList.h"

#include "Lumaro/library/folders/MergeByPosition.h"
#include "Lumaro/library/folders/ScanEntryBag.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/com/Bstr.h"

HRESULT ScanFolderList::Create(AppObject* owner, ILumaroScanFolderList** list)
{
    if (!list)
        return E_POINTER;
    *list = nullptr;
    ComPtr<ScanFolderList> created = MakeComObject<ScanFolderList>();
    if (!created)
        return E_OUTOFMEMORY;
    created->owner_ = owner;
    GetMediaStore(kScriptingStoreIndex);
    // True forces the first read; Update passes false and reads only after a change.
    created->folders_.ReloadIfChanged(true);
    created->records_ = created->folders_.Folders();
    return created->QueryInterface(ILumaroScanFolderList::Iid, reinterpret_cast<void**>(list));
}

HRESULT ScanFolderList::get_Count(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    *pc = static_cast<LONG>(records_.size());
    return S_OK;
}

HRESULT ScanFolderList::GetItemTitle(LONG iitem, BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    if (!InRange(iitem))
        return E_INVALIDARG;
    return Bstr(records_[iitem].Path).CopyTo(pbstr);
}

HRESULT ScanFolderList::GetItemPropBag(LONG iitem, ILumaroPropertyBag** ppbag)
{
    if (!ppbag)
        return E_POINTER;
    *ppbag = nullptr;
    if (!InRange(iitem))
        return E_INVALIDARG;
    const MediaScanRecord& record = records_[iitem];
    const ImportSettings settings{record.Type, record.ScanFormat, record.FileFormat,
                                  SplitImportDefaults(record.Additional)};
    // With Type 0 and AutoType 3 the bag gets "autotype" 3 and "type" 0; with Type 2 and AutoType
    // 3 both are 2.
    return MakeScanEntryBag(record.Path, record.Type != 0 ? record.Type : record.AutoType, record.Dir != 0, settings,
                            ppbag);
}

HRESULT ScanFolderList::RemoveItem(LONG iitem)
{
    if (!InRange(iitem))
        return E_INVALIDARG;
    // records_ is not touched here: the row goes, and the sinks hear of it, only when Update sees
    // the change in the store.
    UpdateMediaScan(records_[iitem].Path);
    return Update();
}

HRESULT ScanFolderList::Update()
{
    if (!folders_.ReloadIfChanged(false))
        return S_OK;
    // A folder that appears in the middle replaces the tail: rows A, C against fresh A, B, C
    // remove C at 1, then insert B at 1 and C at 2. Each sink call comes after its change to
    // records_, so a count read from within it is already right.
    MergeByPosition(
        records_, folders_.Folders(),
        [](const MediaScanRecord& a, const MediaScanRecord& b) { return a.Path == b.Path; },
        [this](std::size_t index) { sinks_.ItemRemoved(index); },
        [this](std::size_t index) { sinks_.ItemInserted(index); });
    return S_OK;
}
