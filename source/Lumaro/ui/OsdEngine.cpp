/*
 * Builds the page engine from its links, answers interface requests for its parts, and starts and
 * stops its background workers. Most work is passed on: a request for a picture or a print becomes
 * a job on a queue, and QueryInterface hands out the part that implements the interface asked for.
 * Tickets tie a download to the image reference that wants it, so that it can be cancelled later.
 * Construction ends in the stop routine, and destruction stops image loading before the drawing
 * state and the skin are released.
 */
#include "Lumaro/ui/OsdEngine.h"

#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/resources/ImageRef.h"
#include "Lumaro/ui/sound/UiSound.h"
#include "Lumaro/ui/resources/EngineSkinState.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "common/http/UrlHost.h"
#include "idl/ControlSite.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/AsciiCase.h"

namespace {

bool ReadUserFlag(const wchar_t* name)
{
    DWORD value = 0;
    Settings::GetDword(name, 0, &value);
    return value != 0;
}

} // namespace

// Members are built in the order the class declares them, not the order of this list. The renderer
// therefore reads links.player before player_ takes it over by move; declaring player_ earlier
// would hand the renderer an empty pointer.
OsdEngine::OsdEngine(OsdEngineLinks links)
        : frameRenderer_(*this, engineLock_, links.frame, links.player.Get(), links.displayMode),
          drawService_(*this, engineLock_, frameRenderer_),
          resources_(*this, links.frame),
          debug_(links.debug),
          frame_(links.frame),
          player_(std::move(links.player)),
          application_(std::move(links.application)),
          script_(*this, links.frame),
          site_(*this, links.frame)
{
    resources_.SetSoundDisabled(ReadUserFlag(L"DisableSound"));
    disableAnimation_ = ReadUserFlag(L"DisableAnimation");
    // The factory receives the engine itself, so it runs only after all members are built.
    if (links.settingsFactory)
        links.settingsFactory(*this, &settings_);
    StopWorkerThreads(false);
}

OsdEngine::~OsdEngine()
{
    // No image-load job may hand a picture to a layer that goes below.
    imageLoadQueue_.Clear();
    imageLoadQueue_.Stop();
    // From here on CancelImageRequest returns early, so image references released below no longer
    // reach the thumbnail queue.
    destroying_ = true;
    // The draw lists' elements and the theme's pages and prototypes go while the engine
    // they reach is still whole.
    frameRenderer_.ReleaseDrawing();
    resources_.DestroySkin();
    settings_ = nullptr;
    application_ = nullptr;
    resources_.DestroySounds();
    pages_.ClearHandOver();
}

HRESULT OsdEngine::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // IUnknown and ILumaroOSD give the same pointer whichever part was asked, which keeps COM
    // identity comparisons valid. Each cast picks the right base before the address becomes a void
    // pointer.
    if (riid == ILumaroOSD::Iid || riid == IUnknown::Iid)
        *object = static_cast<ILumaroOSD*>(&script_);
    else if (riid == IOsdDrawService::Iid)
        *object = static_cast<IOsdDrawService*>(&drawService_);
    else if (riid == IOsdScreenService::Iid)
        *object = static_cast<IOsdScreenService*>(&drawService_);
    else if (riid == IOsdEffectService::Iid)
        *object = static_cast<IOsdEffectService*>(&plugins_);
    else if (riid == IDispatch::Iid)
        *object = static_cast<IDispatch*>(static_cast<ILumaroOSD*>(&script_));
    else if (riid == IOsdHostCallback::Iid)
        *object = static_cast<IOsdHostCallback*>(&plugins_);
    else if (riid == IActiveScriptSite::Iid)
        *object = static_cast<IActiveScriptSite*>(&site_);
    else if (riid == IActiveScriptSiteWindow::Iid)
        *object = static_cast<IActiveScriptSiteWindow*>(&site_);
    else if (riid == IActiveScriptSiteInterruptPoll::Iid)
        *object = static_cast<IActiveScriptSiteInterruptPoll*>(&site_);
    else if (riid == IActiveScriptSiteDebug32::Iid) {
        // S_FALSE passes a SUCCEEDED test, so a caller must check the returned pointer as well.
        if (debug_)
            return S_FALSE;
        *object = static_cast<IActiveScriptSiteDebug32*>(&site_);
    } else if (riid == IDispatchMemberInfo::Iid)
        *object = script_.MemberInfoFace();
    return *object ? S_OK : E_NOINTERFACE;
}

HRESULT OsdEngine::PrintPicture(BSTR bstrTitle, BSTR bstrPath)
{
    ::PrintPicture(printQueue_, bstrTitle, bstrPath);
    return S_OK;
}

HRESULT OsdEngine::CacheThumbnail(BSTR bstrUrl)
{
    auto job = std::make_unique<ThumbnailJob>();
    job->url = std::wstring(BstrView(bstrUrl));
    // A ticket of its own keeps this job from matching the key of another request when that one is
    // cancelled.
    job->key = RequestKey::FromTicket(TakeTicket());
    job->storeInCache = true;
    thumbnailQueue_.Add(std::move(job));
    return S_OK;
}

void OsdEngine::CancelImageRequest(const ImageRef& reference)
{
    // While the engine goes its queues are stopped and may be gone already.
    if (destroying_ || reference.requestedVersion == 0)
        return;
    CancelByKey(thumbnailQueue_, RequestKey::FromTicket(static_cast<std::uint64_t>(reference.requestedVersion)));
}

bool OsdEngine::IsTrustedHost(const wchar_t* url) const
{
    UrlHostParts parts;
    if (!url || !ParseUrlHost(url, parts) || parts.hasUserInfo || parts.hostEscaped)
        return false;
    for (const std::wstring& trusted : trustedHosts_) {
        // The whole host name must match: an entry "host" does not cover "sub.host".
        if (EqualsIgnoringAsciiCase(parts.host, trusted))
            return true;
    }
    return false;
}

bool OsdEngine::WorkersStopped() const
{
    return !pageQueue_.IsRunning() && !thumbnailQueue_.IsRunning() && !imageLoadQueue_.IsRunning()
        && !printQueue_.IsRunning();
}

HRESULT OsdEngine::StartWorkerThreads()
{
    // The list is evaluated in full before the loop starts, so all four queues are asked to start
    // even if an earlier one fails. The first failure in list order is returned, and the queues
    // that did start keep running.
    for (HRESULT hr : {pageQueue_.Start(), thumbnailQueue_.Start(), imageLoadQueue_.Start(), printQueue_.Start()}) {
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// UnloadAll stops the page, thumbnail and image-load workers, which leaves the print queue to be
// stopped here. The watches are told to stop early and waited for at the very end, after the other
// resources are released.
void OsdEngine::StopWorkerThreads(bool purge)
{
    UnloadAll();
    script_.ForgetNamedBags();
    script_.StopWatches();
    printQueue_.Stop();
    printQueue_.Clear();
    application_ = nullptr;
    if (frameRenderer_.DisplayMode() != osmVMR9) {
        // The render thread shares the drawing state, so the surface goes under the engine lock.
        CriticalSectionLock hold(engineLock_);
        frameRenderer_.Drawing().backSurface.Destroy();
    }
    resources_.ReleaseSoundDevice();
    resources_.ReleaseEffectExtensions();
    // Pictures from the network unused for a day leave the image cache.
    if (ImageCache* cache = purge && ImageCache::HasDbPath() ? ImageCache::ForCurrentThread() : nullptr) {
        if (const HRESULT hr = cache->ExpireOnlineEntries(); FAILED(hr))
            GetTraceLog().Error(hr, L"The image cache kept its expired pictures");
    }
    script_.WaitForWatches();
}

void OsdEngine::LogXmlParseError(LONG line, const wchar_t* reason, const wchar_t* sourceText)
{
    ITraceLog& log = GetTraceLog();
    // Holding the log's lock keeps the three lines together when other threads log too; a missing
    // text still gets its empty line.
    log.Lock();
    log.Info((L"line number " + std::to_wstring(line)).c_str());
    log.Info(reason ? reason : L"");
    log.Info(sourceText ? sourceText : L"");
    log.Unlock();
}

HRESULT OsdEngine::GetAppObject(ILumaro** application)
{
    if (!application)
        return E_POINTER;
    *application = ComPtr<ILumaro>(application_).Detach();
    return S_OK;
}

HRESULT OsdEngine::GetSettingsObject(ILumaroSettings** settings)
{
    if (!settings)
        return E_POINTER;
    *settings = ComPtr<ILumaroSettings>(settings_).Detach();
    return S_OK;
}
