#include "Lumaro/shell/HostApp.h"

#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/settings/SettingsMigration.h"
#include "Lumaro/shell/CommandLine.h"
#include "Lumaro/shell/ExitMessage.h"
#include "Lumaro/shell/HostWindow.h"
#include "Lumaro/shell/StreamzapWindow.h"
#include "Lumaro/shell/TeardownSignalWatch.h"
#include "common/Folders.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "common/ProgramNames.h"
#include "common/StartBanner.h"
#include "common/StartStages.h"
#include "common/SystemQueries.h"
#include "common/TraceLog.h"
#include "platform/com/ComPtr.h"
#include "platform/com/RunningObjectTable.h"
#include "platform/combus/ComSessionBus.h"
#include "platform/d3d/D3DCapsCheck.h"
#include "platform/d3d/D3DX9.h"
#include "platform/d3d/Direct3D9.h"
#include "platform/d3d/DisplayDevices.h"
#include "platform/devices/XcardBoard.h"
#include "platform/fs/KnownFolders.h"
#include "platform/kernel/DescriptorHandle.h"
#include "platform/kernel/Handle.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"
#include "platform/screen/DisplayLoss.h"
#include "platform/script/ScriptEngine.h"
#include "platform/service/LogindPower.h"
#include "platform/service/ServiceProcess.h"
#include "platform/shell/MessageBox.h"
#include "platform/shell/ResourceLibrary.h"
#include "platform/sound/SoundMixer.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/Window.h"
#include "platform/xml/XmlClassObjects.h"
#include "platform/xml/XmlDom.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// The styles that full screen removes from the host window: the system menu, the sizing
// frame and the minimise and maximise boxes.
constexpr DWORD FullScreenStyleMask = WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr CLSID HostWindowClass = MakeGuid("DEF4A0BC-C63F-4BB9-891E-F62FA5346ECA");
constexpr CLSID LumaroServerClass = MakeGuid("7383DDC3-A193-46E3-BFB3-9472AC49FB89");
constexpr CLSID AutoPlayCancelClass = MakeGuid("5A1AC150-C9BD-4FED-9E0F-5F7058B88721");

// The resource library of the run; null when it is missing (texts load empty).
std::unique_ptr<ResourceLibrary> runResources;

void RequestPowerAction(LogindPowerAction action, const wchar_t* wouldText)
{
    if (!HostApp::SystemActionsAllowed()) {
        GetTraceLog().Info(wouldText);
        return;
    }
    GetTraceLog().Error(RequestLogindPowerAction(action), L"The power action was refused");
}

HANDLE OpenExitSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return CreateDescriptorHandle(UniqueFd(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK)));
}

// SIGINT and SIGTERM end the program as the pages' confirmed close does.
void TakeExitSignal(HANDLE exitSignals, ShellState& state, HWND hostWindow)
{
    signalfd_siginfo received{};
    while (read(GetHandleDescriptor(exitSignals), &received, sizeof(received)) == sizeof(received))
        GetTraceLog().InfoInt(L"Exit signal", static_cast<LONG>(received.ssi_signo));
    state.exitAction = smClose;
    SendMessageW(hostWindow, WM_EXIT_CONFIRM, 1, 0);
}

// The display went away under the run: the program ends as on the pages' confirmed
// close, and the run's status tells of the failure.
void TakeDisplayLoss(ShellState& state, HWND hostWindow)
{
    GetTraceLog().Error(DisplayLostResult(), L"The display was lost");
    state.displayLost = true;
    state.exitAction = smClose;
    SendMessageW(hostWindow, WM_EXIT_CONFIRM, 1, 0);
}

void RunMessageLoop(ShellState& state, HANDLE exitSignals, HWND hostWindow)
{
    for (;;) {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                return;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // The display's loss is taken once; the exit signals for as long as the loop runs.
        HANDLE handles[2];
        DWORD handleCount = 0;
        if (exitSignals != nullptr)
            handles[handleCount++] = exitSignals;
        const DWORD displayIndex = handleCount;
        if (!state.displayLost)
            handles[handleCount++] = DisplayLostEvent();
        const DWORD woke = MsgWaitForMultipleObjects(handleCount, handles, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_FAILED)
            return;
        if (woke >= handleCount)
            continue;
        if (woke == WAIT_OBJECT_0 + displayIndex)
            TakeDisplayLoss(state, hostWindow);
        else
            TakeExitSignal(exitSignals, state, hostWindow);
    }
}

// The display method of this run: outside the Xcard method a remote session runs with
// the overlay for this run only; otherwise the Direct3D probe runs once per display
// profile, and a sufficient device turns the overlay into the Direct3D method for good.
OSDScreenMode ChooseDisplayMethod(Settings::MainRecord& settings)
{
    OSDScreenMode method = settings.displayMethod;
    if (IsRemoteSession()) {
        if (method != osmXcard)
            method = osmOverlay;
    } else if (Settings::GetProfileDword(settings, L"DeviceChecked", 0) == 0) {
        BOOL failed = FALSE;
        if (HostApp::ProbeDirect3D(&failed) && method == osmOverlay) {
            method = osmVMR9;
            Settings::SaveDisplayMethod(settings, method);
        }
        Settings::SetUserDword(settings.profilePrefix + L"DeviceChecked", 1);
    }
    settings.displayMethod = method;
    return method;
}

// After the Xcard output failed: the first display profile that does not use it, or
// else whatever the Direct3D probe allows for the current profile.
void LeaveXcard(const Settings::MainRecord& settings)
{
    if (HostApp::ChooseDisplayProfile([](DWORD method) { return method != osmXcard; }))
        return;
    BOOL failed = FALSE;
    Settings::SaveDisplayMethod(settings, HostApp::ProbeDirect3D(&failed) ? osmVMR9 : osmOverlay);
}

// Explains a failed run; a "Yes" changes the display settings and restarts.
void ShowExitMessage(ShellState& state, HRESULT result, bool displayFailed)
{
    const std::optional<ExitMessage> message = ExitMessageFor(result, displayFailed, IsRemoteSession());
    if (!message || HostApp::MessageBoxById(nullptr, message->textId, message->boxType) != IDYES)
        return;
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    switch (message->onYes) {
    case ExitRemedy::OverlayAndRestart:
        Settings::SaveDisplayMethod(settings, osmOverlay);
        state.exitAction = smRestart;
        break;
    case ExitRemedy::LeaveXcardAndRestart:
        LeaveXcard(settings);
        state.exitAction = smRestart;
        break;
    case ExitRemedy::None:
        break;
    }
}

// Which adapter the probe looks at, and the machine's display devices with their video
// memory, so that a log tells which graphics card decided the display method.
void LogDisplayAdapter(IDirect3D9* direct3D)
{
    TraceLog& log = GetTraceLog();
    D3DADAPTER_IDENTIFIER9 identifier{};
    if (SUCCEEDED(direct3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier))) {
        log.Info2(L"Adapter", Utf8ToWide(identifier.Description).c_str());
        log.Info2(L"AdapterDriver", Utf8ToWide(identifier.Driver).c_str());
    }
    for (const DisplayDevice& device : EnumerateDisplayDevices()) {
        log.Info2(L"DisplayDevice", Utf8ToWide(device.deviceName + " " + device.description).c_str());
        log.InfoInt(L"VideoMemoryMB", static_cast<LONG>(QueryVideoMemory(device) >> 20));
    }
}

void CarryOutExitAction(ShutdownMethod action)
{
    switch (action) {
    case smRestart:
        HostApp::Restart();
        break;
    case smReboot:
        HostApp::ShutdownWindows(true);
        break;
    case smTurnOff:
        HostApp::ShutdownWindows(false);
        break;
    default:
        break;
    }
}

// The refusal tests, both always run; true when the machine is refused.
bool RefuseMachine(const HostApp::StartParts& parts)
{
    bool refused = false;
    if (!parts.processorTest()) {
        HostApp::MessageBoxById(nullptr, 10000, MB_OK);
        refused = true;
    }
    if (!parts.xmlTest()) {
        HostApp::MessageBoxById(nullptr, 10001, MB_OK);
        refused = true;
    }
    return refused;
}

// The windows, the frame and the player, from the host window's creation to the end of
// the message loop, their teardown in order, and the message that explains a failure.
void RunWindows(ShellState& state, const HostApp::StartParts& parts, const CommandLineOptions& options,
                OSDScreenMode method)
{
    auto host = std::make_unique<HostWindow>(state, method);
    auto streamzap = std::make_unique<StreamzapWindow>(*host);
    if (streamzap->Create() == nullptr)
        GetTraceLog().Info(L"The Streamzap window was not created");
    const DWORD style = method == osmXcard ? WS_SYSMENU : WS_POPUP | FullScreenStyleMask;
    IFullScreenFrame* frame = nullptr;
    PlayerObject* player = nullptr;
    HRESULT hr = S_OK;
    if (host->Create(style) == nullptr) {
        hr = E_FAIL;
        GetTraceLog().Error(hr, L"The host window was not created");
    }
    if (SUCCEEDED(hr))
        hr = parts.createFrame(&frame, host->Window());
    if (SUCCEEDED(hr)) {
        // The previous instance may still hold the Xcard.
        if (options.restart && method == osmXcard)
            Sleep(1000);
        hr = parts.createPlayer(frame, &player);
    }
    if (SUCCEEDED(hr)) {
        hr = host->Initialize(frame, player, FullScreenStyleMask, options.debug);
        if (SUCCEEDED(hr))
            StartCdAccess();
    }
    DWORD serverCookie = 0;
    DWORD hostCookie = 0;
    DWORD runningCookie = 0;
    const HANDLE exitSignals = OpenExitSignals();
    // Other programs of the user reach the registrations below over the session bus.
    std::optional<ComSessionBus> sessionBus;
    if (SUCCEEDED(hr)) {
        sessionBus.emplace();
        GetTraceLog().Error(CoRegisterClassObject(HostWindowClass, static_cast<IClassFactory*>(host.get()),
                                                  CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &hostCookie),
                            L"The host window's class object was not registered");
        ComPtr<IClassFactory> server;
        if (SUCCEEDED(frame->GetServer(server.GetAddressOf())))
            GetTraceLog().Error(CoRegisterClassObject(LumaroServerClass, server.Get(), CLSCTX_LOCAL_SERVER,
                                                      REGCLS_MULTIPLEUSE, &serverCookie),
                                L"The frame's class object was not registered");
        RegisterRunningObject(AutoPlayCancelClass, static_cast<IQueryCancelAutoPlay*>(host.get()),
                              ROTFLAGS_REGISTRATIONKEEPSALIVE, &runningCookie);
        GetTraceLog().Error(sessionBus->ServeResult(), L"Other programs cannot reach the class objects");
        if (!state.quitRequested) {
            SendPlayPath(host->Window(), options.playPath);
            RunMessageLoop(state, exitSignals, host->Window());
        }
    }

    std::optional<TeardownSignalWatch> signalWatch;
    signalWatch.emplace(exitSignals != nullptr ? GetHandleDescriptor(exitSignals) : -1);
    host->Disconnect();
    if (runningCookie != 0)
        RevokeRunningObject(runningCookie);
    if (serverCookie != 0)
        CoRevokeClassObject(serverCookie);
    if (hostCookie != 0)
        CoRevokeClassObject(hostCookie);
    sessionBus.reset();
    host->StopImportQueue();
    streamzap.reset();
    bool displayFailed = false;
    if (frame != nullptr) {
        frame->MarkExiting();
        if (player != nullptr)
            Player::Stop(player);
        displayFailed = frame->HasDisplayFailed() != 0;
        frame->Destroy();
    }
    host->RemoveMediaHooks();
    Player::Destroy(player);
    if (frame != nullptr)
        frame->Release();
    host->DestroyWindow();
    // A box needs the display.
    if (!state.displayLost)
        ShowExitMessage(state, hr, displayFailed);
    StopCdAccess();
    host.reset();
    signalWatch.reset();
    if (exitSignals != nullptr)
        CloseHandle(exitSignals);
}

}

namespace HostApp {

bool ProcessorHasMmx()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & (1u << 23)) != 0;
#else
    return true;
#endif
}

bool CanCreateXmlDocument()
{
    RegisterXmlClassObjects();
    ComPtr<IXMLDOMDocument> document;
    return SUCCEEDED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IXMLDOMDocument::Iid,
                                      reinterpret_cast<void**>(document.GetAddressOf())));
}

void BlockExitSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

int Run(const std::vector<std::wstring>& arguments, const StartParts& parts)
{
    const CommandLineOptions options = ScanCommandLine(arguments);
    if (HandOverToRunningInstance(options))
        return 0;
    StartTracing(ProgramName::MainProgram);
    LoadResources();
    ShellState state;
    const bool refused = RefuseMachine(parts);
    if (!refused)
        LogStartBanner(ProgramName::MainProgram);
    if (refused) {
        // Nothing else starts on a refused machine.
    } else if (!D3DXCheckVersion(D3D_SDK_VERSION, D3DX_SDK_VERSION)) {
        GetTraceLog().Info(L"D3DX version mismatch.");
    } else {
        Settings::MigrateOldVersions();
        // The skins' page scripts run on the process's script engine.
        RegisterScriptEngine();
        // With LUMARO_XCARD_SIMULATION=1 the simulated Xcard board and its decoder
        // software stand in for the card; otherwise this does nothing.
        RegisterXcardBoardSimulation();
        RegisterLumaroUIExtTypeLibrary();
        // The player builds its filter graphs from the graph library's classes.
        RegisterGraphLibrary();
        Settings::MainRecord& settings = Settings::MainProcessRecord();
        Settings::LoadGeneral(settings);
        LogStartStage(L"settings loaded");
        const OSDScreenMode method = ChooseDisplayMethod(settings);
        LogStartStage(L"display method chosen");
        // The start-up screen, the interface and the player each open a sound device;
        // on a machine without one, each failed try would otherwise end the subsystem
        // and wait for ALSA's hot-plug thread.
        const AudioSubsystemHold audio;
        RunWindows(state, parts, options, method);
    }
    runResources.reset();
    CarryOutExitAction(state.exitAction);
    return state.displayLost ? 1 : 0;
}

void LoadResources()
{
    runResources = ResourceLibrary::Load(WideToUtf8(GetInstallPath() + L"LumaroResource.txt"));
}

const ResourceLibrary* Resources()
{
    return runResources.get();
}

std::wstring ResourceString(int id)
{
    return runResources != nullptr ? runResources->LoadString(id) : std::wstring();
}

bool SystemActionsAllowed()
{
    const char* setting = std::getenv("LUMARO_SYSTEM_ACTIONS");
    return setting == nullptr || std::strcmp(setting, "0") != 0;
}

int MessageBoxById(HWND owner, int textId, UINT type)
{
    const std::wstring text = ResourceString(textId);
    return MessageBoxW(owner, text.c_str(), L"Lumaro", type);
}

void Restart()
{
    const std::string program = GetExecutableFolder() + "Lumaro";
    if (SpawnQuietProcess({program, "/restart"}, {}, true) < 0)
        GetTraceLog().Error(HRESULT_FROM_WIN32(Win32ErrorFromErrno(errno)), L"Lumaro could not be restarted");
}

void ShutdownWindows(bool reboot)
{
    if (reboot)
        RequestPowerAction(LogindPowerAction::Reboot, L"would reboot");
    else
        RequestPowerAction(LogindPowerAction::PowerOff, L"would power off");
}

void SetPowerState(bool standby)
{
    if (standby)
        RequestPowerAction(LogindPowerAction::Suspend, L"would suspend");
    else
        RequestPowerAction(LogindPowerAction::Hibernate, L"would hibernate");
}

BOOL ProbeDirect3D(BOOL* failed)
{
    ComPtr<IDirect3D9> direct3D;
    direct3D.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    *failed = direct3D ? FALSE : TRUE;
    if (!direct3D)
        return FALSE;
    D3DCAPS9 caps{};
    if (const HRESULT hr = direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps); FAILED(hr)) {
        GetTraceLog().Error(hr, L"The device's capabilities cannot be read");
        return FALSE;
    }
    TraceLog& log = GetTraceLog();
    LogDisplayAdapter(direct3D.Get());
    log.InfoInt(L"DeviceType", static_cast<LONG>(caps.DeviceType));
    log.InfoHex(L"PresentationIntervals", caps.PresentationIntervals);
    log.InfoHex(L"PrimitiveMiscCaps", caps.PrimitiveMiscCaps);
    log.InfoHex(L"SrcBlendCaps", caps.SrcBlendCaps);
    log.InfoHex(L"TextureCaps", caps.TextureCaps);
    log.InfoHex(L"TextureFilterCaps", caps.TextureFilterCaps);
    log.InfoHex(L"TextureAddressCaps", caps.TextureAddressCaps);
    log.InfoHex(L"TextureOpCaps", caps.TextureOpCaps);
    log.InfoInt(L"MaxTextureWidth", static_cast<LONG>(caps.MaxTextureWidth));
    log.InfoInt(L"MaxTextureHeight", static_cast<LONG>(caps.MaxTextureHeight));
    log.InfoInt(L"MaxTextureBlendStages", static_cast<LONG>(caps.MaxTextureBlendStages));
    log.InfoHex(L"PixelShaderVersion", caps.PixelShaderVersion);
    log.InfoInt(L"NumSimultaneousRTs", static_cast<LONG>(caps.NumSimultaneousRTs));
    if (!D3DCapsCheck::IsSufficient(caps))
        return FALSE;
    // A software renderer (it draws on no DRM card) makes the Direct3D method dearer than
    // the overlay method: the overlay stays.
    D3DADAPTER_IDENTIFIER9 identifier{};
    if (SUCCEEDED(direct3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier))
        && identifier.DeviceName[0] == '\0') {
        log.Info2(L"DisplayMethod", L"overlay on a software renderer");
        return FALSE;
    }
    return TRUE;
}

bool IsWindowsXPOrLater()
{
    return true;
}

}
