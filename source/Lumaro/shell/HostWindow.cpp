#include "Lumaro/shell/HostWindow.h"

#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/shell/HostApp.h"
#include "Lumaro/shell/HostMessages.h"
#include "common/Folders.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/fs/KnownFolders.h"
#include "platform/kernel/Thread.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"

#include <malloc.h>

namespace {

// The content types AutoPlay leaves to the program: music, pictures, video and the discs.
constexpr DWORD AutoPlayContentTaken = 0x3CE;

constexpr LONG StartClientWidth = 640;
constexpr LONG StartClientHeight = 480;

std::wstring StringSetting(const wchar_t* name, const wchar_t* defaultValue)
{
    wchar_t buffer[2048];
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
        return 0.0f;
    default:
        return 4.0f / 3.0f;
    }
}

}

HostWindow::HostWindow(ShellState& state, OSDScreenMode displayMethod) : state_(state), displayMethod_(displayMethod)
{}

HostWindow::~HostWindow()
{
    DestroyWindow();
}

HWND HostWindow::Create(DWORD style)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.lpszClassName = kHostWindowClass;
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, kHostWindowClass, L"Lumaro", style, 0, 0, StartClientWidth, StartClientHeight, nullptr,
                              nullptr, nullptr, this);
    return window_;
}

void HostWindow::DestroyWindow()
{
    if (window_ != nullptr)
        ::DestroyWindow(window_);
    window_ = nullptr;
}

HRESULT HostWindow::Initialize(IFullScreenFrame* frame, PlayerObject* player, DWORD fullScreenStyleMask, bool debug)
{
    frame_ = frame;
    player_ = player;
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    const std::wstring dataFolder = GetCommonDataFolder();
    const std::wstring programFolder = GetInstallPath();
    const wchar_t* filterPrefs = displayMethod_ == osmXcard ? L"FilterPrefsXcard.xml" : L"FilterPrefs.xml";
    HRESULT hr = S_OK;
    if (displayMethod_ == osmXcard)
        hr = frame_->InitXcardOutput();
    if (SUCCEEDED(hr))
        hr = Player::Start(player_, displayMethod_, dataFolder, programFolder + filterPrefs, dataFolder + filterPrefs);
    if (SUCCEEDED(hr)) {
        FrameCreateParams params;
        params.programFolder = programFolder;
        params.dataFolder = dataFolder;
        params.extensionsFolder = programFolder + L"Extensions";
        params.skinFolder = programFolder + L"skin";
        params.startupFolder = programFolder + L"startup";
        params.theme = StringSetting(L"theme", L"default");
        params.language = StringSetting(L"lang", L"English");
        params.screenSaverVideo = programFolder + L"ScreenSaver.mpg";
        params.mode = static_cast<DWORD>(displayMethod_);
        DWORD textSize = 2;
        Settings::GetDword(L"TextSize", 2, &textSize);
        params.textSizeStep = static_cast<LONG>(textSize) - 2;
        params.fullScreenStyleMask = fullScreenStyleMask;
        // The window keeps the client size it was created with; the monitor's size
        // comes with the on-screen window.
        params.width = params.monitorWidth = StartClientWidth;
        params.height = params.monitorHeight = StartClientHeight;
        params.aspectRatio = AspectRatioOf(settings.tvAspect);
        params.player = player_;
        params.startFullScreen = settings.windowF != 0 || displayMethod_ == osmXcard;
        params.debug = debug;
        params.transporterX = settings.transporterX;
        params.transporterY = settings.transporterY;
        params.transporterSnap = settings.transporterSnap;
        params.transporterHidden = settings.transporterHidden;
        hr = frame_->Create(params);
    }
    if (SUCCEEDED(hr)) {
        frame_->StartStartupThread();
        if (settings.windowF == 0 && displayMethod_ != osmXcard)
            ShowWindow(window_, SW_SHOW);
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
        hr = frame_->InitMainEngine();
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
    }
    if (FAILED(hr)) {
        frame_ = nullptr;
        player_ = nullptr;
        return hr;
    }
    // The scanner lies beside the running program.
    importQueue_.Start(Utf8ToWide(GetExecutableFolder()), dataFolder);
    frame_->StopStartupThread();
    malloc_trim(0);
    return S_OK;
}

void HostWindow::StopImportQueue()
{
    importQueue_.Stop();
}

HRESULT HostWindow::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IUnknown::Iid || riid == IClassFactory::Iid)
        *object = static_cast<IClassFactory*>(this);
    else if (riid == IQueryCancelAutoPlay::Iid)
        *object = static_cast<IQueryCancelAutoPlay*>(this);
    else
        *object = nullptr;
    return *object != nullptr ? S_OK : E_NOINTERFACE;
}

HRESULT HostWindow::CreateInstance(IUnknown* outer, REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    return QueryInterface(riid, object);
}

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
    if (host == nullptr || message == WM_NCCREATE || message == WM_NCDESTROY)
        return DefWindowProcW(window, message, wParam, lParam);
    return host->OnMessage(window, message, wParam, lParam);
}

LRESULT HostWindow::OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        // The pages decide; the window closes only when they confirm.
        OnExitRequest(smClose);
        return 1;
    case WM_EXIT_REQUEST:
        OnExitRequest(static_cast<ShutdownMethod>(static_cast<int>(wParam)));
        return 1;
    case WM_EXIT_CONFIRM:
        OnExitConfirm(wParam);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void HostWindow::OnExitRequest(ShutdownMethod action)
{
    state_.exitAction = action;
    if (frame_ != nullptr)
        frame_->FireEvent(L"lumaro.close");
}

void HostWindow::OnExitConfirm(WPARAM confirmed)
{
    if (confirmed == 0) {
        state_.exitAction = smNil;
        return;
    }
    if (state_.exitAction == smHibernate || state_.exitAction == smStandby) {
        HostApp::SetPowerState(state_.exitAction == smStandby);
        state_.exitAction = smNil;
        return;
    }
    state_.quitRequested = true;
    PostQuitMessage(0);
}
