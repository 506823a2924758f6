/*
 * Closes a handle that is not null in the destructor. Copying is deleted, which rules out moving
 * as well, so the handle stays with one owner throughout.
 */
#pragma once
// Owns one service-manager or service handle and closes it once.
#include "platform/service/ServiceManager.h"

class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
    ~ServiceHandle()
    {
        if (handle_ != nullptr)
            CloseServiceHandle(handle_);
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;

    SC_HANDLE Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    SC_HANDLE handle_;
};
