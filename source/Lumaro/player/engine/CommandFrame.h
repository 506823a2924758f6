#pragma once
// One engine command's arguments and result, on the sender's stack; its address
// travels in the command message's WPARAM.
#include "platform/kernel/Handle.h"
#include "platform/window/WindowTypes.h"

struct CommandFrame {
    LONG_PTR inPointer = 0;
    LONG_PTR inValue = 0;
    // Null for a synchronous send; else signalled by the engine thread after the command.
    HANDLE doneEvent = nullptr;
    LONG result = 0;
};
