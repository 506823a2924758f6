#pragma once
// Carries COM between the user's processes over the session bus (names and message
// shapes in BusNames.h). While an object lives, this process's class objects
// registered with CLSCTX_LOCAL_SERVER and its running-object-table entries are served
// under the bus name, and CoCreateInstance with CLSCTX_LOCAL_SERVER and GetActiveObject
// reach those of another process that this one does not hold. What another process
// gets is a proxy whose IDispatch calls run here on the thread that registered the
// class object or the running object (or, for an object handed out by a call, the
// thread that made the call), inside its message loop; an IDispatch passed as an
// argument reaches the callee as a proxy in the same way, which is how events reach an
// advised receiver. A caller of another user is refused. One object at a time.
#include "platform/com/HResult.h"

class ComSessionBus {
public:
    // Installs the bridge; the bus opens when first needed.
    ComSessionBus();
    // Takes the registrations off the bus, drops the references other processes hold
    // (a call through one of their proxies then fails with RPC_E_DISCONNECTED) and
    // closes the connection. Runs on the thread that made the registrations.
    ~ComSessionBus();
    ComSessionBus(const ComSessionBus&) = delete;
    ComSessionBus& operator=(const ComSessionBus&) = delete;

    // S_FALSE while nothing is registered, S_OK once the registrations are served (or
    // wait for the bus name that an ending instance still holds), or why they cannot be
    // (no session bus).
    HRESULT ServeResult() const;
};
