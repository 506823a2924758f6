#pragma once
// Kernel object handles. A HANDLE names an entry of the process's handle table;
// several handles may refer to one object, which lives until its last handle
// (and, for a file mapping, its last view) is gone.
#include "platform/com/HResult.h"

using HANDLE = void*;

// A macro as on Windows: a constant pointer from an integer is no constant expression.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(-1))

BOOL CloseHandle(HANDLE handle);

// Owns one handle; null and INVALID_HANDLE_VALUE both count as empty.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.Detach()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept;
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { Reset(); }

    HANDLE Get() const noexcept { return handle_; }
    HANDLE Detach() noexcept;
    void Reset(HANDLE handle = nullptr) noexcept;
    explicit operator bool() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_ = nullptr;
};
