// The application object's getters of what the library remembers of how media is used:
// bookmarks, media-data records and the automatic playlists.
#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/usage/AutoPlaylistBuilder.h"
#include "Lumaro/library/usage/Bookmarks.h"
#include "Lumaro/library/usage/MediaDataItem.h"

HRESULT AppObject::GetBookmarks(ISearchResultItem* pinfo, VARIANT_BOOL fNoCancel, ILumaroBookmarks** ppbookmarks)
{
    if (!ppbookmarks)
        return E_POINTER;
    ComPtr<Bookmarks> bookmarks = Bookmarks::Create(this);
    if (!bookmarks)
        return E_OUTOFMEMORY;
    // Media without bookmarks (no media id, a failed or cancelled load) gets no list.
    if (SUCCEEDED(bookmarks->Load(pinfo, fNoCancel != VARIANT_FALSE)))
        *ppbookmarks = static_cast<ILumaroBookmarks*>(bookmarks.Detach());
    return S_OK;
}

HRESULT AppObject::GetMediaData(ISearchResultItem* pResult, VARIANT_BOOL fNoCancel, ISearchResultItemData** ppMediaData)
{
    if (!ppMediaData)
        return E_POINTER;
    ComPtr<MediaDataItem> item = MediaDataItem::Create(this);
    if (!item)
        return E_OUTOFMEMORY;
    const HRESULT hr = item->Load(pResult, fNoCancel != VARIANT_FALSE);
    if (FAILED(hr))
        return hr;
    *ppMediaData = static_cast<ISearchResultItemData*>(item.Detach());
    return S_OK;
}

HRESULT AppObject::GetAutoPlaylist(LONG apt, BSTR bstrTitle, BSTR bstrFilterProperty, BSTR bstrFilterValue,
                                   VARIANT_BOOL fAsync, ILumaroPlaylist** ppplaylist)
{
    if (!bstrTitle)
        return E_INVALIDARG;
    if (!ppplaylist)
        return E_POINTER;
    const bool noWait = fAsync != VARIANT_FALSE;
    // The list is handed out whatever its build gives: one that could not start is empty.
    if (apt >= autoplaylistTop25Music && apt <= autoplaylistLast10Video) {
        ComPtr<ReadOnlyPlaylistItem> list = ReadOnlyPlaylistItem::Create(this);
        if (!list)
            return E_OUTOFMEMORY;
        AutoPlaylistBuilder::BuildFromUsage(*list, noWait, apt, BstrView(bstrTitle));
        *ppplaylist = static_cast<ILumaroPlaylist*>(list.Detach());
        return S_OK;
    }
    if (apt >= autoplaylistFavoriteMusic && apt <= autoplaylistNewVideo) {
        ComPtr<AutoPlaylistItem> list = AutoPlaylistItem::Create(this);
        if (!list)
            return E_OUTOFMEMORY;
        AutoPlaylistBuilder::BuildFromSearch(*list, noWait, apt, BstrView(bstrTitle), BstrView(bstrFilterProperty),
                                             bstrFilterValue);
        *ppplaylist = static_cast<ILumaroPlaylist*>(list.Detach());
        return S_OK;
    }
    return E_INVALIDARG;
}
