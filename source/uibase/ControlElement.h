#pragma once
// The base of every page element: the element's site, its skin attribute tables, and its
// operations with the base behaviour. An element's visibility, enabled state, id, size
// and position live in its site: those operations forward to the site and answer
// E_UNEXPECTED while no site is set. Concrete elements derive ControlElementObject,
// which answers the host's interfaces with these operations.
#include "idl/ControlInterfaces.h"
#include "idl/ControlSite.h"
#include "platform/com/ComPtr.h"

class ControlElement {
public:
    ControlElement(const ControlElement&) = delete;
    ControlElement& operator=(const ControlElement&) = delete;

    // Keeps the site, replacing the reference held before; S_OK.
    virtual HRESULT SetSite(IControlSite* site);
    // With a site: the site's ReleaseEffectTargets, then the site is released; S_OK.
    virtual HRESULT Detach();
    // With a site: the site's ResolveResources with the element's own interface; S_OK.
    virtual HRESULT Attach(IControlElement* self);
    virtual HRESULT ReleaseResources();
    virtual HRESULT ResetState();
    // The site with a reference (null without one); nothing for a null out pointer; S_OK.
    virtual HRESULT GetSite(IControlSite** site);
    virtual HRESULT Draw();
    virtual HRESULT DrawOverlay();
    virtual HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh);
    // E_NOTIMPL.
    virtual HRESULT Clone(IControlElement** clone);
    // The site's LoadProperties with these, the element's attribute table count and
    // tables; E_UNEXPECTED without a site.
    virtual HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB,
                                   IControlElement* self, void* object);
    virtual HRESULT RunAction();
    virtual HRESULT OnLayoutChanged();
    virtual HRESULT OnLanguageChanged();
    // The element's type name as a new BSTR.
    virtual HRESULT GetTypeName(BSTR* typeName) = 0;
    // Stores the state in the site; only when it changed, OnVisibleChanged with the new
    // value, then the site's visibility sound (on or off).
    virtual HRESULT put_visible(VARIANT_BOOL visible);
    // Starts the site's visibility effect (show or hide).
    virtual HRESULT OnVisibleChanged(VARIANT_BOOL visible);
    virtual HRESULT get_visible(VARIANT_BOOL* visible);
    virtual HRESULT put_disabled(VARIANT_BOOL disabled);
    virtual HRESULT get_disabled(VARIANT_BOOL* disabled);
    virtual HRESULT get_id(BSTR* id);
    virtual HRESULT get_width(LONG* width);
    virtual HRESULT get_height(LONG* height);
    virtual HRESULT put_width(LONG width);
    virtual HRESULT put_height(LONG height);
    virtual HRESULT get_x(LONG* x);
    virtual HRESULT get_y(LONG* y);
    virtual HRESULT put_x(LONG x);
    virtual HRESULT put_y(LONG y);
    virtual HRESULT SetOverlayEffectState(VARIANT_BOOL on);
    // Reserved for elements that need them; E_NOTIMPL.
    virtual HRESULT ReservedOperation1(LONG first, LONG second, LONG third);
    virtual HRESULT ReservedOperation2(LONG first, LONG second, LONG third);
    virtual HRESULT ReservedOperation3(LONG value);
    virtual HRESULT ReservedOperation4(LONG first, LONG second, LONG third);
    virtual HRESULT ReservedOperation5(LONG first, LONG second, LONG third);

protected:
    // The attribute tables are the element's own, kept for its life.
    ControlElement(const ChildPropertyTable* propertyTable, LONG propertyTableCount);
    ~ControlElement() = default;

    ComPtr<IControlSite> site_;
    const ChildPropertyTable* propertyTable_;
    LONG propertyTableCount_;
};
