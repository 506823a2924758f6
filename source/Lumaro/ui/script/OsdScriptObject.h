#pragma once
// The script object "osd" of one engine: what page scripts and automation clients ask of
// the interface (ILumaroOSD). It keeps the script-facing state: the event receivers, the
// named property bags, the dialogs and notifications with their modal loop, parental
// control, and the programs the pages started with the handles the engine watches. Page
// navigation, the chrome's switches, input and the sound player are the engine's: the
// calls for them go on to the engine.
//
// It is a face of the engine, not reference counted: AddRef and Release answer 0 and
// QueryInterface is the engine's.
#include "Lumaro/ui/ParentalControl.h"
#include "idl/LumaroOSD.h"
#include "platform/com/ComPtr.h"
#include "platform/kernel/Handle.h"
#include "platform/shell/StartedProcess.h"
#include "platform/window/WindowTypes.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class OsdEngine;
class PageStackEntry;
struct IOsdFrameLink;

class OsdScriptObject final : public DispatchImpl<ILumaroOSD, LumaroOSDDispatch> {
public:
    // The frame link is the engine's, fixed when the engine is made (null for none).
    OsdScriptObject(OsdEngine& engine, IOsdFrameLink* frame);
    OsdScriptObject(const OsdScriptObject&) = delete;
    OsdScriptObject& operator=(const OsdScriptObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return 0; }
    ULONG Release() override { return 0; }

    // ILumaroOSD.
    HRESULT GetScreenMode(LONG* posm) override;
    // Script services (OsdScriptObjectServices.cpp). VARIANT_TRUE while the window is maximized.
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
    // Dialogs and notifications of the chrome page (OsdScriptObjectDialogs.cpp): each runs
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
    // receiver (member 0, the name as its one argument); their results are ignored
    // (OsdScriptObjectEvents.cpp).
    HRESULT FireUpdateEvent(BSTR bstrEvent) override;
    // Cancels a cancellable wait through its callback and asks a wait in a script call to
    // stop (WM_USER wakes its loop); pfStopped says whether either was there.
    HRESULT StopWait(VARIANT_BOOL* pfStopped) override;
    // VARIANT_TRUE when a command, key or button press arrived since the last call; the
    // input flag is cleared.
    HRESULT ResetOSDTimer(VARIANT_BOOL* pf) override;
    // The overscan guide lines: positions in raster pixels, each kept within 0 to 80.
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
    // art of a library item; S_OK with nothing done for an item that takes none, else the
    // writer's result.
    HRESULT SetDroppedCoverArt(IDispatch* pItem) override;
    HRESULT StartScreenSaver(VARIANT_BOOL fPlayVideo) override;
    HRESULT CacheThumbnail(BSTR bstrUrl) override;
    HRESULT Reserved67() override { return E_NOTIMPL; }
    HRESULT Reserved68() override { return E_NOTIMPL; }
    // Hands the screen to the program of the command line (WM_HAND_OVER_SCREEN) and gets
    // it back (WM_SCREEN_BACK) when it ends or cannot start; E_FAIL from a page of the
    // network.
    HRESULT StartAndSwitchToExternalProgram(BSTR bstrProgram) override;

    // Keeps a receiver of the engine's events.
    HRESULT AdviseEvent(IDispatch* receiver);
    // Forgets the first receiver that is the same object; S_OK either way.
    HRESULT RemoveEventSink(IDispatch* receiver);
    size_t EventReceiverCount() const { return eventReceivers_.size(); }

    // The user's stored global bags become the named bags.
    void LoadGlobalPersist();
    // Empties the named bags (the engine's stop routine).
    void ForgetNamedBags() { namedBags_.clear(); }
    bool HasNamedBag(const std::wstring& name) const { return namedBags_.count(name) != 0; }
    std::size_t NamedBagCount() const { return namedBags_.size(); }

    // dialogUp_ is the modal-loop flag of dialogs and notifications.
    void SetDialogUp(bool up) { dialogUp_ = up; }
    bool DialogUp() const { return dialogUp_; }
    LONG NotificationCountdown() const { return notificationCountdown_; }
    // Advances the notification's time-out by elapsed milliseconds, under the engine lock;
    // true when it ran out now.
    bool CountDownNotification(DWORD elapsed);
    // True once for each change of the modal-loop flag since the last report.
    bool ReportDialogChange();

    ParentalControl& Parental() { return parental_; }

    // The programs the pages started and the handles the engine waits for
    // (OsdScriptObjectProcesses.cpp).
    // Forgets every watched handle that is signalled.
    void ReapFinishedHandles();
    // Takes ownership of a handle the engine waits for (an external program's watch).
    void AddWatchedHandle(HANDLE handle);
    std::size_t WatchedHandleCount() const { return watchedHandles_.size(); }
    // Keeps a program a page started until it ends; the tick reaps the ended ones.
    void AddStartedProcess(std::unique_ptr<StartedProcess> child);
    void ReapStartedProcesses();
    std::size_t StartedProcessCount() const { return children_.size(); }
    // The stop routine's halves: the watches are told to stop, and then waited for and
    // forgotten, the stop signal cleared for the next start.
    void StopWatches();
    void WaitForWatches();

private:
    // Posts a window command to the host window (lParam -1).
    HRESULT PostWindowCommand(WPARAM command);
    // Runs the message loop of a dialog or notification until the modal-loop flag is
    // cleared; true when WM_QUIT ended it (the quit is posted again).
    bool RunModalLoop();
    // Starts the effects of a kind on the current page's root group.
    void StartCurrentPageTransition(LONG kind);
    // The stack entry in front, or null.
    PageStackEntry* CurrentEntry() const;

    OsdEngine& engine_;
    IOsdFrameLink* const frame_;

    std::vector<ComPtr<IDispatch>> eventReceivers_;
    // Named property bags, by name compared exactly.
    std::unordered_map<std::wstring, ComPtr<ILumaroPropertyBag>> namedBags_;

    bool dialogUp_ = false;
    bool dialogReported_ = true;
    LONG dialogResult_ = mbCancel;
    LONG notificationResult_ = nrtDismiss;
    LONG notificationCountdown_ = 0;

    ParentalControl parental_;

    // Set by the stop routine: the watch threads of external programs end.
    UniqueHandle stopEvent_;
    std::vector<UniqueHandle> watchedHandles_;
    std::vector<std::unique_ptr<StartedProcess>> children_;
};
