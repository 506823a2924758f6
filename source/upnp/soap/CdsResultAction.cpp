#include "upnp/soap/CdsResultAction.h"

HRESULT CdsResultReceiver::Take(std::unique_ptr<MediaObject>&& object)
{
    return action_.PassResultObject(std::move(object));
}

BOOL CdsCancelProbe::IsCancelled()
{
    BOOL cancelled = FALSE;
    if (token_ && FAILED(token_->IsCancelled(&cancelled)))
        return FALSE;
    return cancelled;
}

HRESULT CdsResultAction::PassResultObject(std::unique_ptr<MediaObject>&& object)
{
    if (!sink_)
        return E_FAIL;
    return sink_->OnResultObject(Requester(), std::move(object));
}

void CdsBrowseAction::Deliver()
{
    if (sink_)
        sink_->OnBrowse(Requester(), totalMatches, numberReturned, updateId);
}

void CdsSearchAction::Deliver()
{
    if (sink_)
        sink_->OnSearch(Requester(), totalMatches, numberReturned, updateId);
}
