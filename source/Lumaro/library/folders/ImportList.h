#pragma once
// The import requests the main program queued and the scanner has not yet taken, in
// queue order, as the settings pages list them. A snapshot: Update reads the queue again
// and merges by entry id position by position, telling the bound list controls each
// removal and insertion; a read that fails part way keeps the rows read before it.
// RemoveItem deletes the request from the queue (nothing when the scanner already took
// it), then updates. UI thread only.
#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/folders/RecordListSource.h"

class ImportList final : public ComObject<DispatchImpl<ILumaroImportList, LumaroImportListDispatch>, RecordListSource> {
public:
    // A list owned by (and holding) owner, read from its import queue.
    static HRESULT Create(AppObject* owner, ILumaroImportList** list);

    HRESULT get_Count(LONG* pc) override;
    // The request's file name (also the list controls' row title); E_INVALIDARG outside
    // the rows.
    HRESULT GetItemTitle(LONG iitem, BSTR* pbstr) override;
    HRESULT RemoveItem(LONG iitem) override;
    HRESULT Update() override;

private:
    LONG RowCount() const override { return static_cast<LONG>(records_.size()); }
    bool InRange(LONG index) const { return index >= 0 && static_cast<std::size_t>(index) < records_.size(); }
    std::vector<ImportRequest> ReadQueue() const;

    ComPtr<AppObject> owner_;
    std::vector<ImportRequest> records_;
};
