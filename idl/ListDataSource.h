#pragma once
// The private faces between the library collections and the list controls.
//
// IListDataSource: what a control reads of the collection it is bound to. GetCount
// answers directly. Advise keeps the control's item-data sink (a null sink is ignored);
// Unadvise removes the first sink that is the same COM object, S_OK also when none is.
// The row reads fill caller-owned BSTRs (a null text counts as empty). IsLoading is
// non-zero while rows are still expected. GetCurrentIndex answers -2 when the collection
// keeps no current row (SetCurrentIndex then answers E_NOTIMPL). The control side calls
// the same slots by its own names: GetItemTitle is its default text, GetItemProperty its
// property text, GetItemSortValue its group text, GetItemArt its item image and
// Set/GetCurrentIndex its now-playing index.
//
// IItemData: the sink a control advises. The collection calls every advised sink, in
// advise order, after its own rows changed, so that a sink told ItemInserted can read
// the new row at once.
//
// IListDataSink: row-by-row access to the collection's automation items for other
// components (the player's queue, the slideshow).
#include "idl/LumaroLibraryObjects.h"
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IItemData : IUnknown {
    static constexpr GUID Iid = MakeGuid("3E744CB6-80BA-47DA-A2D5-A85403AED642");

    virtual HRESULT ItemRemoved(LONG index) = 0;
    virtual HRESULT ItemInserted(LONG index) = 0;
    virtual HRESULT ItemChanged(LONG index) = 0;
    virtual HRESULT ItemMovedUp(LONG index) = 0;
    virtual HRESULT ItemMovedDown(LONG index) = 0;
};

struct IListDataSource : IUnknown {
    static constexpr GUID Iid = MakeGuid("78C79B8A-2457-4491-A772-1DE8AAF768B1");

    virtual LONG GetCount() = 0;
    virtual HRESULT Advise(IItemData* sink) = 0;
    virtual HRESULT Unadvise(IItemData* sink) = 0;
    virtual HRESULT GetItemTitle(LONG index, BSTR* title) = 0;
    virtual HRESULT GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value) = 0;
    virtual HRESULT GetItemSortValue(LONG index, LONG sortIndex, BSTR* value) = 0;
    virtual HRESULT GetItemRes(LONG index, BSTR* res) = 0;
    virtual HRESULT GetItemArt(LONG index, BSTR* art) = 0;
    virtual HRESULT IsLoading(LONG* loading) = 0;
    virtual HRESULT SetCurrentIndex(LONG index) = 0;
    virtual HRESULT GetCurrentIndex(LONG* index) = 0;
};

// A collection without a current row answers this from GetCurrentIndex.
inline constexpr LONG kNoCurrentIndexKept = -2;

struct IListDataSink : IUnknown {
    static constexpr GUID Iid = MakeGuid("42707829-2644-4DB0-BFDD-97EB2186A5A1");

    virtual LONG GetCount() = 0;
    virtual HRESULT GetItem(LONG index, ISearchResultItem** item) = 0;
};
