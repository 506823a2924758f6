#pragma once
// A program run as the serving tool's child: a service in the foreground as systemd
// would run it, or the main program. Started with fork and exec (never through a
// shell) in a process group of its own, so that the terminal's Ctrl-C reaches it only
// through the tool, with no signal blocked, stopped by SIGTERM when its parent dies,
// inheriting no descriptor above the standard streams. A service's readiness is the
// state it publishes in the runtime folder.
#include <chrono>
#include <string>

#include <sys/types.h>

namespace serve {

class ServiceChild {
public:
    // The service's name (as it publishes its state and names its log) and program.
    ServiceChild(std::wstring name, std::string program);
    ~ServiceChild();
    ServiceChild(const ServiceChild&) = delete;
    ServiceChild& operator=(const ServiceChild&) = delete;

    // False with errno set when the process cannot be made.
    bool Start();
    // Polls the published state until it says running. False when the process
    // ended or the limit passed first.
    bool WaitUntilRunning(std::chrono::milliseconds limit);
    // The stop control: SIGTERM.
    void Stop();
    // Passes a signal on to the process while it runs.
    void Signal(int number);
    // True once the process has ended (it is reaped then, and ExitCode tells how).
    bool HasEnded();
    // Waits for the end; false when the limit passed first.
    bool Wait(std::chrono::milliseconds limit);
    int ExitCode() const { return exitCode_; }
    pid_t Id() const { return pid_; }
    const std::wstring& Name() const { return name_; }
    // The last lines of the service's trace log, to standard error.
    void PrintLogTail(size_t lines) const;

private:
    std::wstring name_;
    std::string program_;
    pid_t pid_ = -1;
    bool ended_ = false;
    int exitCode_ = -1;
};

}
