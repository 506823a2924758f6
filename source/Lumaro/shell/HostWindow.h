#pragma once
// The main program's top-level window "Lumaro4HostMainWindow": it owns the frame and the
// player while the program runs and turns the desktop's messages into theirs (close,
// move, size limits, minimise and full screen, activation, suspend and resume, the
// screen hand-over, drives, play requests), and every kind of input into commands
// through the input map. It is also the frame's callback object, its own class object
// and the AutoPlay-cancel object of the running-object table. It lives for the whole
// run, so its reference counting does nothing.
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/shell/DialogProgram.h"
#include "Lumaro/shell/ImportQueue.h"
#include "Lumaro/shell/InputMap.h"
#include "Lumaro/shell/ReceiverEvents.h"
#include "Lumaro/shell/ShellState.h"
#include "idl/HostCallbacks.h"
#include "idl/HostWindowMessages.h"
#include "idl/OSDScreenMode.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/fs/Drives.h"
#include "platform/input/LircReader.h"
#include "platform/input/SerialIrReceiver.h"
#include "platform/input/UsbUirt.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/QueryCancelAutoPlay.h"
#include "platform/shell/TrayIcon.h"
#include "platform/window/ScreenTypes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct IFullScreenFrame;
struct ILumaro;
struct ILumaroOSD;
class ContextMenu;
class MountWatch;
class LogindSleepWatch;
class ProbingHostHooks;

// The host window's timer that tries lircd again.
constexpr UINT_PTR LircRetryTimer = 1001;

class HostWindow : public IClassFactory, public IQueryCancelAutoPlay, public IDropTarget, public HostCallbacks {
public:
    HostWindow(ShellState& state, OSDScreenMode displayMethod);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Registers the class and creates the window with the style; null when it cannot.
    // The window takes from the user's other processes only the hand-over messages.
    HWND Create(DWORD style);
    HWND Window() const { return window_; }
    // Destroys the window (at exit, after the frame) and then ends the drive and sleep
    // watches, whose notices to a destroyed window return at once.
    void DestroyWindow();

    // Places the window, prepares the player for the display method, loads the input
    // maps and the demo, starts the frame (its start-up screen and main engine, at the
    // lowest thread priority), the drive and sleep watches and the import thread. The
    // first failure is returned, and then frame and player are cleared so that no
    // message reaches them.
    HRESULT Initialize(IFullScreenFrame* frame, PlayerObject* player, DWORD fullScreenStyleMask, bool debug);
    // Takes back the media host hooks that Initialize installed (files probed in graphs
    // that follow the player's program-wide filter preferences); before the player goes.
    void RemoveMediaHooks();
    // The mount table and the folders the drives are read from (before Initialize).
    void UseDriveSources(DriveSources sources) { driveSources_ = std::move(sources); }
    // The environment the desktop's dialogs start in, in place of the process's; on the
    // window's thread. Nothing changes the process's environment while its threads run.
    void UseDialogEnvironment(std::vector<std::string> environment)
    {
        dialogLaunch_.environment = std::move(environment);
    }
    // The dialog program the desktop's dialogs run, in place of the one beside the executable.
    void UseDialogProgram(std::string program) { dialogLaunch_.program = std::move(program); }
    // Stops the import thread and waits for it.
    void StopImportQueue();
    // At the start of the teardown: no message reaches frame or player any more.
    void Disconnect();

    // Delivers the record's commands in order until the frame handles one; the window
    // command toggles full screen and ends the list. Nothing while input is blocked.
    void DispatchVmsgList(const ButtonRecord* record);
    // The same for one command.
    void DispatchVmsg(int32_t vmsg, BOOL* handled);
    // The same for the commands of a button name; nothing for an empty name.
    void DispatchName(const std::wstring& name);
    // Turns the frame's full screen on or off (not under the Xcard output); off puts
    // the window back on its normal rectangle. The window then takes the focus.
    void SetFullScreen(bool on);
    // Moves the frame's window to (0, 0) with the host's client size.
    void FitFrameWindow();

    // IUnknown: IUnknown, IClassFactory, IQueryCancelAutoPlay and IDropTarget; nothing
    // is counted.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    // Refuses aggregation; otherwise this object's interface.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT LockServer(BOOL) override { return S_OK; }
    // Cancels AutoPlay (S_FALSE) for content types of any bit of 0x3CE.
    HRESULT AllowAutoPlay(const wchar_t* path, DWORD contentType, const wchar_t* label, DWORD serialNumber) override;

    // IDropTarget, as AutoPlay uses it: every drag offers a copy.
    HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override;
    HRESULT DragOver(DWORD, POINTL, DWORD* effect) override;
    HRESULT DragLeave() override { return S_OK; }
    // Plays the first item of the AutoPlay item list that is a drive (its disc, flag 0)
    // or a music, video or picture file (its drive's media files, flag 1). The result of
    // the data request.
    HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

    // HostCallbacks. A changed "COMPort" re-opens the serial receiver when it is the
    // active one; a changed "Remote" selects that receiver. While learning, new codes
    // go to the page's callback instead of being carried out.
    HRESULT ComPortChanged() override;
    HRESULT RemoteChanged() override;
    HRESULT ReloadLearnedCodes() override;
    HRESULT StartLearning(IDispatch* callback) override;
    HRESULT StopLearning() override;

    // Closes the active receiver and opens the one of the type (-1 none, 0 the COM
    // receiver, 1 serial, 2 USB-UIRT); the type is kept even when opening failed.
    void SelectRemoteReceiver(int type);
    int RemoteReceiverType() const { return receiverType_; }
    // The Xcard remote's receiver pressed a button (its event, on the UI thread): posts
    // the Xcard button it stands for.
    void OnReceiverButton(int32_t code);

    InputMap& Inputs() { return inputMap_; }
    bool InputBlocked() const { return inputBlocked_; }

private:
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void OnExitRequest(ShutdownMethod action);
    void OnExitConfirm(WPARAM confirmed);
    LRESULT OnSysCommand(WPARAM wParam, LPARAM lParam);
    void OnPowerBroadcast(WPARAM event);
    void OnSuspending();
    void OnResumed();
    void OnHandOver();
    void OnHandBack();
    void OnPlayAtom(ATOM atom);
    void OnDeviceChange(WPARAM event, LPARAM header);
    void OnAltTab();
    void OnKeyDown(WPARAM key);
    void OnSysKeyDown(WPARAM key);
    void OnChar(WPARAM character);
    void OnAppCommand(LPARAM parameter);
    void OnXcardButton(WPARAM code);
    void OnInput(LPARAM button);
    void ConnectLirc();
    void OnRemoteCode(WPARAM code, LPARAM repeat);
    void LearnCode(const std::wstring& code);
    void CloseRemoteReceiver();
    void OpenComReceiver();
    void OnAltTabTimer();
    void OnSize(WPARAM kind);

    // The desktop menu and dialogs.
    LRESULT ShowContextMenu(LPARAM mouseMessage);
    // The tray icon: shown puts it on the desktop (again), else takes it off.
    void SetTrayIcon(bool shown);
    // The tray icon's callback: its activation, its menu's requests and chosen commands.
    LRESULT OnTrayNotify(WPARAM wParam, LPARAM lParam);
    void RefreshTrayMenu();
    void OnTrayMenuCommand(int command);
    void PrepareContextMenu(ContextMenu& menu, ILumaro* app, const std::vector<GraphFilterEntry>& filters);
    void OnMenuCommand(int command, ILumaro* app, const std::vector<GraphFilterEntry>& filters);
    void OnProfileCommand(DWORD profile);
    void OnOpenFile();
    void OnOpenUrl();
    void OpenImportPage(bool folder);
    void ImportFolder(ILumaro* app, ILumaroOSD* osd);
    void ImportFiles(ILumaro* app, ILumaroOSD* osd);
    void OnRootFolderEditor();
    void OnClearLibrary();
    // Runs one dialog of the dialog-open flag with the cursor shown: its output, or
    // nothing when it was cancelled or refused because another one is open. A quit
    // that came meanwhile is posted again.
    std::optional<std::string> RunDialog(const std::vector<std::string>& arguments);
    bool IsFrameBusy();
    bool IsFullScreen();

    // Where the window goes at start (saved, or 640 x 480 centred on the monitor) and
    // the frame's size: the monitor's when it starts full screen, else the client's.
    void PlaceWindow(const RECT& monitor, bool fullScreen, LONG* frameWidth, LONG* frameHeight);
    void SavePlacement();
    void SaveNormalRect();
    void StartWatches();

    ShellState& state_;
    OSDScreenMode displayMethod_;
    HWND window_ = nullptr;
    IFullScreenFrame* frame_ = nullptr;
    PlayerObject* player_ = nullptr;
    ImportQueue importQueue_;
    InputMap inputMap_;
    UINT queryCancelAutoPlayMessage_ = 0;
    UINT taskbarCreatedMessage_ = 0;
    std::unique_ptr<TrayIcon> trayIcon_;
    // The filters the tray menu's entries were made from, for its filter commands.
    std::vector<GraphFilterEntry> trayFilters_;
    CLIPFORMAT autoPlayListFormat_ = 0;
    // Screen coordinates of the window when neither full screen nor minimised.
    RECT normalRect_{};
    bool wasFullScreen_ = false;
    bool inputBlocked_ = false;
    DriveSources driveSources_;
    std::unique_ptr<MountWatch> mountWatch_;
    std::unique_ptr<LogindSleepWatch> sleepWatch_;
    std::unique_ptr<ProbingHostHooks> mediaHooks_;

    // The remote receivers: the active type, the type saved while suspended or while
    // another program has the screen, and the open serial port's number.
    int receiverType_ = -1;
    int savedReceiverType_ = -1;
    DWORD serialPort_ = 0;
    SerialIrReceiver serialReceiver_;
    UsbUirt usbUirt_;
    // The Xcard remote's receiver object, and the connection of the sink to its events.
    ComPtr<IUnknown> comReceiver_;
    ComPtr<IConnectionPoint> comReceiverEvents_;
    DWORD comReceiverCookie_ = 0;
    // The media remote through lircd, tried again every 5 s while it cannot be reached.
    LircReader lirc_;
    bool lircAbsenceLogged_ = false;
    // Remote learning: the page's callback gets each learned code.
    bool learning_ = false;
    int learnRepeats_ = 0;
    ComPtr<IDispatch> learnCallback_;
    std::optional<std::wstring> learnLastCode_;
    // Set by a digit key of the media remote: the next digit character is a command.
    bool digitFromRemote_ = false;

    // Set while one of the file, URL, import and root-folder dialogs is open.
    bool dialogOpen_ = false;
    DialogLaunch dialogLaunch_;
    // The library-clearing progress dialog, open while the library is cleared.
    FedDialog progressDialog_;
};
