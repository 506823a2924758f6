/*
 * Lists, adds, renames and removes the bookmarks of one media id. Load finds the id and starts the
 * search that the reads use from then on. Add stamps the same id on a new object, which is what
 * lets the search find it. SetName and Remove first go through BookmarkAt, which turns a row into
 * its object and the client of the server it came from. Changes are sent to the servers and not
 * made in the list itself. Disconnect stops the search and is also run by the destructor.
 */
#include "Lumaro/library/usage/Bookmarks.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/EnumVariantObject.h"
#include "Lumaro/library/collections/RequestRefresh.h"
#include "Lumaro/library/collections/ScriptRequest.h"
#include "Lumaro/library/items/ChangeSink.h"
#include "Lumaro/library/items/MediaId.h"
#include "Lumaro/library/playlists/OwnLibraryRecords.h"
#include "Lumaro/library/usage/UsageRecords.h"
#include "common/UpnpValue.h"
#include "medialib/metadata/MediaObjectForFile.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"

namespace {

// The "res" of the picture file as the library describes a file: its protocolInfo, size
// and the like. Null when the file is no picture the library knows.
std::unique_ptr<MediaElement> PictureResource(std::wstring_view path)
{
    std::unique_ptr<MediaObject> picture = CreateMediaObjectForFile(path, ImageCache::ForCurrentThread(), true);
    const MediaElement* res = picture ? picture->FindElement(L"res") : nullptr;
    // The element belongs to the picture object, which is destroyed on return, so the caller gets
    // a clone of its own.
    std::unique_ptr<MediaElement> copy;
    if (res)
        res->Clone(&copy);
    return copy;
}
}

ComPtr<Bookmarks> Bookmarks::Create(AppObject* owner)
{
    return MakeComObject<Bookmarks>(owner);
}

Bookmarks::Bookmarks(AppObject* owner)
{
    // owner_ is a member of a base class, so it can't be set in this constructor's initialiser
    // list.
    owner_ = owner;
}

Bookmarks::~Bookmarks()
{
    Disconnect();
}

HRESULT Bookmarks::Load(ISearchResultItem* item, bool noCancel)
{
    // The id is kept in the member because Add writes it to new bookmarks later.
    HRESULT hr = GetMediaIdForItem(item, &mediaId_);
    if (FAILED(hr))
        return hr;
    if (mediaId_.empty())
        return E_FAIL;
    UpnpManager* manager = owner_ ? owner_->Manager() : nullptr;
    if (!manager)
        return E_UNEXPECTED;
    ScriptRequest wait;
    if (FAILED(hr = UsageRecords::PrepareLoadWait(owner_.Get(), noCancel, wait)))
        return hr;
    // The true flag asks for ascending order, so the earliest bookmark is row 0.
    std::vector<SortCriterion> byTime{{UsageRecords::kBookmarkTime, L"", true}};
    hr = wait.Finish(manager->StartSearch(
        nullptr, TRUE, FALSE, UsageRecords::ForMedia(UsageRecords::kBookmarkClass, mediaId_), std::nullopt,
        std::move(byTime), wait.Sink(), wait.Cancel(), request_.ReleaseAndGetAddressOf()));
    // A request may exist although the start or the wait failed. Cancelling it keeps the search
    // from running on after the caller has been given an error.
    if (FAILED(hr) && request_)
        request_->Cancel();
    return hr;
}

HRESULT Bookmarks::get__NewEnum(IUnknown** ppenum)
{
    // The class has several interface bases, so the cast picks the one whose Count and Item the
    // enumerator is to walk.
    return EnumVariantObject::Create(static_cast<ILumaroBookmarks*>(this), ppenum);
}

HRESULT Bookmarks::get_Count(LONG* pc)
{
    if (!pc)
        return E_POINTER;
    if (request_)
        *pc = request_->GetCount();
    return S_OK;
}

HRESULT Bookmarks::GetName(LONG iitem, BSTR* pbstr)
{
    if (!pbstr)
        return E_POINTER;
    if (!request_)
        return E_INVALIDARG;
    return request_->GetTitle(iitem, pbstr);
}

HRESULT Bookmarks::GetTime(LONG iitem, LONG* psec)
{
    if (!psec)
        return E_POINTER;
    if (!request_)
        return E_INVALIDARG;
    Bstr text;
    const HRESULT hr = request_->GetProperty(iitem, UsageRecords::kBookmarkTime, L"", &text);
    if (FAILED(hr))
        return hr;
    // The stored text is a duration, parsed into units of which DurationUnitsPerSecond make one
    // second. The division turns them back into seconds, so a bookmark at 90.7 seconds gives 90.
    bool notImplemented = false;
    *psec =
        static_cast<LONG>(UpnpValue::ParseDuration(text.Get(), &notImplemented) / UpnpValue::DurationUnitsPerSecond);
    return S_OK;
}

HRESULT Bookmarks::BookmarkAt(LONG iitem, std::unique_ptr<MediaObject>* bookmark,
                              ComPtr<IContentDirectoryClient>& client)
{
    if (!request_)
        return E_INVALIDARG;
    ComPtr<IUnknown> origin;
    const HRESULT hr = request_->GetItem(iitem, bookmark, origin.GetAddressOf());
    // A server object without this interface leaves client null while hr still reports success.
    // Callers therefore have to test client as well as the result.
    if (SUCCEEDED(hr) && origin)
        origin->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.GetAddressOf()));
    return hr;
}

HRESULT Bookmarks::SetName(LONG iitem, BSTR bstrName)
{
    std::unique_ptr<MediaObject> bookmark;
    ComPtr<IContentDirectoryClient> client;
    const HRESULT hr = BookmarkAt(iitem, &bookmark, client);
    // When the lookup succeeds but gives no bookmark or no client, nothing is sent and the
    // lookup's success is returned.
    if (FAILED(hr) || !bookmark || !client)
        return hr;
    // The update takes old and new values as two arrays matched by position, here one pair. The
    // old title stays null when the bookmark has none, and the pair then holds just the new value.
    std::unique_ptr<MediaElement> current[1];
    if (const MediaElement* title = bookmark->FindElement(L"dc:title"))
        title->Clone(&current[0]);
    std::unique_ptr<MediaElement> renamed[1] = {MakeTextElement(L"dc:title", BstrView(bstrName))};
    return client->UpdateObject(bookmark->objectId.GetText(), current, renamed, 1, ChangeSink::Create().Get());
}

HRESULT Bookmarks::Add(LONG sec, BSTR bstrImagePath)
{
    if (!request_)
        return S_OK;
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    if (!store)
        return E_UNEXPECTED;
    auto bookmark = std::make_unique<MediaObject>();
    bookmark->upnpClass.SetText(UsageRecords::kBookmarkClass);
    bookmark->SetContainer(false);
    // The seconds are widened before the multiplication, so a large position doesn't overflow a
    // 32-bit LONG.
    const std::wstring time = UpnpValue::FormatDuration(static_cast<LONGLONG>(sec) * UpnpValue::DurationUnitsPerSecond);
    for (const auto& [name, text] :
         {std::pair{UsageRecords::kMediaId, mediaId_}, std::pair{UsageRecords::kBookmarkTime, time}}) {
        if (!text.empty() && FAILED(bookmark->AddTextElement(name, text)))
            return E_OUTOFMEMORY;
    }
    if (!BstrView(bstrImagePath).empty()) {
        // The picture is optional: a file that gives no resource still leaves a bookmark, just
        // without a "res". Failing to attach a resource that was found ends the call before
        // anything is sent.
        std::unique_ptr<MediaElement> res = PictureResource(BstrView(bstrImagePath));
        if (res && FAILED(bookmark->AddElement(std::move(res))))
            return E_OUTOFMEMORY;
    }
    // -1 means that the store has no such container. The call then ends with S_OK and creates
    // nothing.
    const std::int64_t containerId = store->GetPredefinedContainerId(PredefinedBookmarks);
    if (containerId == -1)
        return S_OK;
    ComPtr<IContentDirectoryClient> client;
    UsageRecords::OwnLibraryClient(owner_ ? owner_->Manager() : nullptr, client);
    // The client takes over the bookmark object, so it must not be used after this call. The
    // container id is sent as decimal text because ContentDirectory object ids are strings.
    if (client)
        client->CreateObject(std::to_wstring(containerId), std::move(bookmark), ChangeSink::Create().Get());
    return S_OK;
}

HRESULT Bookmarks::Remove(LONG iitem)
{
    std::unique_ptr<MediaObject> bookmark;
    ComPtr<IContentDirectoryClient> client;
    const HRESULT hr = BookmarkAt(iitem, &bookmark, client);
    // The result returned below is that of the lookup, not of the destroy request.
    if (SUCCEEDED(hr) && bookmark && client)
        client->DestroyObject(bookmark->objectId.GetText(), ChangeSink::Create().Get());
    return hr;
}

HRESULT Bookmarks::OnDestroyItem(ISearchResultItem* pItem)
{
    // After Disconnect the server is no longer asked again, so a destroyed item causes no new
    // traffic for this list.
    if (!disconnected_)
        RequestRefresh::ItemOrigin(request_.Get(), pItem);
    return S_OK;
}

HRESULT Bookmarks::Disconnect()
{
    // The flag is set even without a request, and a second call does nothing more. request_ is not
    // released, so Count and the reads go on using it.
    if (!disconnected_ && request_)
        request_->Cancel();
    disconnected_ = true;
    return S_OK;
}

HRESULT Bookmarks::Advise(IItemData* sink)
{
    // The qualified name calls the base version. A plain Advise here would call this override
    // again without end.
    return request_ ? RequestListSource::Advise(sink) : S_OK;
}

HRESULT Bookmarks::Unadvise(IItemData* sink)
{
    return request_ ? RequestListSource::Unadvise(sink) : S_OK;
}

HRESULT Bookmarks::GetItemSortValue(LONG index, LONG sortIndex, BSTR* value)
{
    if (!value)
        return E_POINTER;
    return request_ ? request_->GetSortKey(index, sortIndex, value) : S_OK;
}

HRESULT Bookmarks::IsLoading(LONG* loading)
{
    if (!loading)
        return E_POINTER;
    *loading = 0;
    return S_OK;
}
