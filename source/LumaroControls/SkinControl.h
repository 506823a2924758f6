#pragma once
// The base of this module's controls, on the element base: the control's skin values
// live in a standard-layout block (Values) that the host's attribute reader fills by the
// control's tables and the site resolves at Attach; Clone makes a new control with a
// copy of the block (CopyValuesTo says what a class leaves out) and a clone of the site.
// Helpers for what every control does through its site: notifications to the page, the
// rectangle, hit tests and sounds. The control's layers are made at Attach and let go at
// Detach. Every control holds the module's lock while it lives.
#include "LumaroControls/ControlDrawing.h"
#include "LumaroControls/ControlNotify.h"
#include "LumaroControls/ControlsModule.h"
#include "LumaroControls/SkinFields.h"
#include "platform/com/Bstr.h"
#include "uibase/ControlElementObject.h"

template <class Derived, class ObjectBase, class Values>
class SkinControl : public ObjectBase {
public:
    HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB) override
    {
        return ControlElement::LoadProperties(element, resolverA, resolverB, this->Self(), &values_);
    }

    // Resolves the resources and makes the control's layers.
    HRESULT Attach() override
    {
        const HRESULT hr = ControlElement::Attach(this->Self());
        layers_.Create(this->site_.Get(), layerCount_);
        return hr;
    }

    // The layers go before the site: they belong to the site's engine.
    HRESULT Detach() override
    {
        layers_.Release();
        return ControlElement::Detach();
    }

    HRESULT Clone(IControlElement** clone) override
    {
        if (!clone)
            return E_POINTER;
        *clone = nullptr;
        ComPtr<Derived> copy = MakeComObject<Derived>();
        if (!copy)
            return E_OUTOFMEMORY;
        const HRESULT hr = CopyTo(*copy);
        if (FAILED(hr))
            return hr;
        return copy->QueryInterface(IControlElement::Iid, reinterpret_cast<void**>(clone));
    }

    HRESULT GetTypeName(BSTR* typeName) override
    {
        if (!typeName)
            return E_POINTER;
        *typeName = SysAllocString(Derived::kTypeName);
        return *typeName ? S_OK : E_OUTOFMEMORY;
    }

    // For tests and the host's style templates: the skin values as loaded.
    const Values& SkinValues() const { return values_; }

protected:
    SkinControl(const ChildPropertyTable* tables, LONG tableCount, LONG layerCount = 0)
            : ObjectBase(tables, tableCount),
              layerCount_(layerCount)
    {}

    // Copies the skin values and clones the site into other.
    HRESULT CopyTo(Derived& other)
    {
        CopyValuesTo(other);
        if (!this->site_)
            return S_OK;
        ComPtr<IControlSite> site;
        const HRESULT hr = this->site_->Clone(&site);
        if (FAILED(hr))
            return hr;
        return other.SetSite(site.Get());
    }

    virtual void CopyValuesTo(Derived& other) { other.values_ = values_; }

    // Raises a notification to the page; nothing without a site.
    void Notify(CTRLN code) { NotifyPage(this->site_.Get(), this->Self(), code); }

    ControlRect Rect() { return ReadRect(this->site_.Get()); }

    // Takes a drag or a drop: its kinds narrow to those taken and the control names
    // itself as the target.
    void TakeDrop(DWORD* types, DWORD taken, IControlInput** target)
    {
        *types = taken;
        if (target) {
            *target = this;
            this->AddRef();
        }
    }

    // The middle of the rectangle, as the input controls answer GetCenter.
    HRESULT RectCenter(LONG* x, LONG* y)
    {
        const ControlRect rect = Rect();
        *x = rect.x + rect.width / 2;
        *y = rect.y + rect.height / 2;
        return S_OK;
    }

    void PlaySound(LONG kind)
    {
        if (this->site_)
            this->site_->PlayControlSound(kind);
    }

    // Plays a sound the skin names; nothing without a site or a resolved sound.
    void PlaySkinSound(const SkinHandle& sound)
    {
        if (this->site_ && sound.handle)
            this->site_->PlaySound(static_cast<ThemeSound*>(sound.handle), 0);
    }

    Values values_;
    ControlLayers layers_;

private:
    LONG layerCount_;
    ControlsModuleObject moduleLock_;
};
