// Volumes that arrive and go, in-process, with an injected mount table and notices
// the test triggers.
#include "LumaroFileChangeMonitor/FileChangeMonitor.h"
#include "LumaroFileChangeMonitor/MonitorServiceThread.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Wait.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "support/MonitorFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using monitor_test::ServiceThread;
using monitor_test::WaitUntil;

// Replaces the whole content, so writing the mount table again also takes away volumes that were
// in it.
void Write(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

TEST(VolumeWatchTest, FixedVolumesWithAScanFolderAreWatchedUntilTheyGo)
{
    monitor_test::MonitorFolders folders;
    const std::string root = folders.Base() + "/fake/";
    const std::string sys = root + "sys/";
    // The two made-up disks differ in this flag: sdc is fixed, sdd is removable. Only the fixed
    // one may get a watch.
    Write(sys + "block/sdc/removable", "0\n");
    Write(sys + "block/sdc/sdc1/partition", "1\n");
    Write(sys + "block/sdd/removable", "1\n");
    Write(sys + "block/sdd/sdd1/partition", "1\n");
    fs::create_directories(sys + "dev/block");
    // The link names are the device numbers that the mount table gives in its third field: 8:33
    // leads to sdc1, 8:49 to sdd1. The targets are relative to dev/block, so they stay inside the
    // made-up tree.
    fs::create_symlink("../../block/sdc/sdc1", sys + "dev/block/8:33");
    fs::create_symlink("../../block/sdd/sdd1", sys + "dev/block/8:49");
    const std::string disk = folders.Base() + "/disk";
    const std::string stick = folders.Base() + "/stick";
    const std::string table = root + "mountinfo";
    Write(table, "");
    ASSERT_TRUE(folders.AddScanFolder(disk + "/music"));
    ASSERT_TRUE(folders.AddScanFolder(stick + "/music"));
    ASSERT_TRUE(folders.SetMonitorMode(mmFolder));

    FileChangeMonitor::Options options;
    options.drives = {table, sys, root + "by-label/"};
    FileChangeMonitor monitor(options);
    // Declared after the monitor, so it is destroyed first and waits for its thread to leave the
    // monitor before that goes.
    ServiceThread service(monitor);
    ASSERT_TRUE(WaitUntil([&] { return service.Running(); }));
    ASSERT_NE(monitor.Mounts(), nullptr);
    // Only the Images folder: the volumes' folders do not exist yet.
    EXPECT_EQ(monitor.WatchCount(), 1u);

    fs::create_directories(disk + "/music");
    fs::create_directories(stick + "/music");
    // The stick enters the table before the disk and stays in it. Once the disk's folder is
    // watched, the missing watch on the stick is a choice and not a delay.
    Write(table, "30 1 8:49 / " + stick + " rw - vfat /dev/sdd1 rw\n");
    monitor.Mounts()->Notify();
    Write(table, "30 1 8:49 / " + stick + " rw - vfat /dev/sdd1 rw\n31 1 8:33 / " + disk + " rw - ext4 /dev/sdc1 rw\n");
    monitor.Mounts()->Notify();
    ASSERT_TRUE(WaitUntil([&] { return monitor.HasWatch(Utf8ToWide(disk + "/music")); }));
    EXPECT_FALSE(monitor.HasWatch(Utf8ToWide(stick + "/music")));

    // The shutdown control ends the worker, so changes stay pending.
    SetEvent(monitor.StopEvent());
    std::ofstream(disk + "/music/a.mp3") << "x";
    const auto pendingCount = [&] {
        // The monitor's threads change the list too, so its size is read under its lock.
        std::lock_guard guard(monitor.Pending().Lock());
        return monitor.Pending().List().size();
    };
    // New, then Modify at the close.
    ASSERT_TRUE(WaitUntil([&] { return pendingCount() >= 2; }));
    const std::size_t pending = pendingCount();

    // Without its line the disk counts as gone, while the stick stays mounted.
    Write(table, "30 1 8:49 / " + stick + " rw - vfat /dev/sdd1 rw\n");
    monitor.Mounts()->Notify();
    ASSERT_TRUE(WaitUntil([&] { return !monitor.HasWatch(Utf8ToWide(disk + "/music")); }));
    // The volume's going ends the watch but neither drops the changes already pending nor adds new
    // ones.
    EXPECT_EQ(pendingCount(), pending);
}

} // namespace
