#pragma once
// The quick-access number of one item's media, as GetQAN hands it to a page. Load finds
// the number records of the item's media id (a snapshot: the object does not follow
// later changes); GetValue reads the first record's number. SetValue gives the media a
// number (a new record in the own library's "QANs" container), renames every record it
// has, or with an empty text removes them all, and then searches again. The creates,
// renames and removals are not awaited, so the fresh search may still see the old
// records until the library has applied them. UI thread only.
#include "idl/QuickAccess.h"
#include "idl/ResultList.h"
#include "platform/com/ComObject.h"

#include <string>

class AppObject;

class SearchResultItemQAN final : public ComObject<DispatchImpl<ISearchResultItemQAN, SearchResultItemQANDispatch>> {
public:
    // Null when it cannot be made.
    static ComPtr<SearchResultItemQAN> Create(AppObject* owner);

    // The item's media id and its records (the search's result). E_FAIL for an item
    // without a media id (a CD track, a DVD chapter, a disk); GetMediaIdForItem's failure.
    HRESULT Load(ISearchResultItem* item);
    // Searches the media's records, waiting for the answer (E_ABORT when the page
    // cancels); S_OK without a media id.
    HRESULT Find();

    HRESULT GetValue(BSTR* pbstrQAN) override;
    HRESULT SetValue(BSTR bstrQAN) override;

private:
    ComPtr<AppObject> owner_;
    std::wstring mediaId_;
    ComPtr<ISortedResultList> request_;
};
