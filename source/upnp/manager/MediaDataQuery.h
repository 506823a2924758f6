#pragma once
// The media-data lookup (the manager's QueryMediaData): asks the servers, one at a time
// in the order they were taken on, for the "object.item.mediadata" item of one media id,
// and merges what they answer into one object. The first answer becomes the merged
// object as it is. From later answers a property is taken when the merged object lacks
// it, or when its "timestamp" attribute is present and compares above the kept one as
// text (a missing one counting lowest). The play count and play time count only from
// the server taken on first.
#include "idl/MediaDataResult.h"
#include "upnp/manager/RemoteRequest.h"
#include "upnp/manager/RemoteResultList.h"
#include "upnp/manager/ResultSinkForwarder.h"

#include <vector>

class MediaDataQuery final : public RemoteRequestWith<IMediaDataResult> {
public:
    // upnp:class = "object.item.mediadata" and upnp:lmrmediaid = mediaId, in postfix.
    static std::vector<SearchCriterion> BuildCriteria(const std::wstring& mediaId);

    MediaDataQuery();
    ~MediaDataQuery() override;

    void SetCriteria(std::vector<SearchCriterion> criteria) { criteria_ = std::move(criteria); }

    HRESULT SetListener(IUnknown* listener) override { return RemoteRequest::SetListener(listener); }
    HRESULT Cancel() override { return RemoteRequest::Cancel(); }
    HRESULT GetMergedObject(std::unique_ptr<MediaObject>* copy) override;

    // A server's answer or failure ends its turn.
    HRESULT OnSearch(IUnknown* server, ULONG, ULONG, ULONG) override { return OnServerFinished(server); }
    HRESULT OnError(IUnknown* server, HRESULT) override { return OnServerFinished(server); }
    HRESULT OnResultObject(IUnknown* server, std::unique_ptr<MediaObject>&& result) override
    {
        return OnServerResult(server, std::move(result));
    }

protected:
    void Detaching() override;
    void StartOnServer(std::size_t recordIndex, IUpnpServiceClient* service) override;

private:
    HRESULT OnServerFinished(IUnknown* server);
    HRESULT OnServerResult(IUnknown* server, std::unique_ptr<MediaObject> result);
    // Starts the first record not yet asked; each one that cannot be asked is finished.
    void StartNext();
    bool Ask(std::size_t recordIndex);
    void Merge(std::size_t recordIndex, const MediaObject& result);

    std::vector<SearchCriterion> criteria_;
    std::unique_ptr<MediaObject> merged_;
    // The record being asked, or none.
    long asking_ = -1;
    ComPtr<ResultSinkForwarder> forwarder_;
};
