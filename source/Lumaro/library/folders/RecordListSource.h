#pragma once
// The list-control face of the lists that hold plain records (scan folders, import
// requests): the count, the advised sinks, and the row title, which the final class
// gives (the same operation answers its automation GetItemTitle). Property, sort, "res"
// and art reads answer S_OK with nothing written; nothing is ever loading; no current
// row is kept (SetCurrentIndex is accepted and forgotten, GetCurrentIndex answers -2).
#include "Lumaro/library/collections/ListSourceFace.h"

class RecordListSource : public ListSourceFace<IListDataSource, CurrentRow::Ignored> {
public:
    LONG GetCount() override { return RowCount(); }
    HRESULT GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value) override;
    HRESULT GetItemSortValue(LONG index, LONG sortIndex, BSTR* value) override;
    HRESULT GetItemRes(LONG index, BSTR* res) override;
    HRESULT GetItemArt(LONG index, BSTR* art) override;

protected:
    virtual LONG RowCount() const = 0;
};
