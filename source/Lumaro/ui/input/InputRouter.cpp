// Commands, keys and the wheel: offered to the chrome page first, then to the page in
// front, with the default focus moves, select, back and home when neither takes them.
// The page in front is asked only while the page input gate is open; what comes for it
// during a page exchange is held and handed to the page that arrives.
#include "Lumaro/ui/input/InputRouter.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "idl/Vmsg.h"

namespace {

constexpr LONG kDigitKeyFirst = 48;
constexpr LONG kDigitKeyLast = 57;
// A digit key's code minus this is its vmsg0 to vmsg9 command.
constexpr LONG kDigitKeyToVmsg = 37;

bool IsDigitKey(LONG key)
{
    return key >= kDigitKeyFirst && key <= kDigitKeyLast;
}

// The focus direction of a direction command (mdirUp 1, mdirDown 2, mdirLeft 3,
// mdirRight 4), or 0 for any other command.
LONG FocusDirection(LONG vmsg)
{
    switch (vmsg) {
    case vmsgLeft:
        return 3;
    case vmsgRight:
        return 4;
    case vmsgUp:
        return 1;
    case vmsgDown:
        return 2;
    default:
        return 0;
    }
}

} // namespace

bool InputRouter::PageInputOpen() const
{
    return engine_.OsdShown() && !inputBlocked_ && !engine_.Script().DialogUp() && !engine_.Waits().HasCancellableWait()
        && !engine_.Waits().WaitingInScript();
}

bool InputRouter::HoldsPageInput() const
{
    return engine_.OsdShown() && !engine_.Script().DialogUp() && !engine_.Waits().HasCancellableWait()
        && !engine_.Waits().WaitingInScript()
        && (inputBlocked_ || engine_.Pages().CreatingPage() || !heldInput_.Empty());
}

void InputRouter::ReplayHeldInput(LONG* code)
{
    // A held command's script may pump messages and tick again: the outer replay goes on.
    if (replayingInput_ || heldInput_.Empty())
        return;
    replayingInput_ = true;
    HeldInputEvent event;
    while (!inputBlocked_ && !engine_.Pages().CreatingPage() && !engine_.Waits().HasCancellableWait()
           && !engine_.Waits().WaitingInScript() && heldInput_.Take(&event)) {
        if (!engine_.OsdShown() || engine_.Script().DialogUp()) {
            heldInput_.Clear();
            break;
        }
        bool taken = false;
        if (!event.key) {
            PageCommand(event.value, &taken);
        } else if (!PageKey(event.value) && IsDigitKey(event.value)) {
            // A digit the page leaves becomes its command, as the window makes it of one.
            PageCommand(event.value - kDigitKeyToVmsg, &taken);
        }
        *code = 1;
    }
    replayingInput_ = false;
}

bool InputRouter::PageKey(LONG key)
{
    Page* page = engine_.Pages().CurrentPage();
    if (!page)
        return false;
    PageHold hold(*page);
    ScriptContextScope context(engine_, page->Entry());
    return page->HandleKey(key) == S_OK;
}

HRESULT InputRouter::CallPageInput(Page* page, IControlInput* group, const std::function<HRESULT(IControlInput&)>& call)
{
    if (!page)
        return S_FALSE;
    PageHold hold(*page);
    ComPtr<IControlInput> target = group ? group : page->RootGroup();
    if (!target)
        return S_FALSE;
    ScriptContextScope context(engine_,
                               page == engine_.Pages().ChromePage() ? engine_.Pages().ChromeContext() : page->Entry());
    return call(*target);
}

void InputRouter::CurrentPageSavesFocus()
{
    Page* page = engine_.Pages().CurrentPage();
    if (!page)
        return;
    PageHold hold(*page);
    ScriptContextScope context(engine_, page->Entry());
    page->SaveFocus();
}

bool InputRouter::ChromeDefaultCommand(LONG vmsg)
{
    Page* chrome = engine_.Pages().ChromePage();
    if (!chrome)
        return false;
    PageHold hold(*chrome);
    ScriptContextScope context(engine_, engine_.Pages().ChromeContext());
    if (const LONG direction = FocusDirection(vmsg)) {
        chrome->MoveFocus(direction);
        return true;
    }
    if (vmsg == vmsgSelect || vmsg == vmsgMore)
        return chrome->SelectFocused(vmsg == vmsgMore ? 1 : 0, 0);
    return false;
}

HRESULT InputRouter::ChromeCommand(LONG vmsg, bool* handled)
{
    *handled = false;
    Page* chrome = engine_.Pages().ChromePage();
    if (!chrome)
        return S_OK;
    ScriptContextScope context(engine_, engine_.Pages().ChromeContext());
    VARIANT_BOOL answer = VARIANT_FALSE;
    const HRESULT hr = chrome->CallOnMessage(vmsg, false, &answer);
    *handled = answer != VARIANT_FALSE;
    return hr;
}

HRESULT InputRouter::PageCommand(LONG vmsg, bool* handled)
{
    *handled = false;
    if (!PageInputOpen())
        return S_OK;
    if (Page* page = engine_.Pages().CurrentPage()) {
        PageHold hold(*page);
        ScriptContextScope context(engine_, page->Entry());
        VARIANT_BOOL answer = VARIANT_FALSE;
        page->CallOnMessage(vmsg, false, &answer);
        if (answer != VARIANT_FALSE) {
            *handled = true;
            return S_OK;
        }
    }
    // The page may have gone meanwhile: the defaults act on the page in front now.
    Page* page = engine_.Pages().CurrentPage();
    std::optional<PageHold> hold;
    std::optional<ScriptContextScope> context;
    if (page) {
        hold.emplace(*page);
        context.emplace(engine_, page->Entry());
    }
    if (const LONG direction = FocusDirection(vmsg)) {
        if (page)
            page->MoveFocus(direction);
        *handled = true;
    } else if (vmsg == vmsgSelect || vmsg == vmsgPlay || vmsg == vmsgMore) {
        *handled = page && page->SelectFocused(vmsg == vmsgMore ? 1 : 0, vmsg == vmsgPlay ? 1 : 0);
    } else if (vmsg == vmsgBack) {
        engine_.Pages().Back(1);
        *handled = true;
    } else if (vmsg == vmsgHome) {
        engine_.Pages().GoBottom();
        *handled = true;
    }
    return S_OK;
}

HRESULT InputRouter::ResetOSDTimer(VARIANT_BOOL* pf)
{
    if (!pf)
        return E_POINTER;
    *pf = std::exchange(inputArrived_, false) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT InputRouter::OnCommand(LONG vmsg, LONG* handled, LONG* changeCode)
{
    if (!handled || !changeCode)
        return E_POINTER;
    const bool wasShown = engine_.OsdShown();
    inputArrived_ = true;
    if (IOsdFrameLink* frame = engine_.FrameLink())
        frame->HideCursor();
    bool taken = false;
    // Back backs out of a cancellable wait as stop does: it is the user's way out of a load.
    if (engine_.Waits().HasCancellableWait() && (vmsg == vmsgStop || vmsg == vmsgClear || vmsg == vmsgBack)) {
        engine_.Waits().CancelWait();
        taken = true;
    } else if (engine_.Script().DialogUp()) {
        taken = ChromeDefaultCommand(vmsg);
    } else if (!engine_.Waits().HasCancellableWait()) {
        if (engine_.Waits().WaitingInScript()) {
            if (vmsg == vmsgStop || vmsg == vmsgClear || vmsg == vmsgBack) {
                engine_.Waits().RequestStop();
                taken = true;
            }
        } else {
            ChromeCommand(vmsg, &taken);
            // Back while a page loads reaches the page in front now, which cancels the load
            // and what was typed ahead for it.
            const bool cancelsLoad = engine_.Pages().CreatingPage() && vmsg == vmsgBack && !inputBlocked_;
            if (!taken && !cancelsLoad && HoldsPageInput())
                taken = heldInput_.Hold({false, vmsg});
            else if (!taken && engine_.OsdShown())
                PageCommand(vmsg, &taken);
            else if (!taken)
                taken = ChromeDefaultCommand(vmsg);
        }
    }
    LONG code = 1;
    if (engine_.OsdShown() != wasShown) {
        BOOL animationDisabled = FALSE;
        engine_.Draw().IsAnimationDisabled(&animationDisabled);
        code = animationDisabled ? 1 : (engine_.OsdShown() ? 2 : 3);
    }
    *handled = taken ? 1 : 0;
    *changeCode = taken ? code : 0;
    return S_OK;
}

HRESULT InputRouter::OnKey(LONG key, LONG* handled)
{
    if (!handled)
        return E_POINTER;
    *handled = 0;
    inputArrived_ = true;
    if (IsDigitKey(key) && engine_.Pages().ChromePage()) {
        Page* chrome = engine_.Pages().ChromePage();
        ScriptContextScope context(engine_, engine_.Pages().ChromeContext());
        VARIANT_BOOL answer = VARIANT_FALSE;
        chrome->CallOnMessage(key - kDigitKeyToVmsg, true, &answer);
        if (answer != VARIANT_FALSE) {
            *handled = 1;
            return S_OK;
        }
    }
    if (HoldsPageInput()) {
        *handled = heldInput_.Hold({true, key}) ? 1 : 0;
        return S_OK;
    }
    if (PageInputOpen())
        *handled = PageKey(key) ? 1 : 0;
    return S_OK;
}

void InputRouter::OnMouseWheel(LONG delta)
{
    inputArrived_ = true;
    const auto wheel = [delta](IControlInput& group) { return group.OnInput(delta); };
    if (engine_.Pages().ChromePage()
        && CallPageInput(engine_.Pages().ChromePage(), GetModalContentGroup().Get(), wheel) == S_OK) {
        CurrentPageSavesFocus();
        return;
    }
    if (PageInputOpen())
        CallPageInput(engine_.Pages().CurrentPage(), nullptr, wheel);
}
