// What the engine asks of a shown page: its focus, its root group's drawing and its
// transitions. Focus changes the program makes raise the engine's focus-change counter,
// so that they play no control sound.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/skin/SkinValues.h"
#include "Lumaro/ui/skin/Theme.h"
#include "platform/com/Bstr.h"

namespace {

constexpr LONG kPageInSound = 4;
constexpr LONG kPageOutSound = 5;

// Tells pages coming in from pages going out: StartTransition treats every kind not listed here as
// leaving, down to the sound it plays.
bool IsShowKind(LONG kind)
{
    return kind == OsdEngine::kEnterForward || kind == OsdEngine::kEnterBackward || kind == OsdEngine::kShow;
}

} // namespace

HRESULT Page::SetFocus(const wchar_t* id)
{
    Group* root = RootLayoutGroup();
    if (!root)
        return S_FALSE;
    FocusChangeScope change(*engine_);
    return root->SetFocus(id);
}

HRESULT Page::GetFocus(BSTR* id)
{
    // With no root group or no focused control *id is left untouched and the result is still S_OK,
    // so callers pass in an empty string and test that, not the result.
    if (!id)
        return E_POINTER;
    if (Group* root = RootLayoutGroup()) {
        Bstr focused;
        if (SUCCEEDED(root->GetFocusedId(&focused)) && focused.Get())
            *id = focused.Detach();
    }
    return S_OK;
}

HRESULT Page::SetInitialFocus()
{
    Group* root = RootLayoutGroup();
    if (!root)
        return S_FALSE;
    // A focus already set inside the group is kept; S_FALSE tells the caller that nothing was
    // moved.
    if (root->HasFocusedChild())
        return S_FALSE;
    FocusChangeScope change(*engine_);
    // Starting from failure sends a page without a configured focus id straight to FocusFirst. An
    // id that FocusById answers with S_FALSE falls back the same way.
    HRESULT hr = E_FAIL;
    if (focusId_ && !focusId_->empty())
        hr = root->FocusById(focusId_->c_str());
    if (FAILED(hr) || hr == S_FALSE)
        hr = root->FocusFirst();
    return hr;
}

HRESULT Page::SaveFocus()
{
    Group* root = RootLayoutGroup();
    if (!root)
        return S_OK;
    // The id is read before the group is deactivated. When nothing has the focus, the id kept from
    // an earlier save stays for RestoreFocus.
    Bstr focused;
    GetFocus(&focused);
    if (!focused.empty())
        keptFocusId_ = focused.view();
    return root->Deactivate();
}

HRESULT Page::RestoreFocus()
{
    Bstr focused;
    GetFocus(&focused);
    // A live focus wins over the kept id; the kept id wins over the page's initial focus.
    if (RootLayoutGroup() && !focused.empty())
        return S_OK;
    return keptFocusId_.empty() ? SetInitialFocus() : SetFocus(keptFocusId_.c_str());
}

HRESULT Page::MoveFocus(LONG command)
{
    Group* root = RootLayoutGroup();
    return root ? root->MoveFocus(command) : S_FALSE;
}

HRESULT Page::OnSelect(IDispatch* control, bool* handled)
{
    *handled = false;
    // The local reference keeps the script object alive through the call, even if the handler
    // causes scriptPage_ to be replaced.
    ComPtr<ILumaroPage> script = scriptPage_;
    if (!script)
        return S_OK;
    ScriptCallDepthScope depth(engine_->Waits());
    VARIANT_BOOL flag = VARIANT_FALSE;
    const HRESULT hr = script->OnSelect(control, &flag);
    *handled = SUCCEEDED(hr) && flag != VARIANT_FALSE;
    return hr;
}

bool Page::SelectFocused(LONG firstValue, LONG secondValue)
{
    Group* root = RootLayoutGroup();
    if (!root)
        return false;
    const HRESULT hr = root->Select(0, firstValue, secondValue);
    // S_OK and the success code 2 count as a selection; other success codes, S_FALSE among them,
    // do not.
    return hr == S_OK || hr == 2;
}

bool Page::HasVisibleContent()
{
    Group* root = RootLayoutGroup();
    return root && root->IsTransitionRunning();
}

HRESULT Page::DrawRootGroup()
{
    Group* root = RootLayoutGroup();
    if (!root)
        return S_OK;
    // The overlay goes on top, so it is drawn second, and not at all when the group's own drawing
    // failed.
    HRESULT hr = root->Draw();
    if (SUCCEEDED(hr))
        hr = root->DrawOverlay();
    return hr;
}

HRESULT Page::ResetRootGroup()
{
    Group* root = RootLayoutGroup();
    return root ? root->ReleaseResources() : S_OK;
}

HRESULT Page::StartControlTransition(bool yield)
{
    Group* root = RootLayoutGroup();
    return root ? root->StartTransition(yield ? kYieldOnEffectKind : kYieldOffEffectKind) : S_OK;
}

HRESULT Page::StartTransition(LONG kind)
{
    if (auto& observe = engine_->Hooks().startTransition)
        observe(*this, kind);
    const bool show = IsShowKind(kind);
    // The theme's animation start is set to the page clock before the group starts its effect, and
    // even for a page that has no root group.
    if (show && theme_)
        theme_->SetAnimationStart(static_cast<std::int64_t>(engine_->Pages().PageClock()));
    Group* root = RootLayoutGroup();
    if (!root)
        return S_OK;
    // An extra use keeps the group alive while the calls below run, should one of them make the
    // page let go of it.
    ComPtr<Group> hold = root;
    const HRESULT hr = root->StartTransition(kind);
    // A page coming in also has its state reset and its overlay effect started, after its main
    // effect. Those results are dropped: the caller gets only the main effect's result.
    if (show) {
        root->ResetState();
        root->StartTransition(kOverlayEffectKind);
    }
    ComPtr<IControlSite> site;
    if (SUCCEEDED(root->GetSite(&site)) && site)
        site->PlayControlSound(show ? kPageInSound : kPageOutSound);
    return hr;
}
