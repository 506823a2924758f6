#pragma once
// One position of the engine's page stack: the page (counted; the page points back to
// its entry), the stream that keeps the bag its OnExit filled, the engine's resource
// checkpoint when the entry was pushed, the start-of-sequence and compacted flags, and
// the wait windows opened while the entry was the script context, guarded by the
// entry's own lock. Windows still listed when the entry goes are closed then.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/WaitWindow.h"
#include "platform/com/Stream.h"

#include <mutex>
#include <vector>

class PageStackEntry {
public:
    PageStackEntry() = default;
    ~PageStackEntry();
    PageStackEntry(const PageStackEntry&) = delete;
    PageStackEntry& operator=(const PageStackEntry&) = delete;

    // Lists a wait window made for this entry.
    void AddWaitWindow(ComPtr<WaitWindow> window);
    // Closes and drops that wait window: 1 when the entry listed it, else 0.
    int CloseWaitWindow(WaitWindow* window);
    void CloseWaitWindows();
    // Ends the windows' waits and progress in the engine (the page is left).
    void FinishWaitWindows();
    // Attaches every wait window to the engine again (the page is back).
    void AttachWaitWindows(OsdEngine* engine);

    Page* page = nullptr;
    ComPtr<IStream> stateStream;
    ResourceCheckpoint checkpoint;
    VARIANT_BOOL startSequence = VARIANT_FALSE;
    bool compacted = false;

private:
    std::mutex waitWindowLock_;
    std::vector<ComPtr<WaitWindow>> waitWindows_;
};
