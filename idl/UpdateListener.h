#pragma once
// A control's event listener: told to evaluate its script text again when the page fires
// the event its event-typed skin attribute names.
#include "platform/com/Unknown.h"

struct IUpdateListener : IUnknown {
    static constexpr GUID Iid = MakeGuid("F79A2216-4F51-4162-A78B-F71E132F137C");

    virtual HRESULT OnUpdate() = 0;
};
