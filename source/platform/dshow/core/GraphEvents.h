#pragma once
// The graph's event queue: events of three values in arrival order, a manual-reset
// event that is set while the queue holds any, and an optional window that gets one
// posted message (wParam 0, lParam the caller's value) for each event queued.
// EC_COMPLETE is held back until every renderer of the running graph has sent it,
// then queued once. The queued EC_COMPLETE, EC_ERRORABORT and EC_USERABORT also end
// the run for WaitForEnd, which takes nothing from the queue.
#include "platform/dshow/core/Types.h"
#include "platform/kernel/Handle.h"

#include <array>
#include <deque>
#include <mutex>
#include <set>

class GraphEvents {
public:
    GraphEvents();

    // A renderer's EC_COMPLETE names the renderer in param2.
    void Add(LONG code, LONG_PTR param1, LONG_PTR param2);
    // E_ABORT when no event came within the time-out.
    HRESULT Take(LONG* code, LONG_PTR* param1, LONG_PTR* param2, DWORD milliseconds);
    HANDLE Handle() const { return ready_.Get(); }
    // Waits up to the time-out for the run to end: S_OK with the code that ended it,
    // E_ABORT with code 0 when it has not ended.
    HRESULT WaitForEnd(DWORD milliseconds, LONG* code);
    void SetWindow(LONG_PTR window, LONG message, LONG_PTR instance);
    // Starts a new count of finished renderers (a run or a seek); the run has not ended.
    void ExpectCompletion(size_t renderers);

private:
    void Post();

    std::mutex lock_;
    std::deque<std::array<LONG_PTR, 3>> queue_;
    UniqueHandle ready_;
    UniqueHandle ended_;
    LONG endCode_ = 0;
    LONG_PTR window_ = 0;
    LONG message_ = 0;
    LONG_PTR instance_ = 0;
    size_t renderers_ = 0;
    std::set<LONG_PTR> finished_;
    bool completeQueued_ = false;
};
