#pragma once
// Waiting for kernel objects. Time-outs are in milliseconds on the monotonic
// clock; INFINITE waits without limit.
#include "platform/kernel/Handle.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_ABANDONED_0 = WAIT_ABANDONED;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Any object: mutexes (WAIT_ABANDONED when the last owner died holding it),
// events and threads.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Local events and threads (with more than one handle; named objects fail with
// ERROR_NOT_SUPPORTED). Any: WAIT_OBJECT_0 + the lowest index that is
// signalled. All: WAIT_OBJECT_0 once every object is signalled at one time,
// auto-reset events then taken together.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// As WaitForMultipleObjects, and also ends with WAIT_OBJECT_0 + count when the
// descriptor becomes readable (a thread's message queue waits this way). With
// a descriptor, count may be 0.
DWORD WaitForMultipleObjectsOrDescriptor(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                         int descriptor);
