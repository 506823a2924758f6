#pragma once
// Child processes and names for tests of objects shared between processes.
#include "platform/kernel/ObjectName.h"
#include "support/ChildProcess.h"

#include <random>
#include <string>
#include <string_view>

#include <unistd.h>

// Unique per test run, so suites running in parallel never share an object.
inline std::wstring UniqueObjectName(std::wstring_view stem)
{
    std::random_device random;
    const unsigned long long part = (static_cast<unsigned long long>(random()) << 32) | random();
    return L"LumaroTest_" + std::wstring(stem) + L"_" + std::to_wstring(getpid()) + L"_" + std::to_wstring(part);
}

// Whether the shared-memory object behind a kernel name exists.
inline bool SharedObjectExists(std::wstring_view kernelName)
{
    return access(("/dev/shm" + PosixObjectName(kernelName)).c_str(), F_OK) == 0;
}
