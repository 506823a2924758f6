#pragma once
// The list-control face of the lists that hold plain records (scan folders, import
// requests): the count, the advised sinks, and the row title, which the final class
// gives (the same operation answers its automation GetItemTitle). Property, sort, "res"
// and art reads answer S_OK with nothing written; nothing is ever loading; no current
// row is kept (SetCurrentIndex is accepted and forgotten, GetCurrentIndex answers -2).
#include "Lumaro/library/collections/ListSinkBroadcaster.h"

class RecordListSource : public IListDataSource {
public:
    LONG GetCount() override { return RowCount(); }
    HRESULT Advise(IItemData* sink) override;
    HRESULT Unadvise(IItemData* sink) override;
    HRESULT GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute,
                            BSTR* value) override;
    HRESULT GetItemSortValue(LONG index, LONG sortIndex, BSTR* value) override;
    HRESULT GetItemRes(LONG index, BSTR* res) override;
    HRESULT GetItemArt(LONG index, BSTR* art) override;
    HRESULT IsLoading(LONG* loading) override;
    HRESULT SetCurrentIndex(LONG index) override;
    HRESULT GetCurrentIndex(LONG* index) override;

protected:
    virtual LONG RowCount() const = 0;

    ListSinkBroadcaster sinks_;
};
