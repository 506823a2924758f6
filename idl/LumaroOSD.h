/*
 * Lets page scripts steer navigation, dialogs, the window, sound and restrictions through one
 * object. A script's call is looked up by name in LumaroOSDDispatch and lands on the matching
 * virtual method of ILumaroOSD, while C++ callers go through the vtable, so both the declaration
 * order and the ids are part of the contract. The enums travel as plain LONG, which means that a
 * script sees just their numbers. A method's HRESULT tells whether the call worked; an answer,
 * where there is one, comes through the last parameter.
 */
#pragma once
// The page engine as page scripts reach it, the named item "osd" (type library
// LumaroUIExt), in its slot order. Slots 67 and 68 are reserved and answer E_NOTIMPL.
#include "idl/LumaroParentalControl.h"
#include "idl/LumaroPropertyBag.h"
#include "platform/com/DispatchTable.h"

// The answers of ShowDialog and the buttons a dialog shows.
enum MBSTYLE : int {
    // The single buttons are separate bits, so a set of buttons is the sum of its members: mbYesNo
    // is 1 + 2 = 3. A new button needs an unused bit such as 64, not the next free number.
    mbYes = 1,
    mbNo = 2,
    mbYesNo = 3,
    mbOK = 4,
    mbCancel = 8,
    mbSkip = 16,
    mbCancel2 = 32,
    // Made of mbSkip and mbCancel2 (16 + 32 = 48), not of mbCancel. Code that looks for the cancel
    // of this pair has to test 32, since 48 & 8 is 0.
    mbSkipCancel = 48,
};

// The locale forms of FormatDate; any other value is the default (short) form.
enum DateFormatKind : int {
    // These are alternatives and not bits: 3 means year and month, not short and long together.
    dfShort = 1,
    dfLong = 2,
    dfYearMonth = 3,
};

// What FormatTime leaves out.
enum TimeFormatKind : int {
    tfNoSeconds = 1,
    tfNoMinuteSeconds = 2,
};

// How a notification ended.
enum NotificationReturnType : int {
    // Because this value is 0, a result variable that was cleared and then not written reads as
    // nrtDetails. Check the HRESULT of ShowNotification before acting on *pnrt.
    nrtDetails = 0,
    nrtDismiss = 1,
};

// C++ callers reach a method by its position, so inserting, removing or reordering methods breaks
// those already built against this layout. By COM convention a BSTR or interface pointer handed
// out through a pointer parameter belongs to the caller, who ends it with SysFreeString or
// Release, while BSTR arguments stay the caller's own. VARIANT_TRUE is -1, so test flags against
// VARIANT_FALSE and not against 1.
struct ILumaroOSD : IDispatch {
    // QueryInterface hands out the vtable below for this id, so a changed layout needs a new GUID;
    // otherwise old clients would call the wrong slots.
    static constexpr GUID Iid = MakeGuid("2B28DADF-0762-4473-99F4-08BDCCBAD7E9");

    // An OSDScreenMode.
    virtual HRESULT GetScreenMode(LONG* posm) = 0;
    virtual HRESULT IsFullScreen(VARIANT_BOOL* pf) = 0;
    virtual HRESULT SetFullScreenMode(VARIANT_BOOL f) = 0;
    // The two parameters and the bag line up with the arguments of ILumaroPage::InitPage. The bag
    // is a VARIANT here but an ILumaroPropertyBag pointer there, so it has to be unwrapped before
    // a page can take it.
    virtual HRESULT Navigate(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag,
                             VARIANT_BOOL fStartSequence, VARIANT_BOOL fAsync) = 0;
    // Differs from Navigate in its last flag, fChangePage in place of fAsync. Both are
    // VARIANT_BOOL, so exchanging one method for the other still compiles while the flag changes
    // its meaning.
    virtual HRESULT NavigateJump(BSTR bstrPage, VARIANT param1, VARIANT param2, VARIANT propbag,
                                 VARIANT_BOOL fStartSequence, VARIANT_BOOL fChangePage) = 0;
    virtual HRESULT EndSequence() = 0;
    virtual HRESULT GetCurrentPage(BSTR* pbstrPage) = 0;
    virtual HRESULT Back(LONG nStep) = 0;
    virtual HRESULT IsTop(VARIANT_BOOL* pf) = 0;
    virtual HRESULT IsBottom(VARIANT_BOOL* pf) = 0;
    virtual HRESULT GoBottom() = 0;
    virtual HRESULT Refresh() = 0;
    // The values are VARIANTs so that one call can mix numbers, texts and dates; a format has at
    // most four of them to draw on.
    virtual HRESULT FormatString(BSTR bstrFormat, VARIANT param1, VARIANT param2, VARIANT param3, VARIANT param4,
                                 BSTR* pbstr) = 0;
    virtual HRESULT FormatDate(BSTR bstrFormat, LONG df, DATE dt, BSTR* pbstr) = 0;
    virtual HRESULT FormatTime(BSTR bstrFormat, LONG tf, VARIANT_BOOL fForce24, DATE dt, BSTR* pbstr) = 0;
    virtual HRESULT Out(BSTR bstr) = 0;
    virtual HRESULT ShowWaitCursor(VARIANT_BOOL f) = 0;
    virtual HRESULT GetPropertyBag(BSTR bstrName, ILumaroPropertyBag** ppbag) = 0;
    // mb and *pmb are MBSTYLE values.
    virtual HRESULT ShowDialog(BSTR bstrText, LONG mb, VARIANT_BOOL fFocusOnYes, LONG* pmb) = 0;
    // Carries an mb of its own, while ShowDialog reports one through *pmb, so both ends have to
    // use the MBSTYLE numbers.
    virtual HRESULT EndDialog(LONG mb) = 0;
    // nrtShowButton and *pnrt are NotificationReturnType values.
    virtual HRESULT ShowNotification(VARIANT_BOOL fFailure, BSTR bstrTitle, BSTR bstrNum, LONG nrtShowButton,
                                     LONG nTimeOut, LONG* pnrt) = 0;
    virtual HRESULT EndNotification(LONG nrt) = 0;
    virtual HRESULT MinimizeWindow() = 0;
    virtual HRESULT MaximizeWindow() = 0;
    virtual HRESULT RestoreWindow() = 0;
    virtual HRESULT ToggleWindow() = 0;
    virtual HRESULT SetSoundVolume(LONG lVolume) = 0;
    virtual HRESULT GetSoundVolume(LONG* plVolume) = 0;
    virtual HRESULT IsOSDOn(VARIANT_BOOL* pf) = 0;
    virtual HRESULT ShowOSD(VARIANT_BOOL f) = 0;
    virtual HRESULT IsTransporterOn(VARIANT_BOOL* pf) = 0;
    virtual HRESULT ShowTransporter(VARIANT_BOOL f) = 0;
    virtual HRESULT alert(BSTR bstr) = 0;
    // sm is a ShutdownMethod.
    virtual HRESULT Close(LONG sm) = 0;
    virtual HRESULT FinalizeClose(VARIANT_BOOL fClose) = 0;
    virtual HRESULT NotifyRemoteCodeChange() = 0;
    // The callback arrives as a borrowed IDispatch pointer. To call it after this method has
    // returned, the implementation must hold its own reference and release it later.
    virtual HRESULT StartLearnRemote(IDispatch* pdispOnButton) = 0;
    virtual HRESULT StopLearnRemote() = 0;
    virtual HRESULT GetParentalControl(ILumaroParentalControl** ppparental) = 0;
    virtual HRESULT IsDeleteAllowed(VARIANT_BOOL* pf) = 0;
    virtual HRESULT IsSettingsChangeAllowed(VARIANT_BOOL* pf) = 0;
    virtual HRESULT IsMediaRatingAllowed(BSTR bstrRating, VARIANT_BOOL* pf) = 0;
    virtual HRESULT IsParentalControlUnlocked(VARIANT_BOOL* pf) = 0;
    virtual HRESULT IsParentalControlPasswordProtected(VARIANT_BOOL* pf) = 0;
    virtual HRESULT LockParentalControl() = 0;
    virtual HRESULT FireUpdateEvent(BSTR bstrEvent) = 0;
    virtual HRESULT StopWait(VARIANT_BOOL* pfStopped) = 0;
    virtual HRESULT ResetOSDTimer(VARIANT_BOOL* pf) = 0;
    virtual HRESULT ShowOverscanLines(VARIANT_BOOL f, VARIANT_BOOL fShowRef) = 0;
    // The order is left, right, top, bottom, unlike the left, top, right, bottom of a Windows
    // RECT. All four are LONG, so a mix-up compiles. The getters below return one edge each, in
    // this same order.
    virtual HRESULT SetOverscanLinePos(LONG left, LONG right, LONG top, LONG bottom) = 0;
    virtual HRESULT GetOverscanLinePosLeft(LONG* pl) = 0;
    virtual HRESULT GetOverscanLinePosRight(LONG* pl) = 0;
    virtual HRESULT GetOverscanLinePosTop(LONG* pl) = 0;
    virtual HRESULT GetOverscanLinePosBottom(LONG* pl) = 0;
    virtual HRESULT PrintPicture(BSTR bstrTitle, BSTR bstrPath) = 0;
    virtual HRESULT EscapeTextString(BSTR bstr, BSTR* pbstr) = 0;
    virtual HRESULT PlayDroppedFiles() = 0;
    virtual HRESULT SetDroppedCoverArt(IDispatch* pItem) = 0;
    virtual HRESULT StartScreenSaver(VARIANT_BOOL fPlayVideo) = 0;
    virtual HRESULT CacheThumbnail(BSTR bstrUrl) = 0;
    // Keeps the vtable positions of what follows. IDispatch fills slots 0 to 6, so the method with
    // id 1 sits in slot 7 and id 60 in slot 66; the two reserved methods take 67 and 68, and
    // StartAndSwitchToExternalProgram lands in slot 69 with id 63. Removing them would move it up
    // by two.
    virtual HRESULT Reserved67() = 0;
    virtual HRESULT Reserved68() = 0;
    virtual HRESULT StartAndSwitchToExternalProgram(BSTR bstrProgram) = 0;
};

// Each id equals the method's position in the interface, which is why it jumps from 60 to 63 over
// the two reserved slots; those have no entry, so a script can't find them by name. Where a third
// number is given it must fit the parameter list: Navigate takes six arguments and passes 5, Back
// takes one and passes 1. Recheck it when a signature changes.
inline constexpr DispatchEntry LumaroOSDDispatch[] = {
    DispatchMethod<&ILumaroOSD::GetScreenMode>(L"GetScreenMode", 1),
    DispatchMethod<&ILumaroOSD::IsFullScreen>(L"IsFullScreen", 2),
    DispatchMethod<&ILumaroOSD::SetFullScreenMode>(L"SetFullScreenMode", 3),
    DispatchMethod<&ILumaroOSD::Navigate>(L"Navigate", 4, 5),
    DispatchMethod<&ILumaroOSD::NavigateJump>(L"NavigateJump", 5, 5),
    DispatchMethod<&ILumaroOSD::EndSequence>(L"EndSequence", 6),
    DispatchMethod<&ILumaroOSD::GetCurrentPage>(L"GetCurrentPage", 7),
    DispatchMethod<&ILumaroOSD::Back>(L"Back", 8, 1),
    DispatchMethod<&ILumaroOSD::IsTop>(L"IsTop", 9),
    DispatchMethod<&ILumaroOSD::IsBottom>(L"IsBottom", 10),
    DispatchMethod<&ILumaroOSD::GoBottom>(L"GoBottom", 11),
    DispatchMethod<&ILumaroOSD::Refresh>(L"Refresh", 12),
    DispatchMethod<&ILumaroOSD::FormatString>(L"FormatString", 13, 4),
    DispatchMethod<&ILumaroOSD::FormatDate>(L"FormatDate", 14),
    DispatchMethod<&ILumaroOSD::FormatTime>(L"FormatTime", 15),
    DispatchMethod<&ILumaroOSD::Out>(L"Out", 16),
    DispatchMethod<&ILumaroOSD::ShowWaitCursor>(L"ShowWaitCursor", 17),
    DispatchMethod<&ILumaroOSD::GetPropertyBag>(L"GetPropertyBag", 18, 1),
    DispatchMethod<&ILumaroOSD::ShowDialog>(L"ShowDialog", 19, 2),
    DispatchMethod<&ILumaroOSD::EndDialog>(L"EndDialog", 20),
    DispatchMethod<&ILumaroOSD::ShowNotification>(L"ShowNotification", 21, 2),
    DispatchMethod<&ILumaroOSD::EndNotification>(L"EndNotification", 22),
    DispatchMethod<&ILumaroOSD::MinimizeWindow>(L"MinimizeWindow", 23),
    DispatchMethod<&ILumaroOSD::MaximizeWindow>(L"MaximizeWindow", 24),
    DispatchMethod<&ILumaroOSD::RestoreWindow>(L"RestoreWindow", 25),
    DispatchMethod<&ILumaroOSD::ToggleWindow>(L"ToggleWindow", 26),
    DispatchMethod<&ILumaroOSD::SetSoundVolume>(L"SetSoundVolume", 27),
    DispatchMethod<&ILumaroOSD::GetSoundVolume>(L"GetSoundVolume", 28),
    DispatchMethod<&ILumaroOSD::IsOSDOn>(L"IsOSDOn", 29),
    DispatchMethod<&ILumaroOSD::ShowOSD>(L"ShowOSD", 30),
    DispatchMethod<&ILumaroOSD::IsTransporterOn>(L"IsTransporterOn", 31),
    DispatchMethod<&ILumaroOSD::ShowTransporter>(L"ShowTransporter", 32),
    DispatchMethod<&ILumaroOSD::alert>(L"alert", 33),
    DispatchMethod<&ILumaroOSD::Close>(L"Close", 34),
    DispatchMethod<&ILumaroOSD::FinalizeClose>(L"FinalizeClose", 35),
    DispatchMethod<&ILumaroOSD::NotifyRemoteCodeChange>(L"NotifyRemoteCodeChange", 36),
    DispatchMethod<&ILumaroOSD::StartLearnRemote>(L"StartLearnRemote", 37),
    DispatchMethod<&ILumaroOSD::StopLearnRemote>(L"StopLearnRemote", 38),
    DispatchMethod<&ILumaroOSD::GetParentalControl>(L"GetParentalControl", 39),
    DispatchMethod<&ILumaroOSD::IsDeleteAllowed>(L"IsDeleteAllowed", 40),
    DispatchMethod<&ILumaroOSD::IsSettingsChangeAllowed>(L"IsSettingsChangeAllowed", 41),
    DispatchMethod<&ILumaroOSD::IsMediaRatingAllowed>(L"IsMediaRatingAllowed", 42),
    DispatchMethod<&ILumaroOSD::IsParentalControlUnlocked>(L"IsParentalControlUnlocked", 43),
    DispatchMethod<&ILumaroOSD::IsParentalControlPasswordProtected>(L"IsParentalControlPasswordProtected", 44),
    DispatchMethod<&ILumaroOSD::LockParentalControl>(L"LockParentalControl", 45),
    DispatchMethod<&ILumaroOSD::FireUpdateEvent>(L"FireUpdateEvent", 46),
    DispatchMethod<&ILumaroOSD::StopWait>(L"StopWait", 47),
    DispatchMethod<&ILumaroOSD::ResetOSDTimer>(L"ResetOSDTimer", 48),
    DispatchMethod<&ILumaroOSD::ShowOverscanLines>(L"ShowOverscanLines", 49),
    DispatchMethod<&ILumaroOSD::SetOverscanLinePos>(L"SetOverscanLinePos", 50),
    DispatchMethod<&ILumaroOSD::GetOverscanLinePosLeft>(L"GetOverscanLinePosLeft", 51),
    DispatchMethod<&ILumaroOSD::GetOverscanLinePosRight>(L"GetOverscanLinePosRight", 52),
    DispatchMethod<&ILumaroOSD::GetOverscanLinePosTop>(L"GetOverscanLinePosTop", 53),
    DispatchMethod<&ILumaroOSD::GetOverscanLinePosBottom>(L"GetOverscanLinePosBottom", 54),
    DispatchMethod<&ILumaroOSD::PrintPicture>(L"PrintPicture", 55),
    DispatchMethod<&ILumaroOSD::EscapeTextString>(L"EscapeTextString", 56),
    DispatchMethod<&ILumaroOSD::PlayDroppedFiles>(L"PlayDroppedFiles", 57),
    DispatchMethod<&ILumaroOSD::SetDroppedCoverArt>(L"SetDroppedCoverArt", 58),
    DispatchMethod<&ILumaroOSD::StartScreenSaver>(L"StartScreenSaver", 59),
    DispatchMethod<&ILumaroOSD::CacheThumbnail>(L"CacheThumbnail", 60),
    DispatchMethod<&ILumaroOSD::StartAndSwitchToExternalProgram>(L"StartAndSwitchToExternalProgram", 63),
};
