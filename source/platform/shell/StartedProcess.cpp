/*
 * Starts a child, optionally with a socket pair to one of its standard streams, and keeps its pid,
 * pidfd and exit code together. HasEnded is the one place that calls waitpid; Wait, the destructor
 * and the reaping thread go through it, and it stores the exit code so that the child is reaped
 * once.
 */
#include "platform/shell/StartedProcess.h"

#include "platform/service/ServiceProcess.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

std::unique_ptr<StartedProcess> StartedProcess::Start(const std::vector<std::string>& arguments, Streams streams,
                                                      const std::vector<std::string>* environment)
{
    UniqueFd channel;
    pid_t id = -1;
    if (streams == Streams::SharedOwnGroup) {
        id = SpawnProcess(arguments, true, environment);
    } else if (streams == Streams::Quiet) {
        id = SpawnQuietProcess(arguments, {}, false, environment);
    } else {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return nullptr;
        channel = UniqueFd(ends[0]);
        // The caller's copy of the child's end closes on return; left open, it would keep the
        // channel from reporting end of file when the child goes.
        const UniqueFd childEnd(ends[1]);
        id = SpawnQuietProcess(arguments,
                               {{childEnd.Get(), streams == Streams::QuietFedInput ? STDIN_FILENO : STDOUT_FILENO}},
                               false, environment);
    }
    if (id < 0)
        return nullptr;
    // Called through syscall: this C library's header declares pidfd_open without C linkage.
    return std::make_unique<StartedProcess>(id, UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, id, 0U))),
                                            std::move(channel));
}

std::error_code StartedProcess::ReapWhenEnded(std::unique_ptr<StartedProcess> process)
{
    try {
        std::thread([process = std::move(process)] {
            while (!process->HasEnded())
                process->Wait(std::chrono::hours(1));
        }).detach();
    } catch (const std::system_error& error) {
        return error.code();
    }
    return {};
}

StartedProcess::StartedProcess(pid_t id, UniqueFd endDescriptor, UniqueFd channel)
        : id_(id),
          endDescriptor_(std::move(endDescriptor)),
          channel_(std::move(channel))
{}

StartedProcess::~StartedProcess()
{
    // Reaps a child that has ended but does not wait for one still running.
    HasEnded();
}

bool StartedProcess::HasEnded()
{
    // After reaping, the system may give the id to another process, so waitpid must not be asked
    // again.
    if (exitCode_)
        return true;
    int status = 0;
    pid_t ended = 0;
    do {
        ended = waitpid(id_, &status, WNOHANG);
    } while (ended < 0 && errno == EINTR);
    // An exit with code 3 gives 3; an end by SIGKILL, signal 9, gives 137.
    if (ended == id_)
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    else if (ended < 0)
        exitCode_ = -1; // reaped elsewhere: nothing is left to wait for
    return exitCode_.has_value();
}

int StartedProcess::Wait(std::chrono::milliseconds limit)
{
    // A fixed end time keeps interrupted or short polls from stretching the limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!HasEnded()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return -1;
        // Without a pidfd the wait goes in short steps.
        pollfd ending{endDescriptor_.Get(), POLLIN, 0};
        // poll ignores a negative descriptor, so without a pidfd this is a sleep of at most 20 ms
        // before the next check.
        poll(&ending, 1, static_cast<int>(endDescriptor_ ? left.count() : std::min<long>(left.count(), 20)));
    }
    return *exitCode_;
}
