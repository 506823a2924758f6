// The monitor in-process on a manual clock: once its worker has done nothing for the
// idle time it hands back its memory, once per quiet spell however long it lasts; the
// next change is queued as before and starts a new spell.
#include "LumaroFileChangeMonitor/FileChangeMonitor.h"
#include "LumaroFileChangeMonitor/MonitorServiceThread.h"
#include "medialib/store/IdleMemorySpell.h"
#include "platform/text/Utf.h"
#include "support/MonitorFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(MonitorIdleMemoryTest, TheWorkerHandsBackItsMemoryOncePerQuietSpell)
{
    monitor_test::MonitorFolders folders;
    ASSERT_TRUE(folders.AddScanFolder(folders.Media()));
    ASSERT_TRUE(folders.SetMonitorMode(mmFolder));
    const std::string tracks[] = {folders.Media() + "/a.mp3", folders.Media() + "/b.mp3"};
    for (const std::string& track : tracks)
        std::ofstream(track) << "x";
    ManualClock clock;
    FileChangeMonitor::Options options;
    options.clock = &clock;
    FileChangeMonitor monitor(options);
    monitor_test::ServiceThread service(monitor);
    ASSERT_TRUE(monitor_test::WaitUntil([&] { return service.Running(); }));
    ASSERT_EQ(service.StartResult(), S_OK);
    ASSERT_TRUE(monitor_test::WaitUntil([&] { return monitor.HasWatch(Utf8ToWide(folders.Media())); }));
    monitor_test::QueueReader reader(*folders.Queue());

    // Each delete is one notice, so one row: once it is queued, the worker's start and
    // that change are behind it.
    for (int spell = 1; spell <= 2; ++spell) {
        const std::string& track = tracks[spell - 1];
        fs::remove(track);
        ASSERT_TRUE(reader.WaitFor(
            [&](const std::vector<FileQueueEntry>& rows) { return rows.size() >= static_cast<size_t>(spell); }));
        ASSERT_EQ(reader.Rows().size(), static_cast<size_t>(spell));
        EXPECT_EQ(reader.Rows().back().fileChangeType, fctDelete);
        EXPECT_EQ(WideToUtf8(reader.Rows().back().filename), track);
        // The quiet spells before released once.
        EXPECT_EQ(monitor.IdleMemoryReleases(), spell - 1);

        clock.Advance(IdleMemorySpell::IdleMilliseconds);
        ASSERT_TRUE(monitor_test::WaitUntil([&] { return monitor.IdleMemoryReleases() == spell; }));
        clock.Advance(IdleMemorySpell::IdleMilliseconds);
        clock.Advance(IdleMemorySpell::IdleMilliseconds);
    }
}

} // namespace
