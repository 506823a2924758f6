#pragma once
// The hand-over of a request's results from the threads that receive them to the UI
// thread. Any thread posts a node: appended under the queue's own lock, WM_USER posted
// to the request's window when the queue was empty, and every tenth post the posting
// thread yields so the UI thread gets to drain. The UI thread drains in slices: after
// each node it gives way when another message (posted or sent) waits in its queue,
// posting WM_USER again so the rest follows; nothing else runs inside a drain. Nodes
// still queued are destroyed under the lock when the queue goes.
#include "platform/kernel/CriticalSection.h"
#include "platform/window/WindowTypes.h"

#include <atomic>
#include <deque>
#include <optional>

namespace NotificationQueueDetail {
// Posts WM_USER to the window; a window already gone is ignored.
void Wake(HWND window);
// Yields the processor on every tenth call of the counter.
void YieldEveryTenth(std::atomic<unsigned>& posts);
// Whether a message waits in the calling thread's queue; delivers nothing.
bool MessageWaiting();
}

template <class Node>
class NotificationQueue {
public:
    NotificationQueue() = default;
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;
    ~NotificationQueue() { Clear(); }

    void Post(HWND window, Node node)
    {
        bool wasEmpty = false;
        {
            CriticalSectionLock hold(lock_);
            wasEmpty = nodes_.empty();
            nodes_.push_back(std::move(node));
        }
        if (wasEmpty)
            NotificationQueueDetail::Wake(window);
        NotificationQueueDetail::YieldEveryTenth(posts_);
    }

    // Hands the oldest nodes to handle, one at a time outside the lock, until the queue
    // is empty or another message waits (WM_USER is then posted again).
    template <class Handle>
    void Drain(HWND window, Handle handle)
    {
        while (std::optional<Node> node = Take()) {
            handle(std::move(*node));
            if (NotificationQueueDetail::MessageWaiting()) {
                NotificationQueueDetail::Wake(window);
                return;
            }
        }
    }

    std::optional<Node> Take()
    {
        CriticalSectionLock hold(lock_);
        if (nodes_.empty())
            return std::nullopt;
        std::optional<Node> node{std::move(nodes_.front())};
        nodes_.pop_front();
        return node;
    }

    // Destroys the queued nodes under the lock.
    void Clear()
    {
        CriticalSectionLock hold(lock_);
        nodes_.clear();
    }

private:
    CriticalSection lock_;
    std::deque<Node> nodes_;
    std::atomic<unsigned> posts_{0};
};
