#pragma once
// What SetEvent and ResetEvent reach: local events and shared events.
#include "platform/kernel/KernelObject.h"

class EventObject : public KernelObject {
public:
    virtual bool Set() = 0;
    virtual bool Reset() = 0;
};
