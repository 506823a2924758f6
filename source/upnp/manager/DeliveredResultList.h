#pragma once
// The result list of a request that fetches one URL through the local resource service
// of the manager's first server and delivers plain media objects through a
// ResultDelivery (the remote playlist query, the web-service request). Face is
// IResultList or ISortedResultList. Count, titles, properties and copies are the
// delivery's; Refresh does nothing; the request is busy while anything is pending. The
// request's lock guards the delivery's store.
#include "idl/LocalResourceClient.h"
#include "platform/com/ComPtr.h"
#include "platform/kernel/CriticalSection.h"
#include "upnp/UpnpServiceTable.h"
#include "upnp/manager/ManagerCore.h"
#include "upnp/manager/ResultDelivery.h"

template <class Face>
class DeliveredResultList : public Face {
public:
    HRESULT SetListener(IUnknown* listener) override
    {
        delivery_.SetListener(listener);
        return S_OK;
    }
    LONG GetCount() override { return delivery_.Count(); }
    HRESULT GetTitle(LONG position, BSTR* title) override { return delivery_.Title(position, title); }
    HRESULT GetProperty(LONG position, const wchar_t* property, const wchar_t* attribute, BSTR* value) override
    {
        return delivery_.Property(position, property, attribute, value);
    }
    HRESULT GetItem(LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin) override
    {
        return delivery_.Item(position, copy, origin);
    }
    HRESULT Refresh(IUnknown*) override { return S_OK; }
    LONG IsBusy() override { return delivery_.PendingCount(); }

protected:
    // The first server's local resource service into an empty fetcher: E_UNEXPECTED
    // without a server, S_OK with the fetcher left empty when it has no such service.
    HRESULT FindFetcher(ManagerCore& manager, ILocalResourceClient** fetcher)
    {
        CriticalSectionLock hold(lock_);
        ComPtr<IMediaServerEntry> first;
        if (FAILED(manager.FindServer(L"", ManagerCore::Match::Udn, first.GetAddressOf())) || !first)
            return E_UNEXPECTED;
        ComPtr<IUpnpServiceClient> service;
        first->GetService(usiLocalResource, TRUE, service.GetAddressOf());
        if (service)
            service->QueryInterface(ILocalResourceClient::Iid, reinterpret_cast<void**>(fetcher));
        return S_OK;
    }

    CriticalSection lock_;
    ResultDelivery delivery_{lock_};
};
