/*
 * Carries out the ConnectionManager actions in two steps: Invoke asks the service and keeps its
 * lists in members, and Deliver hands the members to the sink. A body without a service ends with
 * E_UNEXPECTED, and a Deliver without a sink does nothing.
 */
#include "upnp/soap/CmActions.h"

namespace {

// The pointers are borrowed from the strings, so they hold only while the vector and its texts
// stay unchanged.
std::vector<const wchar_t*> Pointers(const std::vector<std::wstring>& strings)
{
    std::vector<const wchar_t*> pointers;
    pointers.reserve(strings.size());
    for (const std::wstring& text : strings)
        pointers.push_back(text.c_str());
    return pointers;
}

}

HRESULT CmConnectionCompleteAction::Invoke()
{
    if (!service_)
        return E_UNEXPECTED;
    return Answer(service_->ConnectionComplete(connectionId));
}

void CmConnectionCompleteAction::Deliver()
{
    if (sink_)
        sink_->OnConnectionComplete(Requester());
}

HRESULT CmGetCurrentConnectionIDsAction::Invoke()
{
    if (!service_)
        return E_UNEXPECTED;
    std::vector<ULONG> ids;
    const HRESULT hr = service_->GetCurrentConnectionIDs(&ids);
    // The ids are appended, not assigned, and only on success; a failed call leaves the member as
    // it was.
    if (SUCCEEDED(hr))
        connectionIds.insert(connectionIds.end(), ids.begin(), ids.end());
    return Answer(hr);
}

void CmGetCurrentConnectionIDsAction::Deliver()
{
    // The array belongs to the action. With no connections the count is 0 and the pointer must not
    // be read.
    if (sink_)
        sink_->OnCurrentConnectionIDs(Requester(), static_cast<ULONG>(connectionIds.size()), connectionIds.data());
}

// Invoke fails without filling these members, so they hold their defaults, such as ucsUnknown,
// unless something else set them.
void CmGetCurrentConnectionInfoAction::Deliver()
{
    if (sink_)
        sink_->OnCurrentConnectionInfo(Requester(), rcsId, avTransportId, protocolInfo, peerConnectionManager,
                                       peerConnectionId, direction, status);
}

HRESULT CmGetProtocolInfoAction::Invoke()
{
    if (!service_)
        return E_UNEXPECTED;
    std::vector<std::wstring> sources;
    std::vector<std::wstring> sinks;
    const HRESULT hr = service_->GetProtocolInfo(&sources, &sinks);
    if (SUCCEEDED(hr)) {
        source.insert(source.end(), sources.begin(), sources.end());
        sink.insert(sink.end(), sinks.begin(), sinks.end());
    }
    return Answer(hr);
}

void CmGetProtocolInfoAction::Deliver()
{
    if (!sink_)
        return;
    // Here sink is the list of texts and sink_ the receiver. Both pointer arrays are locals that
    // end with this method, so a receiver must copy what it wants to keep after the call.
    std::vector<const wchar_t*> sources = Pointers(source);
    std::vector<const wchar_t*> sinks = Pointers(sink);
    sink_->OnProtocolInfo(Requester(), static_cast<ULONG>(sources.size()), sources.data(),
                          static_cast<ULONG>(sinks.size()), sinks.data());
}

void CmPrepareForConnectionAction::Deliver()
{
    if (sink_)
        sink_->OnPrepareForConnection(Requester(), connectionId, avTransportId, rcsId);
}
