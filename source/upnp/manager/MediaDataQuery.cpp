/*
 * Looks up one media id on several servers, one at a time, and merges the answers into a single
 * object. StartNext walks the records in order and has Ask search the first open one; asking_
 * holds its index, or a negative value while none is asked. OnServerResult then merges what
 * arrives, and OnServerFinished moves on to the next server. These two and GetMergedObject take
 * the request lock.
 */
#include "upnp/manager/MediaDataQuery.h"

namespace {

constexpr std::wstring_view kTimestamp = L"timestamp";

bool CountsOnlyFromFirstServer(std::wstring_view name)
{
    return name == L"upnp:lmrplaycount" || name == L"upnp:lmrplaytime";
}

// Takes value and timestamp from the answer's element.
HRESULT TakeValue(MediaElement& kept, const MediaElement& answered)
{
    kept.value.SetText(answered.value.GetText());
    const std::wstring_view stamp = answered.GetAttribute(kTimestamp);
    // An answer without a timestamp leaves the kept one alone; one that is present but empty is
    // still copied.
    return stamp.empty() && !answered.FindAttribute(kTimestamp) ? S_OK : kept.SetAttribute(kTimestamp, stamp);
}

}

std::vector<SearchCriterion> MediaDataQuery::BuildCriteria(const std::wstring& mediaId)
{
    std::vector<SearchCriterion> criteria(3);
    criteria[0].property = L"upnp:class";
    criteria[0].value = L"object.item.mediadata";
    criteria[0].op = usoEqual;
    criteria[1].property = L"upnp:lmrmediaid";
    criteria[1].value = mediaId;
    criteria[1].op = usoEqual;
    // The third entry compares nothing: it carries the AND that joins the two comparisons before
    // it.
    criteria[2].op = usoNone;
    criteria[2].link = uloAnd;
    return criteria;
}

MediaDataQuery::MediaDataQuery() : forwarder_(MakeComObject<ResultSinkForwarder>(this))
{}

MediaDataQuery::~MediaDataQuery()
{
    // The forwarder is reference counted and may outlive this query, so its way back must be cut
    // first.
    Detaching();
}

void MediaDataQuery::Detaching()
{
    if (forwarder_)
        forwarder_->Detach();
}

void MediaDataQuery::StartOnServer(std::size_t, IUpnpServiceClient*)
{
    if (asking_ < 0)
        StartNext();
}

bool MediaDataQuery::Ask(std::size_t recordIndex)
{
    ServiceRecord& record = Record(recordIndex);
    ComPtr<IContentDirectoryClient> client;
    if (record.service)
        record.service->QueryInterface(IContentDirectoryClient::Iid, reinterpret_cast<void**>(client.GetAddressOf()));
    ComPtr<RemoteResultList> list;
    if (!client || FAILED(RemoteResultList::CreateInstance(list.GetAddressOf())))
        return false;
    list->Link(forwarder_.Get(), CancelToken());
    record.action = list;
    // Set before the search so that a finish arriving during the call is matched to this record.
    asking_ = static_cast<long>(recordIndex);
    // In ContentDirectory terms "0" is the root container, and a requested count of 0 asks for all
    // matches.
    if (SUCCEEDED(client->Search(L"0", criteria_, std::nullopt, {}, 0, 0, list.Get(), list.Get())))
        return true;
    list->Detach();
    asking_ = -1;
    return false;
}

void MediaDataQuery::StartNext()
{
    for (std::size_t index = 0; index < RecordCount(); ++index) {
        ServiceRecord& record = Record(index);
        if (!record.active || record.finished || record.action)
            continue;
        if (Ask(index))
            return;
        // A server that cannot be asked counts as finished and the loop goes on. If record 0 is
        // done, 1 has no ContentDirectory client and 2 is usable, 1 is counted off and 2 is asked.
        record.finished = true;
        FinishServer();
    }
}

HRESULT MediaDataQuery::OnServerFinished(IUnknown* server)
{
    CriticalSectionLock hold(RequestLock());
    const long found = FindRecord(server, false);
    // Unknown servers and repeated finishes stop here, so no server is counted off twice.
    if (found < 0 || Record(static_cast<std::size_t>(found)).finished)
        return S_OK;
    Record(static_cast<std::size_t>(found)).finished = true;
    if (asking_ == found)
        asking_ = -1;
    // The next server is asked before this one is counted off, so Finished comes once.
    StartNext();
    FinishServer();
    return S_OK;
}

HRESULT MediaDataQuery::OnServerResult(IUnknown* server, std::unique_ptr<MediaObject> result)
{
    CriticalSectionLock hold(RequestLock());
    const long found = FindRecord(server, false);
    if (found < 0 || !result)
        return S_OK;
    // The first object to arrive is taken whole, whichever server sent it; the rules in Merge
    // apply from the second on.
    if (!merged_)
        merged_ = std::move(result);
    else
        Merge(static_cast<std::size_t>(found), *result);
    return S_OK;
}

void MediaDataQuery::Merge(std::size_t recordIndex, const MediaObject& result)
{
    for (const std::unique_ptr<MediaElement>& answered : result.elements) {
        const std::wstring_view name = answered->name.GetText();
        MediaElement* kept = merged_->FindElement(name);
        // In a merge, play count and play time are accepted from record 0 alone, and below they
        // then replace the kept value whatever the timestamps say.
        if (CountsOnlyFromFirstServer(name) && recordIndex != 0)
            continue;
        if (kept) {
            const MediaAttribute* keptStamp = kept->FindAttribute(kTimestamp);
            const MediaAttribute* answeredStamp = answered->FindAttribute(kTimestamp);
            // Timestamps are compared as text, which follows time only if they share one
            // fixed-width layout: "2004-01-02" yields to "2004-02-01", but "9" does not yield to
            // "10". Equal stamps keep the present value, and a stamped answer beats an unstamped
            // one.
            const bool newer =
                answeredStamp && (!keptStamp || kept->GetAttribute(kTimestamp) < answered->GetAttribute(kTimestamp));
            if (CountsOnlyFromFirstServer(name) || newer)
                TakeValue(*kept, *answered);
            continue;
        }
        // The answer belongs to the caller, so a missing element is added as a clone; if cloning
        // fails it is left out.
        std::unique_ptr<MediaElement> copy;
        if (SUCCEEDED(answered->Clone(&copy)))
            merged_->AddElement(std::move(copy));
    }
}

HRESULT MediaDataQuery::GetMergedObject(std::unique_ptr<MediaObject>* copy)
{
    if (!copy)
        return E_POINTER;
    CriticalSectionLock hold(RequestLock());
    // With nothing merged yet this is still S_OK and the out pointer stays untouched, so callers
    // must check the object itself.
    return merged_ ? merged_->Clone(copy) : S_OK;
}
