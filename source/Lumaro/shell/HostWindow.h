#pragma once
// The main program's top-level window "Lumaro4HostMainWindow" and what start-up and exit
// need of it: its start with the frame and the player, the exit request and its
// confirmation, and its faces for automation clients (its class object, and the
// AutoPlay-cancel object of the running-object table). It lives for the whole run, so
// its reference counting does nothing.
#include "Lumaro/shell/ImportQueue.h"
#include "Lumaro/shell/ShellState.h"
#include "idl/OSDScreenMode.h"
#include "platform/com/ClassFactory.h"
#include "platform/shell/QueryCancelAutoPlay.h"
#include "platform/window/WindowTypes.h"

struct IFullScreenFrame;
class PlayerObject;

// The exit request: wParam is the ShutdownMethod; the pages are told "lumaro.close".
constexpr UINT WM_EXIT_REQUEST = WM_APP + 20;
// The exit confirmation: wParam 0 drops the exit action; otherwise standby and hibernate
// are carried out and the program keeps running, any other action ends the message loop.
constexpr UINT WM_EXIT_CONFIRM = WM_APP + 24;

class HostWindow : public IClassFactory, public IQueryCancelAutoPlay {
public:
    HostWindow(ShellState& state, OSDScreenMode displayMethod);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Registers the class and creates the window with the style; null when it cannot.
    HWND Create(DWORD style);
    HWND Window() const { return window_; }
    // Destroys the window (at exit, after the frame).
    void DestroyWindow();

    // Prepares the player for the display method, starts the frame (its start-up screen
    // and main engine, at the lowest thread priority) and the import thread. The first
    // failure is returned, and then frame and player are cleared so that no message
    // reaches them.
    HRESULT Initialize(IFullScreenFrame* frame, PlayerObject* player, DWORD fullScreenStyleMask, bool debug);
    // Stops the import thread and waits for it.
    void StopImportQueue();

    // IUnknown: IUnknown, IClassFactory and IQueryCancelAutoPlay; nothing is counted.
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }
    // Refuses aggregation; otherwise this object's interface.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT LockServer(BOOL) override { return S_OK; }
    // Cancels AutoPlay (S_FALSE) for content types of any bit of 0x3CE.
    HRESULT AllowAutoPlay(const wchar_t* path, DWORD contentType, const wchar_t* label, DWORD serialNumber) override;

private:
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnExitRequest(ShutdownMethod action);
    void OnExitConfirm(WPARAM confirmed);

    ShellState& state_;
    OSDScreenMode displayMethod_;
    HWND window_ = nullptr;
    IFullScreenFrame* frame_ = nullptr;
    PlayerObject* player_ = nullptr;
    ImportQueue importQueue_;
};
