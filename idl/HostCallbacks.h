#pragma once
// What the full-screen frame calls back in the host window: a changed remote receiver
// or serial port, reloading the learned remote codes, and remote learning for the
// pages, whose learned codes go to the callback object.
#include "platform/com/Dispatch.h"

struct HostCallbacks {
    // The serial receiver opens the port of the changed "COMPort" setting.
    virtual HRESULT ComPortChanged() = 0;
    // Selects the receiver the "Remote" setting names.
    virtual HRESULT RemoteChanged() = 0;
    virtual HRESULT ReloadLearnedCodes() = 0;
    virtual HRESULT StartLearning(IDispatch* callback) = 0;
    virtual HRESULT StopLearning() = 0;

protected:
    ~HostCallbacks() = default;
};
