#include "Lumaro/ui/OsdEngine.h"

#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/resources/ImageRef.h"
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
        : frameRenderer_(*this, engineLock_, links.frame, links.player.Get(), links.displayMode),
          drawService_(*this, engineLock_, frameRenderer_),
          debug_(links.debug),
          frame_(links.frame),
          player_(std::move(links.player)),
          application_(std::move(links.application)),
          debugSite_(std::make_unique<DebugSite>(*this))
{
    disableSound_ = ReadUserFlag(L"DisableSound");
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
    frameRenderer_.ReleaseDrawing();
    skin_.reset();
    stopEvent_.Reset();
    settings_ = nullptr;
    application_ = nullptr;
    sounds_.clear();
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
        *object = static_cast<IOsdDrawService*>(&drawService_);
    else if (riid == IOsdScreenService::Iid)
        *object = static_cast<IOsdScreenService*>(&drawService_);
    else if (riid == IOsdEffectService::Iid)
        *object = static_cast<IOsdEffectService*>(this);
    else if (riid == IDispatch::Iid)
        *object = static_cast<IDispatch*>(static_cast<ILumaroOSD*>(this));
    else if (riid == IOsdHostCallback::Iid)
        *object = static_cast<IOsdHostCallback*>(this);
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
    *posm = frameRenderer_.DisplayMode();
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

void OsdEngine::CancelImageRequest(const ImageRef& reference)
{
    // While the engine goes its queues are stopped and may be gone already.
    if (destroying_ || reference.requestedVersion == 0)
        return;
    CancelByKey(thumbnailQueue_, RequestKey::FromTicket(static_cast<std::uint64_t>(reference.requestedVersion)));
}

HRESULT OsdEngine::PrintNow(const PrintJob* job)
{
    return job ? PrintPictureNow(*job) : E_POINTER;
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
    if (frameRenderer_.DisplayMode() != osmVMR9) {
        CriticalSectionLock hold(engineLock_);
        frameRenderer_.Drawing().backSurface.Destroy();
    }
    ReleaseSoundDevice();
    if (skin_)
        skin_->effects.Clear();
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
