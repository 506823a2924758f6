/*
 * Closes a handle by taking it out of the handle table, and passes the ownership of single handles
 * between UniqueHandle objects.
 */
#include "platform/kernel/Handle.h"

#include "platform/kernel/HandleTable.h"

BOOL CloseHandle(HANDLE handle)
{
    return RemoveHandle(handle) ? TRUE : FALSE;
}

UniqueHandle& UniqueHandle::operator=(UniqueHandle&& other) noexcept
{
    if (this != &other)
        Reset(other.Detach());
    return *this;
}

HANDLE UniqueHandle::Detach() noexcept
{
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
}

void UniqueHandle::Reset(HANDLE handle) noexcept
{
    // Resetting to the handle already held must not close it, or the owner would keep a dead
    // value.
    if (*this && handle_ != handle)
        CloseHandle(handle_);
    handle_ = handle;
}
