#pragma once
// One position of the engine's page stack: the page (counted; the page points back to
// its entry), the stream that keeps the bag its OnExit filled, the engine's resource
// checkpoint when the entry was pushed, the start-of-sequence and compacted flags, and
// the wait windows opened while the entry was the script context (each an
// IQueryProgressSink of the engine's wait window), guarded by the entry's own lock.
#include "Lumaro/library/HostInterfaces.h"
#include "Lumaro/ui/OsdEngine.h"
#include "platform/com/Stream.h"

#include <mutex>
#include <vector>

class PageStackEntry {
public:
    PageStackEntry() = default;
    PageStackEntry(const PageStackEntry&) = delete;
    PageStackEntry& operator=(const PageStackEntry&) = delete;

    // Closes the wait window with that key: 1 when there was one, else 0.
    int CloseWaitWindow(LONG key);
    void CloseWaitWindows();
    void FinishWaitWindows();
    // Attaches every wait window to the page's engine again.
    void AttachWaitWindows();

    Page* page = nullptr;
    ComPtr<IStream> stateStream;
    ResourceCheckpoint checkpoint;
    VARIANT_BOOL startSequence = VARIANT_FALSE;
    bool compacted = false;

private:
    std::mutex waitWindowLock_;
    std::vector<ComPtr<IQueryProgressSink>> waitWindows_;
};
