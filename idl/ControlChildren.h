#pragma once
// The face of a control whose skin element has repeated child elements (menu items, list
// columns, buttons): the host's child loader finds, adds, moves and removes the
// sub-items through it. An item is the address of the sub-item's attribute fields,
// laid out as the child element's attribute table describes them.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

struct IControlChildren : IUnknown {
    static constexpr GUID Iid = MakeGuid("AF9ABCD6-D69B-4685-A554-D37C08A4C054");

    virtual HRESULT AddChild(BSTR childName, BSTR id, void** item) = 0;
    // No item when there is none with that id.
    virtual HRESULT FindChild(BSTR childName, BSTR id, void** item) = 0;
    virtual HRESULT RemoveChild(BSTR childName, BSTR id) = 0;
    // In front of (before non-zero) or behind the sibling with otherId.
    virtual HRESULT MoveChild(BSTR childName, BSTR id, BSTR otherId, BOOL before) = 0;
    // The sub-item records of that child element: their number, the first one and the
    // distance in bytes between them.
    virtual HRESULT GetChildArray(BSTR childName, LONG* count, void** first, LONG* itemSize) = 0;
};
