/*
 * Relays an action's answers to a linked owner until the link is cut. Link stores the owner's sink
 * and token, Owner copies the sink out under the lock, and the answer methods call that copy. The
 * closing answers then run Detach, and an empty sink link is what IsCancelled reports as
 * cancelled.
 */
#include "upnp/manager/RemoteResultList.h"

HRESULT RemoteResultList::CreateInstance(RemoteResultList** list)
{
    if (!list)
        return E_POINTER;
    *list = MakeComObject<RemoteResultList>().Detach();
    return *list ? S_OK : E_OUTOFMEMORY;
}

void RemoteResultList::Link(IContentDirectorySink* ownerSink, ICancelToken* ownerToken)
{
    CriticalSectionLock hold(lock_);
    ownerSink_ = ownerSink;
    ownerToken_ = ownerToken;
}

// The returned pointer carries its own reference, so the sink outlives the forwarded call even
// when Detach clears the link meanwhile.
ComPtr<IContentDirectorySink> RemoteResultList::Owner()
{
    CriticalSectionLock hold(lock_);
    return ownerSink_;
}

HRESULT RemoteResultList::OnError(IUnknown* requester, HRESULT error)
{
    if (const ComPtr<IContentDirectorySink> owner = Owner())
        owner->OnError(requester, error);
    return Detach();
}

HRESULT RemoteResultList::OnBrowse(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId)
{
    if (const ComPtr<IContentDirectorySink> owner = Owner())
        owner->OnBrowse(requester, totalMatches, numberReturned, updateId);
    return Detach();
}

HRESULT RemoteResultList::OnSearch(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId)
{
    if (const ComPtr<IContentDirectorySink> owner = Owner())
        owner->OnSearch(requester, totalMatches, numberReturned, updateId);
    return Detach();
}

HRESULT RemoteResultList::OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object)
{
    if (const ComPtr<IContentDirectorySink> owner = Owner())
        return owner->OnResultObject(requester, std::move(object));
    object.reset();
    return S_OK;
}

HRESULT RemoteResultList::IsCancelled(BOOL* cancelled)
{
    if (!cancelled)
        return E_POINTER;
    ComPtr<ICancelToken> token;
    {
        CriticalSectionLock hold(lock_);
        if (!ownerSink_) {
            *cancelled = TRUE;
            return S_OK;
        }
        // Copied under the lock and asked after it, so the owner token's code does not run while
        // lock_ is held.
        token = ownerToken_;
    }
    *cancelled = FALSE;
    return token ? token->IsCancelled(cancelled) : S_OK;
}

HRESULT RemoteResultList::Detach()
{
    // Declared outside the locked block so that the references drop after the unlock: a last
    // release may run a destructor.
    ComPtr<IContentDirectorySink> sink;
    ComPtr<ICancelToken> token;
    {
        CriticalSectionLock hold(lock_);
        sink = std::move(ownerSink_);
        token = std::move(ownerToken_);
    }
    return S_OK;
}
