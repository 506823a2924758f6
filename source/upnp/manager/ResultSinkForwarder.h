#pragma once
// Passes the answers of a request's actions on to the request while it lives, and
// holds no reference to it. Detach waits for an answer being passed on; afterwards
// answers are dropped (result objects destroyed). Answers from several threads pass at
// the same time: a request that gets an answer at once on its own thread, under its own
// lock, must not wait here for another thread's answer that waits for that lock. So no
// lock is held while an answer passes: the answers under way are counted instead, and
// the forwarder's lock is never held around the request's.
#include "platform/com/ComObject.h"
#include "upnp/soap/ContentDirectorySinkDefaults.h"

#include <condition_variable>
#include <mutex>

class ResultSinkForwarder final : public ComObject<ContentDirectorySinkDefaults> {
public:
    explicit ResultSinkForwarder(IContentDirectorySink* request) : request_(request) {}

    void Detach()
    {
        std::unique_lock hold(lock_);
        request_ = nullptr;
        idle_.wait(hold, [this] { return passing_ == 0; });
    }

    HRESULT OnError(IUnknown* requester, HRESULT error) override
    {
        return Pass([&](IContentDirectorySink* request) { return request->OnError(requester, error); });
    }
    HRESULT OnBrowse(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override
    {
        return Pass([&](IContentDirectorySink* request) {
            return request->OnBrowse(requester, totalMatches, numberReturned, updateId);
        });
    }
    HRESULT OnSearch(IUnknown* requester, ULONG totalMatches, ULONG numberReturned, ULONG updateId) override
    {
        return Pass([&](IContentDirectorySink* request) {
            return request->OnSearch(requester, totalMatches, numberReturned, updateId);
        });
    }
    HRESULT OnResultObject(IUnknown* requester, std::unique_ptr<MediaObject>&& object) override
    {
        return Pass([&](IContentDirectorySink* request) { return request->OnResultObject(requester, std::move(object)); });
    }

private:
    // Hands the answer to the request while it is attached; S_OK (and the answer
    // dropped) after Detach.
    template <typename Answer>
    HRESULT Pass(Answer&& answer)
    {
        IContentDirectorySink* request = nullptr;
        {
            std::lock_guard hold(lock_);
            if (!request_)
                return S_OK;
            request = request_;
            ++passing_;
        }
        const HRESULT hr = answer(request);
        std::lock_guard hold(lock_);
        if (--passing_ == 0)
            idle_.notify_all();
        return hr;
    }

    std::mutex lock_;
    std::condition_variable idle_;
    int passing_ = 0;
    IContentDirectorySink* request_;
};
