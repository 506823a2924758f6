#pragma once
// A handle over a descriptor it owns (a socket, a signalfd, a display connection, a
// serial port), signalled while the descriptor is readable or hung up, so that one
// WaitForMultipleObjects or MsgWaitForMultipleObjects waits for it together with
// events, threads and the thread's messages. A wait takes nothing: the owner reads
// from the descriptor after the wait says it is ready. Closing the last handle
// closes the descriptor.
#include "platform/com/UniqueFd.h"
#include "platform/kernel/Handle.h"

// Null with ERROR_INVALID_HANDLE when the descriptor is empty.
HANDLE CreateDescriptorHandle(UniqueFd descriptor);
// The descriptor a handle of CreateDescriptorHandle owns; -1 with ERROR_INVALID_HANDLE
// for any other handle.
int GetHandleDescriptor(HANDLE handle);
