#pragma once
// The list of the servers that offer the request's service (the manager's
// StartServerList). Taking a server on only hands its client to the UI thread
// (message 1, with a reference the handler releases) and counts the server off at
// once; the handler places the server by friendly name, compared without regard to
// case, replaces the record's earlier entry when name and device are the same, drops
// its other ones, calls Progress and marks the record finished. A server that leaves
// (message 0) takes its entries with it.
#include "idl/ResultListEvents.h"
#include "idl/ServerList.h"
#include "upnp/manager/RemoteRequest.h"

#include <string>
#include <vector>

class ServerListRequest final : public RemoteRequestWith<IServerList> {
public:
    HRESULT SetListener(IUnknown* listener) override { return RemoteRequest::SetListener(listener); }
    LONG GetCount() override;
    HRESULT GetServer(LONG position, BSTR* friendlyName, BSTR* udn, IMediaServerEntry** server) override;
    HRESULT FindServer(IMediaServerEntry* server, BSTR* friendlyName, BSTR* udn) override;
    HRESULT StopEvents() override;

    HRESULT ServerRemoved(LONG recordIndex) override;
    void OnMessage(UINT index, WPARAM wParam, LPARAM lParam) override;

protected:
    void StartOnServer(std::size_t recordIndex, IUpnpServiceClient* service) override;

private:
    struct Entry {
        std::size_t record;
        std::wstring friendlyName;
        std::wstring udn;
        ComPtr<IUpnpServiceClient> service;
    };

    void ServerTakenOn(std::size_t record, IUpnpServiceClient* service);
    void RemoveRecordEntries(std::size_t record);
    ComPtr<IResultListEvents> Events();
    // Under the request lock.
    void Remove(std::size_t position, IResultListEvents* events);

    std::vector<Entry> entries_;
};
