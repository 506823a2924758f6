#include "Lumaro/ui/OsdEngine.h"

#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/sound/UiSound.h"
#include "Lumaro/ui/styles/EngineSkinState.h"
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

OsdEngine::OsdEngine(OsdEngineLinks links)
        : debug_(links.debug),
          displayMode_(links.displayMode),
          frame_(links.frame),
          player_(std::move(links.player)),
          application_(std::move(links.application)),
          script_(*this, links.frame),
          site_(*this, links.frame),
          drawing_(new FrameState)
{
    disableSound_ = ReadUserFlag(L"DisableSound");
    disableAnimation_ = ReadUserFlag(L"DisableAnimation");
    if (links.settingsFactory)
        links.settingsFactory(*this, &settings_);
    StopWorkerThreads(false);
}

OsdEngine::~OsdEngine()
{
    // No image-load job may hand a picture to a layer that goes below.
    imageLoadQueue_.Clear();
    imageLoadQueue_.Stop();
    destroying_ = true;
    // The draw lists' elements and the theme's pages and prototypes go while the engine
    // they reach is still whole.
    drawing_.reset();
    skin_.reset();
    settings_ = nullptr;
    application_ = nullptr;
    sounds_.clear();
    pages_.ClearHandOver();
}

HRESULT OsdEngine::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid == ILumaroOSD::Iid || riid == IUnknown::Iid)
        *object = static_cast<ILumaroOSD*>(&script_);
    else if (riid == IOsdDrawService::Iid)
        *object = static_cast<IOsdDrawService*>(this);
    else if (riid == IOsdScreenService::Iid)
        *object = static_cast<IOsdScreenService*>(this);
    else if (riid == IOsdEffectService::Iid)
        *object = static_cast<IOsdEffectService*>(this);
    else if (riid == IDispatch::Iid)
        *object = static_cast<IDispatch*>(static_cast<ILumaroOSD*>(&script_));
    else if (riid == IOsdHostCallback::Iid)
        *object = static_cast<IOsdHostCallback*>(this);
    else if (riid == IActiveScriptSite::Iid)
        *object = static_cast<IActiveScriptSite*>(&site_);
    else if (riid == IActiveScriptSiteWindow::Iid)
        *object = static_cast<IActiveScriptSiteWindow*>(&site_);
    else if (riid == IActiveScriptSiteInterruptPoll::Iid)
        *object = static_cast<IActiveScriptSiteInterruptPoll*>(&site_);
    else if (riid == IActiveScriptSiteDebug32::Iid) {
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
    job->key = RequestKey::FromTicket(TakeTicket());
    job->storeInCache = true;
    thumbnailQueue_.Add(std::move(job));
    return S_OK;
}

HRESULT OsdEngine::PrintNow(const PrintJob* job)
{
    return job ? PrintPictureNow(*job) : E_POINTER;
}

HRESULT OsdEngine::GetPageTime(IControlElement* control, float* seconds)
{
    if (!seconds)
        return E_POINTER;
    *seconds = 0.0f;
    ComPtr<IControlSite> site;
    if (!control || FAILED(control->GetSite(&site)) || !site)
        return E_FAIL;
    return site->GetPageTime(seconds);
}

HRESULT OsdEngine::RasterToScreen(float x, float y, float* screenX, float* screenY)
{
    if (!screenX || !screenY)
        return E_POINTER;
    if (rasterWidth_ <= 0 || rasterHeight_ <= 0 || screenWidth_ <= 0 || screenHeight_ <= 0)
        return E_UNEXPECTED;
    const float outputWidth = static_cast<float>(outputWidth_);
    const float outputHeight = static_cast<float>(outputHeight_);
    *screenX =
        (x * outputWidth / static_cast<float>(rasterWidth_) - outputWidth * 0.5f) / static_cast<float>(screenWidth_);
    *screenY = (y * outputHeight / static_cast<float>(rasterHeight_) - outputHeight * 0.5f)
        / static_cast<float>(screenHeight_);
    return S_OK;
}

HRESULT OsdEngine::GetRasterSize(LONG* width, LONG* height)
{
    if (!width || !height)
        return E_POINTER;
    *width = rasterWidth_;
    *height = rasterHeight_;
    return S_OK;
}

HRESULT OsdEngine::GetStoredRect(BOOL second, LONG* x, LONG* y, LONG* width, LONG* height)
{
    if (!x || !y || !width || !height)
        return E_POINTER;
    const LONG* rect = second ? secondRect_ : groupRect_;
    *x = rect[0];
    *y = rect[1];
    *width = rect[2];
    *height = rect[3];
    return S_OK;
}

HRESULT OsdEngine::SetGroupRect(LONG left, LONG top, LONG width, LONG height, BOOL second)
{
    LONG* rect = second ? secondRect_ : groupRect_;
    rect[0] = left;
    rect[1] = top;
    rect[2] = width;
    rect[3] = height;
    return S_OK;
}

HRESULT OsdEngine::IsAnimationDisabled(BOOL* disabled)
{
    if (!disabled)
        return E_POINTER;
    *disabled = disableAnimation_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT OsdEngine::UsesSurfaceOutput(BOOL flag, BOOL* result)
{
    if (!result)
        return E_POINTER;
    *result = flag && displayMode_ != osmVMR9 ? TRUE : FALSE;
    return S_OK;
}

void OsdEngine::SetRasterSize(LONG width, LONG height, LONG outputWidth, LONG outputHeight)
{
    rasterWidth_ = width;
    rasterHeight_ = height;
    outputWidth_ = outputWidth;
    outputHeight_ = outputHeight;
}

void OsdEngine::SetScreenSize(LONG width, LONG height)
{
    screenWidth_ = width;
    screenHeight_ = height;
}

bool OsdEngine::IsTrustedHost(const wchar_t* url) const
{
    UrlHostParts parts;
    if (!url || !ParseUrlHost(url, parts) || parts.hasUserInfo || parts.hostEscaped)
        return false;
    for (const std::wstring& trusted : trustedHosts_) {
        if (EqualsIgnoringAsciiCase(parts.host, trusted))
            return true;
    }
    return false;
}

float OsdEngine::GetAdjustedAspectRatio()
{
    CriticalSectionLock hold(engineLock_);
    const auto adjust = static_cast<LONG>(Settings::MainProcessRecord().aspectRatioAdjust);
    const float factor =
        adjust <= 0 ? static_cast<float>(adjust + 100) / 100.0f : 100.0f / static_cast<float>(100 - adjust);
    return factor > 0.0f ? screenAspectRatio_ / factor : screenAspectRatio_;
}

void OsdEngine::SetScreenAspectRatio(float ratio)
{
    CriticalSectionLock hold(engineLock_);
    screenAspectRatio_ = ratio;
}

bool OsdEngine::WorkersStopped() const
{
    return !pageQueue_.IsRunning() && !thumbnailQueue_.IsRunning() && !imageLoadQueue_.IsRunning()
        && !printQueue_.IsRunning();
}

HRESULT OsdEngine::StartWorkerThreads()
{
    for (HRESULT hr : {pageQueue_.Start(), thumbnailQueue_.Start(), imageLoadQueue_.Start(), printQueue_.Start()}) {
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void OsdEngine::StopWorkerThreads(bool purge)
{
    UnloadAll();
    script_.ForgetNamedBags();
    script_.StopWatches();
    printQueue_.Stop();
    printQueue_.Clear();
    application_ = nullptr;
    if (displayMode_ != osmVMR9) {
        CriticalSectionLock hold(engineLock_);
        drawing_->backSurface.Destroy();
    }
    ReleaseSoundDevice();
    if (skin_)
        skin_->effects.Clear();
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
    log.Lock();
    log.Info((L"line number " + std::to_wstring(line)).c_str());
    log.Info(reason ? reason : L"");
    log.Info(sourceText ? sourceText : L"");
    log.Unlock();
}
