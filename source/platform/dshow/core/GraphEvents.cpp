/*
 * Queues graph events and tracks the end of a run. Add counts completions or queues an event,
 * signals ready_ for Take and posts to the window; a code that ends the run also sets ended_ for
 * WaitForEnd. ExpectCompletion has to precede the completions of a run, because it sets how many
 * are needed and clears the previous end.
 */
#include "platform/dshow/core/GraphEvents.h"

#include "platform/dshow/core/Codes.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"

GraphEvents::GraphEvents()
        : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          ended_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{}

void GraphEvents::Add(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    std::lock_guard lock(lock_);
    if (code == EC_COMPLETE) {
        // A set counts a repeated completion once: with two renderers expected, the same one
        // reporting twice leaves the size at 1 and nothing is queued.
        finished_.insert(param2);
        if (completeQueued_ || finished_.size() < renderers_)
            return;
        completeQueued_ = true;
        // The queued event speaks for the whole graph, so it names no renderer.
        param2 = 0;
    }
    if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
        endCode_ = code;
        SetEvent(ended_.Get());
    }
    queue_.push_back({code, param1, param2});
    SetEvent(ready_.Get());
    Post();
}

void GraphEvents::Post()
{
    if (window_)
        PostMessageW(reinterpret_cast<HWND>(window_), static_cast<UINT>(message_), 0, instance_);
}

HRESULT GraphEvents::Take(LONG* code, LONG_PTR* param1, LONG_PTR* param2, DWORD milliseconds)
{
    if (!code || !param1 || !param2)
        return E_POINTER;
    // Waits without the lock, since Add needs it to queue anything. A zero time-out skips the wait
    // and just polls.
    if (milliseconds && WaitForSingleObject(ready_.Get(), milliseconds) != WAIT_OBJECT_0)
        return E_ABORT;
    std::lock_guard lock(lock_);
    // Another Take may have emptied the queue between the wait and the lock.
    if (queue_.empty())
        return E_ABORT;
    auto event = queue_.front();
    queue_.pop_front();
    if (queue_.empty())
        ResetEvent(ready_.Get());
    *code = static_cast<LONG>(event[0]);
    *param1 = event[1];
    *param2 = event[2];
    return S_OK;
}

void GraphEvents::SetWindow(LONG_PTR window, LONG message, LONG_PTR instance)
{
    std::lock_guard lock(lock_);
    window_ = window;
    message_ = message;
    instance_ = instance;
    // Events that already wait are announced too.
    for (size_t i = 0; i < queue_.size(); ++i)
        Post();
}

void GraphEvents::ExpectCompletion(size_t renderers)
{
    std::lock_guard lock(lock_);
    renderers_ = renderers;
    finished_.clear();
    completeQueued_ = false;
    endCode_ = 0;
    ResetEvent(ended_.Get());
}

HRESULT GraphEvents::WaitForEnd(DWORD milliseconds, LONG* code)
{
    if (!code)
        return E_POINTER;
    const bool ended = WaitForSingleObject(ended_.Get(), milliseconds) == WAIT_OBJECT_0;
    std::lock_guard lock(lock_);
    *code = ended ? endCode_ : 0;
    return ended ? S_OK : E_ABORT;
}
