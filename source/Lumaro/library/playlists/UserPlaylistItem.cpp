/*
 * Fills, edits and stores a list of media items. Load picks one of three sources by the object's
 * class and starts a request; its events then add, drop or replace rows in list_. Edits and events
 * both change list_ first, then adjust currentIndex_ and tell the sinks, so a sink that reads the
 * list finds the new state. A commit turns the entries into a property of the object and, for a
 * playlist without an origin, creates a copy in the library and reloads from what the server
 * returned.
 */
#include "Lumaro/library/playlists/UserPlaylistItem.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/EnumVariantObject.h"
#include "Lumaro/library/collections/ScriptRequest.h"
#include "Lumaro/library/items/AsyncWait.h"
#include "Lumaro/library/items/ChangeSinkEx.h"
#include "Lumaro/library/playlists/OwnLibraryRecords.h"
#include "Lumaro/library/playlists/PlaylistData.h"
#include "medialib/didl/MediaClass.h"

namespace {
constexpr wchar_t kPlaylistClass[] = L"object.item.playlistext";
constexpr wchar_t kPlaylistData[] = L"upnp:lmrplaylistdata";

// VARIANT_TRUE is -1, so a plain conversion of true, which gives 1, would not compare equal to it.
VARIANT_BOOL AsVariantBool(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// A class test that fails counts as a no, so an item that cannot tell its class is not accepted.
bool IsAudioOrVideo(ISearchResultItem* item)
{
    for (const wchar_t* base : {L"object.item.audioItem", L"object.item.videoItem"}) {
        VARIANT_BOOL derived = VARIANT_FALSE;
        if (SUCCEEDED(item->IsDerivedFromClass(Bstr(base).Get(), &derived)) && derived)
            return true;
    }
    return false;
}
}

ComPtr<UserPlaylistItem> UserPlaylistItem::Create(AppObject* owner)
{
    ComPtr<UserPlaylistItem> playlist = MakeComObject<UserPlaylistItem>();
    if (playlist)
        playlist->SetOwner(owner);
    return playlist;
}

HRESULT UserPlaylistItem::InitNew(const std::wstring& name)
{
    list_.Clear();
    editable_ = true;
    // Stays set until Load clears it, which happens at the end of a successful create.
    temporary_ = true;
    std::unique_ptr<MediaObject> object = MakeLibraryRecord(kPlaylistClass, name);
    if (!object)
        return E_OUTOFMEMORY;
    SetObject(std::move(object));
    return name.empty() ? S_OK : CommitListChanges(VARIANT_TRUE);
}

HRESULT UserPlaylistItem::Load(bool noWait)
{
    // Sinks and waits below can run page code that releases the last outside reference.
    const ComPtr<UserPlaylistItem> alive(this);
    temporary_ = false;
    // From the end, so that each index reported is still the row's own: three rows are announced
    // as 2, 1, 0. The current row ends at -1.
    for (LONG index = list_.Count() - 1; index >= 0; --index) {
        list_.Remove(index);
        RowRemoved(index);
    }
    list_.Clear();
    load_.Detach();
    const std::wstring_view objectClass = Object() ? Object()->upnpClass.GetText() : std::wstring_view();
    // The playlist class itself lies under object.item, so it must be tested before that general
    // class, which would treat it as a playlist file. An object of none of these classes, or no
    // object, leaves the list empty with S_OK.
    if (MediaClass::IsPrefixOf(objectClass, kPlaylistClass)) {
        editable_ = Origin() != nullptr;
        return LoadStoredEntries(noWait);
    }
    if (MediaClass::IsPrefixOf(objectClass, L"object.container.playlistContainer")
        || MediaClass::IsPrefixOf(objectClass, L"object.container.movieSet")) {
        editable_ = false;
        return LoadChildren(noWait);
    }
    if (MediaClass::IsPrefixOf(objectClass, L"object.item")) {
        editable_ = false;
        return LoadPlaylistFile(noWait);
    }
    return S_OK;
}

HRESULT UserPlaylistItem::LoadStoredEntries(bool noWait)
{
    UpnpManager* manager = Owner() ? Owner()->Manager() : nullptr;
    if (!manager)
        return E_UNEXPECTED;
    const std::vector<StoredPlaylistEntry> stored = ReadPlaylistData(Object()->GetElementValue(kPlaylistData, L""));
    ScriptRequest wait;
    HRESULT hr = wait.Prepare(Owner(), !noWait);
    if (FAILED(hr))
        return hr;
    // The query for stored entries gets a token of the load's own, where the other two loads pass
    // the one from the wait.
    if (FAILED(hr = load_.NewToken()))
        return hr;
    std::vector<std::wstring> deviceIds;
    std::vector<std::wstring> objectIds;
    // The pairs go into the list before the query starts, so an arriving object finds its entry
    // and a missing one still has its pair to save. The two id vectors run in parallel: index 2 in
    // both belongs to the third entry.
    for (const StoredPlaylistEntry& entry : stored) {
        list_.AddStored(entry.deviceId, entry.objectId);
        deviceIds.push_back(entry.deviceId);
        objectIds.push_back(entry.objectId);
    }
    hr = manager->StartItemsQuery(deviceIds, objectIds, wait.Sink(), load_.Token(), load_.Slot());
    // A failed start is not returned directly: hr passes through Listen and Finish. This load also
    // listens for the arrival of single entries, hence the second this.
    return wait.Finish(load_.Listen(hr, this, this));
}

HRESULT UserPlaylistItem::LoadChildren(bool noWait)
{
    UpnpManager* manager = Owner() ? Owner()->Manager() : nullptr;
    ComPtr<IMediaServerEntry> server;
    if (!manager || !Origin() || FAILED(Origin()->GetServer(server.GetAddressOf())) || !server)
        return E_UNEXPECTED;
    ScriptRequest wait;
    HRESULT hr = wait.Prepare(Owner(), !noWait);
    if (FAILED(hr))
        return hr;
    // Children can only be browsed on the server the container came from, so a missing origin or
    // server has already ended the load above.
    hr = manager->StartBrowse(server.Get(), Object()->objectId.GetText(), TRUE, {}, {}, wait.Sink(), wait.Cancel(),
                              load_.Slot());
    return wait.Finish(load_.Listen(hr, this, nullptr));
}

HRESULT UserPlaylistItem::LoadPlaylistFile(bool noWait)
{
    UpnpManager* manager = Owner() ? Owner()->Manager() : nullptr;
    if (!manager)
        return E_UNEXPECTED;
    ScriptRequest wait;
    HRESULT hr = wait.Prepare(Owner(), !noWait);
    if (FAILED(hr))
        return hr;
    // The query reads the file at the object's "res" address; an object without one passes an
    // empty text.
    hr = manager->StartRemoteQuery(std::wstring(Object()->GetElementValue(L"res", L"")), wait.Sink(), wait.Cancel(),
                                   load_.Slot());
    return wait.Finish(load_.Listen(hr, this, nullptr));
}

HRESULT UserPlaylistItem::SerializeData()
{
    if (!editable_)
        return S_OK;
    const Bstr name(kPlaylistData);
    const Bstr text(WritePlaylistData(list_.StoredEntries()));
    return ChangePropertyStringValue(name.Get(), text.Get());
}

HRESULT UserPlaylistItem::CommitListChanges(VARIANT_BOOL fCanCreate)
{
    if (!editable_)
        return S_OK;
    // The create below waits while other page code runs, which may release this playlist.
    const ComPtr<UserPlaylistItem> alive(this);
    HRESULT hr = SerializeData();
    if (SUCCEEDED(hr))
        hr = CommitPropertyChanges();
    // With an origin the property commit has already dealt with the stored object. Without one the
    // entries exist only in memory, and a caller that does not allow a create gets the result so
    // far.
    if (Origin() || FAILED(hr) || !fCanCreate)
        return hr;
    return CreateInLibrary();
}

HRESULT UserPlaylistItem::CreateInLibrary()
{
    UpnpManager* manager = Owner() ? Owner()->Manager() : nullptr;
    if (!manager)
        return E_UNEXPECTED;
    ComPtr<ChangeSinkEx> sink;
    HRESULT hr = ChangeSinkEx::Create(sink.GetAddressOf());
    if (FAILED(hr))
        return hr;
    sink->SetCancelSource(Owner()->QueryProgressSink().Get());
    // The create takes ownership of what it is given, so it gets a copy and this playlist keeps
    // its object if the create fails.
    std::unique_ptr<MediaObject> copy;
    if (FAILED(hr = Object()->Clone(&copy)))
        return hr;
    if (FAILED(hr = CreateInOwnLibrary(*manager, PredefinedExtendedPlaylists, std::move(copy), sink.Get())))
        return hr;
    if (FAILED(hr = AsyncWait::PumpUntilDone(sink.Get())))
        return hr;
    std::unique_ptr<MediaObject> created;
    ComPtr<IUpnpServiceClient> origin;
    sink->TakeCreated(&created, nullptr, origin.GetAddressOf());
    if (!created || !origin)
        return E_FAIL;
    // Object and origin must both be set before Load, which reads the class and entries from the
    // first and makes a stored playlist without the second read-only. Load also clears the
    // temporary flag.
    SetObject(std::move(created));
    SetOrigin(origin.Get());
    return Load(true);
}

HRESULT UserPlaylistItem::get__NewEnum(IUnknown** ppEnum)
{
    return EnumVariantObject::Create(static_cast<ILumaroPlaylist*>(this), ppEnum);
}

HRESULT UserPlaylistItem::get_Item(LONG iitem, ISearchResultItem** ppItem)
{
    return list_.RowItem(iitem, ppItem);
}

HRESULT UserPlaylistItem::GetItemTitle(LONG iitem, BSTR* pbstr)
{
    return list_.RowTitle(iitem, pbstr);
}

HRESULT UserPlaylistItem::IsEditable(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = AsVariantBool(editable_);
    return S_OK;
}

HRESULT UserPlaylistItem::IsTempList(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = AsVariantBool(temporary_);
    return S_OK;
}

HRESULT UserPlaylistItem::AddItem(ISearchResultItem* pinfo, VARIANT_BOOL* pfAdded)
{
    if (pfAdded)
        *pfAdded = VARIANT_FALSE;
    if (!editable_)
        return E_FAIL;
    // A missing item or one that is neither audio nor video is no error: the caller learns of it
    // from *pfAdded, which stays VARIANT_FALSE.
    if (!pinfo || !IsAudioOrVideo(pinfo))
        return S_OK;
    list_.Append(ComPtr<ISearchResultItem>(pinfo));
    RowInserted(list_.Count() - 1);
    if (pfAdded)
        *pfAdded = VARIANT_TRUE;
    return S_OK;
}

HRESULT UserPlaylistItem::InsertItem(LONG iitem, ISearchResultItem* pinfo)
{
    if (!editable_)
        return E_FAIL;
    if (!pinfo)
        return E_INVALIDARG;
    const HRESULT hr = list_.Insert(iitem, ComPtr<ISearchResultItem>(pinfo));
    if (SUCCEEDED(hr))
        RowInserted(iitem);
    return hr;
}

HRESULT UserPlaylistItem::RemoveItem(LONG iitem)
{
    if (!editable_)
        return E_FAIL;
    const HRESULT hr = list_.Remove(iitem);
    if (SUCCEEDED(hr))
        RowRemoved(iitem);
    return hr;
}

HRESULT UserPlaylistItem::RemoveAll()
{
    if (!editable_)
        return E_FAIL;
    for (LONG index = list_.Count() - 1; index >= 0; --index) {
        list_.Remove(index);
        RowRemoved(index);
    }
    list_.Clear();
    return S_OK;
}

HRESULT UserPlaylistItem::MoveItem(LONG iitem, VARIANT_BOOL fUp)
{
    if (!editable_)
        return E_FAIL;
    if (!list_.InRange(iitem))
        return E_INVALIDARG;
    // A row that cannot move that way leaves the order unchanged, so no sink is told.
    if (!list_.Move(iitem, fUp != VARIANT_FALSE))
        return S_OK;
    // The move swaps two neighbours, so the current row changes only if it was one of them. Moving
    // row 3 up gives other = 2: a current 3 becomes 2, a current 2 becomes 3.
    const LONG other = fUp ? iitem - 1 : iitem + 1;
    if (currentIndex_ == iitem)
        currentIndex_ = other;
    else if (currentIndex_ == other)
        currentIndex_ = iitem;
    return fUp ? NotifyMovedUp(iitem) : NotifyMovedDown(iitem);
}

HRESULT UserPlaylistItem::Disconnect()
{
    load_.Disconnect();
    return S_OK;
}

void UserPlaylistItem::RowInserted(LONG index)
{
    // With current row 2, an insert at 2 or before makes it 3. No current row (-1) is below every
    // index and stays.
    if (currentIndex_ >= index)
        ++currentIndex_;
    sinks_.ItemInserted(index);
}

void UserPlaylistItem::RowRemoved(LONG index)
{
    // Removing the current row leaves none; with current row 2, removing row 0 makes it 1.
    if (currentIndex_ == index)
        currentIndex_ = -1;
    else if (currentIndex_ > index)
        --currentIndex_;
    sinks_.ItemRemoved(index);
}

HRESULT UserPlaylistItem::NotifyMovedUp(LONG index)
{
    sinks_.ItemMovedUp(index);
    return S_OK;
}

HRESULT UserPlaylistItem::NotifyMovedDown(LONG index)
{
    sinks_.ItemMovedDown(index);
    return S_OK;
}

HRESULT UserPlaylistItem::OnEntryLoaded(LONG position, LONG entryNumber)
{
    // A negative result means that no row was added, so there is nothing to report.
    const LONG placed = list_.TakeArrived(load_.Request(), position, entryNumber, Owner());
    if (placed >= 0)
        RowInserted(placed);
    return S_OK;
}

HRESULT UserPlaylistItem::OnItemRemoved(LONG position)
{
    if (!list_.InRange(position))
        return S_OK;
    // The pair must be read while the row still holds its item; Unload gets it so that the entry
    // can keep naming the object.
    const StoredPlaylistEntry pair = StoredPairOf(list_.Items()[position].Get());
    list_.Unload(position, pair.deviceId, pair.objectId);
    RowRemoved(position);
    return S_OK;
}

HRESULT UserPlaylistItem::OnItemInserted(LONG position)
{
    // The item is wrapped from the request's row at this position; if that fails, the list and its
    // sinks are left alone.
    ComPtr<ISearchResultItem> item = ItemEntryList::WrapAt(load_.Request(), position, Owner());
    if (item && SUCCEEDED(list_.Insert(position, std::move(item))))
        RowInserted(position);
    return S_OK;
}

HRESULT UserPlaylistItem::OnItemChanged(LONG position)
{
    ComPtr<ISearchResultItem> item = ItemEntryList::WrapAt(load_.Request(), position, Owner());
    if (item && SUCCEEDED(list_.Replace(position, std::move(item))))
        sinks_.ItemChanged(position);
    return S_OK;
}
