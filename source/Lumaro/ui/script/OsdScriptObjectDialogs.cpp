// Dialogs and notifications: controls of the chrome page shown over the page in front,
// each with a modal message loop on the interface thread (timers, the tick and the
// workers go on) that the skin's buttons end through EndDialog and EndNotification, a
// notification also by its time-out.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/layout/Group.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/script/OsdScriptObject.h"
#include "platform/window/Messages.h"

#include <algorithm>
#include <climits>

namespace {

// Kinds of the effects the page in front runs while a dialog or notification is up.
constexpr LONG kDisableKind = 10;
constexpr LONG kEnableKind = 11;
// The time-out of a notification given 0 seconds.
constexpr LONG kDefaultNotificationTime = 10000;

// The buttons of a dialog in the order of their style bits 1, 2, 4, 8, 16 and 32.
constexpr const wchar_t* kDialogButtons[] = {L"dialogyes",    L"dialogno",   L"dialogok",
                                             L"dialogcancel", L"dialogskip", L"dialogcancel2"};

bool HasControl(Page& page, const wchar_t* id)
{
    ComPtr<ILumaroControl> control;
    return SUCCEEDED(page.GetControl(id, &control)) && control;
}

void SetControlText(Page& page, const wchar_t* id, BSTR text)
{
    ComPtr<ILumaroControl> control;
    ComPtr<ILumaroText> textControl;
    if (SUCCEEDED(page.GetControl(id, &control)) && control
        && SUCCEEDED(control->QueryInterface(ILumaroText::Iid, reinterpret_cast<void**>(textControl.GetAddressOf()))))
        textControl->SetText(text);
}

// The button a dialog style focuses first; null leaves the focus where it is.
const wchar_t* DialogFocus(LONG mb, bool focusOnYes)
{
    switch (mb) {
    case mbYesNo:
        return focusOnYes ? L"dialogyes" : L"dialogno";
    case mbOK:
        return L"dialogok";
    case mbCancel:
        return L"dialogcancel";
    case mbSkipCancel:
        return L"dialogcancel2";
    default:
        return nullptr;
    }
}

// Seconds as a countdown in milliseconds: 0 is the default, a negative time-out ends at
// the next tick.
LONG CountdownOf(LONG seconds)
{
    if (seconds == 0)
        return kDefaultNotificationTime;
    return static_cast<LONG>(std::clamp<long long>(seconds * 1000LL, -1, LONG_MAX));
}

} // namespace

HRESULT OsdScriptObject::ShowDialog(BSTR bstrText, LONG mb, VARIANT_BOOL fFocusOnYes, LONG* pmb)
{
    Page* chromePage = engine_.Pages().ChromePage();
    if (!chromePage || !HasControl(*chromePage, L"dialogcontent"))
        return S_OK;
    Page& chrome = *chromePage;
    PageHold hold(chrome);
    const bool focusOnYes = fFocusOnYes != VARIANT_FALSE;
    SetControlText(chrome, L"dialogtext", bstrText);
    for (std::size_t bit = 0; bit < std::size(kDialogButtons); ++bit)
        OsdEngine::ShowPageControl(&chrome, kDialogButtons[bit], (mb & (1 << bit)) != 0);
    OsdEngine::ShowPageControl(&chrome, L"dialogcontent", true);
    if (const wchar_t* focus = DialogFocus(mb, focusOnYes)) {
        FocusChangeScope focusChange(engine_);
        chrome.SetFocus(focus);
    }
    StartCurrentPageTransition(kDisableKind);

    dialogUp_ = true;
    if (RunModalLoop())
        dialogResult_ = focusOnYes ? mbYes : mbCancel;

    OsdEngine::ShowPageControl(&chrome, L"dialogcontent", false);
    StartCurrentPageTransition(kEnableKind);
    if (pmb)
        *pmb = dialogResult_;
    return S_OK;
}

HRESULT OsdScriptObject::EndDialog(LONG mb)
{
    dialogUp_ = false;
    dialogResult_ = mb;
    return S_OK;
}

HRESULT OsdScriptObject::ShowNotification(VARIANT_BOOL fFailure, BSTR bstrTitle, BSTR bstrNum, LONG nrtShowButton,
                                          LONG nTimeOut, LONG* pnrt)
{
    Page* chromePage = engine_.Pages().ChromePage();
    if (!chromePage || !HasControl(*chromePage, L"notificationcontent"))
        return S_OK;
    Page& chrome = *chromePage;
    PageHold hold(chrome);
    const bool failure = fFailure != VARIANT_FALSE;
    notificationResult_ = nrtDismiss;
    SetControlText(chrome, L"notifTitle", bstrTitle);
    SetControlText(chrome, L"notifNum", bstrNum);
    OsdEngine::ShowPageControl(&chrome, L"notifImageFail", failure);
    OsdEngine::ShowPageControl(&chrome, L"notifImageInfo", !failure);
    OsdEngine::ShowPageControl(&chrome, L"notifButton1", nrtShowButton < 1);
    OsdEngine::ShowPageControl(&chrome, L"notifButton2", true);
    OsdEngine::ShowPageControl(&chrome, L"notificationcontent", true);
    StartCurrentPageTransition(kDisableKind);
    {
        FocusChangeScope focusChange(engine_);
        chrome.SetFocus(nrtShowButton > 0 ? L"notifButton2" : L"notifButton1");
    }

    dialogUp_ = true;
    {
        CriticalSectionLock lock(engine_.EngineLock());
        notificationCountdown_ = CountdownOf(nTimeOut);
    }
    RunModalLoop();

    OsdEngine::ShowPageControl(&chrome, L"notificationcontent", false);
    StartCurrentPageTransition(kEnableKind);
    if (pnrt)
        *pnrt = notificationResult_;
    return S_OK;
}

HRESULT OsdScriptObject::EndNotification(LONG nrt)
{
    dialogUp_ = false;
    notificationResult_ = nrt;
    CriticalSectionLock lock(engine_.EngineLock());
    notificationCountdown_ = 0;
    return S_OK;
}

bool OsdScriptObject::RunModalLoop()
{
    MSG message{};
    while (dialogUp_) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            dialogUp_ = false;
            PostQuitMessage(static_cast<int>(message.wParam));
            return true;
        }
        if (got == -1) {
            dialogUp_ = false;
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return false;
}

void OsdScriptObject::StartCurrentPageTransition(LONG kind)
{
    PageStackEntry* current = engine_.Pages().CurrentEntry();
    Group* root = current ? current->page->RootLayoutGroup() : nullptr;
    if (!root)
        return;
    ComPtr<Group> hold = root;
    root->StartTransition(kind);
}

bool OsdScriptObject::CountDownNotification(DWORD elapsed)
{
    if (notificationCountdown_ == 0)
        return false;
    notificationCountdown_ -= static_cast<LONG>(elapsed);
    if (notificationCountdown_ > 0)
        return false;
    notificationCountdown_ = 0;
    return true;
}

bool OsdScriptObject::ReportDialogChange()
{
    if (dialogUp_ == dialogReported_)
        return false;
    dialogReported_ = dialogUp_;
    return true;
}
