#pragma once
// What a layout group asks of the page that owns it. The page implements it; the group
// never includes the page itself.
#include "idl/ControlInterfaces.h"
#include "platform/com/Dispatch.h"

class Group;

class GroupOwner {
public:
    // The named group of that kind, with its element interface (a reference added);
    // S_OK with nulls when there is none.
    virtual HRESULT LookupGroup(const wchar_t* id, IControlElement** element, Group** group, bool overlay,
                                bool controlGroup) = 0;
    // A new group of that kind with a site, registered by the page; the element interface
    // comes with a reference.
    virtual HRESULT CreateGroupElement(const wchar_t* id, bool overlay, bool controlGroup, IControlElement** element,
                                       Group** group) = 0;
    // The page's control with that id, with a reference; S_OK with null when none.
    virtual HRESULT FindObject(const wchar_t* id, IControlElement** object) = 0;
    // The page's root group, or null.
    virtual Group* RootLayoutGroup() = 0;
    virtual HRESULT OnGroupCollapse(Group* group, bool collapse, bool withoutEffect) = 0;
    // The page's named group with that id, whatever its kind, or null.
    virtual Group* FindNamedGroup(const wchar_t* id) = 0;
    // Lays the root group out again for the raster size.
    virtual HRESULT UpdateLayout() = 0;
    // The page script's OnSelect for a selected control, the script-call depth raised;
    // handled stays false without a script.
    virtual HRESULT OnSelect(IDispatch* control, bool* handled) = 0;

protected:
    ~GroupOwner() = default;
};
