#pragma once
// The face in this process of an object of another process: its IDispatch calls go
// over the bus to the object's owning thread there, and wait for the answer. One proxy
// stands for each object of each process (so that the same object handed over twice
// compares equal); it holds one of the object's references there and drops it when the
// last reference here goes. A call after that process ended fails with
// RPC_E_DISCONNECTED. Only IUnknown and IDispatch are answered.
#include "platform/com/Dispatch.h"

#include <string>

class BusBridgeState;

// The proxy for the object at `path` of the connection `peer`, with a reference. The
// peer has counted one reference for this hand-over, which the proxy takes over or,
// when one exists already, gives back.
HRESULT ImportObject(BusBridgeState& state, const std::string& peer, const std::string& path, IDispatch** object);
// Whether the object is a proxy; its connection and path when it is.
bool IsProxy(IDispatch* object, std::string* peer, std::string* path);
