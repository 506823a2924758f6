#pragma once
// Faces of the controls plug-in that the page uses: the value word of a state button
// (radio groups of the page context) and the buddy reference of controls with buddies.
#include "platform/com/Unknown.h"

struct IControlValue : IUnknown {
    static constexpr GUID Iid = MakeGuid("9DE179ED-0878-42ED-B3E3-769E95A92425");

    // The button's value word; non-zero counts as set.
    virtual HRESULT GetValue(LONG* value) = 0;
    // Sets the value word (1 or 0).
    virtual HRESULT SetValue(LONG value) = 0;
};

struct IBuddyControl : IUnknown {
    static constexpr GUID Iid = MakeGuid("FCDD04B5-540C-4510-A519-51C4857281ED");

    // Adds (non-zero) or removes one buddy reference.
    virtual HRESULT AddBuddyRef(LONG add) = 0;
};
