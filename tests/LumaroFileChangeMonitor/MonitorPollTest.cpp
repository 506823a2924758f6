// The monitor in-process with every root walked at the poll interval, as a folder on a
// network share is: what changed between two walks reaches the file queue as the kernel
// watch's changes do, at the interval the per-user value "NetworkPollSeconds" gives.
#include "LumaroFileChangeMonitor/FileChangeMonitor.h"
#include "LumaroFileChangeMonitor/MonitorServiceThread.h"
#include "common/ProductKeyValues.h"
#include "platform/text/Utf.h"
#include "support/MonitorFolders.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::WriteText;

// Well below the default minute between walks: a change comes within it only when the
// walks follow the setting's second.
constexpr std::chrono::seconds kBelowTheDefaultInterval{40};

TEST(MonitorPollTest, APolledRootsChangesReachTheQueueAsTheKernelWatchsDo)
{
    monitor_test::MonitorFolders folders;
    ASSERT_TRUE(folders.AddScanFolder(folders.Media()));
    ASSERT_TRUE(folders.SetMonitorMode(mmFolder));
    ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"NetworkPollSeconds", 1), ERROR_SUCCESS);
    FileChangeMonitor::Options options;
    options.pollEveryRoot = true;
    FileChangeMonitor monitor(options);
    monitor_test::ServiceThread service(monitor);
    ASSERT_TRUE(monitor_test::WaitUntil([&] { return service.Running(); }));
    ASSERT_EQ(service.StartResult(), S_OK);
    ASSERT_TRUE(monitor_test::WaitUntil([&] { return monitor.HasWatch(Utf8ToWide(folders.Media())); }));
    monitor_test::QueueReader reader(*folders.Queue());

    const std::string track = folders.Media() + "/song.mp3";
    // Whole files come in at once, so that no walk sees one half written.
    const auto place = [&](const std::string& text) {
        const std::string staged = folders.Base() + "/staged.mp3";
        WriteText(staged, text);
        fs::rename(staged, track);
    };
    const struct {
        std::function<void()> act;
        FileChangeType kind;
    } steps[] = {
        {[&] { place("one"); }, fctNew},
        {[&] { place("longer"); }, fctModify},
        {[&] { fs::remove(track); }, fctDelete},
    };
    for (const auto& step : steps) {
        const std::size_t before = reader.Rows().size();
        step.act();
        ASSERT_TRUE(reader.WaitFor([&](const auto& rows) { return rows.size() > before; }, kBelowTheDefaultInterval));
        const FileQueueEntry& row = reader.Rows().back();
        EXPECT_EQ(row.type, FileQueueMonitorChange);
        EXPECT_EQ(row.fileChangeType, step.kind);
        EXPECT_EQ(WideToUtf8(row.filename), track);
    }
    // Each change once: no walk reported one twice.
    EXPECT_EQ(reader.Rows().size(), std::size(steps));
}

} // namespace
