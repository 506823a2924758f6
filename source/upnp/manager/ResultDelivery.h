#pragma once
// The delivery of a request whose results are plain media objects (the remote playlist
// query, the web-service request): a result queue filled on any thread, drained on the
// UI thread into the result store, and the pending count that tells the progress sink
// "started" (Started), "progress" (Update, at the 1st, 101st, 201st ... result) and
// "done" (Finished).
//
// The store, the listener and the pending count are guarded by the request's lock,
// which the owner passes in; the queue has its own. A queued end marker lowers the
// pending count when it is drained, so "done" always follows the last result. When the
// delivery goes, queued objects are destroyed under the queue lock and the store is
// handed to the ReleaseQueue.
#include "common/ReleaseQueue.h"
#include "idl/QuerySink.h"
#include "idl/ResultListEvents.h"
#include "platform/com/ComPtr.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/window/WindowTypes.h"
#include "upnp/manager/NotificationQueue.h"
#include "upnp/manager/ResultRecord.h"

#include <atomic>
#include <memory>

class ResultDelivery {
public:
    explicit ResultDelivery(CriticalSection& requestLock);
    ~ResultDelivery();
    ResultDelivery(const ResultDelivery&) = delete;
    ResultDelivery& operator=(const ResultDelivery&) = delete;

    void SetSink(IQuerySink* sink);
    // Told OnItemInserted for every appended result when it offers IResultListEvents.
    void SetListener(IUnknown* listener);

    // "started" when nothing was pending; one more pending.
    void BeginPending();
    // When something is pending: one less, "done" when none is left.
    void EndPending();
    LONG PendingCount() const { return pending_.load(); }

    // Any thread: an object for the store, or the end marker.
    void Queue(HWND window, std::unique_ptr<MediaObject> object);
    void QueueEnd(HWND window);
    // UI thread: appends queued objects until empty or another message waits.
    void Drain(HWND window);

    LONG Count();
    // Under the request lock; null outside the store.
    const ResultRecord* At(LONG index);
    // The result faces' answers (ResultAnswers) for a position, under the request lock.
    HRESULT Title(LONG position, BSTR* title);
    HRESULT Property(LONG position, const wchar_t* property, const wchar_t* attribute, BSTR* value);
    HRESULT Item(LONG position, std::unique_ptr<MediaObject>* copy, IUnknown** origin);

private:
    struct Node {
        std::unique_ptr<MediaObject> object;
        bool end = false;
    };

    void Append(std::unique_ptr<MediaObject> object);

    CriticalSection& requestLock_;
    ComPtr<IQuerySink> sink_;
    ComPtr<IResultListEvents> listener_;
    std::atomic<LONG> pending_{0};
    std::unique_ptr<ReleasableArray<ResultRecord>> store_ = std::make_unique<ReleasableArray<ResultRecord>>();
    NotificationQueue<Node> queue_;
};
