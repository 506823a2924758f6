#include "upnp/soap/CmActions.h"

namespace {

std::vector<const wchar_t*> Pointers(const std::vector<std::wstring>& strings)
{
    std::vector<const wchar_t*> pointers;
    pointers.reserve(strings.size());
    for (const std::wstring& text : strings)
        pointers.push_back(text.c_str());
    return pointers;
}

}

void CmConnectionCompleteAction::Deliver()
{
    if (sink_)
        sink_->OnConnectionComplete(Requester());
}

void CmGetCurrentConnectionIDsAction::Deliver()
{
    if (sink_)
        sink_->OnCurrentConnectionIDs(Requester(), static_cast<ULONG>(connectionIds.size()), connectionIds.data());
}

void CmGetCurrentConnectionInfoAction::Deliver()
{
    if (sink_)
        sink_->OnCurrentConnectionInfo(Requester(), rcsId, avTransportId, protocolInfo, peerConnectionManager,
                                       peerConnectionId, direction, status);
}

void CmGetProtocolInfoAction::Deliver()
{
    if (!sink_)
        return;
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
