#pragma once
// The page engine of one screen: the owner of the script-visible "osd" and of the Active
// Script site of every page script (script/), of the page stack and of navigation, of
// the four background queues, and the provider of the private services of OsdServices.h.
//
// The engine is not reference counted: AddRef and Release answer 0 on every face and
// change nothing. The frame alone creates it, runs StopWorkerThreads and destroys it.
// It lives on the interface thread; the workers touch it only through their job
// handlers and, for a finished page, through the hand-over slot under the engine lock
// (the page-creation queue's lock is taken before the engine lock; image layers cancel
// their image-load jobs while they hold the engine lock, so that worker takes the
// engine lock first). No lock is held while a page script runs.
//
// The page stack and navigation are the face PageStack (pages/PageStack.h, Pages());
// the tick (pages/OsdEngineTick) drives it, beside the Page object they drive.
#include "Lumaro/ui/EngineQueues.h"
#include "Lumaro/ui/OsdServices.h"
#include "Lumaro/ui/PrintQueue.h"
#include "Lumaro/ui/drawing/ControlRasterizer.h"
#include "Lumaro/ui/drawing/DrawService.h"
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/drawing/ImageAtlas.h"
#include "Lumaro/ui/script/OsdScriptObject.h"
#include "Lumaro/ui/script/ScriptSite.h"
#include "Lumaro/ui/pages/PageStack.h"
#include "Lumaro/ui/input/BusyState.h"
#include "Lumaro/ui/input/InputRouter.h"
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
class DeviceContext;
struct IBuddyControl;
struct IEffectStack;
struct ILumaroPage;
class ControlSite;
struct IControlSite;
struct IXMLDOMElement;
struct PageObjectEntry;
struct ResourceResolver;
struct ThemeSound;
class OsdEngine;
class Page;
class PageDownloader;
class PageStackEntry;
class Theme;
class UiSound;
struct EngineSkinState;
struct IStream;
struct IXMLDOMDocument;
struct ImageLoadSettings;
struct ImageResource;
struct NamedScriptObject;
struct PlayerHostInterface;
struct SoundResource;

// The frame as the engine reaches it: its redraw entry and its host window.
struct IOsdFrameLink {
    // Asks for a redraw (the tick's result code 1).
    virtual void Redraw() = 0;
    virtual HWND GetHostWindow() = 0;
    // Enables or disables the host window (a script's modal state).
    virtual void EnableHostWindow(BOOL enable) = 0;
    // Hides the mouse cursor (a command arrived).
    virtual void HideCursor() = 0;
    // Opens the frame's context menu (an unhandled right-button release).
    virtual void ShowContextMenu() = 0;
    // Plays dropped files: names each ended by a null character, the list by one more
    // (several files follow an empty folder name).
    virtual HRESULT PlayFiles(const wchar_t* names) = 0;
    // Starts the frame's screen saver (with its video when asked).
    virtual HRESULT StartScreenSaver(BOOL playVideo) = 0;
    // The host's callbacks (remote learning); null when the frame has none.
    virtual HostCallbacks* GetHostCallbacks() = 0;
    // The player's host face, whose display area and slideshow painting the software
    // frame uses; null when the frame has no player.
    virtual PlayerHostInterface* GetPlayerHost() = 0;

protected:
    ~IOsdFrameLink() = default;
};

// Makes the settings object of an engine (the frame provides it); null leaves the
// engine without one.
using SettingsObjectFactory = std::function<HRESULT(OsdEngine& engine, ILumaroSettings** settings)>;

// What the frame hands an engine at start. The folders end with "/". The frame and the
// display method are the engine's links, fixed when it is made: the render thread reads
// them while another thread starts the engine.
struct OsdEngineStartValues {
    ComPtr<ILumaroSettings> settings;
    // The library automation object, the script item "lumaro" (none for the start-up
    // screen's engine).
    ComPtr<ILumaro> application;
    std::wstring imageCachePath;
    // The skin root: themes, mods and language files.
    std::wstring programFolder;
    // Holds "Controls/", "Effects/" and "DataProviders/".
    std::wstring pluginFolder;
    LONG textSizeOffset = 0;
    LONG layoutSizes[4] = {};
    // Hundredths of a decibel (0 is full volume).
    LONG soundVolume = 0;
    bool debug = false;
    LONG transporterPlacement[3] = {};
    bool transporterHidden = false;
    // The main engine (not the start-up screen's).
    bool firstEngine = false;
};

struct OsdEngineLinks {
    IOsdFrameLink* frame = nullptr;
    // The player object of the frame, the script item "player".
    ComPtr<IUnknown> player;
    // The library automation object, the script item "lumaro".
    ComPtr<ILumaro> application;
    SettingsObjectFactory settingsFactory;
    // An OSDScreenMode.
    LONG displayMode = osmOverlay;
    // The debug flag of engine start: refuses the debug site.
    bool debug = false;
};

// What a stack entry records of the engine's resources when it is pushed (before its
// page's own resources become global), and what the engine returns to when a
// navigation replaces that entry: the atlas's free rectangles and pages, the lengths
// of the font, image-texture, image and sound tables, and their load counters. A font
// keeps its own made-or-not state, so fonts have no counter.
struct ResourceCheckpoint {
    ImageAtlas::Checkpoint atlas;
    size_t fontCount = 0;
    size_t imageTextureCount = 0;
    size_t imageCount = 0;
    size_t soundCount = 0;
    size_t loadedImageCount = 0;
    size_t packedImageCount = 0;
    size_t loadedTextureCount = 0;
    size_t processedTextureCount = 0;
    LONG loadedSoundCount = 0;
    bool operator==(const ResourceCheckpoint&) const = default;
};

struct EngineSkinStateDeleter {
    void operator()(EngineSkinState* state) const;
};

struct DrawList;
struct DrawVertex;
struct VideoVertex;
struct DibSurface;
struct RectF;
struct IDirect3DTexture9;

class DecodedImageCache;
struct DecodedImageCacheDeleter {
    void operator()(DecodedImageCache* cache) const;
};

class TextLayerHost;
class TextLayer;
class ImageLayer;
struct ImageRef;
struct FontHandle;

struct SoundResourceDeleter {
    void operator()(SoundResource* sound) const;
};
using SoundResourcePtr = std::unique_ptr<SoundResource, SoundResourceDeleter>;

class ImageCache;
class MediaObject;
class MediaStore;

// What the cover-art writer is given for a picture dropped on a library item.
struct DroppedCoverRequest {
    std::wstring name;
    // Handed on only with hasArtists.
    std::vector<std::wstring> artists;
    bool hasArtists = false;
    // -1 stores the picture beside the item's own file.
    int kind = -1;
    bool asRes = false;
    IStream* picture = nullptr;
    std::wstring artFolder;
    MediaStore* store = nullptr;
    ImageCache* imageCache = nullptr;
};

// What tests put in place of the engine's own behaviour, all empty in the program: a
// page's script object, a slow page load (run on the loading thread before the page is
// read), the transitions' observer, control and site creation, the sound player and
// the cover-art writer.
struct OsdEngineHooks {
    std::function<HRESULT(Page& page, ILumaroPage** scriptPage)> createScriptPage;
    std::function<void(const std::wstring& pageName)> beforePageLoad;
    std::function<void(Page& page, LONG kind)> startTransition;
    // Control creation of the control extensions: stores the control and its site in
    // the entry.
    std::function<HRESULT(const std::wstring& typeName, const std::wstring& nameSpace, Page& page,
                          PageObjectEntry& entry)>
        createControl;
    // A new control site for an element of the page (its layout groups).
    std::function<HRESULT(Page& page, IControlSite** site)> createControlSite;
    // Replaces the engine's interface-sound player.
    std::function<HRESULT(ThemeSound& sound, bool force)> playSound;
    // The cover-art writer of dropped pictures; empty: the library's own.
    std::function<HRESULT(MediaObject& object, const DroppedCoverRequest& request)> setDroppedCover;
    // Replaces the pause in which the Xcard board lets go of the screen before another
    // program starts.
    std::function<void(DWORD milliseconds)> handOverPause;
};

class OsdEngine final : public IOsdEffectService,
                        public IOsdHostCallback,
                        public PageCreateQueue::Owner,
                        public ThumbnailQueue::Owner,
                        public ImageLoadQueue::Owner {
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

    // IUnknown, in the order of the engine's faces; the debug site only while the
    // debug flag is clear (S_FALSE and null while it is set).
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }

    // The script object "osd" (script/OsdScriptObject.h), the owner of the script-facing
    // state, and the script site of every script the engine runs (script/ScriptSite.h).
    OsdScriptObject& Script() { return script_; }
    const OsdScriptObject& Script() const { return script_; }
    ScriptSite& Site() { return site_; }

    // What the osd object asks of the page stack, the chrome, input, the sound player and
    // the queues.
    HRESULT Navigate(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag, VARIANT_BOOL fStartSequence,
                     VARIANT_BOOL fAsync);
    HRESULT NavigateJump(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag, VARIANT_BOOL fStartSequence,
                         VARIANT_BOOL fChangePage);
    HRESULT EndSequence();
    HRESULT GetCurrentPage(BSTR* pbstrPage);
    HRESULT Back(LONG nStep);
    HRESULT IsTop(VARIANT_BOOL* pf);
    HRESULT IsBottom(VARIANT_BOOL* pf);
    HRESULT GoBottom();
    HRESULT Refresh();
    // The interface sounds' volume, hundredths of a decibel.
    HRESULT SetSoundVolume(LONG lVolume);
    HRESULT GetSoundVolume(LONG* plVolume);
    HRESULT IsOSDOn(VARIANT_BOOL* pf);
    HRESULT ShowOSD(VARIANT_BOOL f);
    HRESULT PrintPicture(BSTR bstrTitle, BSTR bstrPath);
    HRESULT CacheThumbnail(BSTR bstrUrl);

    // IOsdEffectService (styles/OsdEngineExtensions.cpp): nothing to create while no
    // effect extension is loaded.
    HRESULT CreateEffects(PropertyTableList* tables) override;

    // IOsdHostCallback.
    HRESULT CreateWaitWindow(IQueryProgressSink** window) override;
    HRESULT PrintNow(const PrintJob* job) override;
    // Runs the image-load job at once (drawing/OsdEngineImageLoads.cpp).
    HRESULT LoadImageNow(ImageLoadJob* job) override;

    // The page-creation, thumbnail and image-load jobs, on their workers.
    HRESULT RunJob(PageCreateJob& job, std::mutex& queueLock) override;
    HRESULT RunJob(ThumbnailJob& job, std::mutex& queueLock) override;
    HRESULT RunJob(ImageLoadJob& job, std::mutex& queueLock) override;

    // Creates an effect through the effect extensions, with the engine as its host; E_FAIL
    // when none creates it.
    HRESULT CreateEffectObject(const wchar_t* name, const wchar_t* nameSpace, IUnknown** effect);

    // Engine start and the run-time switches of theme, language and text size
    // (OsdEngineStart.cpp). Theme and language names are folder and file names of the
    // skin root: an empty name, one holding "/", "\\" or NUL, and "." or ".." are refused.
    // Stores the values, starts the workers, loads the plug-ins and the trusted hosts;
    // once per engine (E_UNEXPECTED after that).
    HRESULT Start(const OsdEngineStartValues& values);
    // Layers the default theme, the chosen one and the mods into the global theme,
    // indexes their pages, loads "status.page" as the chrome and shows "main.page".
    HRESULT LoadTheme(const std::wstring& themeName);
    // Reads every mod folder's "classes.style"; the first failure ends them.
    HRESULT LoadModStyles(const std::wstring& modsFolder, PageDownloader* downloader);
    // The language's file of the skin root, then those of the mods; S_OK.
    HRESULT LoadStringTables(const std::wstring& language, bool addMissingOnly);
    // Fills the string table from one language file (with addMissingOnly an id already
    // there keeps its text); the load's error when the file cannot be read.
    HRESULT LoadLanguageXml(const std::wstring& path, bool addMissingOnly);
    // Nothing for the current name; a theme that fails to load is logged and the
    // previous one loaded again, and the failure is returned.
    HRESULT SetTheme(const std::wstring& themeName);
    // Empties and refills the string table (English fills what another language lacks);
    // null is the missing name.
    HRESULT SetLanguage(const wchar_t* language);
    // The interface language's name; empty before one is chosen.
    std::wstring LanguageName() const;
    HRESULT SetTextSize(LONG offset);
    // The value names of the machine key "TrustedHosts" below the product key.
    void ReadTrustedHosts();
    const std::vector<std::wstring>& TrustedHosts() const { return trustedHosts_; }
    const std::wstring& ThemeName() const { return themeName_; }
    // True once Start has run.
    bool Started() const { return started_; }
    bool RightToLeftReading() const { return rightToLeft_; }
    LONG TextSizeOffset() const { return textSizeOffset_; }

    // Skin wiring (styles/): the global theme, the plug-in lists and the skin folders'
    // resolvers, made at their first use (the engine start's plug-in and theme load, on
    // the interface thread).
    Theme& GlobalTheme();
    // Loads pluginRoot's "Controls/", "Effects/" and "DataProviders/" and every sub-folder
    // of programFolder's "mods/" (as data providers), each in byte order of the names,
    // then collects the providers' script objects; S_OK.
    HRESULT LoadExtensions(const std::wstring& pluginRoot, const std::wstring& programFolder);
    // E_FAIL whatever happened (callers ignore it).
    HRESULT CollectNamedObjects();
    const std::vector<NamedScriptObject>& NamedObjects();
    // A control of the plug-ins with a new site of the engine and page (none for a theme's
    // prototype); the result of creation, else that of the control's SetSite.
    HRESULT CreateControl(const wchar_t* elementName, const wchar_t* nameSpace, Page* page, IControlElement** control);
    // The one resolver of a skin folder (keyed exactly, without a trailing "/").
    ComPtr<ResourceResolver> GetResourceResolver(const std::wstring& folder);
    // The default theme's folder, whose resolver is every skin file's fallback.
    void SetDefaultThemeFolder(const std::wstring& folder);
    // That fallback (resolver B of skin attributes); none before the folder is set.
    ResourceResolver* DefaultResolver();
    // Opens a skin file, or a web address of a trusted host, as a stream; base receives
    // the folder part (a web address's query and fragment are never part of it). An
    // untrusted host gives 0x88880005, a failed download 0x88880006; failures log
    // "Failed to open " + path.
    HRESULT ResolvePageUrl(const std::wstring& path, PageDownloader* downloader, DWORD flags, std::wstring* base,
                           IStream** stream);
    // Reads a style file into the global theme, or a style file named relative to base
    // (a web address stays as it is) into theme. A file that does not open or parse logs
    // "Failed to load style XML" and the parser's lines, and gives the failure.
    HRESULT LoadStyleFile(const std::wstring& path, ResourceResolver* resolverA, PageDownloader* downloader);
    HRESULT LoadStyleXml(Theme& theme, const std::wstring& fileName, const std::wstring& base,
                         ResourceResolver* resolverA, PageDownloader* downloader);
    // A document whose root is not "style" changes nothing.
    HRESULT ParseStyleDocument(IXMLDOMDocument* document, const std::wstring& base, ResourceResolver* resolverA,
                               Theme& theme, PageDownloader* downloader);
    // Reads the sections into theme, the current theme meanwhile; the first failing
    // section ends the file with its failure.
    HRESULT ParseStyle(IXMLDOMElement* root, const std::wstring& base, ResourceResolver* resolverA, Theme& theme,
                       PageDownloader* downloader);
    // The "controls" section into the current theme: a class whose control no plug-in
    // creates logs "Control class ... cannot be created" and the section goes on.
    HRESULT DefineControls(IXMLDOMElement* section, ResourceResolver* resolverA, ResourceResolver* resolverB);
    // The "pages" section: E_UNEXPECTED for a "page" without "class".
    HRESULT ParsePageClasses(IXMLDOMElement* section, const std::wstring& base, ResourceResolver* resolverA,
                             PageDownloader* downloader);

    // The page stack and navigation (pages/PageStack*.cpp).
    PageStack& Pages() { return pages_; }
    const PageStack& Pages() const { return pages_; }
    // Unloads the pages, stops the page-creation, thumbnail and image-load workers, then
    // forgets the page index, the held input and the hand-over and destroys the resource
    // tables (pages/OsdEngineNavigation.cpp).
    void UnloadAll();
    void SetOsdVisible(bool visible);
    void LoadPendingSounds();
    // Appends a sound to the engine's table; it is loaded by the next LoadPendingSounds.
    SoundResource& AddSound(const std::wstring& name);
    // The sounds a page read while it loaded join the engine's table as it is shown;
    // under the engine lock.
    void AdoptPageSounds(Page* page);
    // Counts an acquisition of a picture, texture, font or sound; under the engine lock.
    void CountAcquisition() { ++acquisitions_; }
    // After an atlas rebuild, each stack entry's atlas checkpoint made again by packing
    // the images below its mark, bottom first (pages/OsdEngineCheckpoint.cpp).
    void RepackAtlasCheckpoints();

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


    // Services the engine answers for control sites (pages/OsdEngineSiteServices.cpp).
    // The language strings by id, compared exactly.
    std::unordered_map<std::wstring, std::wstring>& StringTable() { return strings_; }
    // A "$" + id + "$" text replaced by the id's string; any other text, and an unknown
    // id, as it is. A new BSTR.
    HRESULT LookupString(const wchar_t* text, BSTR* result) const;
    // The page's controls of the comma list that answer IBuddyControl.
    HRESULT GetBuddies(Page& page, const wchar_t* idList, LONG* count, IBuddyControl*** buddies);
    // Plays a site's sound: nothing while the focus-change counter is raised, sounds
    // are disabled or muted; a throttled, unforced sound within the guard time is
    // dropped. Either way the guard restarts at 200 ms.
    HRESULT PlaySiteSound(ThemeSound* sound, bool force, bool throttled);
    // Plays a theme sound's wave through the interface-sound player: nothing without a
    // loaded sound or a sound device, nor, unless forced, while the player keeps
    // interface sounds silent.
    HRESULT PlaySound(ThemeSound* sound, bool force);
    // Whether a site's control sound of this kind is throttled; E_INVALIDARG for a kind
    // outside 0 to 5.
    static HRESULT IsThrottledSoundKind(LONG kind, bool* throttled);
    void SetControlSoundsMuted(bool muted) { controlSoundsMuted_ = muted; }
    // The page script's OnControlNotify for a site's control, the depth raised; nothing
    // without a page.
    HRESULT NotifyPage(Page* page, IControlElement* control, LONG code, const VARIANT& param1, const VARIANT& param2,
                       VARIANT* result);
    // The page script's OnSelect for a control, the depth raised.
    HRESULT SelectControl(Page* page, IDispatch* control);

    OsdEngineHooks& Hooks() { return hooks_; }
    // The engine's resources now, as a stack entry records them.
    ResourceCheckpoint TakeCheckpoint();
    LONG SoundGuardCountdown() const { return soundGuardCountdown_; }
    void SetSoundGuardCountdown(LONG milliseconds) { soundGuardCountdown_ = milliseconds; }
    std::uint64_t TakeTicket() { return ticket_++; }
    // The debug flag of engine start.
    bool DebugFlag() const { return debug_; }
    // The engine lock, for the faces' state that the tick and the workers share.
    CriticalSection& EngineLock() const { return engineLock_; }
    bool WorkersStopped() const;
    // True while a page-creation job waits or runs.
    bool IsCreatingPage() const { return pageQueue_.HasWork(); }
    // Queues a page-creation job; cancels every waiting or running one (true when one was).
    HRESULT QueuePageCreation(std::unique_ptr<PageCreateJob> job) { return pageQueue_.Add(std::move(job)); }
    bool CancelPageCreation() { return pageQueue_.Clear(); }
    // Logs a page or style file's parse error as three lines: the line number, the
    // parser's reason and the line's text.
    static void LogXmlParseError(LONG line, const wchar_t* reason, const wchar_t* sourceText);

    // Skins: the theme that definitions are read into and looked up in now.
    Theme* CurrentTheme() const { return currentTheme_; }
    void SetCurrentTheme(Theme* theme) { currentTheme_ = theme; }

    // The viewport and the layer order that groups set while they draw.
    // The pointer capture.

    // What control sites ask of the engine (skin/OsdEngineSiteCalls.cpp): YieldPage starts
    // the page's yield transition (yield set) or its end; IsChromeShown reads whether the
    // chrome shows; GetPlayerItemInfo forwards to the player's host face (kind 0: the
    // current item's resource, its part's resource and whether it is still being opened;
    // kind 1: the slideshow's picture), empty texts and 0 without a player. IsRightToLeft
    // reads the language's reading order.
    HRESULT YieldPage(Page& page, LONG yield);
    HRESULT IsChromeShown(LONG* shown);
    HRESULT GetPlayerItemInfo(LONG kind, BSTR* firstText, BSTR* secondText, LONG* flag);
    HRESULT IsRightToLeft(LONG* rightToLeft);
    // Interns a sound by its file name (compared exactly: it is a path); while a page
    // loads, a new sound is also listed for that page, whose load reads it.
    HRESULT AcquireSound(const wchar_t* file, SoundResource** sound);

    // The decoded image cache (resources/OsdEngineImageCache.cpp): storing a picture
    // (with persist also in the image cache database), finding one that is still
    // fresh, and filling the cache from the database at the main engine's start.
    HRESULT CacheImage(const std::wstring& path, IStream* stream, bool online, std::int64_t time, DWORD size,
                       bool persist, IStream** cached);
    HRESULT FindCachedImage(const std::wstring& path, IStream** stream);
    HRESULT PreloadCachedImages();
    // Fills a picture reference: with a picture at once; else from the decoded cache
    // (useCache), by reading a library resource or an existing file now (without
    // asynchronous), or by a thumbnail job, which a request without asynchronous waits
    // 5 ms for. delivered is set when the picture came from the cache.
    HRESULT RequestImage(ImageRef& reference, const std::wstring& name, bool useCache, bool asynchronous,
                         IStream* picture, bool* delivered);
    // Takes up a picture delivered for the reference's request as its current one (a
    // new request with it); E_UNEXPECTED when the reference was closed.
    HRESULT RefreshImage(ImageRef& reference);
    // A resource of the image library of the folder whose resolver the engine holds;
    // no stream (E_FAIL) before that folder has a resolver (styles/OsdEngineExtensions.cpp).
    HRESULT LoadImageFromLibrary(const std::wstring& folder, const std::wstring& name, LONG type, IStream** stream);
    // Made on first use, from any thread.
    DecodedImageCache& DecodedImages();

    // A new effect stack over the site's effects; overlayMode 1 for its overlay stack
    // (effects/OsdEngineEffectStacks.cpp).
    HRESULT CreateEffectStack(ControlSite* site, LONG overlayMode, IEffectStack** stack);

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
    // The interface sound device, unless sound is disabled or it exists.
    HRESULT OpenSoundDevice();
    // The interface-sound player; none while no device is open.
    const UiSound* SoundPlayer() const { return soundPlayer_.get(); }
    // Lets the interface sound device go (a system suspend).
    void ReleaseSoundDevice();
    // The live "DisableSound": a change lets the device go and, enabled, opens it again.
    void SetSoundDisabled(bool disabled);
    bool SoundDisabled() const { return disableSound_; }
    // The live "DisableAnimation".
    void SetAnimationDisabled(bool disabled) { disableAnimation_ = disabled; }
    bool AnimationDisabled() const { return disableAnimation_; }


    // Cancels the reference's queued download.
    void CancelImageRequest(const ImageRef& reference);
    // Image-load jobs (drawing/OsdEngineImageLoads.cpp), queued and cancelled by their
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
    friend class Page;

    EngineSkinState& Skin();

public:
    // The resource checkpoints of the page stack (pages/OsdEngineCheckpoint.cpp): the
    // return to a checkpoint, which destroys what was acquired since; after an atlas
    // rebuild, each entry's atlas checkpoint made again by packing the images below its
    // mark, bottom first; the resources a page acquired while it loaded, destroyed when
    // it goes without being shown.
    void RestoreCheckpoint(const ResourceCheckpoint& checkpoint);
    // Back's pages are removed while the page left still draws its exit: their
    // resources go with that page (FreeLeftResources), when nothing was acquired since.
    void KeepLeftCheckpoint(const ResourceCheckpoint& checkpoint);
    void FreeLeftResources();
    // Destroys every resource table, the atlas and its device pages (UnloadAll).
    void ReleaseResourceTables();
    void ReleaseLoadingResources(Page* page);
    // The global theme lets go of the resources about to be destroyed.
    void ForgetResources(const std::unordered_set<const void*>& gone);

private:
    // Engine lock: the hand-over slot, the countdowns and the wait-cursor count.
    mutable CriticalSection engineLock_;

    // The frame composition and the draw service with the text and image layers of
    // controls and the text layers' host, before the pages so that they outlive the
    // controls that let their layers go.
    FrameRenderer frameRenderer_;
    DrawService drawService_;
    friend class ImageLayer;
    friend class HostTextObject;
    friend class HostPictureObject;
    // Set as the destructor starts: the queues go before the pages' layers do.
    bool destroying_ = false;
    // Set by an image-load job that filled its slot; the next tick asks for a redraw.
    std::atomic<bool> imageLoadsArrived_{false};

    // Page stack.
    PageStack pages_{*this};

    // Skin.
    Theme* currentTheme_ = nullptr;
    std::unique_ptr<EngineSkinState, EngineSkinStateDeleter> skin_;
    bool debug_ = false;

    // Resource tables: the sounds (in acquisition order).
    std::vector<SoundResourcePtr> sounds_;
    LONG loadedSoundCount_ = 0;
    // The sounds of pages still loading; they join the table when the page is shown.
    std::unordered_map<Page*, std::vector<SoundResourcePtr>> loadingSounds_;
    // Every acquisition of a picture, texture, font or sound, counted under the engine
    // lock (an acquisition may share an entry the tables already hold).
    std::uint64_t acquisitions_ = 0;
    // The checkpoint of the lowest entry Back removed while the page left still plays
    // its exit, and the acquisition count then: the engine returns to it when that page
    // goes, unless something was acquired meanwhile.
    std::optional<ResourceCheckpoint> leftCheckpoint_;
    std::uint64_t acquisitionsWhenLeft_ = 0;
    std::size_t stackSizeWhenLeft_ = 0;

    // Visibility.
    bool osdShown_ = false;

    // Waits.
    BusyState waits_{*this};
    LONG soundGuardCountdown_ = 0;

    // Screen.
    bool rightToLeft_ = false;
    LONG textSizeOffset_ = 0;
    LONG soundVolume_ = 0;
    bool started_ = false;
    std::wstring programFolder_;
    std::wstring themeName_;
    std::optional<std::wstring> languageName_;
    // Guards languageName_ between its writers and the workers' downloads that name it.
    mutable std::mutex languageLock_;
    std::unique_ptr<UiSound> soundPlayer_;

    // Settings read at construction.
    bool disableSound_ = false;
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

    // Language strings.
    std::unordered_map<std::wstring, std::wstring> strings_;
    bool controlSoundsMuted_ = false;

    std::uint64_t ticket_ = 1;
    OsdEngineHooks hooks_;

    std::once_flag decodedImagesOnce_;
    std::unique_ptr<DecodedImageCache, DecodedImageCacheDeleter> decodedImages_;



    // Input.
    InputRouter input_{*this};

    // Last, so they stop before the state their jobs touch goes.
    PrintJobHandler printHandler_;
    PageCreateQueue pageQueue_{*this};
    ThumbnailQueue thumbnailQueue_{*this};
    ImageLoadQueue imageLoadQueue_{*this};
    PrintQueue printQueue_{printHandler_};
};
