/*
 * Runs one program as a child process and follows it by polling. Start forks and fills pid_;
 * waiting and signalling then go through HasEnded, which reaps the child and records that in
 * ended_, so Signal cannot hit a process that later received the same number. There is no locking,
 * and Start does not reset ended_ or exitCode_, so an object serves one child.
 */
#include "serve/ServiceChild.h"

#include "common/TraceLog.h"
#include "platform/service/ServicePublication.h"
#include "platform/text/Utf.h"

#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <thread>
#include <vector>

namespace serve {

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(20);

}

ServiceChild::ServiceChild(std::wstring name, std::string program)
        : name_(std::move(name)),
          program_(std::move(program))
{}

// Can block for up to 30 seconds while a running child reacts to SIGTERM.
ServiceChild::~ServiceChild()
{
    if (pid_ > 0 && !HasEnded()) {
        Stop();
        Wait(std::chrono::seconds(30));
    }
}

bool ServiceChild::Start()
{
    // Everything the child needs is made before the fork: after it, only calls that
    // are safe in a copy of a process with threads are made.
    std::vector<char*> argv{program_.data(), nullptr};
    const pid_t parent = getpid();
    sigset_t none;
    sigemptyset(&none);
    pid_ = fork();
    if (pid_ < 0)
        return false;
    if (pid_ == 0) {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The death signal covers only a parent that dies after prctl. If it died between fork and
        // prctl, getppid already names another process and the child quits itself.
        if (getppid() != parent)
            _exit(127);
        // A signal mask survives execv. With SIGTERM still blocked, as the tool has it, Stop would
        // only leave the signal pending.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        syscall(SYS_close_range, 3U, ~0U, 0U);
        execv(argv[0], argv.data());
        // Reached only when execv fails. Start has returned true in the parent by then, so the
        // failure shows as exit code 127.
        _exit(127);
    }
    // Set from both sides, so the group exists whichever runs first.
    setpgid(pid_, pid_);
    return true;
}

bool ServiceChild::WaitUntilRunning(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!HasEnded() && std::chrono::steady_clock::now() < end) {
        const SERVICE_STATUS_PROCESS status = QueryPublishedStatus(name_);
        // The process id must match too, or a state published by another process under this name
        // would count as readiness.
        if (status.dwCurrentState == SERVICE_RUNNING && status.dwProcessId == static_cast<DWORD>(pid_))
            return true;
        std::this_thread::sleep_for(kPollStep);
    }
    return false;
}

void ServiceChild::Stop()
{
    Signal(SIGTERM);
}

void ServiceChild::Signal(int number)
{
    if (pid_ > 0 && !HasEnded())
        kill(pid_, number);
}

bool ServiceChild::HasEnded()
{
    if (ended_ || pid_ <= 0)
        return true;
    int status = 0;
    pid_t result = 0;
    do {
        result = waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == pid_) {
        ended_ = true;
        // An exit with 3 gives 3; death by SIGKILL, signal 9, gives 137.
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else if (result < 0) {
        // Nothing is left to wait for, so polling ends and exitCode_ keeps its value.
        ended_ = true;
    }
    return ended_;
}

bool ServiceChild::Wait(std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!HasEnded()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(kPollStep);
    }
    return true;
}

void ServiceChild::PrintLogTail(size_t lines) const
{
    const std::string path = GetTraceLogPath(name_);
    std::ifstream log(path);
    std::deque<std::string> last;
    for (std::string line; std::getline(log, line);) {
        last.push_back(line);
        if (last.size() > lines)
            last.pop_front();
    }
    std::fprintf(stderr, "Last lines of %s:\n", path.c_str());
    for (const std::string& line : last)
        std::fprintf(stderr, "  %s\n", line.c_str());
}

}
