#pragma once
// The scan folders the folder scan found and the user has not yet chosen a type for
// (the store's folder rows with type 0), in path order, as the settings pages list them.
// A snapshot: Update reads the store again only when its scan-folder counter moved and
// merges position by position (a row whose path stays at its index keeps its old
// values), telling the bound list controls each removal and insertion. RemoveItem
// marks the folder removed in the store, then updates. UI thread only; the calling
// thread's store is used.
#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/folders/RecordListSource.h"
#include "medialib/folders/ScanFolderSet.h"

class ScanFolderList final
        : public ComObject<DispatchImpl<ILumaroScanFolderList, LumaroScanFolderListDispatch>, RecordListSource> {
public:
    // A list owned by (and holding) owner, read from the store unconditionally.
    static HRESULT Create(AppObject* owner, ILumaroScanFolderList** list);

    HRESULT get_Count(LONG* pc) override;
    // The folder path (also the list controls' row title); E_INVALIDARG outside the rows.
    HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) override;
    // The row's import settings (see ScanEntryBag.h): "autotype" is the type when it is
    // not 0, else the detected type.
    HRESULT GetItemPropBag(LONG iitem, ILumaroPropertyBag** ppbag) override;
    HRESULT RemoveItem(LONG iitem) override;
    HRESULT Update() override;

private:
    LONG RowCount() const override { return static_cast<LONG>(records_.size()); }
    bool InRange(LONG index) const { return index >= 0 && static_cast<std::size_t>(index) < records_.size(); }

    ComPtr<AppObject> owner_;
    ScanFolderSet folders_;
    std::vector<MediaScanRecord> records_;
};
