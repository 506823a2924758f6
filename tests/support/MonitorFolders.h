#pragma once
// Folders, library rows and queue reads for the monitor's suites and its bench. Nothing here asserts.
#include "common/FileQueue.h"
#include "support/TemporaryFolder.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace monitor_test {

// How long a wait for the monitor's next step may take before it counts as a hang: a
// limit only, never the time a passing run takes.
inline constexpr std::chrono::minutes HangLimit{3};

// Points the data, config, install and runtime folders into a fresh folder for the
// life of the object, switches the monitor's log on and makes the scan folder
// "media" (not yet entered in the library).
class MonitorFolders {
public:
    MonitorFolders();
    ~MonitorFolders();
    MonitorFolders(const MonitorFolders&) = delete;
    MonitorFolders& operator=(const MonitorFolders&) = delete;

    // Without a trailing "/" unless named so.
    std::string Base() const { return folder_.Path(); }
    std::string DataFolder() const { return folder_.Path() + "/data/"; }
    std::string Images() const { return folder_.Path() + "/data/Images"; }
    std::string Media() const { return folder_.Path() + "/media"; }
    std::string LogFile() const { return DataFolder() + "LumaroFileChangeMonitor.log"; }

    // Enters a scan folder (kind 1) into the library through a store of the
    // calling thread.
    bool AddScanFolder(const std::string& path);
    bool SetMonitorMode(MonitorMode mode);
    FileQueue* Queue();

private:
    test_support::TemporaryFolder folder_{"lumaro-monitor"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    FileQueuePtr queue_;
};

// Takes the queue's rows one by one (lowest id first) under a session of its own.
class QueueReader {
public:
    explicit QueueReader(FileQueue& queue);
    // Takes rows until `done` holds for what was taken or the time is up.
    bool WaitFor(const std::function<bool(const std::vector<FileQueueEntry>&)>& done,
                 std::chrono::milliseconds limit = HangLimit);
    const std::vector<FileQueueEntry>& Rows() const { return rows_; }

private:
    FileQueue& queue_;
    GUID session_{};
    std::vector<FileQueueEntry> rows_;
};

// Polls until the test holds or the time is up.
bool WaitUntil(const std::function<bool()>& test, std::chrono::milliseconds limit = HangLimit);

} // namespace monitor_test
