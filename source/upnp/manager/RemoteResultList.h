#pragma once
// Stands between one ContentDirectory action and the request that started it, so a
// request that refreshed, cancelled or went away never hears the old action's late
// answers. Each sink call is forwarded, outside the list's lock, to the owner's sink
// taken under it. An error or a Browse or Search answer ends the action: the list
// detaches itself after forwarding it. Result objects never detach; with no owner they
// are destroyed. As a cancel token it answers 1 once detached, else the owner token's
// answer (0 without one).
#include "idl/CancelToken.h"
#include "idl/ContentDirectorySink.h"
#include "platform/com/ComObject.h"
#include "platform/kernel/CriticalSection.h"
#include "upnp/manager/RemoteRequest.h"

// As the request's outstanding action, its Cancel detaches it.
class RemoteResultList final : public ComObject<IContentDirectorySink, ICancelToken, IRequestAction> {
public:
    // E_POINTER for a null out pointer.
    static HRESULT CreateInstance(RemoteResultList** list);

    void Link(IContentDirectorySink* ownerSink, ICancelToken* ownerToken);

    HRESULT OnError(IUnknown* requester, HRESULT error) override;
    HRESULT OnBrowse(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override;
    HRESULT OnSortCapabilities(IUnknown*, BOOL, const std::wstring*, ULONG) override { return S_OK; }
    HRESULT OnSearchCapabilities(IUnknown*, BOOL, const std::wstring*, ULONG) override { return S_OK; }
    HRESULT OnSystemUpdateID(IUnknown*, ULONG) override { return S_OK; }
    HRESULT OnSearch(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override;
    HRESULT OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object) override;
    HRESULT OnCreateObject(IUnknown*, const std::wstring&, std::unique_ptr<MediaObject>&&) override { return S_OK; }
    HRESULT OnDestroyObject(IUnknown*) override { return S_OK; }
    HRESULT OnUpdateObject(IUnknown*) override { return S_OK; }
    HRESULT OnImportResource(IUnknown*, ULONG) override { return S_OK; }
    HRESULT OnExportResource(IUnknown*, ULONG) override { return S_OK; }
    HRESULT OnStopTransferResource(IUnknown*) override { return S_OK; }
    HRESULT OnTransferProgress(IUnknown*, UpnpTransferStatus, LONGLONG, LONGLONG) override { return S_OK; }
    HRESULT OnDeleteResource(IUnknown*) override { return S_OK; }
    HRESULT OnCreateReference(IUnknown*, const std::wstring&) override { return S_OK; }

    HRESULT IsCancelled(BOOL* cancelled) override;
    HRESULT Cancel() override { return Detach(); }
    // Releases both owner links.
    HRESULT Detach();

private:
    ComPtr<IContentDirectorySink> Owner();

    CriticalSection lock_;
    ComPtr<IContentDirectorySink> ownerSink_;
    ComPtr<ICancelToken> ownerToken_;
};
