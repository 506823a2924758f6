#pragma once
// Child processes for tests that need several processes. A child runs its body after
// fork and reports only through its exit code (no gtest assertions in the child);
// pipes carry one-byte signals between the two. Header-only, so that tests of any
// layer can use it without linking.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Exit codes children use.
constexpr int ChildOk = 0;
constexpr int ChildFailed = 1;
constexpr int ChildTimedOut = 2;

// The child ends itself by an alarm if it is still running after two minutes, so
// that a test that fails early leaves no process behind.
inline pid_t StartChild(const std::function<int()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(120);
        _exit(body());
    }
    return pid;
}

// The child's exit code, 128 + the signal that killed it, or -1 when it did not
// start or did not end within the time (it is killed then).
inline int WaitChild(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(120))
{
    if (pid <= 0)
        return -1;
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

// Runs the body in a child process and answers as WaitChild does.
inline int RunChild(const std::function<int()>& body)
{
    return WaitChild(StartChild(body));
}

inline bool HasEnded(pid_t pid, int* exitCode)
{
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid)
        return false;
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

// A one-way channel of "go" signals between processes.
class SignalPipe {
public:
    SignalPipe()
    {
        if (pipe(ends_) != 0)
            ends_[0] = ends_[1] = -1;
    }
    ~SignalPipe()
    {
        for (int end : ends_) {
            if (end >= 0)
                close(end);
        }
    }
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    void Signal(int times = 1) const
    {
        const char byte = 1;
        for (int i = 0; i < times; ++i) {
            ssize_t written;
            while ((written = write(ends_[1], &byte, 1)) < 0 && errno == EINTR) {
            }
            if (written != 1)
                return;
        }
    }

    // True when a signal arrived within the time.
    bool Await(std::chrono::milliseconds limit = std::chrono::seconds(30)) const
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
