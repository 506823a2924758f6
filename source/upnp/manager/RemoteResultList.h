#pragma once
// Stands between one ContentDirectory action and the request that started it, so a
// request that refreshed, cancelled or went away never hears the old action's late
// answers. Each sink call is forwarded, outside the list's lock, to the owner's sink
// taken under it. An error or a Browse or Search answer ends the action: the list
// detaches itself after forwarding it. Result objects never detach; with no owner they
// are destroyed. As a cancel token it answers 1 once detached, else the owner token's
// answer (0 without one).
#include "idl/CancelToken.h"
#include "platform/com/ComObject.h"
#include "platform/kernel/CriticalSection.h"
#include "upnp/manager/RemoteRequest.h"
#include "upnp/soap/ContentDirectorySinkDefaults.h"

// As the request's outstanding action, its Cancel detaches it.
class RemoteResultList final : public ComObject<ContentDirectorySinkDefaults, ICancelToken, IRequestAction> {
public:
    // E_POINTER for a null out pointer.
    static HRESULT CreateInstance(RemoteResultList** list);

    void Link(IContentDirectorySink* ownerSink, ICancelToken* ownerToken);

    HRESULT OnError(IUnknown* requester, HRESULT error) override;
    HRESULT OnBrowse(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override;
    HRESULT OnSearch(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override;
    HRESULT OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object) override;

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
