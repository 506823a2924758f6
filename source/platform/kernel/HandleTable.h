#pragma once
// The process's handle table. Handle values are never reused, so a stale
// handle fails with ERROR_INVALID_HANDLE instead of reaching another object.
#include "platform/kernel/Handle.h"
#include "platform/kernel/KernelObject.h"
#include "platform/kernel/LastError.h"

#include <memory>

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// Null with ERROR_INVALID_HANDLE when the handle is not open.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
// The object leaves the table; it is destroyed with the caller's last reference.
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> FindHandleOf(HANDLE handle)
{
    std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(FindHandle(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}
