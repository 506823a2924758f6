#pragma once
// The COM object of a concrete element: ComObject's counting and QueryInterface, and the
// host's interfaces answered by the element's operations (ControlElement).
//
//   class Slider : public ControlInputObject<ILumaroSlider, SliderDispatch> { ... };
//
// IControlElement's slots lead to the operations of the same name (Attach and
// LoadProperties add the element's own interface and object); ControlInterface is
// ILumaroControl or a control interface derived from it, with its dispatch table, whose
// ILumaroControl members lead to the site-forwarding operations (`type` to GetTypeName).
// An element overrides an operation once, whichever interface reaches it.
#include "platform/com/ComObject.h"
#include "platform/com/DispatchTable.h"
#include "uibase/ControlElement.h"

template <class ControlInterface, const auto& Table, class... OtherInterfaces>
class ControlElementObject
        : public ComObject<IControlElement, DispatchImpl<ControlInterface, Table>, OtherInterfaces...>,
          public ControlElement {
    static_assert(std::is_base_of_v<ILumaroControl, ControlInterface>, "a control interface extends ILumaroControl");

public:
    using ControlElement::Attach;
    using ControlElement::LoadProperties;

    // IControlElement
    HRESULT SetSite(IControlSite* site) override { return ControlElement::SetSite(site); }
    HRESULT Detach() override { return ControlElement::Detach(); }
    HRESULT Attach() override { return Attach(Self()); }
    HRESULT ReleaseResources() override { return ControlElement::ReleaseResources(); }
    HRESULT ResetState() override { return ControlElement::ResetState(); }
    HRESULT GetSite(IControlSite** site) override { return ControlElement::GetSite(site); }
    HRESULT Clone(IControlElement** clone) override { return ControlElement::Clone(clone); }
    HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB) override
    {
        return LoadProperties(element, resolverA, resolverB, Self(), dynamic_cast<void*>(this));
    }
    HRESULT Draw() override { return ControlElement::Draw(); }
    HRESULT DrawOverlay() override { return ControlElement::DrawOverlay(); }
    HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) override
    {
        return ControlElement::OnTimeElapsed(elapsedMilliseconds, refresh);
    }
    HRESULT RunAction() override { return ControlElement::RunAction(); }
    HRESULT OnLayoutChanged() override { return ControlElement::OnLayoutChanged(); }
    HRESULT OnLanguageChanged() override { return ControlElement::OnLanguageChanged(); }

    // ILumaroControl
    HRESULT put_visible(VARIANT_BOOL visible) override { return ControlElement::put_visible(visible); }
    HRESULT get_visible(VARIANT_BOOL* visible) override { return ControlElement::get_visible(visible); }
    HRESULT put_disabled(VARIANT_BOOL disabled) override { return ControlElement::put_disabled(disabled); }
    HRESULT get_disabled(VARIANT_BOOL* disabled) override { return ControlElement::get_disabled(disabled); }
    HRESULT get_id(BSTR* id) override { return ControlElement::get_id(id); }
    HRESULT get_type(BSTR* typeName) override { return GetTypeName(typeName); }
    HRESULT get_width(LONG* width) override { return ControlElement::get_width(width); }
    HRESULT get_height(LONG* height) override { return ControlElement::get_height(height); }
    HRESULT put_width(LONG width) override { return ControlElement::put_width(width); }
    HRESULT put_height(LONG height) override { return ControlElement::put_height(height); }
    HRESULT get_x(LONG* x) override { return ControlElement::get_x(x); }
    HRESULT get_y(LONG* y) override { return ControlElement::get_y(y); }
    HRESULT put_x(LONG x) override { return ControlElement::put_x(x); }
    HRESULT put_y(LONG y) override { return ControlElement::put_y(y); }
    HRESULT SetOverlayEffectState(VARIANT_BOOL on) override { return ControlElement::SetOverlayEffectState(on); }

protected:
    ControlElementObject(const ChildPropertyTable* propertyTable, LONG propertyTableCount)
            : ControlElement(propertyTable, propertyTableCount)
    {}

    IControlElement* Self() { return this; }
};

// A focusable element: ControlElementObject that also answers IControlInput. The input
// rectangle is the site's while the element is visible and enabled; the element answers
// the other input slots itself.
template <class ControlInterface, const auto& Table, class... OtherInterfaces>
class ControlInputObject : public ControlElementObject<ControlInterface, Table, IControlInput, OtherInterfaces...> {
    using ElementObject = ControlElementObject<ControlInterface, Table, IControlInput, OtherInterfaces...>;

public:
    // S_OK with the site's X, Y, Width and Height while the element can take the focus;
    // else S_FALSE, writing nothing.
    HRESULT GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height) override
    {
        if (!CanTakeInput())
            return S_FALSE;
        LONG left = 0, top = 0, extentX = 0, extentY = 0;
        HRESULT hr = this->site_->GetX(&left);
        if (SUCCEEDED(hr))
            hr = this->site_->GetY(&top);
        if (SUCCEEDED(hr))
            hr = this->site_->GetWidth(&extentX);
        if (SUCCEEDED(hr))
            hr = this->site_->GetHeight(&extentY);
        if (FAILED(hr))
            return hr;
        *x = left;
        *y = top;
        *width = extentX;
        *height = extentY;
        return S_OK;
    }

protected:
    using ElementObject::ElementObject;

    // True while the element has a site that reports it visible and not disabled.
    bool CanTakeInput()
    {
        if (!this->site_)
            return false;
        VARIANT_BOOL visible = VARIANT_FALSE;
        VARIANT_BOOL disabled = VARIANT_TRUE;
        return SUCCEEDED(this->site_->GetVisible(&visible)) && visible != VARIANT_FALSE
            && SUCCEEDED(this->site_->GetDisabled(&disabled)) && disabled == VARIANT_FALSE;
    }
};
