/*
 * Runs a library search and shows its result list as the rows of a playlist. StartSearch makes the
 * request and hooks the relay to it. Row reads go straight to that request, so no copy of the rows
 * is kept here. Changes come back through the relay, and the handlers correct currentIndex_ before
 * they tell the sinks, so a sink that asks for the current row sees the new position.
 */
#include "Lumaro/library/usage/AutoPlaylistItem.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/RequestEntries.h"
#include "Lumaro/library/collections/ScriptRequest.h"
#include "Lumaro/library/playlists/OwnLibraryRecords.h"

std::unique_ptr<MediaObject> MakeAutoPlaylistObject(std::wstring_view title)
{
    std::unique_ptr<MediaObject> object = MakeLibraryRecord(L"object.item.autoplaylist", title);
    if (object)
        object->SetRestricted(TRUE);
    return object;
}

ComPtr<AutoPlaylistItem> AutoPlaylistItem::Create(AppObject* owner)
{
    ComPtr<AutoPlaylistItem> list = MakeComObject<AutoPlaylistItem>();
    if (list)
        list->SetOwner(owner);
    return list;
}

AutoPlaylistItem::~AutoPlaylistItem()
{
    // The relay was made with a pointer to this list and is reference counted, so it can outlive
    // the list. Detaching it keeps late changes from reaching a destroyed object.
    Disconnect();
    if (relay_)
        relay_->Detach();
}

HRESULT AutoPlaylistItem::StartSearch(std::vector<SearchCriterion> criteria, std::vector<SortCriterion> sort,
                                      bool noWait)
{
    UpnpManager* manager = Owner() ? Owner()->Manager() : nullptr;
    if (!manager)
        return UPNP_E_MANAGER_NOT_READY;
    ScriptRequest wait;
    HRESULT hr = wait.Prepare(Owner(), !noWait);
    if (FAILED(hr))
        return hr;
    if (searchToken_)
        searchToken_->Cancel();
    if (FAILED(hr = TickObject::Create(searchToken_.ReleaseAndGetAddressOf())))
        return hr;
    // A later search reuses the relay of the first one.
    if (!relay_ && !(relay_ = MakeComObject<LoadEventsRelay>(this, nullptr)))
        return E_OUTOFMEMORY;
    hr = manager->StartSearch(nullptr, FALSE, TRUE, std::move(criteria), std::nullopt, std::move(sort), wait.Sink(),
                              searchToken_.Get(), request_.ReleaseAndGetAddressOf());
    // The listener is set before Finish waits, so changes that arrive during the wait already
    // reach the list.
    if (request_)
        request_->SetListener(static_cast<IResultListEvents*>(relay_.Get()));
    return wait.Finish(hr);
}

HRESULT AutoPlaylistItem::Disconnect()
{
    if (searchToken_) {
        searchToken_->Cancel();
        searchToken_ = nullptr;
    }
    // The flag makes a repeated call harmless, as when the destructor follows a page's own call.
    // request_ is kept, so the rows can still be read afterwards.
    if (request_ && !disconnected_) {
        request_->Cancel();
        request_->SetListener(nullptr);
        disconnected_ = true;
    }
    return S_OK;
}

HRESULT AutoPlaylistItem::get_Item(LONG iitem, ISearchResultItem** ppItem)
{
    if (!ppItem)
        return E_POINTER;
    if (!request_)
        return E_INVALIDARG;
    return RequestEntries::Item(request_.Get(), iitem, Owner(), ppItem);
}

HRESULT AutoPlaylistItem::GetItemTitle(LONG iitem, BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    return request_ ? request_->GetTitle(iitem, pbstr) : E_INVALIDARG;
}

HRESULT AutoPlaylistItem::GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value)
{
    if (!value)
        return E_POINTER;
    return request_ ? request_->GetProperty(index, property, attribute, value) : E_INVALIDARG;
}

HRESULT AutoPlaylistItem::GetItemSortValue(LONG index, LONG sortIndex, BSTR* value)
{
    if (!value)
        return E_POINTER;
    return request_ ? request_->GetSortKey(index, sortIndex, value) : E_INVALIDARG;
}

HRESULT AutoPlaylistItem::GetItemRes(LONG index, BSTR* res)
{
    return GetItemProperty(index, L"res", L"", res);
}

HRESULT AutoPlaylistItem::GetItemArt(LONG index, BSTR* art)
{
    if (!art)
        return E_POINTER;
    return request_ ? RequestEntries::Art(request_.Get(), index, Owner(), art) : E_INVALIDARG;
}

HRESULT AutoPlaylistItem::NotifyMovedUp(LONG index)
{
    // index is the row's place before the move. With current row 3, moving row 3 up makes it 2,
    // and moving row 4 up makes it 4.
    if (index > 0) {
        if (currentIndex_ == index)
            currentIndex_ = index - 1;
        else if (currentIndex_ == index - 1)
            currentIndex_ = index;
    }
    sinks_.ItemMovedUp(index);
    return S_OK;
}

HRESULT AutoPlaylistItem::NotifyMovedDown(LONG index)
{
    // The last row can't move down. With current row 2, moving row 1 down makes it 1.
    if (index < GetCount() - 1) {
        if (currentIndex_ == index)
            currentIndex_ = index + 1;
        else if (currentIndex_ == index + 1)
            currentIndex_ = index;
    }
    sinks_.ItemMovedDown(index);
    return S_OK;
}

HRESULT AutoPlaylistItem::OnItemRemoved(LONG position)
{
    // With current row 4, removing row 2 gives 3. Removing row 4 itself leaves the index, which
    // then names the row that followed.
    if (position < currentIndex_)
        --currentIndex_;
    sinks_.ItemRemoved(position);
    return S_OK;
}

HRESULT AutoPlaylistItem::OnItemInserted(LONG position)
{
    // With current row 2, an insertion at 2 pushes that row to 3.
    if (currentIndex_ >= position)
        ++currentIndex_;
    sinks_.ItemInserted(position);
    return S_OK;
}

HRESULT AutoPlaylistItem::OnItemChanged(LONG position)
{
    sinks_.ItemChanged(position);
    return S_OK;
}
