/*
 * Implements the default behaviour behind a page element's operations; the state itself stays in
 * the site, and this class keeps a counted reference to it and the property table given at
 * construction. SetSite comes first, since Attach, LoadProperties and the property accessors all
 * work through that reference, and Detach ends the connection. Hooks such as Draw and RunAction
 * succeed without doing anything, so a derived element overrides just the ones it needs.
 * put_visible does more than forward: a real change also runs OnVisibleChanged and plays a sound.
 */
#include "uibase/ControlElement.h"

namespace {
// The site's visibility sounds.
constexpr LONG kVisibilityOnSound = 2;
constexpr LONG kVisibilityOffSound = 3;
// The site's visibility effect kinds: the new visible state.
constexpr LONG kHideEffect = 0;
constexpr LONG kShowEffect = 1;
}

ControlElement::ControlElement(const ChildPropertyTable* propertyTable, LONG propertyTableCount)
        : propertyTable_(propertyTable),
          propertyTableCount_(propertyTableCount)
{}

HRESULT ControlElement::SetSite(IControlSite* site)
{
    site_ = site;
    return S_OK;
}

HRESULT ControlElement::Detach()
{
    if (site_) {
        // Must come before the reset, because the call goes through the reference that the reset
        // drops. A second Detach finds no site and does nothing.
        site_->ReleaseEffectTargets();
        site_.Reset();
    }
    return S_OK;
}

HRESULT ControlElement::Attach(IControlElement* self)
{
    // The element's interface is passed in because this class does not derive from
    // IControlElement; ControlElementObject supplies it.
    if (site_)
        site_->ResolveResources(self);
    return S_OK;
}

HRESULT ControlElement::ReleaseResources()
{
    return S_OK;
}

HRESULT ControlElement::ResetState()
{
    return S_OK;
}

HRESULT ControlElement::GetSite(IControlSite** site)
{
    if (site)
        site_.CopyTo(site);
    return S_OK;
}

HRESULT ControlElement::Draw()
{
    return S_OK;
}

HRESULT ControlElement::DrawOverlay()
{
    return S_OK;
}

HRESULT ControlElement::OnTimeElapsed(DWORD, BOOL*)
{
    // The refresh flag is left as the caller set it.
    return S_OK;
}

HRESULT ControlElement::Clone(IControlElement** clone)
{
    // Cleared so that a caller who ignores the failure holds null and not a stray pointer.
    if (clone)
        *clone = nullptr;
    return E_NOTIMPL;
}

HRESULT ControlElement::LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA,
                                       ResourceResolver* resolverB, IControlElement* self, void* object)
{
    if (!site_)
        return E_UNEXPECTED;
    return site_->LoadProperties(element, resolverA, resolverB, self, object, propertyTableCount_, propertyTable_);
}

HRESULT ControlElement::RunAction()
{
    return S_OK;
}

HRESULT ControlElement::OnLayoutChanged()
{
    return S_OK;
}

HRESULT ControlElement::OnLanguageChanged()
{
    return S_OK;
}

HRESULT ControlElement::put_visible(VARIANT_BOOL visible)
{
    // Held for the call: the element may drop its site while it reacts to the change.
    ComPtr<IControlSite> site = site_;
    if (!site)
        return E_UNEXPECTED;
    VARIANT_BOOL wasVisible = VARIANT_FALSE;
    // The old state has to be read before SetVisible overwrites it, or the comparison below could
    // not detect a change.
    HRESULT hr = site->GetVisible(&wasVisible);
    if (FAILED(hr))
        return hr;
    hr = site->SetVisible(visible);
    if (FAILED(hr))
        return hr;
    // Compares truth, not raw values: if the site reports -1 (VARIANT_TRUE) and the caller passes
    // 1, both mean visible and neither effect nor sound follows.
    if ((wasVisible != VARIANT_FALSE) == (visible != VARIANT_FALSE))
        return S_OK;
    // A virtual call, so a derived element can replace the effect. Its result is not checked, and
    // the sound plays either way.
    OnVisibleChanged(visible);
    site->PlayControlSound(visible != VARIANT_FALSE ? kVisibilityOnSound : kVisibilityOffSound);
    return S_OK;
}

HRESULT ControlElement::OnVisibleChanged(VARIANT_BOOL visible)
{
    if (!site_)
        return E_UNEXPECTED;
    return site_->StartEffect(visible ? kShowEffect : kHideEffect, nullptr);
}

HRESULT ControlElement::get_visible(VARIANT_BOOL* visible)
{
    return site_ ? site_->GetVisible(visible) : E_UNEXPECTED;
}

HRESULT ControlElement::put_disabled(VARIANT_BOOL disabled)
{
    return site_ ? site_->SetDisabled(disabled) : E_UNEXPECTED;
}

HRESULT ControlElement::get_disabled(VARIANT_BOOL* disabled)
{
    return site_ ? site_->GetDisabled(disabled) : E_UNEXPECTED;
}

HRESULT ControlElement::get_id(BSTR* id)
{
    return site_ ? site_->GetId(id) : E_UNEXPECTED;
}

HRESULT ControlElement::get_width(LONG* width)
{
    return site_ ? site_->GetWidth(width) : E_UNEXPECTED;
}

HRESULT ControlElement::get_height(LONG* height)
{
    return site_ ? site_->GetHeight(height) : E_UNEXPECTED;
}

HRESULT ControlElement::put_width(LONG width)
{
    return site_ ? site_->SetWidth(width) : E_UNEXPECTED;
}

HRESULT ControlElement::put_height(LONG height)
{
    return site_ ? site_->SetHeight(height) : E_UNEXPECTED;
}

HRESULT ControlElement::get_x(LONG* x)
{
    return site_ ? site_->GetX(x) : E_UNEXPECTED;
}

HRESULT ControlElement::get_y(LONG* y)
{
    return site_ ? site_->GetY(y) : E_UNEXPECTED;
}

HRESULT ControlElement::put_x(LONG x)
{
    return site_ ? site_->SetX(x) : E_UNEXPECTED;
}

HRESULT ControlElement::put_y(LONG y)
{
    return site_ ? site_->SetY(y) : E_UNEXPECTED;
}

HRESULT ControlElement::SetOverlayEffectState(VARIANT_BOOL on)
{
    return site_ ? site_->SetOverlayEffectState(on) : E_UNEXPECTED;
}

HRESULT ControlElement::ReservedOperation1(LONG, LONG, LONG)
{
    return E_NOTIMPL;
}

HRESULT ControlElement::ReservedOperation2(LONG, LONG, LONG)
{
    return E_NOTIMPL;
}

HRESULT ControlElement::ReservedOperation3(LONG)
{
    return E_NOTIMPL;
}

HRESULT ControlElement::ReservedOperation4(LONG, LONG, LONG)
{
    return E_NOTIMPL;
}

HRESULT ControlElement::ReservedOperation5(LONG, LONG, LONG)
{
    return E_NOTIMPL;
}
