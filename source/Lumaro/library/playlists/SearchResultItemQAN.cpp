/*
 * Keeps a media id and the result of the last search for its number records. Load must succeed
 * first: it sets the id and runs Find, which fills the request_ that GetValue and SetValue work
 * on. SetValue creates a record when the search found none, else it changes each record found and
 * searches again.
 */
#include "Lumaro/library/playlists/SearchResultItemQAN.h"

#include "Lumaro/library/AppObject.h"
#include "Lumaro/library/collections/ScriptRequest.h"
#include "Lumaro/library/items/ChangeSink.h"
#include "Lumaro/library/items/MediaId.h"
#include "Lumaro/library/playlists/OwnLibraryRecords.h"
#include "Lumaro/library/playlists/QanRecords.h"

ComPtr<SearchResultItemQAN> SearchResultItemQAN::Create(AppObject* owner)
{
    ComPtr<SearchResultItemQAN> item = MakeComObject<SearchResultItemQAN>();
    if (item)
        item->owner_ = owner;
    return item;
}

HRESULT SearchResultItemQAN::Load(ISearchResultItem* item)
{
    HRESULT hr = GetMediaIdForItem(item, &mediaId_);
    if (FAILED(hr))
        return hr;
    if (mediaId_.empty())
        return E_FAIL;
    return Find();
}

HRESULT SearchResultItemQAN::Find()
{
    // Nothing to look for: request_ stays as it is, and while it is null GetValue and SetValue do
    // nothing and return S_OK.
    if (mediaId_.empty())
        return S_OK;
    UpnpManager* manager = owner_ ? owner_->Manager() : nullptr;
    if (!manager)
        return E_UNEXPECTED;
    ScriptRequest wait;
    HRESULT hr = wait.Prepare(owner_.Get(), true);
    if (FAILED(hr))
        return hr;
    hr = wait.Finish(manager->StartSearch(nullptr, FALSE, FALSE, QanRecords::ForMedia(mediaId_), {}, {}, wait.Sink(),
                                          wait.Cancel(), request_.ReleaseAndGetAddressOf()));
    // The rows stay readable after the cancel, which ends the request whether the wait succeeded
    // or failed; this is what makes the result a snapshot.
    if (request_)
        request_->Cancel();
    return hr;
}

HRESULT SearchResultItemQAN::GetValue(BSTR* pbstrQAN)
{
    if (!pbstrQAN)
        return E_POINTER;
    if (!request_ || request_->GetCount() < 1)
        return S_OK;
    return request_->GetTitle(0, pbstrQAN);
}

HRESULT SearchResultItemQAN::SetValue(BSTR bstrQAN)
{
    if (!request_)
        return S_OK;
    const std::wstring number(BstrView(bstrQAN));
    const ComPtr<IContentDirectorySink> ignoring = ChangeSink::Create();
    if (!ignoring)
        return E_OUTOFMEMORY;
    const LONG count = request_->GetCount();
    if (count < 1) {
        // No record and no number: there is nothing to remove.
        if (number.empty())
            return S_OK;
        UpnpManager* manager = owner_ ? owner_->Manager() : nullptr;
        std::unique_ptr<MediaObject> record = QanRecords::Make(mediaId_, number);
        if (!manager)
            return E_UNEXPECTED;
        if (!record)
            return E_OUTOFMEMORY;
        std::wstring containerId;
        const HRESULT hr = OwnContainerId(PredefinedQans, &containerId);
        if (SUCCEEDED(hr))
            SendCreate(*manager, containerId, std::move(record), ignoring.Get());
        return hr;
    }
    for (LONG position = 0; position < count; ++position) {
        // Rows that cannot be read are skipped and single failures are not reported, so one bad
        // record does not keep the others from being changed.
        std::unique_ptr<MediaObject> record;
        ComPtr<IUnknown> origin;
        if (FAILED(request_->GetItem(position, &record, origin.GetAddressOf())) || !record)
            continue;
        if (number.empty())
            QanRecords::Destroy(origin.Get(), *record, ignoring.Get());
        else
            QanRecords::Rename(origin.Get(), *record, number, ignoring.Get());
    }
    // The old rows are dropped first, so that a search that cannot start leaves no outdated number
    // for GetValue to return.
    request_ = nullptr;
    return Find();
}
