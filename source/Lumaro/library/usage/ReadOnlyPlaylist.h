#pragma once
// What the automatic playlists share: a result item over the playlist's own object
// ("object.item.autoplaylist", restricted) that pages walk but never edit. Every edit
// fails with E_FAIL (AddItem also sets pfAdded false), a commit with E_NOTIMPL, and the
// list is neither editable nor temporary. _NewEnum walks Count and Item. Both kinds keep
// the list sinks and the row a page shows as current: Extra holds their list-source face,
// a ListSourceFace that keeps the current row.
#include "Lumaro/library/collections/EnumVariantObject.h"
#include "Lumaro/library/items/ResultItem.h"
#include "idl/LumaroPlaylist.h"

#include <memory>
#include <string_view>

// The playlist's own object with that title; null when it cannot be made.
std::unique_ptr<MediaObject> MakeAutoPlaylistObject(std::wstring_view title);

template <class... Extra>
class ReadOnlyPlaylist : public ResultItem<ILumaroPlaylist, LumaroPlaylistDispatch, Extra...> {
public:
    HRESULT get__NewEnum(IUnknown** ppEnum) override
    {
        return EnumVariantObject::Create(static_cast<ILumaroPlaylist*>(this), ppEnum);
    }
    HRESULT IsEditable(VARIANT_BOOL* pf) override { return Answer(pf); }
    HRESULT IsTempList(VARIANT_BOOL* pf) override { return Answer(pf); }
    HRESULT AddItem(ISearchResultItem*, VARIANT_BOOL* pfAdded) override
    {
        if (pfAdded)
            *pfAdded = VARIANT_FALSE;
        return E_FAIL;
    }
    HRESULT InsertItem(LONG, ISearchResultItem*) override { return E_FAIL; }
    HRESULT RemoveItem(LONG) override { return E_FAIL; }
    HRESULT RemoveAll() override { return E_FAIL; }
    HRESULT MoveItem(LONG, VARIANT_BOOL) override { return E_FAIL; }
    HRESULT CommitListChanges(VARIANT_BOOL) override { return E_NOTIMPL; }

private:
    static HRESULT Answer(VARIANT_BOOL* pf)
    {
        if (!pf)
            return E_POINTER;
        *pf = VARIANT_FALSE;
        return S_OK;
    }
};
