#pragma once
// The object behind one or more handles.
#include "platform/com/HResult.h"

class Deadline;

class KernelObject {
public:
    virtual ~KernelObject() = default;

    // Objects with their own wait (mutexes, shared events). Others fail with
    // ERROR_INVALID_HANDLE.
    virtual DWORD Wait(const Deadline& deadline);

    // Objects waited for with poll: the descriptor that is readable while the
    // object is signalled, else -1.
    virtual int WaitDescriptor() const { return -1; }
    // After the descriptor was seen readable: take the object; false when
    // another waiter took it first.
    virtual bool TryAcquire() { return true; }
    // Gives back what TryAcquire took, when a wait for all cannot take the rest.
    virtual void Restore() {}
};
