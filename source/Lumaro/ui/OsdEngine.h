#pragma once
// The page engine of one screen. It ties its faces together; each face is a class of
// its own with its own state, in the folder of its concern, made here with what it
// needs and handed out by one accessor:
// - Script(), Site() (script/): the script object "osd" (events, named bags, dialogs
//   and notifications, parental control, started programs) and the Active Script
//   site of every page script.
// - Pages() (pages/): the page stack, navigation, the page index and the page clocks.
// - Waits(), Input() (input/): the busy state, waits and wait cursors; commands, keys,
//   the pointer, drops and the chrome's placement.
// - Frame(), Draw() (drawing/): frame composition (device, draw lists, viewport and
//   sizes, fonts and images) and the draw and screen services with the controls'
//   text and image layers.
// - Resources(), Plugins() (resources/, plugins/): the theme, string table, sounds,
//   decoded images and resource checkpoints; the effect service, the host callbacks
//   and the extensions.
// The engine keeps construction, the links, start and the theme load, the four
// background queues and their jobs, the tick and the lock.
//
// A new script method of "osd" is declared on OsdScriptObject (the script's interface)
// and calls the face whose state it touches; a service for control sites goes on the
// face that owns its state (the draw and screen services on DrawService).
//
// The engine is not reference counted: every face's AddRef and Release answer 0 and
// its QueryInterface is the engine's. The frame alone creates it, runs
// StopWorkerThreads and destroys it.
//
// The engine lock (engineLock_, handed to the faces by EngineLock()) guards what the
// interface thread shares with the render thread and the workers: the hand-over slot,
// the countdowns, the wait-cursor count and the drawing state. The engine lives on the
// interface thread; the workers touch it only through their job handlers and, for a
// finished page, through the hand-over slot under the engine lock. Order: the
// page-creation queue's lock is taken before the engine lock; image layers cancel their
// image-load jobs while they hold the engine lock, so that worker takes the engine lock
// first. No lock is held while a page script runs.
#include "Lumaro/ui/EngineQueues.h"
#include "Lumaro/ui/OsdEngineLinks.h"
#include "Lumaro/ui/OsdServices.h"
#include "Lumaro/ui/PrintQueue.h"
#include "Lumaro/ui/drawing/ControlRasterizer.h"
#include "Lumaro/ui/drawing/DrawService.h"
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/drawing/ImageAtlas.h"
#include "Lumaro/ui/input/BusyState.h"
#include "Lumaro/ui/input/InputRouter.h"
#include "Lumaro/ui/pages/PageStack.h"
#include "Lumaro/ui/plugins/PluginServices.h"
#include "Lumaro/ui/resources/ThemeResources.h"
#include "Lumaro/ui/script/OsdScriptObject.h"
#include "Lumaro/ui/script/ScriptSite.h"
#include "idl/ControlInterfaces.h"
#include "idl/HostCallbacks.h"
#include "idl/LoadingAbort.h"
#include "idl/Lumaro.h"
#include "idl/LumaroOSD.h"
#include "idl/LumaroSettings.h"
#include "idl/LumaroUIControls.h"
#include "idl/OSDScreenMode.h"
#include "idl/SkinAttributes.h"
#include "platform/com/Stream.h"
#include "platform/com/Variant.h"
#include "platform/d3dmath/D3DX9Math.h"
#include "platform/kernel/CriticalSection.h"
#include "platform/shell/DataObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct IDirect3DDevice9;
struct IBuddyControl;
struct IControlElement;
class Page;
struct ImageRef;
struct ImageLoadJob;
struct PageCreateJob;
struct ThumbnailJob;

class OsdEngine final : public PageCreateQueue::Owner, public ThumbnailQueue::Owner, public ImageLoadQueue::Owner {
public:
    // Transition kinds of Page::StartTransition.
    static constexpr LONG kEnterForward = 4;
    static constexpr LONG kExitForward = 5;
    static constexpr LONG kEnterBackward = 6;
    static constexpr LONG kExitBackward = 7;
    static constexpr LONG kShow = 8;
    static constexpr LONG kHide = 9;

    // Ends by running the stop routine once, so every worker starts stopped.
    explicit OsdEngine(OsdEngineLinks links);
    ~OsdEngine();
    OsdEngine(const OsdEngine&) = delete;
    OsdEngine& operator=(const OsdEngine&) = delete;

    // The faces' interfaces, which every face's QueryInterface answers from here (IUnknown
    // is the osd object's); the debug site only while the debug flag is clear (S_FALSE
    // and null while it is set).
    HRESULT QueryInterface(REFIID riid, void** object);

    // The script object "osd" (script/OsdScriptObject.h), the owner of the script-facing
    // state, and the script site of every script the engine runs (script/ScriptSite.h).
    OsdScriptObject& Script() { return script_; }
    const OsdScriptObject& Script() const { return script_; }
    ScriptSite& Site() { return site_; }

    // What the osd object asks of the engine: the page shown again, the OSD's visibility,
    // printing and thumbnails.
    HRESULT Refresh();
    HRESULT IsOSDOn(VARIANT_BOOL* pf);
    HRESULT ShowOSD(VARIANT_BOOL f);
    HRESULT PrintPicture(BSTR bstrTitle, BSTR bstrPath);
    HRESULT CacheThumbnail(BSTR bstrUrl);

    // The effect service, the host callbacks and the extensions (plugins/).
    PluginServices& Plugins() { return plugins_; }

    // The page-creation, thumbnail and image-load jobs, on their workers.
    HRESULT RunJob(PageCreateJob& job, std::mutex& queueLock) override;
    HRESULT RunJob(ThumbnailJob& job, std::mutex& queueLock) override;
    HRESULT RunJob(ImageLoadJob& job, std::mutex& queueLock) override;

    // Engine start and the run-time switches of theme and text size (OsdEngineStart.cpp).
    // Theme names are folder names of the skin root: an empty name, one holding "/",
    // "\\" or NUL, and "." or ".." are refused.
    // Stores the values, starts the workers, loads the plug-ins and the trusted hosts;
    // once per engine (E_UNEXPECTED after that).
    HRESULT Start(const OsdEngineStartValues& values);
    // Layers the default theme, the chosen one and the mods into the global theme,
    // indexes their pages, loads "status.page" as the chrome and shows "main.page".
    HRESULT LoadTheme(const std::wstring& themeName);
    // Reads every mod folder's "classes.style"; the first failure ends them.
    HRESULT LoadModStyles(const std::wstring& modsFolder, PageDownloader* downloader);
    // Nothing for the current name; a theme that fails to load is logged and the
    // previous one loaded again, and the failure is returned.
    HRESULT SetTheme(const std::wstring& themeName);
    HRESULT SetTextSize(LONG offset);
    // The value names of the machine key "TrustedHosts" below the product key.
    void ReadTrustedHosts();
    const std::vector<std::wstring>& TrustedHosts() const { return trustedHosts_; }
    const std::wstring& ThemeName() const { return themeName_; }
    // True once Start has run.
    bool Started() const { return started_; }
    LONG TextSizeOffset() const { return textSizeOffset_; }

    // The theme, the string table, the sounds, the decoded images and the resource
    // checkpoints (resources/).
    ThemeResources& Resources() { return resources_; }

    // The page stack and navigation (pages/PageStack*.cpp).
    PageStack& Pages() { return pages_; }
    const PageStack& Pages() const { return pages_; }
    // Unloads the pages, stops the page-creation, thumbnail and image-load workers, then
    // forgets the page index, the held input and the hand-over and destroys the resource
    // tables (OsdEngineNavigation.cpp).
    void UnloadAll();
    void SetOsdVisible(bool visible);

    // Advances the clocks, the pages and the countdowns by elapsed milliseconds; code
    // receives 0 nothing, 1 redraw, 2/3 OSD shown/hidden, 4/5 dialog up/gone (display
    // mode 2 only).
    void Tick(IDirect3DDevice9* device, DWORD elapsed, LONG* code);

    // Starts the four workers (engine start, and the first three again after a theme
    // switch); E_FAIL when a thread cannot be made.
    HRESULT StartWorkerThreads();
    // The stop routine: unloads pages and resources, empties the named bags, stops the
    // four workers and waits for every watch thread. purge also trims the image cache.
    void StopWorkerThreads(bool purge);
    // True when the URL's host equals a trusted host name, in any letter case.
    bool IsTrustedHost(const wchar_t* url) const;
    void SetTrustedHosts(std::vector<std::wstring> hosts) { trustedHosts_ = std::move(hosts); }

    // The waits, the busy state and the wait cursors (input/BusyState.h).
    BusyState& Waits() { return waits_; }
    const BusyState& Waits() const { return waits_; }
    // The script items "lumaro" and "settings", with a reference.
    HRESULT GetAppObject(ILumaro** application);
    HRESULT GetSettingsObject(ILumaroSettings** settings);
    // The links the script site hands out as its items "player", "settings" and
    // "lumaro", without a reference; null without one.
    IUnknown* PlayerObject() const { return player_.Get(); }
    ILumaroSettings* SettingsObject() const { return settings_.Get(); }
    ILumaro* ApplicationObject() const { return application_.Get(); }

    // Services the engine answers for control sites (OsdEngineSiteServices.cpp).
    // The page's controls of the comma list that answer IBuddyControl.
    HRESULT GetBuddies(Page& page, const wchar_t* idList, LONG* count, IBuddyControl*** buddies);
    // The page script's OnControlNotify for a site's control, the depth raised; nothing
    // without a page.
    HRESULT NotifyPage(Page* page, IControlElement* control, LONG code, const VARIANT& param1, const VARIANT& param2,
                       VARIANT* result);
    // The page script's OnSelect for a control, the depth raised.
    HRESULT SelectControl(Page* page, IDispatch* control);

    OsdEngineHooks& Hooks() { return hooks_; }
    // The engine lock, for the faces' steps that run under it.
    CriticalSection& EngineLock() const { return engineLock_; }
    // Set as the destructor starts: the drawing state and the queues are going.
    bool Destroying() const { return destroying_; }
    std::uint64_t TakeTicket() { return ticket_++; }
    // The debug flag of engine start.
    bool DebugFlag() const { return debug_; }
    bool WorkersStopped() const;
    // True while a page-creation job waits or runs.
    bool IsCreatingPage() const { return pageQueue_.HasWork(); }
    // Queues a page-creation job; cancels every waiting or running one (true when one was).
    HRESULT QueuePageCreation(std::unique_ptr<PageCreateJob> job) { return pageQueue_.Add(std::move(job)); }
    bool CancelPageCreation() { return pageQueue_.Clear(); }
    // Logs a page or style file's parse error as three lines: the line number, the
    // parser's reason and the line's text.
    static void LogXmlParseError(LONG line, const wchar_t* reason, const wchar_t* sourceText);

    // What control sites ask of the engine (OsdEngineSiteCalls.cpp): YieldPage starts
    // the page's yield transition (yield set) or its end; IsChromeShown reads whether the
    // chrome shows; GetPlayerItemInfo forwards to the player's host face (kind 0: the
    // current item's resource, its part's resource and whether it is still being opened;
    // kind 1: the slideshow's picture), empty texts and 0 without a player.
    HRESULT YieldPage(Page& page, LONG yield);
    HRESULT IsChromeShown(LONG* shown);
    HRESULT GetPlayerItemInfo(LONG kind, BSTR* firstText, BSTR* secondText, LONG* flag);

    // Picture requests (OsdEngineImageJobs.cpp).
    // Fills a picture reference: with a picture at once; else from the decoded cache
    // (useCache), by reading a library resource or an existing file now (without
    // asynchronous), or by a thumbnail job, which a request without asynchronous waits
    // 5 ms for. delivered is set when the picture came from the cache.
    HRESULT RequestImage(ImageRef& reference, const std::wstring& name, bool useCache, bool asynchronous,
                         IStream* picture, bool* delivered);
    // Takes up a picture delivered for the reference's request as its current one (a
    // new request with it); E_UNEXPECTED when the reference was closed.
    HRESULT RefreshImage(ImageRef& reference);

    // Frame composition and the draw and screen services (drawing/FrameRenderer.h,
    // drawing/DrawService.h).
    FrameRenderer& Frame() { return frameRenderer_; }
    const FrameRenderer& Frame() const { return frameRenderer_; }
    DrawService& Draw() { return drawService_; }
    const DrawService& Draw() const { return drawService_; }

    // Small operations (OsdEngineOperations.cpp).
    // True while the OSD is shown.
    bool OsdShown() const { return osdShown_; }
    // The frame the engine was made for, or null.
    IOsdFrameLink* FrameLink() const { return frame_; }
    // Shows or hides the page's control of that id; nothing without one.
    static void ShowPageControl(Page* page, const wchar_t* id, bool show);
    // The current page's control of that id, else the chrome page's; null without either.
    // Pages may carry their own wait cursor and loading indicator; the chrome page's
    // serve every page that does not.
    ComPtr<ILumaroControl> PageOrChromeControl(const wchar_t* id) const;
    // Gives the player its display area, then the chrome and the current page their
    // overscan margins, laying them out again at the raster size (without a current
    // page only the display area).
    void ApplyScreenAspect();
    // The player's display area: the screen and output sizes with their pixel aspect; in
    // the Xcard mode the TV frame the player reports as both.
    void SetPlayerDisplayArea();
    // The live "DisableAnimation".
    void SetAnimationDisabled(bool disabled) { disableAnimation_ = disabled; }
    bool AnimationDisabled() const { return disableAnimation_; }

    // Cancels the reference's queued download.
    void CancelImageRequest(const ImageRef& reference);
    // Image-load jobs (OsdEngineImageJobs.cpp), queued and cancelled by their
    // slot version under the engine lock; a job that fills its slot makes the next tick
    // ask for a redraw.
    HRESULT QueueImageLoad(std::unique_ptr<ImageLoadJob> job);
    void CancelImageLoad(std::int64_t version);
    std::size_t QueuedImageLoads() const;

    // Input: commands, keys, the pointer, drops and the chrome's placement (input/InputRouter.h).
    InputRouter& Input() { return input_; }
    const InputRouter& Input() const { return input_; }

private:
    // The steps of a theme load: the style files and the page index (under the engine
    // lock for a switch), then the chrome page and "main.page" (their scripts run).
    HRESULT LoadThemeStyles(const std::wstring& themeName);
    HRESULT ShowThemePages(HRESULT result);
    // Registers every "*.page" file of the folder, in name order.
    void EnumPages(const std::wstring& folder);
    // The same for every sub-folder of the folder.
    void EnumPageFolders(const std::wstring& folder);

    // Engine lock: the hand-over slot, the countdowns and the wait-cursor count.
    mutable CriticalSection engineLock_;

    // The frame composition and the draw service with the text and image layers of
    // controls and the text layers' host, before the pages so that they outlive the
    // controls that let their layers go.
    FrameRenderer frameRenderer_;
    DrawService drawService_;
    // Set as the destructor starts: the queues go before the pages' layers do.
    bool destroying_ = false;
    // Set by an image-load job that filled its slot; the next tick asks for a redraw.
    std::atomic<bool> imageLoadsArrived_{false};

    // Page stack.
    PageStack pages_{*this};

    // Skin.
    ThemeResources resources_;
    bool debug_ = false;

    // Visibility.
    bool osdShown_ = false;

    // Waits.
    BusyState waits_{*this};

    // Screen.
    LONG textSizeOffset_ = 0;
    bool started_ = false;
    std::wstring themeName_;

    // Settings read at construction.
    bool disableAnimation_ = false;
    ComPtr<ILumaroSettings> settings_;

    // Links. The frame is never written after construction.
    IOsdFrameLink* const frame_;
    ComPtr<IUnknown> player_;
    ComPtr<ILumaro> application_;
    std::vector<std::wstring> trustedHosts_;
    // The script faces: the osd object (the programs the pages started and the handles
    // the engine watches among its state) and the script site.
    OsdScriptObject script_;
    ScriptSite site_;

    std::uint64_t ticket_ = 1;
    OsdEngineHooks hooks_;
    PluginServices plugins_{*this};
    // Input.
    InputRouter input_{*this};

    // Last, so they stop before the state their jobs touch goes.
    PrintJobHandler printHandler_;
    PageCreateQueue pageQueue_{*this};
    ThumbnailQueue thumbnailQueue_{*this};
    ImageLoadQueue imageLoadQueue_{*this};
    PrintQueue printQueue_{printHandler_};
};
