#pragma once
// The page engine of one screen. One object is at once the script-visible "osd"
// (ILumaroOSD), the Active Script site of every page script, the owner of the page
// stack and of navigation, of the four background queues, and the provider of the
// private services of OsdServices.h.
//
// The engine is not reference counted: AddRef and Release answer 0 on every face and
// change nothing. The frame alone creates it, runs StopWorkerThreads and destroys it.
// It lives on the interface thread; the workers touch it only through their job
// handlers and, for a finished page, through the hand-over slot under the engine lock
// (the page-creation queue's lock is taken before the engine lock; image layers cancel
// their image-load jobs while they hold the engine lock, so that worker takes the
// engine lock first). No lock is held while a page script runs.
//
// Navigation, the page stack and the tick are defined in pages/ (OsdEngineNavigation,
// OsdEngineTick), beside the Page object they drive.
#include "Lumaro/ui/EngineQueues.h"
#include "Lumaro/ui/OsdServices.h"
#include "Lumaro/ui/ParentalControl.h"
#include "Lumaro/ui/PrintQueue.h"
#include "Lumaro/ui/drawing/ControlRasterizer.h"
#include "Lumaro/ui/drawing/ImageAtlas.h"
#include "Lumaro/ui/pages/HeldInput.h"
#include "Lumaro/ui/plugins/PluginServices.h"
#include "Lumaro/ui/resources/ThemeResources.h"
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
#include "platform/kernel/Handle.h"
#include "platform/script/ActiveScript.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/StartedProcess.h"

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

// A page of the skin and the XML files that make it (base file first, then mods').
struct PageTableEntry {
    std::wstring name;
    std::vector<std::wstring> files;
};

struct PageStackEntryDeleter {
    void operator()(PageStackEntry* entry) const;
};
using PageStackEntryPtr = std::unique_ptr<PageStackEntry, PageStackEntryDeleter>;

struct FrameState;
struct FrameStateDeleter {
    void operator()(FrameState* state) const;
};
struct DrawList;
struct DrawVertex;
struct VideoVertex;
struct DibSurface;
struct RectF;
struct IDirect3DTexture9;

class TextLayerHost;
class TextLayer;
class ImageLayer;
struct ImageRef;
struct TextLayerHostDeleter {
    void operator()(TextLayerHost* host) const;
};
struct FontHandle;
struct FontHandleOrder;
template <class Entry, class Order>
class ResourceTable;
using FontTable = ResourceTable<FontHandle, FontHandleOrder>;
struct FontTableDeleter {
    void operator()(FontTable* table) const;
};

// What a finished page-creation job leaves for the tick.
struct PageHandOver {
    bool ready = false;
    VARIANT_BOOL startSequence = VARIANT_FALSE;
    Page* page = nullptr;
    HRESULT result = S_OK;
    std::wstring pageName;
    Variant param1;
    Variant param2;
    ComPtr<ILumaroPropertyBag> bag;
};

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

class OsdEngine final : public DispatchImpl<ILumaroOSD, LumaroOSDDispatch>,
                        public IOsdDrawService,
                        public IOsdScreenService,
                        public IActiveScriptSite,
                        public IActiveScriptSiteWindow,
                        public IActiveScriptSiteInterruptPoll,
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
    // The delay before the wait cursor of a slow page or a script wait appears.
    static constexpr LONG kWaitCursorDelay = 1500;
    // Pages this far below the top of the stack are compacted.
    static constexpr std::size_t kCompactDepth = 10;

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

    // ILumaroOSD.
    HRESULT GetScreenMode(LONG* posm) override;
    // Script services (OsdScriptServices.cpp). VARIANT_TRUE while the window is maximized.
    HRESULT IsFullScreen(VARIANT_BOOL* pf) override;
    // Sends the host window SC_MAXIMIZE or SC_RESTORE; nothing in the Xcard method.
    HRESULT SetFullScreenMode(VARIANT_BOOL f) override;
    HRESULT Navigate(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag, VARIANT_BOOL fStartSequence,
                     VARIANT_BOOL fAsync) override;
    HRESULT NavigateJump(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag, VARIANT_BOOL fStartSequence,
                         VARIANT_BOOL fChangePage) override;
    HRESULT EndSequence() override;
    HRESULT GetCurrentPage(BSTR* pbstrPage) override;
    HRESULT Back(LONG nStep) override;
    HRESULT IsTop(VARIANT_BOOL* pf) override;
    HRESULT IsBottom(VARIANT_BOOL* pf) override;
    HRESULT GoBottom() override;
    HRESULT Refresh() override;
    // The format ("$id$" a language string) with "%1" to "%4" replaced by the parameters
    // as texts (booleans as "True"/"False", an unconvertible one empty); "%%" is "%", "%n"
    // a line feed, and any other "%" stays as written.
    HRESULT FormatString(BSTR bstrFormat, VARIANT param1, VARIANT param2, VARIANT param3, VARIANT param4,
                         BSTR* pbstr) override;
    // The date or time of dt in the user's locale (dt 0 gives ""): a non-empty format is
    // the picture, else df selects the locale form and tf what the time leaves out.
    HRESULT FormatDate(BSTR bstrFormat, LONG df, DATE dt, BSTR* pbstr) override;
    HRESULT FormatTime(BSTR bstrFormat, LONG tf, VARIANT_BOOL fForce24, DATE dt, BSTR* pbstr) override;
    // Appends to the output of the script EvaluateScript runs.
    HRESULT Out(BSTR bstr) override;
    // The nested wait cursor (ShowWaitCursorNested).
    HRESULT ShowWaitCursor(VARIANT_BOOL f) override;
    HRESULT GetPropertyBag(BSTR bstrName, ILumaroPropertyBag** ppbag) override;
    // Dialogs and notifications of the chrome page (pages/OsdEngineDialogs.cpp): each runs
    // a modal loop until its end call, its time-out or WM_QUIT (posted again), and writes
    // the answer; S_OK with nothing written without the chrome's content control.
    HRESULT ShowDialog(BSTR bstrText, LONG mb, VARIANT_BOOL fFocusOnYes, LONG* pmb) override;
    HRESULT EndDialog(LONG mb) override;
    HRESULT ShowNotification(VARIANT_BOOL fFailure, BSTR bstrTitle, BSTR bstrNum, LONG nrtShowButton, LONG nTimeOut,
                             LONG* pnrt) override;
    HRESULT EndNotification(LONG nrt) override;
    // Post WM_SYSCOMMAND with SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE or SC_DEFAULT and
    // lParam -1 to the host window.
    HRESULT MinimizeWindow() override;
    HRESULT MaximizeWindow() override;
    HRESULT RestoreWindow() override;
    HRESULT ToggleWindow() override;
    // The interface sounds' volume, hundredths of a decibel.
    HRESULT SetSoundVolume(LONG lVolume) override;
    HRESULT GetSoundVolume(LONG* plVolume) override;
    HRESULT IsOSDOn(VARIANT_BOOL* pf) override;
    HRESULT ShowOSD(VARIANT_BOOL f) override;
    HRESULT IsTransporterOn(VARIANT_BOOL* pf) override;
    HRESULT ShowTransporter(VARIANT_BOOL f) override;
    // A message box "Lumaro Script" with the text and OK; nothing for a null text.
    HRESULT alert(BSTR bstr) override;
    // Post WM_EXIT_REQUEST with the ShutdownMethod, and WM_EXIT_CONFIRM with fClose.
    HRESULT Close(LONG sm) override;
    HRESULT FinalizeClose(VARIANT_BOOL fClose) override;
    // Remote learning, through the host's callbacks (nothing without them).
    HRESULT NotifyRemoteCodeChange() override;
    HRESULT StartLearnRemote(IDispatch* pdispOnButton) override;
    HRESULT StopLearnRemote() override;
    HRESULT GetParentalControl(ILumaroParentalControl** ppparental) override;
    HRESULT IsDeleteAllowed(VARIANT_BOOL* pf) override { return parental_.IsDeleteAllowed(pf); }
    HRESULT IsSettingsChangeAllowed(VARIANT_BOOL* pf) override { return parental_.IsSettingsChangeAllowed(pf); }
    HRESULT IsMediaRatingAllowed(BSTR bstrRating, VARIANT_BOOL* pf) override
    {
        return parental_.IsMediaRatingAllowed(bstrRating, pf);
    }
    HRESULT IsParentalControlUnlocked(VARIANT_BOOL* pf) override { return parental_.IsUnlocked(pf); }
    HRESULT IsParentalControlPasswordProtected(VARIANT_BOOL* pf) override { return parental_.IsPasswordProtected(pf); }
    HRESULT LockParentalControl() override { return parental_.Lock(); }
    // The event goes to the current page's script, the chrome page's and every advised
    // receiver (member 0, the name as its one argument); their results are ignored.
    HRESULT FireUpdateEvent(BSTR bstrEvent) override;
    // Cancels a cancellable wait through its callback and asks a wait in a script call to
    // stop (WM_USER wakes its loop); pfStopped says whether either was there.
    HRESULT StopWait(VARIANT_BOOL* pfStopped) override;
    // VARIANT_TRUE when a command, key or button press arrived since the last call
    // (pages/OsdEngineInput.cpp); the input flag is cleared.
    HRESULT ResetOSDTimer(VARIANT_BOOL* pf) override;
    // The overscan guide lines (pages/OsdEngineChrome.cpp): positions in raster pixels,
    // each kept within 0 to 80.
    HRESULT ShowOverscanLines(VARIANT_BOOL f, VARIANT_BOOL fShowRef) override;
    HRESULT SetOverscanLinePos(LONG left, LONG right, LONG top, LONG bottom) override;
    HRESULT GetOverscanLinePosLeft(LONG* pl) override;
    HRESULT GetOverscanLinePosRight(LONG* pl) override;
    HRESULT GetOverscanLinePosTop(LONG* pl) override;
    HRESULT GetOverscanLinePosBottom(LONG* pl) override;
    HRESULT PrintPicture(BSTR bstrTitle, BSTR bstrPath) override;
    // The text with the five XML special characters written as entities; null for null.
    HRESULT EscapeTextString(BSTR bstr, BSTR* pbstr) override;
    // The kept drop's files to the player, in order.
    HRESULT PlayDroppedFiles() override;
    // Stores the dropped picture (the bitmap, else the first dropped file) as the cover
    // art of a library item (OsdDroppedCoverArt.cpp); S_OK with nothing done for an item
    // that takes none, else the writer's result.
    HRESULT SetDroppedCoverArt(IDispatch* pItem) override;
    HRESULT StartScreenSaver(VARIANT_BOOL fPlayVideo) override;
    HRESULT CacheThumbnail(BSTR bstrUrl) override;
    HRESULT Reserved67() override { return E_NOTIMPL; }
    HRESULT Reserved68() override { return E_NOTIMPL; }
    // Hands the screen to the program of the command line (WM_HAND_OVER_SCREEN) and gets
    // it back (WM_SCREEN_BACK) when it ends or cannot start; E_FAIL from a page of the
    // network.
    HRESULT StartAndSwitchToExternalProgram(BSTR bstrProgram) override;

    // IOsdDrawService (drawing/DrawService.cpp).
    HRESULT IsTextureOutput(BOOL* textures) override;
    // Keeps the rectangle the next drawing is placed in (the second one with second set).
    HRESULT SetGroupRect(LONG left, LONG top, LONG width, LONG height, BOOL second) override;
    HRESULT DrawImage(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width, LONG height,
                      LONG z, BOOL texturesOnly, IEffectStack* effects) override;
    HRESULT DrawImageRef(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width, LONG height,
                         const LONG placement[5], BOOL texturesOnly, IEffectStack* effects) override;
    HRESULT DrawImageList(const DrawImageItem* items, LONG count, BOOL texturesOnly, IEffectStack* effects) override;
    HRESULT DrawImageInRect(const DrawImageRect* rect) override;
    HRESULT DrawImageInRectInset(const DrawImageRect* rect) override;
    HRESULT DrawImageInRectClipped(const DrawImageRect* rect) override;
    HRESULT DrawImageInRectEx(const DrawImageRect* rect) override;
    HRESULT CreateTextLayer(IOsdTextObject** layer) override;
    HRESULT CreateImageLayer(IOsdPictureObject** layer) override;
    HRESULT DrawText(const TextDrawRequest* request) override;
    HRESULT DrawImageTransformed(const ImageDefinition* a, const ImageDefinition* b, LONG x, LONG y, LONG width,
                                 LONG height, LONG z, const float* matrix, IEffectStack* effects) override;

    // IOsdScreenService.
    HRESULT LoadElementAttributes(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB,
                                  void* target, LONG count, const ChildPropertyTable* tables) override;
    HRESULT GetPageTime(IControlElement* control, float* seconds) override;
    HRESULT RasterToScreen(float x, float y, float* screenX, float* screenY) override;
    HRESULT GetRasterSize(LONG* width, LONG* height) override;
    HRESULT GetStoredRect(BOOL second, LONG* x, LONG* y, LONG* width, LONG* height) override;
    HRESULT InternImageTexture(const wchar_t* name, ImageTexture** texture) override;
    HRESULT GetImageExtent(const ImageTexture* texture, float* u, float* v) override;
    HRESULT IsAnimationDisabled(BOOL* disabled) override;
    HRESULT UsesSurfaceOutput(BOOL flag, BOOL* result) override;

    // The effect service, the host callbacks and the extensions (plugins/).
    PluginServices& Plugins() { return plugins_; }

    // IActiveScriptSite.
    HRESULT GetLCID(LCID* lcid) override;
    HRESULT GetItemInfo(LPCOLESTR name, DWORD returnMask, IUnknown** item, ITypeInfo** typeInfo) override;
    HRESULT GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT OnScriptError(IActiveScriptError* error) override;
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }

    // IActiveScriptSiteWindow: the frame's host window.
    HRESULT GetWindow(HWND* window) override;
    HRESULT EnableModeless(BOOL enable) override;

    // IActiveScriptSiteInterruptPoll: scripts are never interrupted.
    HRESULT QueryContinue() override { return S_OK; }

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
    LONG TextSizeOffset() const { return textSizeOffset_; }
    // The window chrome's placement (pages/OsdEngineChrome.cpp). The frame reports the
    // window maximized or restored: the chrome shows "restore" or "maximize", and the
    // resize grip only in a restored window.
    void SetMaximized(bool maximized);
    // Places the transporter at (x, y), or moved by them when relative. Snapping puts it
    // at the edges its snap bits name; it is then kept inside the raster below
    // "windowtitle", the snap bits record the edges it touches (1 right, 2 left, 4 top
    // limit, 8 bottom), and (x, y) is kept as its saved position. dx and dy receive how
    // far the place differs from the one asked for. Nothing without a "transporter" or
    // while the raster size is unknown.
    void MoveTransporter(bool snap, bool relative, LONG x, LONG y, LONG* dx = nullptr, LONG* dy = nullptr);
    // Places the transporter again after a raster change: at its saved position with
    // snapping, or snapped where it is without one.
    void UpdateTransporterLayout();
    // Puts the four overscan lines at their positions from the raster edges, and the
    // reference lines at the stored interface overscan positions.
    void UpdateOverscanLines();
    // The transporter's saved position (x, y; (0, 0) for none) and its snap bits.
    const LONG* TransporterPlacement() const { return transporterPlacement_; }

    // The theme, the string table, the sounds, the decoded images and the resource
    // checkpoints (resources/).
    ThemeResources& Resources() { return resources_; }

    // Navigation (pages/OsdEngineNavigation.cpp). readyPage is given only by the tick.
    HRESULT CreatePage(const wchar_t* pageName, const VARIANT& param1, const VARIANT& param2, ILumaroPropertyBag* bag,
                       VARIANT_BOOL startSequence, bool async, bool jump, bool changePage, Page* readyPage);
    // Reads one page file into the page: a page class ("class") is cloned and replaces
    // the page, a page's own "style" is read into a theme of its own over the global one.
    // A web address is fetched through the downloader (a trusted host only), and what
    // the page names comes through it too.
    HRESULT ReadPageFile(Page*& page, const std::wstring& path, PageDownloader* downloader = nullptr);
    // Loads and prepares a page without showing it; job is null when synchronous.
    HRESULT LoadPage(const std::wstring& pageName, const VARIANT& param1, const VARIANT& param2,
                     ILumaroPropertyBag* bag, PageCreateJob* job, Page** page);
    void SaveAndLeave(int index, bool forward);
    // True when a job or a finished page was cancelled.
    bool CancelPendingPage();
    void UnloadAll();
    const PageTableEntry* FindPageEntry(const std::wstring& name) const;
    // Inserts the entry in name order, or gives the one already there.
    const PageTableEntry* InsertPageEntry(PageTableEntry entry);
    // Finishes a page exchange whose exit transition is over: drops the page left and
    // starts the shown page's enter transition; lifts the input block once that is over
    // too. The drawing pass calls it before it draws, and the tick after its steps.
    void CompleteExchange();
    void SetOsdVisible(bool visible);

    // Advances the clocks, the pages and the countdowns by elapsed milliseconds; code
    // receives 0 nothing, 1 redraw, 2/3 OSD shown/hidden, 4/5 dialog up/gone (display
    // mode 2 only).
    void Tick(IDirect3DDevice9* device, DWORD elapsed, LONG* code);
    // Forgets every watched handle that is signalled.
    void ReapFinishedHandles();
    // Takes ownership of a handle the engine waits for (an external program's watch).
    void AddWatchedHandle(HANDLE handle);
    std::size_t WatchedHandleCount() const { return watchedHandles_.size(); }
    // Keeps a program a page started until it ends; the tick reaps the ended ones.
    void AddStartedProcess(std::unique_ptr<StartedProcess> child);
    void ReapStartedProcesses();
    std::size_t StartedProcessCount() const { return children_.size(); }

    // Starts the four workers (engine start, and the first three again after a theme
    // switch); E_FAIL when a thread cannot be made.
    HRESULT StartWorkerThreads();
    // The stop routine: unloads pages and resources, empties the named bags, stops the
    // four workers and waits for every watch thread. purge also trims the image cache.
    void StopWorkerThreads(bool purge);
    // The user's stored global bags become the named bags.
    void LoadGlobalPersist();
    // True when the URL's host equals a trusted host name, in any letter case.
    bool IsTrustedHost(const wchar_t* url) const;
    void SetTrustedHosts(std::vector<std::wstring> hosts) { trustedHosts_ = std::move(hosts); }
    // The shape of one output pixel (its width over its height: the viewport's
    // horizontal aspect factor, 1 for square pixels) corrected by "AspectRatioAdjust".
    // The slideshow and the background picture fit pictures by it, and times the
    // output's width over its height it is the shape of the whole output.
    float GetAdjustedAspectRatio();
    void SetScreenAspectRatio(float ratio);
    void SetRasterSize(LONG width, LONG height, LONG outputWidth, LONG outputHeight);
    void SetScreenSize(LONG width, LONG height);

    // Raises the nested wait count; the first raise starts the wait cursor's delay.
    void BeginWait();
    // Lowers the nested wait count; at zero hides the delayed cursor and clears the
    // countdown and the stop request.
    void EndWait();
    // The busy state (OsdEngineBusy.cpp): BeginBusy sets the busy flag and keeps the
    // load's abort, which becomes the cancellable wait, and, counting, raises the wait
    // count, the first raise starting the wait cursor's 1500 ms delay; it gives the abort
    // when counting, else null. EndBusy lowers the count when counting, ends the
    // cancellable wait the abort armed and clears the flag and the abort.
    LoadingAbort* BeginBusy(LoadingAbort* abort, bool count);
    void EndBusy(bool count);
    bool Busy() const { return busy_; }
    LoadingAbort* BusyAbort() const { return busyAbort_; }
    LONG WaitCursorCountdown() const { return waitCursorCountdown_; }
    // 1 while a wait is counted or pending, a page script runs and the user asked to
    // stop the wait.
    HRESULT IsStopRequested(LONG* requested);
    // The script items "lumaro" and "settings", with a reference.
    HRESULT GetAppObject(ILumaro** application);
    HRESULT GetSettingsObject(ILumaroSettings** settings);
    // Keeps a receiver of the engine's events.
    HRESULT AdviseEvent(IDispatch* receiver);
    // Forgets the first receiver that is the same object; S_OK either way.
    HRESULT RemoveEventSink(IDispatch* receiver);
    // The status (chrome) page's script object, the script item "status"; null without one.
    IDispatch* StatusPageObject() const { return ChromeScriptDispatch(); }
    // Two values the frame keeps for the presentation chain's video quad, passed through;
    // the render thread reads them while the start-up screen's thread sets them, so the
    // pair is handed over as one atomic value.
    void SetVideoLayout(LONG layoutValue, LONG fullClient)
    {
        videoLayout_.store({layoutValue, fullClient}, std::memory_order_relaxed);
    }
    LONG VideoLayout(int index) const
    {
        const VideoLayoutPair pair = videoLayout_.load(std::memory_order_relaxed);
        return index == 0 ? pair.layoutValue : pair.fullClient;
    }
    size_t EventReceiverCount() const { return eventReceivers_.size(); }
    // The engine's wait cursor, nested.
    void ShowWaitCursorNested(bool show);
    LONG WaitCursorNesting() const { return waitCursorNesting_; }

    // Script-call depth: raised around every call into a page script.
    LONG ScriptCallDepth() const { return scriptCallDepth_; }
    void RaiseScriptCallDepth() { ++scriptCallDepth_; }
    void LowerScriptCallDepth() { --scriptCallDepth_; }
    PageStackEntry* ScriptContext() const { return scriptContext_; }
    void SetScriptContext(PageStackEntry* entry) { scriptContext_ = entry; }

    // Raised while a page moves the focus for the program; no control sound plays then.
    LONG FocusChangeCount() const { return focusChangeCount_; }
    void RaiseFocusChangeCount() { ++focusChangeCount_; }
    void LowerFocusChangeCount() { --focusChangeCount_; }
    // The current page's loading indicator "loadingprogress" (pages/OsdEngineLoadingIndicator.cpp),
    // nested: the first begin shows it at 0.1 and clears the stop request, the matching
    // end shows 1.0 and hides it; an update moves it a step nearer to 1.0.
    void BeginLoadingProgress();
    void EndLoadingProgress();
    void UpdateLoadingProgress();
    // The indicator itself, or null; hiding it leaves the nesting alone.
    ComPtr<ILumaroProgress> LoadingIndicator() const;
    void HideLoadingIndicator();

    // Services the engine answers for control sites (pages/OsdEngineSiteServices.cpp).
    // The adjusted aspect ratio times the output width over the output height.
    float GetScaledAspectRatio();
    // Runs a one-line script of the language for a control ("control" meanwhile) and
    // hands over what it wrote with Out.
    HRESULT EvaluateScript(IDispatch* control, BSTR language, BSTR code, BSTR* output);
    // Runs the page's action of that id for the control as EvaluateScript runs a text;
    // S_OK without an action of that id.
    HRESULT RunAction(Page& page, const wchar_t* actionId, IDispatch* control);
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
    void SetDialogUp(bool up) { dialogUp_ = up; }
    bool DialogUp() const { return dialogUp_; }
    LONG NotificationCountdown() const { return notificationCountdown_; }
    void SetControl(ILumaroControl* control) { control_ = control; }
    void SetChromePage(Page* page);
    int CurrentIndex() const { return current_; }
    int ShownIndex() const { return shown_; }
    std::size_t StackSize() const { return stack_.size(); }
    PageStackEntry* StackEntry(std::size_t index) const { return stack_[index].get(); }
    bool InputBlocked() const { return inputBlocked_; }
    std::uint64_t PageClock() const { return pageClock_; }
    std::uint64_t ChromeClock() const { return chromeClock_; }
    LONG DisplayMode() const { return displayMode_; }
    ParentalControl& Parental() { return parental_; }
    std::uint64_t TakeTicket() { return ticket_++; }
    bool HasNamedBag(const std::wstring& name) const { return namedBags_.count(name) != 0; }
    std::size_t NamedBagCount() const { return namedBags_.size(); }
    bool WorkersStopped() const;
    // True while a page-creation job waits or runs.
    bool IsCreatingPage() const { return pageQueue_.HasWork(); }
    // Logs a page or style file's parse error as three lines: the line number, the
    // parser's reason and the line's text.
    static void LogXmlParseError(LONG line, const wchar_t* reason, const wchar_t* sourceText);

    // Skins: the page this engine loads on the calling thread (the page of a cloned
    // site; the interface thread and the page-creation worker each load their own) and
    // the chrome page.
    Page* LoadingPage() const;
    // Makes page the calling thread's loading page of the engine for its scope: what the
    // page acquires meanwhile is its own until it is shown.
    class LoadingPageScope {
    public:
        LoadingPageScope(const OsdEngine& engine, Page* page);
        ~LoadingPageScope();
        LoadingPageScope(const LoadingPageScope&) = delete;
        LoadingPageScope& operator=(const LoadingPageScope&) = delete;

    private:
        const OsdEngine* savedEngine_;
        Page* savedPage_;
    };
    Page* ChromePage() const { return chromePage_; }
    bool PendingWait() const { return loadingNesting_ > 0; }

    // The viewport and the layer order that groups set while they draw, and the pointer
    // capture.
    const RECT& Viewport() const { return viewport_; }
    void SetViewport(const RECT& viewport) { viewport_ = viewport; }
    LONG LayerOrder() const { return layerOrder_; }
    void SetLayerOrder(LONG order) { layerOrder_ = order; }
    bool PointerCaptured() const { return pointerCaptured_; }
    void SetPointerCaptured(bool captured) { pointerCaptured_ = captured; }

    // What control sites ask of the engine (skin/OsdEngineSiteCalls.cpp): YieldPage starts
    // the page's yield transition (yield set) or its end; IsChromeShown reads whether the
    // chrome shows; GetPlayerItemInfo forwards to the player's host face (kind 0: the
    // current item's resource, its part's resource and whether it is still being opened;
    // kind 1: the slideshow's picture), empty texts and 0 without a player. AcquireImage
    // interns an image (drawing/DeviceSetup.cpp).
    HRESULT YieldPage(Page& page, LONG yield);
    HRESULT IsChromeShown(LONG* shown);
    HRESULT GetPlayerItemInfo(LONG kind, BSTR* firstText, BSTR* secondText, LONG* flag);
    HRESULT AcquireImage(const wchar_t* name, LONG width, LONG height, ImageResource** image);
    // Interns the font a theme font's style asks for (fonts differing only in colour
    // share one); while a page loads, a font that is not global yet goes to the page's
    // list until the page is shown (drawing/TextEngine.cpp).
    HRESULT AcquireFont(const SkinFontStyle& style, FontHandle** font);

    // Picture requests (OsdEngineImageJobs.cpp).
    // The next value of the load counter (from 1): the version of every image load and
    // image-slot change.
    std::int64_t NextLoadVersion() { return loadCounter_++; }
    // Fills a picture reference: with a picture at once; else from the decoded cache
    // (useCache), by reading a library resource or an existing file now (without
    // asynchronous), or by a thumbnail job, which a request without asynchronous waits
    // 5 ms for. delivered is set when the picture came from the cache.
    HRESULT RequestImage(ImageRef& reference, const std::wstring& name, bool useCache, bool asynchronous,
                         IStream* picture, bool* delivered);
    // Takes up a picture delivered for the reference's request as its current one (a
    // new request with it); E_UNEXPECTED when the reference was closed.
    HRESULT RefreshImage(ImageRef& reference);

    // Frame composition (drawing/Frame*.cpp, drawing/Device*.cpp, drawing/LayerDraw*.cpp,
    // drawing/WaitCursor*.cpp). Every step runs under the engine lock.
    // Binds the device (when given) and renders, while the engine runs.
    HRESULT Redraw(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height);
    // Binds the device as Redraw does and builds the draw list, which the next
    // RenderToDevice draws: false (and nothing kept) when it draws as the list drawn last
    // and no full redraw is due, the change detection of the software modes.
    bool DeviceFrameChanged(IDirect3DDevice9* device);
    // Renders the draw list (the one DeviceFrameChanged kept, else one built now) into
    // the rectangle of the device's render target and keeps it as the list drawn last;
    // the device's transforms, shaders, textures and clip planes are restored afterwards.
    HRESULT RenderToDevice(IDirect3DDevice9* device, LONG x, LONG y, LONG width, LONG height, bool chromeOnly);
    // Keeps the device and makes what was added since the last call: blank textures,
    // the layer shader, the wait cursor's model, the atlas pages and their uploads and
    // the image textures. Without a device only the images are loaded and packed into
    // the page surfaces; the device work waits for the next call with one.
    HRESULT SetDevice(IDirect3DDevice9* device);
    // Lets go of every device object; the next SetDevice makes them all again.
    void ReleaseDevice();
    // Rebuilds the current list: the pending page (while its exit plays) or the shown
    // page, then the chrome page on top (modes 0 and 1, or chromeOnly).
    void BuildDrawList(bool chromeOnly);
    // Appends an entry for the element and makes it the current one.
    void AddToDrawList(IControlElement* element);
    void DrawLayers(LONG x, LONG y, LONG width, LONG height);
    // Builds one layer from the vertices and the effect stack's answers and appends it
    // to the current entry; the first failing stack answer drops the layer.
    HRESULT DrawImage(IEffectStack* effectStack, const D3DXMATRIX* matrix, const DrawVertex* vertices, size_t count,
                      IDirect3DTexture9* texture0, IDirect3DTexture9* texture1, DibSurface* source0,
                      DibSurface* source1, std::int64_t version0, std::int64_t version1, IUnknown* owner);
    // The drawing spaces of a viewport; a change of surface or raster size forgets the
    // atlas and packs every image again.
    void SetViewport(bool fullScreen, LONG windowFlag, float aspectRatio, LONG outputWidth, LONG outputHeight,
                     LONG layoutWidth, LONG layoutHeight, LONG screenWidth, LONG screenHeight);
    // The software modes draw their next frames whole; 1.
    LONG InvalidateLayers();
    // The drawing surfaces of the software display methods at the output size: the
    // interface layer's, and the video-window layer's in the Xcard method.
    HRESULT CreateGdiSurfaces();
    // The software modes' frame (drawing/FrameGdi.cpp): builds the Xcard or the overlay
    // draw list and composes into the mode's surface what differs from the previous
    // frame's: the whole output when the entry count changed or a full redraw is due,
    // else the bounds of the changed layers' rectangles and of extra (the pixels outside
    // keep the previous frame's); 1 when it drew, 0 otherwise and when a frame is being
    // composed already.
    LONG RenderGdiFrame(bool backgroundWanted, bool xcardTarget, const RECT* extra);
    // Layer 0 (the interface): composes a frame of the output size centred in the
    // screen into the mode's surface and answers RenderGdiFrame's result. Layer 1 (the
    // video window, which no page draws into) composes nothing and answers 0. Either
    // gives the layer's pixels, top row first, and size; 0 at once without a surface.
    LONG RenderGdiLayer(std::uint32_t** pixels, LONG* width, LONG* height, LONG layer, bool force);
    // Composes the interface and copies the back surface to the context at 0, 0; nothing
    // without a back surface or before the viewport has sizes.
    void PaintGdi(DeviceContext* dc, const RECT& rect);
    // PaintGdi's halves: composing what changed (RenderGdiFrame's answer; 0 without a
    // back surface or sizes), and copying the back surface to the context.
    LONG ComposeGdiPicture();
    void CopyGdiPicture(DeviceContext* dc);
    // The theme's background picture behind the pages (drawing/BackgroundPicture.cpp).
    // In a maximized window the video overscan offsets as fractions of the raster width
    // (left, right) and height (top, bottom); zeros in a window.
    void GetVideoOverscanFractions(float* left, float* right, float* top, float* bottom);
    // Fills the background quad over width x height for a picture aspect of a / b (the
    // background image's aspect / b when a is 0); S_FALSE and nothing without a
    // background image or outside the overlay mode.
    HRESULT ComputeVideoQuad(float a, float b, LONG width, LONG height);
    void GetVideoQuad(VideoVertex vertices[4]);
    // The atlas page texture that holds the background picture for the current display,
    // counted; null (S_FALSE) while a video CD plays or the player shows a picture of its
    // own, without a background image, or outside the overlay mode.
    HRESULT GetBackgroundImage(IDirect3DTexture9** texture);
    // Draws the background picture, scaled to width x height, into buffer as 32-bit
    // pixels with the bottom row first; black without a background picture or outside
    // the overlay mode.
    HRESULT CaptureBackgroundPicture(void* buffer, LONG width, LONG height);
    // The software frame's background in the overlay mode: the background picture for
    // the current display stretched by nearest pixels into the target (from its own cell
    // onto the output rectangle, or cropped to the target's aspect over the whole
    // target), within the target's clip. False when there is no packed background
    // picture to draw, outside the overlay mode.
    bool DrawGdiBackground(DibSurface& target, const RECT& output);
    // True while the player plays a video CD, which hides the background picture.
    bool VideoCdPlaying();
    // The chrome page's script context: the frame runs the player's frame messages in it.
    PageStackEntry* ChromeContext() const { return chromeContext_.get(); }
    // A double click of the left button at a point given as fractions of the screen: the
    // chrome's title bar asks the host window for its default command (maximize or
    // restore), its grip switches the transporter off; nothing while the chrome is hidden.
    void OnChromeDoubleClick(float x, float y);
    // Loads the images up to end and packs them into the atlas.
    HRESULT PackImageAtlas(size_t end);
    // Loads the source pictures of the image textures added since the last call.
    HRESULT LoadImageSources();
    // Loads the images and image-texture sources a page acquired while it was built,
    // fetching web pictures through its downloader; E_ABORT when a download was
    // cancelled.
    HRESULT LoadPageImages(Page& page, PageDownloader& downloader);
    // Draws the theme's 3D wait cursor over the page; the out values size and fade it.
    // S_FALSE when nothing was drawn: the cursor is hidden, or there is no model.
    HRESULT DrawWaitCursorModel(IDirect3DDevice9* device, LONG size, LONG* active, LONG* width, LONG* height,
                                float* progress, float* easedProgress);
    // Makes a loaded page's images global before it is shown; the next SetDevice
    // handles them.
    HRESULT PrepareResources(Page* page);
    // The drawing state, and the list being built or drawn.
    FrameState& Drawing() { return *drawing_; }
    const ::DrawList& CurrentDrawList() const;

    // Small operations (OsdEngineOperations.cpp).
    // A page becomes the pending one (a use more); null drops the pending page: its
    // PostExit runs (and Unload when it left the stack) and its use goes.
    void SetPendingPage(Page* page);
    Page* PendingPage() const { return pendingPage_; }
    // The Direct3D mode records a request for the 3D wait cursor; the other modes show
    // or hide the "waitcursor" control of the current page, else the chrome page's.
    void ShowWaitCursorControl(bool show);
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
    // Hides the loading indicator and finishes the current page's wait windows; with no
    // wait counted, or with force, the wait state goes too. The stop request is cleared.
    void HideLoadingProgress(bool force);
    // The live "DisableAnimation".
    void SetAnimationDisabled(bool disabled) { disableAnimation_ = disabled; }

    // Control images and texts (drawing/ControlRasterizerEngine.cpp, drawing/TextEngine.cpp).
    // The definition's cut and the image's place for the current display.
    ControlImage ControlImageOf(const ImageDefinition* definition, const ImageResource* image) const;
    // Draws definition a with image a (b with image b when a has no picture) into the
    // raster rectangle, into surface or as vertices; S_OK.
    HRESULT DrawControlScaled(const ImageDefinition* a, const ImageResource* imageA, const ImageDefinition* b,
                              const ImageResource* imageB, std::vector<DrawVertex>* vertices, LONG x, LONG y,
                              LONG width, LONG height, float z, LONG clipX, LONG clipY, LONG clipWidth, LONG clipHeight,
                              Graphics* surface);
    HRESULT DrawControl(Graphics* surface, const std::vector<ControlQuad>& quads, float z, const RECT& clip,
                        std::vector<DrawVertex>* vertices);
    // The drawing spaces, display mode, viewport and atlas pages controls draw with.
    ControlDrawSpace ControlSpace() const;
    // True while the viewport is full-screen.
    bool FullScreenDisplay() const { return maximized_; }
    // The global font table, in acquisition order with its sorted copy.
    FontTable& Fonts();
    // Releases every global font and makes its base font again with the engine's text
    // size offset (device set-up, viewport and text-size changes).
    void RemakeFonts();
    // Every text layer drops its textures, under the engine lock.
    HRESULT ReleaseTextTextures();
    // Every image layer drops its pictures and textures and draws them anew at its next
    // SetImages, under the engine lock.
    void ReleaseImageLayerTextures();
    // What text layers of this engine draw with; they join the engine's list through it.
    TextLayerHost& TextHost();
    const std::vector<TextLayer*>& TextLayers() const { return textLayers_; }
    // The device text textures are uploaded through: the render device, else the bound one.
    IDirect3DDevice9* UploadDevice();

    // Control pictures (drawing/DrawService.cpp, drawing/ImageLayer.cpp).
    // Draws the vertices (aligned to pixels here) with the atlas pages of the two images'
    // places for the current display, versioned by the images.
    HRESULT DrawImagePair(std::vector<DrawVertex>& vertices, const ImageResource* a, const ImageResource* b,
                          const D3DXMATRIX* matrix, IEffectStack* effects);
    // The items of DrawImageList, each moved by the matrix when one is given.
    HRESULT DrawImageItems(const DrawImageItem* items, LONG count, BOOL texturesOnly, const D3DXMATRIX* matrix,
                           IEffectStack* effects);
    // Places image a (else b) in the record's rectangle by its offsets, anchors, margins
    // and aspect, cut to its clip.
    HRESULT DrawImageInRect(const DrawImageRect& rect);
    // The clip (raster x, y, width, height) cut to the viewport, in output pixels: left,
    // top, right, bottom.
    RECT OutputClip(LONG x, LONG y, LONG width, LONG height) const;
    void AddImageLayer(ImageLayer* layer);
    void RemoveImageLayer(ImageLayer* layer);
    const std::vector<ImageLayer*>& ImageLayers() const { return imageLayers_; }
    // Cancels the reference's queued download.
    void CancelImageRequest(const ImageRef& reference);
    // Image-load jobs (OsdEngineImageJobs.cpp), queued and cancelled by their
    // slot version under the engine lock; a job that fills its slot makes the next tick
    // ask for a redraw.
    HRESULT QueueImageLoad(std::unique_ptr<ImageLoadJob> job);
    void CancelImageLoad(std::int64_t version);
    std::size_t QueuedImageLoads() const;

    // Input dispatch: the chrome page first, then the page in front (pages/OsdEngineInput*.cpp).
    // A command (a vmsg); handled is 1 or 0, changeCode 0 when unhandled, else 1 (redraw)
    // or, when the OSD was shown or hidden meanwhile, 2 or 3 (1 with animation disabled).
    HRESULT OnCommand(LONG vmsg, LONG* handled, LONG* changeCode);
    // A virtual-key code; digit keys reach the chrome page first as vmsg0 to vmsg9.
    HRESULT OnKey(LONG key, LONG* handled);
    // Positions are fractions (0 to 1) of the frame's client area; each answers 0 when
    // handled, 1 when not.
    LONG OnPointerMove(float x, float y);
    LONG OnPointerDown(float x, float y, bool right);
    LONG OnPointerUp(float x, float y, bool right);
    void OnMouseWheel(LONG delta);
    // The current page's element under a drag at a position given as fractions, offered
    // the kinds of data in *flags (the frame's drop flags), which the element narrows to
    // those it takes; none while the page input gate is closed or the stack is empty.
    HRESULT DropTargetAt(float x, float y, DWORD* flags, IControlInput** element);
    // The text of the kept drop; E_FAIL without one or without text. A new BSTR.
    HRESULT GetDroppedText(BSTR* text);
    // Keeps the data of the last drop (null forgets it).
    void SetDroppedData(IDataObject* data);
    // A drop on the interface: refused (no target, the data let go) while the page input
    // gate is closed or no page is in front; otherwise a well-formed dropped picture (a
    // DIB) is kept as the dropped bitmap while the page's focused element takes the drop
    // and becomes the target, and the picture and the data are let go afterwards. flags
    // are the kinds of data the drag offers, as DropTargetAt left them.
    HRESULT AcceptDrop(IDataObject* data, DWORD flags, IControlInput** target);
    // Keeps the DIB as a bitmap file in memory, replacing the kept one; null or a DIB
    // whose header, palette or pixels do not fit its size keep nothing (E_INVALIDARG for
    // the malformed one).
    HRESULT SetDroppedBitmap(const BYTE* bitmap, LONG size);
    // The kept bitmap file, or null.
    IStream* DroppedBitmap() const { return droppedBitmap_.Get(); }
    // True while the current page may take input: the OSD shown, no page exchange, no
    // dialog or notification, no cancellable wait and no wait in a script call.
    bool PageInputOpen() const;
    // True while input for the page in front is held for the page that a running exchange
    // brings (a page loading on the worker, or the transitions playing), and until what is
    // held has been handed on, so that nothing overtakes it.
    bool HoldsPageInput() const;
    // Hands the held input to the page in front once no exchange runs (from the tick);
    // dropped when a dialog or a hidden OSD closes the gate meanwhile.
    void ReplayHeldInput(LONG* code);
    // The page in front's key handling; true when it took the key.
    bool PageKey(LONG key);
    // A wait is counted or pending while a page script runs.
    bool WaitingInScript() const { return (nestedWaitCount_ > 0 || PendingWait()) && scriptCallDepth_ > 0; }
    // A wait that vmsgStop, vmsgClear and vmsgBack cancel through the callback; an empty
    // callback ends it.
    void SetCancellableWait(std::function<void()> cancel) { cancelWait_ = std::move(cancel); }
    // The visible "dialogcontent" or "notificationcontent" group of the chrome page while
    // a dialog or notification is up, else null.
    ComPtr<IControlInput> GetModalContentGroup();
    // The frame shows the chrome while the mouse moves and hides it when the pointer
    // leaves; hiding gives the page in front its focus back (pages/OsdEngineChrome.cpp).
    void ShowChrome(bool shown);
    // The chrome drag in progress: 0 none, 1 the window, 2 the transporter, 3 to 6 the
    // left, right, top and bottom overscan line.
    LONG ChromeDragMode() const { return dragMode_; }

private:
    // The settings images load with now, web pictures fetched through the downloader;
    // under the engine lock.
    ImageLoadSettings ImageLoadContext(PageDownloader& downloader);
    // The atlas page that holds the background picture for the current display in the
    // overlay mode, and in *source the part of it drawn over a target of width x height:
    // its own cell, or the range of the background quad made for the target with the
    // quad's second value b; null without a packed background picture. Under the engine
    // lock.
    DibSurface* BackgroundSourceOnPage(float b, LONG width, LONG height, RectF* source);
    // The steps of a theme load: the style files and the page index (under the engine
    // lock for a switch), then the chrome page and "main.page" (their scripts run).
    HRESULT LoadThemeStyles(const std::wstring& themeName);
    HRESULT ShowThemePages(HRESULT result);
    // Registers every "*.page" file of the folder, in name order.
    void EnumPages(const std::wstring& folder);
    // The same for every sub-folder of the folder.
    void EnumPageFolders(const std::wstring& folder);
    // Runs a script text (a line feed added when it lacks one) in a new engine of the
    // language, with the control as "control" and the call depth raised meanwhile.
    HRESULT RunScriptText(IDispatch* control, const wchar_t* language, std::wstring text);
    class DebugSite;
    friend class Page;

    // Removes the stack's entries from the top down to index, unloading their pages.
    void RemoveEntriesFrom(int index);
    void CompactBelowTop();
    // Places the margin controls and lays out the root group of an entry's page.
    void PreparePageForShow(Page& page);
    // Runs PostExit (and Unload when removed from the stack) of the pending page and
    // releases it.
    void DropPendingPage();
    void ShowTickPage(LONG* code);
    // The page's root group (unless groupsTick is clear) and then its script take the
    // elapsed time; a redraw either asks for sets code 1.
    void TickPage(Page& page, PageStackEntry* context, DWORD elapsed, bool groupsTick, LONG* code);
    void ClearHandOver();
    // The chrome page's script object, or null.
    IDispatch* ChromeScriptDispatch() const;

    // Engine lock: the hand-over slot, the countdowns and the wait-cursor count.
    mutable CriticalSection engineLock_;

    // The text and image layers of controls and the text layers' host, before the
    // pages so that they outlive the controls that let their layers go.
    std::vector<TextLayer*> textLayers_;
    std::vector<ImageLayer*> imageLayers_;
    std::unique_ptr<TextLayerHost, TextLayerHostDeleter> textHost_;
    friend class EngineTextHost;
    friend class ImageLayer;
    friend class HostTextObject;
    friend class HostPictureObject;
    // Set as the destructor starts: the queues go before the pages' layers do.
    bool destroying_ = false;
    // Set by an image-load job that filled its slot; the next tick asks for a redraw.
    std::atomic<bool> imageLoadsArrived_{false};

    // Page stack.
    std::vector<PageStackEntryPtr> stack_;
    int current_ = -1;
    int shown_ = -1;
    Page* pendingPage_ = nullptr;
    bool pendingRemoved_ = false;
    LONG nextEnterKind_ = kEnterForward;
    bool inputBlocked_ = false;
    // A page is being made on the worker for an asynchronous navigation, until the tick
    // shows it or it is cancelled.
    bool creatingPage_ = false;
    HeldInput heldInput_;
    bool replayingInput_ = false;

    // Script context.
    PageStackEntry* scriptContext_ = nullptr;
    PageStackEntryPtr chromeContext_;
    Page* chromePage_ = nullptr;
    ThemeResources resources_;
    bool inInitPage_ = false;
    LONG focusChangeCount_ = 0;
    bool debug_ = false;

    PageHandOver handOver_;

    // The page table by name.
    std::vector<PageTableEntry> pageTable_;

    // Named property bags, by name compared exactly.
    std::unordered_map<std::wstring, ComPtr<ILumaroPropertyBag>> namedBags_;

    // Visibility; dialogUp_ is the modal-loop flag of dialogs and notifications.
    bool osdShown_ = false;
    bool dialogUp_ = false;
    bool dialogReported_ = true;
    LONG dialogResult_ = mbCancel;
    LONG notificationResult_ = nrtDismiss;
    std::atomic<LONG> loadingNesting_{0};

    // Waits. The wait state (the loading nesting above, the wait count, the stop request
    // and the script-call depth) is written by the interface thread, and the counts
    // without the engine lock: a script call must not wait for a frame being drawn. Other
    // threads read it through IsStopRequested, so each value is atomic.
    bool busy_ = false;
    LoadingAbort* busyAbort_ = nullptr;
    std::vector<ComPtr<IDispatch>> eventReceivers_;
    std::atomic<LONG> nestedWaitCount_{0};
    std::atomic<bool> stopWaitRequest_{false};
    std::atomic<LONG> scriptCallDepth_{0};
    LONG waitCursorNesting_ = 0;
    LONG asyncCursorCountdown_ = 0;
    bool asyncCursorShown_ = false;
    LONG notificationCountdown_ = 0;
    LONG waitCursorCountdown_ = 0;
    bool waitCursorShown_ = false;

    // Clocks, in milliseconds, advanced by the tick on the interface thread. The
    // image-load worker reads the chrome clock too (it times an animated picture's frames
    // when it hands the picture to its layer), so that one is atomic.
    std::uint64_t pageClock_ = 0;
    std::atomic<std::uint64_t> chromeClock_{0};
    bool pageClockPaused_ = false;

    // Screen.
    LONG rasterWidth_ = 0;
    LONG rasterHeight_ = 0;
    LONG outputWidth_ = 0;
    LONG outputHeight_ = 0;
    LONG surfaceWidth_ = 640;
    LONG surfaceHeight_ = 480;
    LONG screenWidth_ = 640;
    LONG screenHeight_ = 480;
    LONG atlasPageSize_ = 1024;
    // The display method and the frame are the links': never written after construction.
    const LONG displayMode_;
    bool maximized_ = false;
    LONG textSizeOffset_ = 0;
    LONG layoutSizes_[4] = {};
    // The saved position (x, y) and the snap bits.
    LONG transporterPlacement_[3] = {};
    bool transporterHidden_ = false;
    bool started_ = false;
    std::wstring themeName_;
    // Set by each viewport: square pixels until the first.
    float screenAspectRatio_ = 1.0f;
    struct VideoLayoutPair {
        LONG layoutValue = 0;
        LONG fullClient = 0;
    };
    std::atomic<VideoLayoutPair> videoLayout_{VideoLayoutPair{}};
    static_assert(std::atomic<VideoLayoutPair>::is_always_lock_free);
    LONG groupRect_[4] = {};
    LONG secondRect_[4] = {};
    // Unclipped until a group clips its children.
    RECT viewport_ = {-16000, -16000, 16000, 16000};
    LONG layerOrder_ = 1;
    bool pointerCaptured_ = false;

    // Settings read at construction.
    bool disableAnimation_ = false;
    ParentalControl parental_;
    ComPtr<ILumaroSettings> settings_;

    // Links.
    IOsdFrameLink* const frame_;
    ComPtr<IUnknown> player_;
    ComPtr<ILumaro> application_;
    ComPtr<ILumaroControl> control_;
    std::vector<std::wstring> trustedHosts_;
    UniqueHandle stopEvent_;
    std::vector<UniqueHandle> watchedHandles_;
    std::vector<std::unique_ptr<StartedProcess>> children_;

    // What the running EvaluateScript wrote.
    std::wstring scriptOutput_;

    std::uint64_t ticket_ = 1;
    OsdEngineHooks hooks_;
    std::unique_ptr<DebugSite> debugSite_;
    PluginServices plugins_{*this};

    std::atomic<std::int64_t> loadCounter_{1};

    // Frame composition: the draw lists, the device resources, the atlas and the
    // viewport's drawing spaces.
    std::unique_ptr<FrameState, FrameStateDeleter> drawing_;

    // Control texts: the fonts.
    std::unique_ptr<FontTable, FontTableDeleter> fonts_;

    // Posts a window command to the host window (lParam -1).
    HRESULT PostWindowCommand(WPARAM command);
    // Runs the message loop of a dialog or notification until the modal-loop flag is
    // cleared; true when WM_QUIT ended it (the quit is posted again).
    bool RunModalLoop();
    // Starts the effects of a kind on the current page's root group.
    void StartCurrentPageTransition(LONG kind);

    // Input dispatch (pages/OsdEngineInput*.cpp).
    // Runs a call into a page with its entry (the chrome context for the chrome page) as
    // the script context and a page reference held; group is the page's root group when
    // null. S_FALSE when there is no group to call.
    HRESULT CallPageInput(Page* page, IControlInput* group, const std::function<HRESULT(IControlInput&)>& call);
    // The chrome page asked in its context, or the page in front in its own.
    HRESULT ChromeCommand(LONG vmsg, bool* handled);
    HRESULT PageCommand(LONG vmsg, bool* handled);
    // The focus moves and selections the chrome page's root group takes while a dialog is
    // up or the OSD is hidden; false for other commands.
    bool ChromeDefaultCommand(LONG vmsg);
    // The page in front gives up its focus (the pointer went to the chrome).
    void CurrentPageSavesFocus();
    Page* CurrentPage() const;
    // True when the raster point lies in the visible chrome control of that id.
    bool InsideChromeControl(const wchar_t* id, LONG x, LONG y);
    // Starts the drag of a left press inside a shown overscan line, or the shown title's
    // drag area or transporter grip; false when the press starts none.
    bool StartChromeDrag(float x, float y, LONG pixelX, LONG pixelY);
    void DragChrome(float x, float y, LONG pixelX, LONG pixelY);
    std::function<void()> cancelWait_;
    ComPtr<IDataObject> droppedData_;
    ComPtr<IStream> droppedBitmap_;
    bool inputArrived_ = false;
    LONG dragMode_ = 0;
    float dragFractionX_ = 0;
    float dragFractionY_ = 0;
    // The pointer's raster position that a transporter drag follows.
    LONG dragPixelX_ = 0;
    LONG dragPixelY_ = 0;
    bool chromeShown_ = false;
    bool overscanShown_ = false;
    // Left, right, top and bottom.
    LONG overscanLines_[4] = {};

    // Last, so they stop before the state their jobs touch goes.
    PrintJobHandler printHandler_;
    PageCreateQueue pageQueue_{*this};
    ThumbnailQueue thumbnailQueue_{*this};
    ImageLoadQueue imageLoadQueue_{*this};
    PrintQueue printQueue_{printHandler_};
};

// Raises the engine's script-call depth for its scope, lowered on every exit path.
class ScriptCallDepthScope {
public:
    explicit ScriptCallDepthScope(OsdEngine& engine) : engine_(engine) { engine_.RaiseScriptCallDepth(); }
    ~ScriptCallDepthScope() { engine_.LowerScriptCallDepth(); }
    ScriptCallDepthScope(const ScriptCallDepthScope&) = delete;
    ScriptCallDepthScope& operator=(const ScriptCallDepthScope&) = delete;

private:
    OsdEngine& engine_;
};

// Raises the engine's focus-change counter for its scope.
class FocusChangeScope {
public:
    explicit FocusChangeScope(OsdEngine& engine) : engine_(engine) { engine_.RaiseFocusChangeCount(); }
    ~FocusChangeScope() { engine_.LowerFocusChangeCount(); }
    FocusChangeScope(const FocusChangeScope&) = delete;
    FocusChangeScope& operator=(const FocusChangeScope&) = delete;

private:
    OsdEngine& engine_;
};

// Makes an entry the engine's script context for its scope and restores the previous one.
class ScriptContextScope {
public:
    ScriptContextScope(OsdEngine& engine, PageStackEntry* context) : engine_(engine), saved_(engine.ScriptContext())
    {
        engine_.SetScriptContext(context);
    }
    ~ScriptContextScope() { engine_.SetScriptContext(saved_); }
    ScriptContextScope(const ScriptContextScope&) = delete;
    ScriptContextScope& operator=(const ScriptContextScope&) = delete;

private:
    OsdEngine& engine_;
    PageStackEntry* saved_;
};
