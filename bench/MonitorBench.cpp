// The monitor's directory watches: how long watching a tree of 10,000 directories
// takes, and for a burst of 10,000 new files how long until every notification is a
// pending change, and whether the kernel's event queue overflowed meanwhile.
#include "LumaroFileChangeMonitor/MonitorServiceThread.h"
#include "common/ProgramNames.h"
#include "common/TraceLog.h"
#include "platform/fs/DirectoryWatch.h"
#include "platform/text/Utf.h"
#include "support/MonitorFolders.h"
#include "support/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kDirectories = 10000;
constexpr int kFiles = 10000;

long KernelSetting(const char* name)
{
    long value = 0;
    std::ifstream(std::string("/proc/sys/fs/inotify/") + name) >> value;
    return value;
}

void WatchTreeOf10000Directories(benchmark::State& state)
{
    if (KernelSetting("max_user_watches") < kDirectories + 100) {
        state.SkipWithError("fs.inotify.max_user_watches is below the tree's size");
        return;
    }
    test_support::TemporaryFolder folder("lumaro-monitor-bench");
    for (int top = 0; top < 100; ++top) {
        for (int inner = 0; inner < kDirectories / 100 - 1; ++inner) {
            std::filesystem::create_directories(folder.Path() + "/d" + std::to_string(top) + "/e"
                                                + std::to_string(inner));
        }
    }
    for (auto _ : state) {
        DWORD error = 0;
        auto queue = DirectoryWatchQueue::Create(error);
        int rootId = 0;
        const auto start = std::chrono::steady_clock::now();
        error = queue->OpenRoot(folder.Path(), 1, rootId);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (error != 0) {
            state.SkipWithError("the tree could not be watched");
            return;
        }
        state.counters["directories"] = static_cast<double>(queue->WatchCount());
    }
}

void BurstOf10000NewFiles(benchmark::State& state)
{
    for (auto _ : state) {
        monitor_test::MonitorFolders folders;
        folders.AddScanFolder(folders.Media());
        folders.SetMonitorMode(mmFolder);
        // The overflow is seen in the log.
        StartTracing(ProgramName::FileChangeMonitor);
        FileChangeMonitor monitor;
        monitor_test::ServiceThread service(monitor);
        const std::wstring media = Utf8ToWide(folders.Media());
        if (!monitor_test::WaitUntil([&] { return service.Running() && monitor.HasWatch(media); })) {
            state.SkipWithError("the monitor did not start");
            return;
        }
        // The worker ends (as at the shutdown control), so every change stays pending.
        SetEvent(monitor.StopEvent());
        const auto stored = [&] {
            std::lock_guard guard(monitor.Pending().Lock());
            return monitor.Pending().Counter();
        };
        const ULONGLONG before = stored();
        const auto overflowed = [&] {
            return test_support::ReadText(folders.LogFile()).find("Change notifications were lost")
                != std::string::npos;
        };
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kFiles; ++i) {
            close(open((folders.Media() + "/f" + std::to_string(i) + ".mp3").c_str(), O_CREAT | O_WRONLY, 0644));
        }
        // A New and a Modify (the close after writing) for each file.
        monitor_test::WaitUntil([&] { return stored() - before >= 2 * kFiles || overflowed(); },
                                std::chrono::minutes(10));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["pending"] = static_cast<double>(stored() - before);
        state.counters["overflowed"] = overflowed() ? 1 : 0;
        state.counters["max_queued_events"] = static_cast<double>(KernelSetting("max_queued_events"));
    }
}

} // namespace

BENCHMARK(WatchTreeOf10000Directories)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BurstOf10000NewFiles)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
