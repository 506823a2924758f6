#pragma once
// A started scanner process: its id and a descriptor (pidfd) that becomes readable
// when it ends, so that one poll waits for the process and a stop event together.
// The process is never stopped from here. It is reaped when it is waited for, and
// on destruction when it has ended by then.
#include "platform/com/UniqueFd.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class ScannerProcess {
public:
    // Starts arguments[0] with the rest as its arguments, sharing the caller's
    // standard streams, environment and folder and no other descriptor. Null with
    // errno set when it cannot be started.
    static std::unique_ptr<ScannerProcess> Start(const std::vector<std::string>& arguments);

    ScannerProcess(pid_t id, UniqueFd endDescriptor);
    ~ScannerProcess();
    ScannerProcess(const ScannerProcess&) = delete;
    ScannerProcess& operator=(const ScannerProcess&) = delete;

    pid_t Id() const { return id_; }
    // Readable once the process has ended; -1 when the system gave no pidfd.
    int EndDescriptor() const { return endDescriptor_.Get(); }
    // True once the process has ended (and is reaped).
    bool HasEnded();
    // The exit code, or 128 + the signal that ended it; -1 when it is still
    // running after the limit.
    int Wait(std::chrono::milliseconds limit);

private:
    pid_t id_;
    UniqueFd endDescriptor_;
    std::optional<int> exitCode_;
};
