/*
 * Reads what two script calls need from a search result item: the address of its thumbnail and the
 * details of a play for the listening statistics. The thumbnail path needs the media object behind
 * the item and returns the first failure to the script. The play path only uses the item's public
 * properties, accepts missing ones, and leaves the sending to the statistics queue.
 */
#include "Lumaro/library/AppObject.h"

#include "Lumaro/library/items/RemoteItem.h"

#include "idl/ItemSource.h"
#include "medialib/art/ThumbnailUri.h"
#include "medialib/didl/BrowseAccess.h"
#include "platform/com/Bstr.h"

namespace {

// The item's text property; empty when it has none.
std::wstring ReadText(ISearchResultItem* item, const wchar_t* name)
{
    Bstr text;
    if (FAILED(item->GetPropertyStringValue(Bstr(name).Get(), &text)))
        return {};
    return std::wstring(text.view());
}

// The item's number read by getter; 0 when it has none.
LONG ReadNumber(ISearchResultItem* item, HRESULT (ISearchResultItem::*getter)(BSTR, LONG*), const wchar_t* name)
{
    // The getter is a member pointer, so one helper serves both plain numbers and durations.
    LONG value = 0;
    if (FAILED((item->*getter)(Bstr(name).Get(), &value)))
        return 0;
    return value;
}

}

HRESULT AppObject::GetThumbnailUri(ISearchResultItem* pResult, BSTR* pbstrUri)
{
    if (!pResult)
        return E_INVALIDARG;
    if (!pbstrUri)
        return E_POINTER;
    ComPtr<IItemSource> source;
    // Only an item that offers IItemSource can have a thumbnail address; for others the query's
    // own error is returned.
    HRESULT hr = pResult->QueryInterface(IItemSource::Iid, reinterpret_cast<void**>(source.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    MediaObject* object = nullptr;
    hr = source->GetObject(&object, nullptr);
    if (FAILED(hr))
        return hr;
    MediaObjectBrowseAccess access(*object);
    RemoteObjectAccess remoteAccess(access);
    std::wstring uri;
    // Both access objects share one interface, and the cast gives the two branches a common type
    // without copying either. A remote item is read through the wrapper around the plain access.
    hr = ThumbnailUri::ForObject(
        imagesFolder_, IsRemoteItem(pResult) ? static_cast<IBrowseObjectAccess&>(remoteAccess) : access, &uri);
    if (FAILED(hr))
        return hr;
    return Bstr(uri).CopyTo(pbstrUri);
}

HRESULT AppObject::PostToAudioscrobbler(ISearchResultItem* pItem)
{
    if (!pItem)
        return E_INVALIDARG;
    ScrobbleRecord play;
    play.artist = ReadText(pItem, L"upnp:artist");
    play.album = ReadText(pItem, L"upnp:album");
    Bstr title;
    // A title that cannot be read leaves the field empty, and the play is queued all the same.
    if (SUCCEEDED(pItem->GetTitle(&title)))
        play.title = title.view();
    play.trackNumber = ReadNumber(pItem, &ISearchResultItem::GetPropertyLongValue, L"upnp:originalTrackNumber");
    play.duration = ReadNumber(pItem, &ISearchResultItem::GetPropertyDurationValue, L"res@duration");
    QueuePlay(play);
    return S_OK;
}
