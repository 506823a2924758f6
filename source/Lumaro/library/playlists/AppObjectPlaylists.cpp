/*
 * Gives pages their playlist and quick-access objects. The first four methods make a new object,
 * fill or load it, and return it through its interface. GetMediaFromQAN instead searches the
 * stored records for a number and browses to the media item that a record names.
 */
#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/ScriptRequest.h"
#include "Lumaro/library/items/MediaId.h"
#include "Lumaro/library/playlists/QANList.h"
#include "Lumaro/library/playlists/QanRecords.h"
#include "Lumaro/library/playlists/SearchResultItemQAN.h"
#include "Lumaro/library/playlists/UserPlaylistItem.h"
#include "platform/com/Bstr.h"

// The ILumaro getters of user playlists and quick-access numbers.

HRESULT AppObject::CreatePlaylist(BSTR bstrName, ILumaroPlaylist** ppplaylist)
{
    if (!ppplaylist)
        return E_POINTER;
    *ppplaylist = nullptr;
    const ComPtr<UserPlaylistItem> playlist = UserPlaylistItem::Create(this);
    if (!playlist)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    if (FAILED(hr = playlist->QueryInterface(ILumaroPlaylist::Iid, reinterpret_cast<void**>(ppplaylist))))
        return hr;
    return playlist->InitNew(std::wstring(BstrView(bstrName)));
}

HRESULT AppObject::GetPlaylist(ISearchResultItem* pinfo, VARIANT_BOOL fAsync, ILumaroPlaylist** ppplaylist)
{
    if (!ppplaylist)
        return E_POINTER;
    *ppplaylist = nullptr;
    const ComPtr<UserPlaylistItem> playlist = UserPlaylistItem::Create(this);
    if (!playlist)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    ComPtr<IItemSource> source;
    MediaObject* object = nullptr;
    ComPtr<IUpnpServiceClient> origin;
    // The item must expose its media object through IItemSource; a null item or one without an
    // object is refused as a bad argument.
    if (!pinfo || FAILED(pinfo->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())))
        || FAILED(source->GetObject(&object, origin.GetAddressOf())) || !object)
        return E_INVALIDARG;
    std::unique_ptr<MediaObject> copy;
    // The playlist gets its own copy, so it does not depend on how long the page's item lives.
    if (FAILED(hr = object->Clone(&copy)))
        return hr;
    playlist->SetOrigin(origin.Get());
    playlist->SetObject(std::move(copy));
    // Loading comes last, when the origin and the object are already in place.
    playlist->Load(fAsync != VARIANT_FALSE);
    return playlist->QueryInterface(ILumaroPlaylist::Iid, reinterpret_cast<void**>(ppplaylist));
}

HRESULT AppObject::GetQANList(VARIANT_BOOL fAsync, ILumaroQANList** ppqanlist)
{
    if (!ppqanlist)
        return E_POINTER;
    *ppqanlist = nullptr;
    const ComPtr<QANList> list = QANList::Create(this);
    if (!list)
        return E_OUTOFMEMORY;
    const HRESULT hr = list->QueryInterface(ILumaroQANList::Iid, reinterpret_cast<void**>(ppqanlist));
    // The result tells only whether the interface was given, not how the loading went.
    if (SUCCEEDED(hr))
        list->Load(fAsync != VARIANT_FALSE);
    return hr;
}

HRESULT AppObject::GetQAN(ISearchResultItem* pResult, ISearchResultItemQAN** ppQAN)
{
    if (!ppQAN)
        return E_POINTER;
    const ComPtr<SearchResultItemQAN> qan = SearchResultItemQAN::Create(this);
    if (!qan)
        return E_OUTOFMEMORY;
    // A failed load is no error for the page; the out pointer is written only by the query below.
    if (FAILED(qan->Load(pResult)))
        return S_OK;
    return qan->QueryInterface(ISearchResultItemQAN::Iid, reinterpret_cast<void**>(ppQAN));
}

HRESULT AppObject::GetMediaFromQAN(BSTR bstrQAN, ISearchResultItem** ppResult)
{
    if (!ppResult)
        return E_POINTER;
    if (!manager_)
        return UPNP_E_MANAGER_NOT_READY;
    ComPtr<IMediaServerEntry> local;
    HRESULT hr = manager_->FindServerByUdn(L"", local.GetAddressOf());
    if (FAILED(hr))
        return hr;
    // Prepare must succeed before the search starts, because the search takes its sink and cancel
    // object from here. Finish then gives the outcome, and the records are read straight after it.
    ScriptRequest wait;
    if (FAILED(hr = wait.Prepare(this, true)))
        return hr;
    ComPtr<ISortedResultList> records;
    hr = wait.Finish(manager_->StartSearch(local.Get(), FALSE, FALSE, QanRecords::ForNumber(BstrView(bstrQAN)), {}, {},
                                           wait.Sink(), wait.Cancel(), records.GetAddressOf()));
    if (FAILED(hr) || !records)
        return hr;
    const LONG count = records->GetCount();
    const Bstr all(L"*");
    for (LONG position = 0; position < count; ++position) {
        Bstr mediaId;
        std::wstring deviceId;
        std::wstring objectId;
        // A record without a media id, or with one that does not split into device and object, is
        // passed over.
        if (FAILED(records->GetProperty(position, QanRecords::kMediaIdElement, L"", &mediaId))
            || !SplitMediaId(mediaId.view(), &deviceId, &objectId))
            continue;
        const Bstr device(deviceId);
        const Bstr object(objectId);
        ComPtr<ISearchResultItem> item;
        // The first record that yields an item wins. A failed browse ends the whole lookup with
        // its error, while a browse that succeeds without an item goes on to the next record.
        hr = BrowseItem(device.Get(), object.Get(), all.Get(), item.GetAddressOf());
        if (FAILED(hr))
            return hr;
        if (item) {
            *ppResult = item.Detach();
            return S_OK;
        }
    }
    // Reached when no record gave an item: hr is then a success code and the out pointer has not
    // been written.
    return hr;
}
