// The engine's side of the page stack: the script object's moves along it, the OSD's
// visibility, the page-creation worker's job, unloading everything, and the sound table
// pages fill.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/pages/SoundResource.h"

HRESULT OsdEngine::Navigate(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag, VARIANT_BOOL fStartSequence,
                            VARIANT_BOOL fAsync)
{
    return pages_.Navigate(bstrPage, param1, param2, propbag, fStartSequence, fAsync);
}

HRESULT OsdEngine::NavigateJump(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag,
                                VARIANT_BOOL fStartSequence, VARIANT_BOOL fChangePage)
{
    return pages_.NavigateJump(bstrPage, param1, param2, propbag, fStartSequence, fChangePage);
}

HRESULT OsdEngine::Back(LONG nStep)
{
    return pages_.Back(nStep);
}

HRESULT OsdEngine::EndSequence()
{
    return pages_.EndSequence();
}

HRESULT OsdEngine::GetCurrentPage(BSTR* pbstrPage)
{
    return pages_.GetCurrentPage(pbstrPage);
}

HRESULT OsdEngine::IsTop(VARIANT_BOOL* pf)
{
    return pages_.IsTop(pf);
}

HRESULT OsdEngine::IsBottom(VARIANT_BOOL* pf)
{
    return pages_.IsBottom(pf);
}

HRESULT OsdEngine::GoBottom()
{
    return pages_.GoBottom();
}

HRESULT OsdEngine::Refresh()
{
    // Without a frame there is nothing to redraw, and the call still succeeds.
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
    // Any nonzero value shows the OSD, so a caller passing 1 gets the same as VARIANT_TRUE (-1).
    SetOsdVisible(f != VARIANT_FALSE);
    return S_OK;
}

void OsdEngine::SetOsdVisible(bool visible)
{
    // Asking for the state already held ends here, so a repeated call does not start the show or
    // hide transition again.
    if (osdShown_ == visible)
        return;
    osdShown_ = visible;
    if (Page* current = pages_.CurrentPage())
        current->StartTransition(visible ? kShow : kHide);
}

HRESULT OsdEngine::RunJob(PageCreateJob& job, std::mutex& queueLock)
{
    Page* page = nullptr;
    // The page is loaded before either lock is taken, so a slow load does not keep other threads
    // waiting on the queue or the engine.
    const HRESULT hr = pages_.LoadPage(job.pageName, job.param1, job.param2, job.propertyBag.Get(), &job, &page);
    std::lock_guard queueHold(queueLock);
    CriticalSectionLock engineHold(engineLock_);
    // The flag is read with both locks held, after the load. A cancelled job hands nothing over:
    // the page reference it owns is released here, and the load's result is still returned.
    if (job.cancelled) {
        if (page)
            page->Release();
        return hr;
    }
    // A failed load is handed over too, with its result and whatever page pointer LoadPage left,
    // which may be null.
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
        // Cleared only after the page queue was stopped, because a job still running until then
        // could hand over another page. RunJob fills the hand-over under this same lock.
        CriticalSectionLock hold(engineLock_);
        pages_.ClearHandOver();
    }
    Resources().ReleaseResourceTables();
}

