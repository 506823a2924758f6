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
    osdShown_ = visible;
    if (Page* current = pages_.CurrentPage())
        current->StartTransition(visible ? kShow : kHide);
}

HRESULT OsdEngine::RunJob(PageCreateJob& job, std::mutex& queueLock)
{
    Page* page = nullptr;
    const HRESULT hr = pages_.LoadPage(job.pageName, job.param1, job.param2, job.propertyBag.Get(), &job, &page);
    std::lock_guard queueHold(queueLock);
    CriticalSectionLock engineHold(engineLock_);
    if (job.cancelled) {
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
        CriticalSectionLock hold(engineLock_);
        pages_.ClearHandOver();
    }
    ReleaseResourceTables();
}

SoundResource& OsdEngine::AddSound(const std::wstring& name)
{
    SoundResourcePtr sound(new SoundResource);
    sound->name = name;
    sounds_.push_back(std::move(sound));
    return *sounds_.back();
}

HRESULT OsdEngine::AcquireSound(const wchar_t* file, SoundResource** sound)
{
    if (!sound)
        return E_POINTER;
    *sound = nullptr;
    if (!file || !*file)
        return S_OK;
    // A page loading on the page-creation worker acquires its sounds while the interface
    // thread may load or read the table.
    Page* const loadingPage = pages_.LoadingPage();
    CriticalSectionLock hold(engineLock_);
    ++acquisitions_;
    for (const SoundResourcePtr& held : sounds_) {
        if (held->name == file) {
            *sound = held.get();
            return S_OK;
        }
    }
    try {
        if (!loadingPage) {
            // The next LoadPendingSounds reads it.
            *sound = &AddSound(file);
            return S_OK;
        }
        // A new sound of a loading page is the page's until the page is shown: the page
        // reads it with its other sounds, and takes it along when it goes unshown.
        for (SoundResource* own : loadingPage->Sounds()) {
            if (own->name == file) {
                *sound = own;
                return S_OK;
            }
        }
        std::vector<SoundResourcePtr>& owned = loadingSounds_[loadingPage];
        SoundResourcePtr added(new SoundResource);
        added->name = file;
        owned.push_back(std::move(added));
        loadingPage->Sounds().push_back(owned.back().get());
        *sound = owned.back().get();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void OsdEngine::LoadPendingSounds()
{
    CriticalSectionLock hold(engineLock_);
    const SoundLoadContext context{this, nullptr};
    for (std::size_t index = static_cast<std::size_t>(loadedSoundCount_); index < sounds_.size(); ++index)
        sounds_[index]->Load(context);
    loadedSoundCount_ = static_cast<LONG>(sounds_.size());
}

void OsdEngine::AdoptPageSounds(Page* page)
{
    CriticalSectionLock hold(engineLock_);
    if (auto found = loadingSounds_.find(page); found != loadingSounds_.end()) {
        for (SoundResourcePtr& sound : found->second)
            sounds_.push_back(std::move(sound));
        loadingSounds_.erase(found);
        loadedSoundCount_ = static_cast<LONG>(sounds_.size());
    }
}
