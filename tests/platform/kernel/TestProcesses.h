#pragma once
// Child processes for tests of objects shared between processes. A child runs
// its body after fork and reports only through its exit code (no gtest
// assertions in the child); pipes carry one-byte signals between the two.
#include "platform/kernel/ObjectName.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <string_view>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Exit codes children use.
constexpr int ChildOk = 0;
constexpr int ChildFailed = 1;
constexpr int ChildTimedOut = 2;

inline pid_t StartChild(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    return pid;
}

// The child's exit code, 128 + the signal that killed it, or -1 when it did
// not end within the time.
inline int WaitChild(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (ended < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        usleep(1000);
    }
}

inline bool HasEnded(pid_t pid, int* exitCode)
{
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return false;
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

// Unique per test run, so suites running in parallel never share an object.
inline std::wstring UniqueObjectName(std::wstring_view stem)
{
    std::random_device random;
    const unsigned long long part = (static_cast<unsigned long long>(random()) << 32) | random();
    return L"LumaroTest_" + std::wstring(stem) + L"_" + std::to_wstring(getpid()) + L"_" + std::to_wstring(part);
}

class SignalPipe {
public:
    SignalPipe()
    {
        if (pipe(ends_) != 0)
            ends_[0] = ends_[1] = -1;
    }
    ~SignalPipe()
    {
        close(ends_[0]);
        close(ends_[1]);
    }
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    void Signal() const
    {
        const char byte = 1;
        while (write(ends_[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }

    // True when a signal arrived within the time.
    bool Await(std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        pollfd descriptor{ends_[0], POLLIN, 0};
        if (poll(&descriptor, 1, static_cast<int>(limit.count())) != 1)
            return false;
        char byte = 0;
        return read(ends_[0], &byte, 1) == 1;
    }

private:
    int ends_[2];
};

// Whether the shared-memory object behind a kernel name exists.
inline bool SharedObjectExists(std::wstring_view kernelName)
{
    return access(("/dev/shm" + PosixObjectName(kernelName)).c_str(), F_OK) == 0;
}
