#pragma once
// A started child process: its id and a descriptor (pidfd) that becomes readable when
// it ends, so that a poll can wait for it. It is never stopped from here; it is reaped
// when it is found ended, and on destruction when it has ended by then.
#include "platform/com/UniqueFd.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <sys/types.h>

class StartedProcess {
public:
    enum class Streams {
        // The caller's standard streams, in a process group of its own (a terminal's
        // Ctrl-C does not reach it).
        SharedOwnGroup,
        // Standard streams on /dev/null.
        Quiet,
        // As Quiet, but standard input reads what the caller writes to the channel.
        QuietFedInput,
        // As Quiet, but standard output goes to the channel, for the caller to read.
        QuietReadOutput,
    };

    // Starts arguments[0] with the rest as its arguments, never through a shell, in the
    // caller's folder and environment, or with the environment given ("NAME=value"
    // entries) in place of the caller's. Null with errno set when it cannot be started.
    static std::unique_ptr<StartedProcess> Start(const std::vector<std::string>& arguments, Streams streams,
                                                 const std::vector<std::string>* environment = nullptr);

    // Leaves a process that is still running to a thread of its own, which reaps it when
    // it ends, so that it leaves no zombie behind; nothing else waits for it from then on.
    // The error when no thread could be started.
    static std::error_code ReapWhenEnded(std::unique_ptr<StartedProcess> process);

    StartedProcess(pid_t id, UniqueFd endDescriptor, UniqueFd channel = {});
    ~StartedProcess();
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    pid_t Id() const { return id_; }
    // Readable once the process has ended; -1 when the system gave no pidfd.
    int EndDescriptor() const { return endDescriptor_.Get(); }
    // True once the process has ended (and is reaped).
    bool HasEnded();
    // The exit code, or 128 + the signal that ended it; -1 when it is still running
    // after the limit.
    int Wait(std::chrono::milliseconds limit);
    // The caller's end of the channel of QuietFedInput or QuietReadOutput (invalid for the
    // others, and once taken): a connected stream socket, closed on exec, so that a write
    // after the process has gone fails with EPIPE when sent with MSG_NOSIGNAL.
    UniqueFd TakeChannel() { return std::move(channel_); }

private:
    pid_t id_;
    UniqueFd endDescriptor_;
    UniqueFd channel_;
    std::optional<int> exitCode_;
};
