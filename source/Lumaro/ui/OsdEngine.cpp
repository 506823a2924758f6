#include "Lumaro/ui/OsdEngine.h"

#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/sound/UiSound.h"
#include "Lumaro/ui/styles/EngineSkinState.h"
#include "common/GlobalPersist.h"
#include "common/PropertyBag.h"
#include "common/ScriptErrorLog.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "common/http/UrlHost.h"
#include "idl/ControlSite.h"
#include "medialib/store/ImageCache.h"
#include "platform/com/AsciiCase.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

namespace {

// The locale of the scripts' number and date conversions (en-US).
constexpr LCID kScriptLocale = 1033;

bool ReadUserFlag(const wchar_t* name)
{
    DWORD value = 0;
    Settings::GetDword(name, 0, &value);
    return value != 0;
}

template <class Interface>
HRESULT HandOut(Interface* face, IUnknown** item)
{
    *item = static_cast<IUnknown*>(face);
    if (face)
        face->AddRef();
    return S_OK;
}

} // namespace

// The debug face: given only while the debug flag is clear, so that script errors reach
// OnScriptError and no debugger is ever entered.
class OsdEngine::DebugSite final : public IActiveScriptSiteDebug32 {
public:
    explicit DebugSite(OsdEngine& engine) : engine_(engine) {}

    HRESULT QueryInterface(REFIID riid, void** object) override { return engine_.QueryInterface(riid, object); }
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    HRESULT GetDocumentContextFromPosition(DWORD, ULONG, ULONG, IDebugDocumentContext**) override { return E_NOTIMPL; }
    HRESULT GetApplication(IDebugApplication32**) override { return E_NOTIMPL; }
    HRESULT GetRootApplicationNode(IDebugApplicationNode**) override { return E_NOTIMPL; }
    HRESULT OnScriptErrorDebug(IActiveScriptErrorDebug*, BOOL* enterDebugger,
                               BOOL* callOnScriptErrorWhenContinuing) override
    {
        if (enterDebugger)
            *enterDebugger = engine_.debug_ ? TRUE : FALSE;
        if (callOnScriptErrorWhenContinuing)
            *callOnScriptErrorWhenContinuing = TRUE;
        return S_OK;
    }

private:
    OsdEngine& engine_;
};

OsdEngine::OsdEngine(OsdEngineLinks links)
        : resources_(*this, links.frame),
          debug_(links.debug),
          displayMode_(links.displayMode),
          frame_(links.frame),
          player_(std::move(links.player)),
          application_(std::move(links.application)),
          debugSite_(std::make_unique<DebugSite>(*this)),
          drawing_(new FrameState)
{
    resources_.SetSoundDisabled(ReadUserFlag(L"DisableSound"));
    disableAnimation_ = ReadUserFlag(L"DisableAnimation");
    if (links.settingsFactory)
        links.settingsFactory(*this, &settings_);
    stopEvent_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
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
    resources_.DestroySkin();
    stopEvent_.Reset();
    settings_ = nullptr;
    application_ = nullptr;
    resources_.DestroySounds();
    ClearHandOver();
}

HRESULT OsdEngine::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid == ILumaroOSD::Iid || riid == IUnknown::Iid)
        *object = static_cast<ILumaroOSD*>(this);
    else if (riid == IOsdDrawService::Iid)
        *object = static_cast<IOsdDrawService*>(this);
    else if (riid == IOsdScreenService::Iid)
        *object = static_cast<IOsdScreenService*>(this);
    else if (riid == IOsdEffectService::Iid)
        *object = static_cast<IOsdEffectService*>(&plugins_);
    else if (riid == IDispatch::Iid)
        *object = static_cast<IDispatch*>(static_cast<ILumaroOSD*>(this));
    else if (riid == IOsdHostCallback::Iid)
        *object = static_cast<IOsdHostCallback*>(&plugins_);
    else if (riid == IActiveScriptSite::Iid)
        *object = static_cast<IActiveScriptSite*>(this);
    else if (riid == IActiveScriptSiteWindow::Iid)
        *object = static_cast<IActiveScriptSiteWindow*>(this);
    else if (riid == IActiveScriptSiteInterruptPoll::Iid)
        *object = static_cast<IActiveScriptSiteInterruptPoll*>(this);
    else if (riid == IActiveScriptSiteDebug32::Iid) {
        if (debug_)
            return S_FALSE;
        *object = static_cast<IActiveScriptSiteDebug32*>(debugSite_.get());
    } else if (riid == IDispatchMemberInfo::Iid)
        *object = MemberInfoFace();
    return *object ? S_OK : E_NOINTERFACE;
}

HRESULT OsdEngine::GetScreenMode(LONG* posm)
{
    if (!posm)
        return E_POINTER;
    *posm = displayMode_;
    return S_OK;
}

HRESULT OsdEngine::GetPropertyBag(BSTR bstrName, ILumaroPropertyBag** ppbag)
{
    if (!ppbag)
        return E_POINTER;
    *ppbag = nullptr;
    const std::wstring name(BstrView(bstrName));
    if (name.empty())
        return PropertyBag::CreateInstance(ppbag);
    if (auto found = namedBags_.find(name); found != namedBags_.end())
        return found->second.CopyTo(ppbag);
    ComPtr<ILumaroPropertyBag> bag;
    const HRESULT hr = PropertyBag::CreateInstance(&bag, name);
    if (FAILED(hr))
        return hr;
    namedBags_.emplace(name, bag);
    *ppbag = bag.Detach();
    return S_OK;
}

void OsdEngine::LoadGlobalPersist()
{
    for (auto& [name, bag] : GlobalPersist::LoadAll())
        namedBags_[name] = bag;
}

HRESULT OsdEngine::GetParentalControl(ILumaroParentalControl** ppparental)
{
    if (!ppparental)
        return E_POINTER;
    *ppparental = &parental_;
    return S_OK;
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

HRESULT OsdEngine::GetLCID(LCID* lcid)
{
    if (!lcid)
        return E_POINTER;
    *lcid = kScriptLocale;
    return S_OK;
}

HRESULT OsdEngine::GetItemInfo(LPCOLESTR name, DWORD returnMask, IUnknown** item, ITypeInfo** typeInfo)
{
    if (typeInfo)
        *typeInfo = nullptr;
    if (returnMask & SCRIPTINFO_ITYPEINFO)
        return TYPE_E_ELEMENTNOTFOUND;
    if (!item || !(returnMask & SCRIPTINFO_IUNKNOWN))
        return S_OK;
    *item = nullptr;
    const std::wstring_view itemName = name ? name : L"";
    if (EqualsIgnoringAsciiCase(itemName, L"player"))
        return HandOut(player_.Get(), item);
    if (EqualsIgnoringAsciiCase(itemName, L"osd"))
        return HandOut(static_cast<ILumaroOSD*>(this), item);
    if (EqualsIgnoringAsciiCase(itemName, L"status")) {
        IDispatch* chromeScript = ChromeScriptDispatch();
        if (!chromeScript)
            return TYPE_E_ELEMENTNOTFOUND;
        return HandOut(chromeScript, item);
    }
    if (EqualsIgnoringAsciiCase(itemName, L"settings"))
        return HandOut(settings_.Get(), item);
    if (EqualsIgnoringAsciiCase(itemName, L"lumaro"))
        return HandOut(application_.Get(), item);
    if (EqualsIgnoringAsciiCase(itemName, L"control")) {
        if (!control_)
            return TYPE_E_ELEMENTNOTFOUND;
        return HandOut(control_.Get(), item);
    }
    return S_OK;
}

HRESULT OsdEngine::OnScriptError(IActiveScriptError* error)
{
    return LogScriptError(error);
}

HRESULT OsdEngine::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = frame_ ? frame_->GetHostWindow() : nullptr;
    return S_OK;
}

HRESULT OsdEngine::EnableModeless(BOOL enable)
{
    if (frame_)
        frame_->EnableHostWindow(enable);
    return S_OK;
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

void OsdEngine::ReapFinishedHandles()
{
    std::erase_if(watchedHandles_,
                  [](const UniqueHandle& handle) { return WaitForSingleObject(handle.Get(), 0) == WAIT_OBJECT_0; });
}

void OsdEngine::AddWatchedHandle(HANDLE handle)
{
    watchedHandles_.emplace_back(handle);
}

void OsdEngine::BeginWait()
{
    if (nestedWaitCount_++ == 0) {
        CriticalSectionLock hold(engineLock_);
        waitCursorCountdown_ = kWaitCursorDelay;
    }
}

void OsdEngine::EndWait()
{
    if (nestedWaitCount_ > 0)
        --nestedWaitCount_;
    if (nestedWaitCount_ != 0)
        return;
    CriticalSectionLock hold(engineLock_);
    if (waitCursorShown_) {
        ShowWaitCursorNested(false);
        waitCursorShown_ = false;
    }
    waitCursorCountdown_ = 0;
    stopWaitRequest_ = false;
}

void OsdEngine::ShowWaitCursorNested(bool show)
{
    CriticalSectionLock hold(engineLock_);
    if (show) {
        if (waitCursorNesting_++ == 0)
            ShowWaitCursorControl(true);
    } else if (waitCursorNesting_ > 0 && --waitCursorNesting_ == 0) {
        ShowWaitCursorControl(false);
    }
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
    namedBags_.clear();
    if (stopEvent_)
        SetEvent(stopEvent_.Get());
    printQueue_.Stop();
    printQueue_.Clear();
    application_ = nullptr;
    if (displayMode_ != osmVMR9) {
        CriticalSectionLock hold(engineLock_);
        drawing_->backSurface.Destroy();
    }
    resources_.ReleaseSoundDevice();
    resources_.ReleaseEffectExtensions();
    // Pictures from the network unused for a day leave the image cache.
    if (ImageCache* cache = purge && ImageCache::HasDbPath() ? ImageCache::ForCurrentThread() : nullptr) {
        if (const HRESULT hr = cache->ExpireOnlineEntries(); FAILED(hr))
            GetTraceLog().Error(hr, L"The image cache kept its expired pictures");
    }
    for (const UniqueHandle& handle : watchedHandles_)
        WaitForSingleObject(handle.Get(), INFINITE);
    watchedHandles_.clear();
    if (stopEvent_)
        ResetEvent(stopEvent_.Get());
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
