/*
 * Runs the program's main window, from its creation and placement through the start of the player
 * and the frame to its teardown. Create must succeed before Initialize, which borrows the frame
 * and the player and starts the watches for drives, sleep and the remote. Those watches report by
 * sending window messages, which WindowProcedure passes to the host object stored with the window.
 * At the end Disconnect drops the borrowed pointers, RemoveMediaHooks must run while the player
 * still exists, and DestroyWindow closes what feeds the window before the window itself.
 */
#include "Lumaro/shell/HostWindow.h"

#include "Lumaro/graph/GraphMediaProbe.h"
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/DesktopMessages.h"
#include "Lumaro/shell/HostApp.h"
#include "Lumaro/shell/HostMessages.h"
#include "Lumaro/shell/HostWindowPlacement.h"
#include "common/Folders.h"
#include "common/MediaFileTypes.h"
#include "common/TraceLog.h"
#include "common/playback/PlayerFilterPrefs.h"
#include "idl/FullScreenFrameInterface.h"
#include "medialib/metadata/ProbingHostHooks.h"
#include "platform/devices/OpticalTrays.h"
#include "platform/fs/KnownFolders.h"
#include "platform/fs/MountWatch.h"
#include "platform/input/KeyState.h"
#include "platform/kernel/Thread.h"
#include "platform/screen/Focus.h"
#include "platform/screen/ScreenInstall.h"
#include "platform/service/LogindSleepWatch.h"
#include "platform/text/Utf.h"
#include "platform/window/Atoms.h"
#include "platform/window/Messages.h"
#include "platform/window/PublishedWindows.h"
#include "platform/window/Window.h"

#include <malloc.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

// Drive notices still queued when the window goes: each holds its mount point's string.
void DiscardQueuedDriveNotices(HWND window)
{
    // The peek below takes the whole range between the two messages. Were they not adjacent,
    // another message could fall inside it and its wParam would be deleted as a string.
    static_assert(WM_DRIVE_REMOVED == WM_DRIVE_ARRIVED + 1);
    MSG message;
    while (PeekMessageW(&message, window, WM_DRIVE_ARRIVED, WM_DRIVE_REMOVED, PM_REMOVE))
        delete reinterpret_cast<std::wstring*>(message.wParam);
}

// The content types AutoPlay leaves to the program: music, pictures, video and the discs.
constexpr DWORD AutoPlayContentTaken = 0x3CE;

constexpr LONG StartClientWidth = 640;
constexpr LONG StartClientHeight = 480;

std::wstring StringSetting(const wchar_t* name, const wchar_t* defaultValue)
{
    wchar_t buffer[2048];
    // The size is given in bytes, not characters.
    DWORD size = sizeof(buffer);
    Settings::GetString(name, defaultValue, buffer, &size);
    return buffer;
}

float AspectRatioOf(TVAspect aspect)
{
    switch (aspect) {
    case tvaWide:
        return 16.0f / 9.0f;
    case tvaSquarePixel:
        // Zero stands for no fixed ratio here, so code that takes this value must not divide by it
        // unchecked.
        return 0.0f;
    default:
        return 4.0f / 3.0f;
    }
}

// "ScreenSaver.mpg" in the program folder, unless a "ScreenSaver.*" file there is a
// video: the first such in name order.
std::wstring ScreenSaverVideo(const std::wstring& programFolder)
{
    std::vector<std::filesystem::path> candidates;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception, and the default name below is returned.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(WideToUtf8(programFolder), error)) {
        if (entry.path().filename().string().starts_with("ScreenSaver.") && !entry.is_directory(error))
            candidates.push_back(entry.path());
    }
    // Directory order is unspecified, so sorting makes the choice repeatable: if both are video
    // types, "ScreenSaver.avi" wins over "ScreenSaver.mpg".
    std::sort(candidates.begin(), candidates.end());
    for (const std::filesystem::path& path : candidates) {
        if (MediaFileTypes::Lookup(Utf8ToWide(path.extension().string())) == stypeVideo)
            return Utf8ToWide(path.string());
    }
    return programFolder + L"ScreenSaver.mpg";
}

// The theme of the run: Shift held at the start goes back to the default one for good.
std::wstring ThemeSetting()
{
    // The high bit tells that the key is down; the low bit is only its toggle state and must be
    // masked out.
    if ((GetKeyState(VK_SHIFT) & 0x8000) != 0) {
        Settings::SetUserString(L"theme", L"default");
        return L"default";
    }
    return StringSetting(L"theme", L"default");
}
}

HostWindow::HostWindow(ShellState& state, OSDScreenMode displayMethod)
        : state_(state),
          displayMethod_(displayMethod),
          autoPlayListFormat_(static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"Autoplay Enumerated IDList Array")))
{}

// Repeats the teardown for a host that still has its window; after an earlier DestroyWindow the
// handle is null and the window part is skipped.
HostWindow::~HostWindow()
{
    DestroyWindow();
}

// The object passes itself as the creation parameter, which WindowProcedure stores at WM_NCCREATE.
// It must therefore stay at the same address for as long as the window lives.
HWND HostWindow::Create(DWORD style)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.lpszClassName = kHostWindowClass;
    RegisterClassW(&windowClass);
    InstallScreenWindows();
    window_ = CreateWindowExW(0, kHostWindowClass, L"Lumaro", style, 0, 0, StartClientWidth, StartClientHeight, nullptr,
                              nullptr, nullptr, this);
    if (window_ != nullptr)
        AcceptRemoteMessages(window_,
                             {WM_PLAY_ATOM, WM_POWER_BUTTON, WM_HAND_OVER_SCREEN, WM_SCREEN_BACK, WM_SHOW_HOME});
    return window_;
}

// The remote receiver and the lirc client stop before the queues are emptied; in the other order a
// late code could be queued after the sweep and its string lost. Calling this again is allowed.
void HostWindow::DestroyWindow()
{
    progressDialog_.Close();
    SetTrayIcon(false);
    CloseRemoteReceiver();
    lirc_.Stop();
    if (window_ != nullptr) {
        // Codes still queued would be lost with the window, and their strings with them.
        DiscardQueuedRemoteCodes(window_);
        DiscardQueuedLircButtons(window_);
        DiscardQueuedDriveNotices(window_);
        ::DestroyWindow(window_);
    }
    window_ = nullptr;
    mountWatch_.reset();
    sleepWatch_.reset();
}

// The global pointers are cleared before the hooks are freed, so that no probe finds a freed
// object. The filter preferences belong to the player, which is why this must come before
// Player::Destroy. Without hooks it does nothing.
void HostWindow::RemoveMediaHooks()
{
    if (!mediaHooks_)
        return;
    SetMediaHostHooks(nullptr);
    GraphMediaProbe::SetFilterPrefs(nullptr);
    mediaHooks_.reset();
}

// Each stage runs only while the result is still a success, so the first failure skips the rest
// and reaches the one clean-up block. The player starts before the frame is created, because the
// hooks and the frame's parameters both use it.
HRESULT HostWindow::Initialize(IFullScreenFrame* frame, PlayerObject* player, DWORD fullScreenStyleMask, bool debug)
{
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    const bool fullScreen = StartsFullScreen(settings);
    // The first start goes to the primary monitor; later ones to the saved placement's.
    const RECT monitor = HasSavedPlacement(settings) ? MonitorRectOfWindow(window_) : PrimaryMonitorRect();
    LONG frameWidth = 0;
    LONG frameHeight = 0;
    // Placed before the frame is known: the moves' messages must not reach a frame that
    // is not created yet.
    PlaceWindow(monitor, fullScreen, &frameWidth, &frameHeight);
    // The Xcard draws for its television's lines, whatever the monitor has.
    if (displayMethod_ != osmXcard) {
        // Asked again after the placement, since the window may now be on another monitor than the
        // one it was created on.
        const RECT shownOn = MonitorRectOfWindow(window_);
        if (const DWORD lines = Settings::SaveTvLinesOnFirstStart(settings, shownOn.bottom - shownOn.top))
            GetTraceLog().Info2(L"TVRes", std::to_wstring(lines).c_str());
    }
    frame_ = frame;
    player_ = player;

    const std::wstring dataFolder = GetCommonDataFolder();
    const std::wstring programFolder = GetInstallPath();
    const wchar_t* filterPrefs = displayMethod_ == osmXcard ? L"FilterPrefsXcard.xml" : L"FilterPrefs.xml";
    HRESULT hr = S_OK;
    if (displayMethod_ == osmXcard)
        hr = frame_->InitXcardOutput();
    if (SUCCEEDED(hr))
        hr = Player::Start(player_, displayMethod_, dataFolder, programFolder + filterPrefs, dataFolder + filterPrefs);
    if (SUCCEEDED(hr)) {
        // The player's thumbnails and details probe files in graphs of their own, which
        // follow the program-wide filter preferences the player loaded.
        FilterPrefs& prefs = player_->ProgramFilterPrefs();
        // The probes and the lambda below keep a reference to the player's own preferences, not a
        // copy.
        GraphMediaProbe::SetFilterPrefs(&prefs);
        mediaHooks_ = std::make_unique<ProbingHostHooks>(
            [&prefs](const wchar_t* path) { return MatchFileType(prefs, path ? path : L""); },
            &GraphMediaProbe::Create);
        SetMediaHostHooks(mediaHooks_.get());
    }
    if (SUCCEEDED(hr)) {
        inputMap_.Load(programFolder, dataFolder);
        inputMap_.LoadLearnedCodes();
        std::vector<int32_t> demo;
        inputMap_.LoadDemoMessages(programFolder + L"demo.xml", demo);
        for (const int32_t vmsg : demo)
            frame_->AddDemoMessage(vmsg);
        MediaFileTypes::Init(programFolder + L"Suffixes.xml", dataFolder + L"Suffixes.xml");

        FrameCreateParams params;
        params.programFolder = programFolder;
        params.dataFolder = dataFolder;
        // The plug-in modules live in the programs' own folder of modules, and the skin
        // (themes and Strings) lies in the program folder itself, as installed.
        params.extensionsFolder = GetPluginPath();
        params.skinFolder = programFolder;
        params.startupFolder = programFolder + L"startup";
        params.screenSaverVideo = ScreenSaverVideo(programFolder);
        params.language = StringSetting(L"lang", L"English");
        params.theme = ThemeSetting();
        DWORD textSize = 2;
        Settings::GetDword(L"TextSize", 2, &textSize);
        // The stored size 2 is the neutral step: 1 gives -1 and 3 gives 1. The cast comes before
        // the subtraction, because an unsigned 1 - 2 would wrap to a huge number.
        params.textSizeStep = static_cast<LONG>(textSize) - 2;
        params.aspectRatio = AspectRatioOf(settings.tvAspect);
        params.mode = static_cast<DWORD>(displayMethod_);
        params.fullScreenStyleMask = fullScreenStyleMask;
        params.width = frameWidth;
        params.height = frameHeight;
        params.monitorWidth = monitor.right - monitor.left;
        params.monitorHeight = monitor.bottom - monitor.top;
        params.player = player_;
        params.hostCallbacks = this;
        // The frame treats an Xcard run as full screen even when the window's own setting says
        // otherwise; the window itself is then hidden below.
        params.startFullScreen = fullScreen || displayMethod_ == osmXcard;
        params.debug = debug;
        params.transporterX = settings.transporterX;
        params.transporterY = settings.transporterY;
        params.transporterSnap = settings.transporterSnap;
        params.transporterHidden = settings.transporterHidden;
        hr = frame_->Create(params);
    }
    if (SUCCEEDED(hr)) {
        FitFrameWindow();
        frame_->StartStartupThread();
        if (!fullScreen)
            ShowWindow(window_, displayMethod_ == osmXcard ? SW_HIDE : SW_SHOW);
        if (displayMethod_ != osmXcard)
            SetForegroundWindow(window_);
        MSG message;
        // Nothing is removed here: messages already queued wait for the message loop.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        // The lowered priority lasts through the rest of the start. Both ways out restore it, or
        // the message loop would run at the lowest priority.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        hr = frame_->InitMainEngine();
    }
    // The pointers are only forgotten, not released: the caller still owns the frame and the
    // player and tears them down. Hooks already set stay until RemoveMediaHooks.
    if (FAILED(hr)) {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
        frame_ = nullptr;
        player_ = nullptr;
        return hr;
    }
    // The number of a registered message is known only at run time, so it is kept in a member for
    // comparing with incoming messages.
    taskbarCreatedMessage_ = RegisterWindowMessageW(L"TaskbarCreated");
    SetTrayIcon(true);
    queryCancelAutoPlayMessage_ = RegisterWindowMessageW(L"QueryCancelAutoPlay");
    StartWatches();
    // The media remote comes through lircd, where Windows would register raw input.
    ConnectLirc();
    RemoteChanged();
    // The scanner lies beside the running program.
    importQueue_.Start(Utf8ToWide(GetExecutableFolder()), dataFolder);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    frame_->StopStartupThread();
    // Hands heap memory freed during the start back to the system.
    malloc_trim(0);
    return S_OK;
}

// The callbacks capture the window handle by value and reach the host only through messages. A
// watch that cannot start is logged and dropped, and the program runs on without its notices.
void HostWindow::StartWatches()
{
    const HWND window = window_;
    DriveSources sources = driveSources_;
    // The default is filled in on a local copy and only when no source was set, so one supplied
    // beforehand is kept.
    if (!sources.audioDiscs)
        sources.audioDiscs = [] { return ListDrivesWithAudioDiscs(); };
    mountWatch_ = std::make_unique<MountWatch>(sources, [window](bool arrived, const Drive& drive) {
        DEV_BROADCAST_VOLUME volume{};
        volume.dbcv_size = sizeof(volume);
        volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
        volume.dbcv_kind = drive.kind;
        // An audio CD is not mounted: its drive is its device node.
        const std::wstring mountPoint = Utf8ToWide(drive.mountPoint.empty() ? drive.deviceNode : drive.mountPoint);
        // A path as long as the array is refused too, because the terminating zero needs a place;
        // the zeroed structure supplies it for shorter ones. Such a drive gives no notice.
        if (mountPoint.size() >= std::size(volume.dbcv_mountpoint))
            return;
        std::copy(mountPoint.begin(), mountPoint.end(), volume.dbcv_mountpoint);
        // Sending, unlike posting, returns only after the message is handled, so the structure on
        // this stack stays valid for the receiver.
        SendMessageW(window, WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                     reinterpret_cast<LPARAM>(&volume));
    });
    if (!mountWatch_->Start()) {
        GetTraceLog().Info(L"Drives are not watched");
        mountWatch_.reset();
    }
    // This return comes after the drive watch, which therefore works even when system actions are
    // switched off.
    if (!HostApp::SystemActionsAllowed()) {
        GetTraceLog().Info(L"would take the sleep inhibitor lock");
        return;
    }
    sleepWatch_ = std::make_unique<LogindSleepWatch>([window](SleepNotice notice) {
        switch (notice) {
        case SleepNotice::Suspending:
            SendMessageW(window, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
            break;
        case SleepNotice::Resumed:
            SendMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
            break;
        case SleepNotice::ShuttingDown:
            SendMessageW(window, WM_QUERYENDSESSION, 0, 0);
            break;
        }
    });
    if (const HRESULT hr = sleepWatch_->Start(); FAILED(hr)) {
        GetTraceLog().Error(hr, L"Sleep notices do not arrive");
        sleepWatch_.reset();
    }
}

void HostWindow::StopImportQueue()
{
    importQueue_.Stop();
}

// Forgets the borrowed pointers without releasing them. RunWindows calls it before it stops and
// destroys the frame and the player, so the host no longer holds them during that teardown.
void HostWindow::Disconnect()
{
    frame_ = nullptr;
    player_ = nullptr;
}

HRESULT HostWindow::ReloadLearnedCodes()
{
    inputMap_.LoadLearnedCodes();
    return S_OK;
}

// Each base has its own address within the object, so the casts are needed to return the right
// one. IUnknown goes through IClassFactory because the object has more than one such base. No
// reference is added here; RunWindows' unique_ptr decides the host's life.
HRESULT HostWindow::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IUnknown::Iid || riid == IClassFactory::Iid)
        *object = static_cast<IClassFactory*>(this);
    else if (riid == IQueryCancelAutoPlay::Iid)
        *object = static_cast<IQueryCancelAutoPlay*>(this);
    else if (riid == IDropTarget::Iid)
        *object = static_cast<IDropTarget*>(this);
    else
        *object = nullptr;
    return *object != nullptr ? S_OK : E_NOINTERFACE;
}

// Makes no new object: the class object is the running host itself, so a caller receives an
// interface of this same instance.
HRESULT HostWindow::CreateInstance(IUnknown* outer, REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    return QueryInterface(riid, object);
}

// S_FALSE stops AutoPlay, and one shared bit is enough: content type 0x2 gives 0x2 & 0x3CE = 0x2
// and is stopped, while 0x1 gives 0 and is allowed.
HRESULT HostWindow::AllowAutoPlay(const wchar_t*, DWORD contentType, const wchar_t*, DWORD)
{
    return (contentType & AutoPlayContentTaken) != 0 ? S_FALSE : S_OK;
}

LRESULT HostWindow::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE find no host yet and get the default handling. The
    // first and last messages of the window's life get it as well, so ProcessWindowMessage never
    // sees them.
    if (host == nullptr || message == WM_NCCREATE || message == WM_NCDESTROY)
        return DefWindowProcW(window, message, wParam, lParam);
    return host->ProcessWindowMessage(window, message, wParam, lParam);
}
