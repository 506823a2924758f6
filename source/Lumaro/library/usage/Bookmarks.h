#pragma once
// The bookmarks of one piece of media, as GetBookmarks hands them to a page: a live
// search of the library servers for "object.item.bookmark" objects with the media's
// id, in ascending time ("upnp:lmrbookmarktime"). Add creates a bookmark in the own
// library's "Bookmarks" container; SetName and Remove send an update or a destroy to the
// server that holds the bookmark. None of them is awaited and their failures do not
// reach the page: the list shows the change when the library reports it to the search.
//
// A list whose load failed has no search: it is empty and finished, Add does nothing,
// and the reads that need a bookmark answer E_INVALIDARG (Count and Item write
// nothing). List controls are not kept then. The list keeps no current row, and
// IsLoading is always 0. UI thread only.
#include "Lumaro/library/collections/RequestListSinks.h"
#include "Lumaro/library/collections/RequestListSource.h"
#include "idl/ContentDirectoryClient.h"
#include "idl/ResultList.h"
#include "idl/UsageObjects.h"
#include "platform/com/ComObject.h"

#include <string>

class Bookmarks final : public ComObject<DispatchImpl<ILumaroBookmarks, LumaroBookmarksDispatch>,
                                         RequestListSource<ISortedResultList>, RequestListSinks> {
public:
    // Null when it cannot be made.
    static ComPtr<Bookmarks> Create(AppObject* owner);

    explicit Bookmarks(AppObject* owner);
    ~Bookmarks() override;

    // Starts the search for the item's bookmarks and waits for it (noCancel: the user
    // can't cancel the wait, which gives up after 5 s). E_FAIL for media without a
    // media id; the media id's failure; E_ABORT when the wait ended early (the search is
    // then stopped).
    HRESULT Load(ISearchResultItem* item, bool noCancel);

    // ILumaroBookmarks
    HRESULT get__NewEnum(IUnknown** ppenum) override;
    HRESULT get_Count(LONG* pc) override;
    HRESULT get_Item(LONG iitem, ISearchResultItem** ppItem) override { return EntryItem(iitem, ppItem); }
    HRESULT GetName(LONG iitem, BSTR* pbstr) override;
    // Whole seconds (the fraction dropped).
    HRESULT GetTime(LONG iitem, LONG* psec) override;
    HRESULT SetName(LONG iitem, BSTR bstrName) override;
    // A bookmark at sec seconds; with an image path, its picture as the "res".
    HRESULT Add(LONG sec, BSTR bstrImagePath) override;
    HRESULT Remove(LONG iitem) override;
    // The destroyed item's server is asked again, so the bookmark leaves the list.
    HRESULT OnDestroyItem(ISearchResultItem* pItem) override;
    HRESULT Disconnect() override;

    // IListDataSource: as the search result's, but advising needs a search.
    HRESULT Advise(IItemData* sink) override;
    HRESULT Unadvise(IItemData* sink) override;
    HRESULT GetItemSortValue(LONG index, LONG sortIndex, BSTR* value) override;
    HRESULT IsLoading(LONG* loading) override;

private:
    RequestListSinks& Sinks() override { return *this; }
    // The bookmark at iitem and its server's ContentDirectory client (null when none).
    HRESULT BookmarkAt(LONG iitem, std::unique_ptr<MediaObject>* bookmark, ComPtr<IContentDirectoryClient>& client);

    std::wstring mediaId_;
    bool disconnected_ = false;
};
