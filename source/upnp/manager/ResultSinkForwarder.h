#pragma once
// Passes the answers of a request's actions on to the request while it lives, and
// holds no reference to it. Detach waits for an answer being passed on; afterwards
// answers are dropped (result objects destroyed). Answers from several threads pass at
// the same time: a request that gets an answer at once on its own thread, under its own
// lock, must not wait here for another thread's answer that waits for that lock.
#include "platform/com/ComObject.h"
#include "upnp/soap/ContentDirectorySinkDefaults.h"

#include <mutex>
#include <shared_mutex>

class ResultSinkForwarder final : public ComObject<ContentDirectorySinkDefaults> {
public:
    explicit ResultSinkForwarder(IContentDirectorySink* request) : request_(request) {}

    void Detach()
    {
        std::unique_lock hold(lock_);
        request_ = nullptr;
    }

    HRESULT OnError(IUnknown* requester, HRESULT error) override
    {
        std::shared_lock hold(lock_);
        return request_ ? request_->OnError(requester, error) : S_OK;
    }
    HRESULT OnBrowse(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override
    {
        std::shared_lock hold(lock_);
        return request_ ? request_->OnBrowse(requester, totalMatches, numberReturned, updateId) : S_OK;
    }
    HRESULT OnSearch(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override
    {
        std::shared_lock hold(lock_);
        return request_ ? request_->OnSearch(requester, totalMatches, numberReturned, updateId) : S_OK;
    }
    HRESULT OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object) override
    {
        std::shared_lock hold(lock_);
        return request_ ? request_->OnResultObject(requester, std::move(object)) : S_OK;
    }

private:
    std::shared_mutex lock_;
    IContentDirectorySink* request_;
};
