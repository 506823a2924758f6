#pragma once
// The main program's import launcher (ImportQueue) around the built scanner, with
// fresh data, config and install folders (LUMARO_* point at them while the launcher
// lives), the scanner's trace log switched on in the machine hive and the online
// lookups switched off for the user. RunSession runs the launcher itself; the steps
// below it let a test take the launcher's part one step at a time (a session stored
// in the queue, the scanner started with it, the queue watched until it is empty,
// the session replaced and the program awaited). Only this process's own queue
// connection is used, never across a fork: the scanner is a program of its own.
#include "common/FileQueue.h"
#include "platform/com/Guid.h"
#include "platform/shell/StartedProcess.h"
#include "support/TemporaryFolder.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class ScannerLauncher {
public:
    // The scanner program's path; the launcher starts the "LumaroMediaScan" of its folder.
    explicit ScannerLauncher(std::string program);
    ~ScannerLauncher();
    ScannerLauncher(const ScannerLauncher&) = delete;
    ScannerLauncher& operator=(const ScannerLauncher&) = delete;

    // Each ends with "/".
    const std::string& DataFolder() const { return data_; }
    const std::string& InstallFolder() const { return install_; }
    std::wstring WideDataFolder() const;

    // The launcher's queue in this process, opened at first use; null when it cannot be.
    FileQueue* Queue();
    // Makes a random session and stores it in the queue.
    GUID NewSession();
    const GUID& Session() const { return session_; }

    // Starts the scanner with the session as 32 hexadecimal digits, or with the given
    // arguments.
    bool Start();
    bool Start(const std::vector<std::string>& arguments);
    // The limit of the waits below only ends a wait that would never succeed: on a busy
    // machine a sanitized scanner imports a few dozen files in a minute or more.
    static constexpr std::chrono::minutes StuckLimit{3};

    // Waits until the session's queue holds no entry; false when the time ran out.
    bool WaitUntilEmpty(std::chrono::milliseconds limit = StuckLimit);
    // Replaces the session with a fresh one (the scanner's session ends).
    void ReplaceSession();
    // The scanner's exit code, or -1 when it did not end within the time (it is
    // killed then).
    int Wait(std::chrono::milliseconds limit = StuckLimit);
    // Kills the scanner with SIGKILL and awaits it; false when none was started.
    bool Kill();
    // The whole round on ImportQueue: started, the queue drained, stopped and the
    // scanner awaited. The scanner's exit code, or -1 when a step ran out of time.
    int RunSession();

    // The scanner's trace log as written so far (empty when there is none).
    std::string LogText() const;

private:
    // The scanner program's folder, ending with "/".
    std::wstring ProgramFolder() const;

    TemporaryFolder dataFolder_{"lumaro-scan-data"};
    TemporaryFolder configFolder_{"lumaro-scan-config"};
    TemporaryFolder installFolder_{"lumaro-scan-install"};
    std::string data_;
    std::string install_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    std::string program_;
    FileQueuePtr queue_;
    GUID session_{};
    std::unique_ptr<StartedProcess> child_;
};

// A GUID from the system's random source.
GUID RandomGuid();

} // namespace test_support
