#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/playlists/UserPlaylistItem.h"
#include "platform/com/Bstr.h"

// The ILumaro getters of user playlists.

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
    if (!pinfo || FAILED(pinfo->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())))
        || FAILED(source->GetObject(&object, origin.GetAddressOf())) || !object)
        return E_INVALIDARG;
    std::unique_ptr<MediaObject> copy;
    if (FAILED(hr = object->Clone(&copy)))
        return hr;
    playlist->SetOrigin(origin.Get());
    playlist->SetObject(std::move(copy));
    playlist->Load(fAsync != VARIANT_FALSE);
    return playlist->QueryInterface(ILumaroPlaylist::Iid, reinterpret_cast<void**>(ppplaylist));
}
