/*
 * Starts a fetch of usage entries and fills the list from what arrives. StartFetch stores the
 * entries in list_ and hands the same ids, in the same order, to the manager; each arrival comes
 * back through OnEntryLoaded, which has list_ place it, moves the current row along and tells the
 * sinks. Both work on list_, limit_ and load_, so StartFetch resets them before it starts the
 * query.
 */
#include "Lumaro/library/usage/ReadOnlyPlaylistItem.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/ScriptRequest.h"

ComPtr<ReadOnlyPlaylistItem> ReadOnlyPlaylistItem::Create(AppObject* owner)
{
    ComPtr<ReadOnlyPlaylistItem> list = MakeComObject<ReadOnlyPlaylistItem>();
    if (list)
        list->SetOwner(owner);
    return list;
}

HRESULT ReadOnlyPlaylistItem::StartFetch(std::vector<UsageEntry> entries, LONG limit, bool noWait)
{
    UpnpManager* manager = Owner() ? Owner()->Manager() : nullptr;
    if (!manager)
        return UPNP_E_MANAGER_NOT_READY;
    ScriptRequest wait;
    HRESULT hr = wait.Prepare(Owner(), !noWait);
    if (FAILED(hr))
        return hr;
    // A failure up to this point returns before Clear, so the rows of the previous fetch stay in
    // place.
    if (FAILED(hr = load_.NewToken()))
        return hr;
    load_.Detach();
    list_.Clear();
    limit_ = limit;
    std::vector<std::wstring> deviceIds;
    std::vector<std::wstring> objectIds;
    for (UsageEntry& entry : entries) {
        // The ids are copied because the moves into list_ below take the entry's strings away.
        deviceIds.push_back(entry.deviceId);
        objectIds.push_back(entry.objectId);
        list_.AddStored(std::move(entry.deviceId), std::move(entry.objectId), std::move(entry.title));
    }
    hr = manager->StartItemsQuery(deviceIds, objectIds, wait.Sink(), load_.Token(), load_.Slot());
    return wait.Finish(load_.Listen(hr, this, this));
}

HRESULT ReadOnlyPlaylistItem::Disconnect()
{
    load_.Disconnect();
    return S_OK;
}

HRESULT ReadOnlyPlaylistItem::OnEntryLoaded(LONG position, LONG entryNumber)
{
    if (position >= limit_)
        return S_OK;
    const LONG placed = list_.TakeArrived(load_.Request(), position, entryNumber, Owner());
    if (placed < 0)
        return S_OK;
    // A row put at or before the current one pushes it down by one, so the index moves with it.
    if (currentIndex_ >= placed)
        ++currentIndex_;
    sinks_.ItemInserted(placed);
    if (list_.Count() >= limit_ && load_.Request())
        load_.Request()->Cancel();
    // With a limit of 3, a fourth row placed at 1 pushes the old row 2 to index 3, and that last
    // row is the one removed.
    while (list_.Count() > limit_) {
        list_.Remove(limit_);
        if (currentIndex_ > limit_)
            --currentIndex_;
        sinks_.ItemRemoved(limit_);
    }
    return S_OK;
}

HRESULT ReadOnlyPlaylistItem::get_Item(LONG iitem, ISearchResultItem** ppItem)
{
    return list_.RowItem(iitem, ppItem);
}

HRESULT ReadOnlyPlaylistItem::GetItemTitle(LONG iitem, BSTR* pbstr)
{
    return list_.RowTitle(iitem, pbstr);
}
