/*
 * Runs Browse and Search and moves their results to the sink. Invoke picks the role by the
 * responder: without one, the service gets the receiver, and each object goes from Take to
 * PassResultObject to OnResultObject; with one, the service gets the responder instead.
 * CallService is the point where the two actions differ, and it fills the counters that Deliver
 * reads later.
 */
#include "upnp/soap/CdsResultAction.h"

#include "common/TraceLog.h"

#include <cstdio>
#include <cwchar>
#include <string>

HRESULT CdsResultReceiver::Take(std::unique_ptr<MediaObject>&& object)
{
    return action_.PassResultObject(std::move(object));
}

BOOL CdsCancelProbe::IsCancelled()
{
    BOOL cancelled = FALSE;
    // No token, or a token whose call fails, counts as not cancelled, so a broken token cannot
    // stop a running action.
    if (token_ && FAILED(token_->IsCancelled(&cancelled)))
        return FALSE;
    return cancelled;
}

HRESULT CdsResultAction::PassResultObject(std::unique_ptr<MediaObject>&& object)
{
    // The sink is tested first, so a cancelled action without a sink gives E_FAIL. On both early
    // returns the object has not been moved from and still belongs to the caller.
    if (!sink_)
        return E_FAIL;
    // The library asks the token only every hundred rows; a requester that gave up
    // gets no further object.
    if (IsCancelled())
        return E_ABORT;
    return sink_->OnResultObject(Requester(), std::move(object));
}

HRESULT CdsResultAction::Invoke()
{
    if (!service_)
        return E_UNEXPECTED;
    UpnpResponder* responder = Responder();
    if (!responder)
        return CallService(nullptr, TRUE, TRUE, &receiver, nullptr, this);

    HRESULT hr = CallService(responder->AddressRecord(), FALSE, responder->IsOwnClient(), nullptr, responder, nullptr);
    // The name is a view with no promised terminator, so the failure text copies it and the format
    // below passes its length as an int.
    const std::wstring_view name = Row().wideName;
    if (FAILED(hr)) {
        const std::wstring text = L"UPnP: " + std::wstring(name) + L" failed";
        GetTraceLog().Error(hr, text.c_str());
    } else {
        wchar_t text[96];
        std::swprintf(text, std::size(text), L"UPnP: %.*ls total %d returned %d", static_cast<int>(name.size()),
                      name.data(), static_cast<int>(totalMatches), static_cast<int>(numberReturned));
        GetTraceLog().Info(text);
    }
    return FinishResult(hr);
}

HRESULT CdsBrowseAction::CallService(const ServerAddressRecord* addresses, BOOL local, BOOL ownClient,
                                     DidlObjectSink* resultReceiver, UpnpResponder* responder, UpnpAction* action)
{
    // The three counter addresses are members, so the values outlive this call and are there for
    // Deliver.
    return service_->Browse(addresses, objectId, local, ownClient, browseFlag, filter, sortCriteria, startingIndex,
                            requestedCount, &totalMatches, &numberReturned, &updateId, resultReceiver, responder,
                            action);
}

HRESULT CdsSearchAction::CallService(const ServerAddressRecord* addresses, BOOL local, BOOL ownClient,
                                     DidlObjectSink* resultReceiver, UpnpResponder* responder, UpnpAction* action)
{
    // Reading stops at the first character that is no digit: "25" and "25x" both give 25, while
    // "abc" gives 0.
    const LONGLONG container = std::wcstoll(containerId.c_str(), nullptr, 10);
    return service_->Search(addresses, container, local, ownClient, searchCriteria, filter, sortCriteria, startingIndex,
                            requestedCount, &totalMatches, &numberReturned, &updateId, resultReceiver, responder,
                            action);
}

void CdsBrowseAction::Deliver()
{
    // Only counts go out here, as the objects have already passed through OnResultObject.
    if (sink_)
        sink_->OnBrowse(Requester(), totalMatches, numberReturned, updateId);
}

void CdsSearchAction::Deliver()
{
    if (sink_)
        sink_->OnSearch(Requester(), totalMatches, numberReturned, updateId);
}
