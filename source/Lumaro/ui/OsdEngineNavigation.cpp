// The engine's side of the page stack: the page shown again, the OSD's visibility, the
// page-creation worker's job and unloading everything.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/pages/SoundResource.h"

// Connects the page stack with the frame, the OSD's visibility and the worker queues. Pages load
// on a worker without the engine lock and are handed over under it, and unloading empties and
// stops the queues before the page and resource tables go.
HRESULT OsdEngine::Refresh()
{
    if (frame_)
        frame_->Redraw();
    return S_OK;
}

HRESULT OsdEngine::IsOSDOn(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = osdShown_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT OsdEngine::ShowOSD(VARIANT_BOOL f)
{
    SetOsdVisible(f != VARIANT_FALSE);
    return S_OK;
}

void OsdEngine::SetOsdVisible(bool visible)
{
    if (osdShown_ == visible)
        return;
    // Stored before the transition starts, and also when no page is open; a repeated call with the
    // same value starts nothing.
    osdShown_ = visible;
    if (Page* current = pages_.CurrentPage())
        current->StartTransition(visible ? kShow : kHide);
}

HRESULT OsdEngine::RunJob(PageCreateJob& job, std::mutex& queueLock)
{
    Page* page = nullptr;
    const HRESULT hr = pages_.LoadPage(job.pageName, job.param1, job.param2, job.propertyBag.Get(), &job, &page);
    // The queue's lock is taken before the engine's, and both stay held so that no cancellation
    // can fall between the check and the hand-over.
    std::lock_guard queueHold(queueLock);
    CriticalSectionLock engineHold(engineLock_);
    if (job.cancelled) {
        // A cancelled job still owns the page it loaded; a failed load may have left none.
        if (page)
            page->Release();
        return hr;
    }
    pages_.HandOver(job, hr, page);
    waits_.EndAsyncCursor();
    return hr;
}

void OsdEngine::UnloadAll()
{
    Waits().HideLoadingProgress(false);
    pages_.UnloadPages();
    pageQueue_.Clear();
    thumbnailQueue_.Clear();
    imageLoadQueue_.Clear();
    pageQueue_.Stop();
    thumbnailQueue_.Stop();
    imageLoadQueue_.Stop();
    pages_.ClearPageTable();
    pages_.SetCreatingPage(false);
    Input().ClearHeldInput();
    {
        // The worker fills the hand-over under this same lock.
        CriticalSectionLock hold(engineLock_);
        pages_.ClearHandOver();
    }
    Resources().ReleaseResourceTables();
}
