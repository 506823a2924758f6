/*
 * Fails at once, without looking at the deadline, for objects whose class does not override it.
 */
#include "platform/kernel/KernelObject.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Wait.h"

DWORD KernelObject::Wait(const Deadline&)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}
