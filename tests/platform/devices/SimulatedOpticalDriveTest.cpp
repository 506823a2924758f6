// The simulated optical drive as the drive list, the mount watch and CD access see it:
// an audio image is a disc at the device node that CD access reads, a folder a data
// disc mounted at its own path; the watch reports both coming and going.
#include "platform/devices/SimulatedOpticalDrive.h"
#include "platform/devices/cd/CdAccess.h"
#include "platform/fs/MountWatch.h"
#include "support/CdImages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

using test_support::TemporaryFolder;

struct WatchNotice {
    bool arrived = false;
    std::string mountPoint;
    std::string deviceNode;
    DriveKind kind = DriveKind::Fixed;
    bool operator==(const WatchNotice&) const = default;
};

// A mount watch over the drive: the drive's changes wake it, the notices are kept.
class WatchedDrive {
public:
    explicit WatchedDrive(SimulatedOpticalDrive& drive)
            : watch_(drive.Sources(), [this](bool arrived, const Drive& seen) {
                  std::lock_guard hold(lock_);
                  notices_.push_back({arrived, seen.mountPoint, seen.deviceNode, seen.kind});
                  changed_.notify_all();
              })
    {
        drive.OnChange([this] { watch_.Notify(); });
        EXPECT_TRUE(watch_.Start());
    }

    // The notices once there are that many (those so far when they do not come).
    std::vector<WatchNotice> Await(std::size_t count)
    {
        std::unique_lock hold(lock_);
        changed_.wait_for(hold, std::chrono::seconds(20), [&] { return notices_.size() >= count; });
        return notices_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<WatchNotice> notices_;
    MountWatch watch_;
};

class SimulatedOpticalDriveTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(discs_.Path() + "/dvd/VIDEO_TS"); }

    TemporaryFolder drives_{"simulated-drive"};
    TemporaryFolder discs_{"simulated-discs"};
    SimulatedOpticalDrive drive_{drives_.Path()};
};

TEST_F(SimulatedOpticalDriveTest, AnAudioImageIsADiscAtTheDeviceNodeThatCdAccessReads)
{
    const test_support::CdImage image = test_support::MakeCdImage(discs_.Path(), "audio", {180, 240});
    ASSERT_FALSE(image.cuePath.empty());
    ASSERT_TRUE(drive_.Insert(image.cuePath));
    EXPECT_FALSE(drive_.Insert(image.cuePath));
    EXPECT_EQ(drive_.DrivePath(), drive_.DeviceNode());
    EXPECT_EQ(drive_.Sources().audioDiscs(), std::vector<std::string>{drive_.DeviceNode()});
    // An audio disc is never mounted.
    EXPECT_TRUE(ListDrives(drive_.Sources()).empty());
    EXPECT_TRUE(drive_.AsDrive().mountPoint.empty());

    ASSERT_EQ(CdAccessStartup(), 1);
    const int handle = OpenCDROM(drive_.DeviceNode() + "/Track02.cda");
    ASSERT_GE(handle, 1);
    BYTE toc[kCdTocSize] = {};
    ASSERT_EQ(ReadTOC(handle, toc), kCdSuccess);
    EXPECT_EQ(toc[3], 2);
    std::vector<BYTE> frame(kCdFrameSize);
    CdReadRequest read;
    read.startAddress = image.starts[1];
    read.frameCount = 1;
    read.bufferSize = kCdFrameSize;
    read.data = frame.data();
    ASSERT_EQ(ReadCDAudioLBA(handle, read), kCdSuccess);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), image.bytes[1].begin()));
    CloseCDROM(handle);

    ASSERT_TRUE(drive_.Eject());
    EXPECT_FALSE(drive_.Eject());
    EXPECT_TRUE(drive_.Sources().audioDiscs().empty());
    EXPECT_EQ(OpenCDROM(drive_.DeviceNode()), 0);
    CdAccessShutdown();
}

TEST_F(SimulatedOpticalDriveTest, AFolderIsADataDiscMountedAtItsPath)
{
    const std::string dvd = discs_.Path() + "/dvd";
    EXPECT_FALSE(drive_.Insert(discs_.Path() + "/missing"));
    ASSERT_TRUE(drive_.Insert(dvd));
    EXPECT_EQ(drive_.DrivePath(), dvd);
    const std::vector<Drive> drives = ListDrives(drive_.Sources());
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].mountPoint, dvd);
    EXPECT_EQ(drives[0].deviceNode, drive_.DeviceNode());
    EXPECT_EQ(drives[0].kind, DriveKind::CdRom);
    EXPECT_EQ(drive_.AsDrive().mountPoint, dvd);
    EXPECT_TRUE(drive_.Sources().audioDiscs().empty());
    ASSERT_TRUE(drive_.Eject());
    EXPECT_TRUE(ListDrives(drive_.Sources()).empty());
    EXPECT_TRUE(drive_.AsDrive().mountPoint.empty());
}

TEST_F(SimulatedOpticalDriveTest, TheMountWatchReportsBothKindsOfDiscComingAndGoing)
{
    const test_support::CdImage image = test_support::MakeCdImage(discs_.Path(), "mixed", {150, 180}, true);
    ASSERT_FALSE(image.cuePath.empty());
    const std::string dvd = discs_.Path() + "/dvd";
    WatchedDrive watched(drive_);
    // Each change is awaited: the watch compares once for changes that come together.
    const std::string node = drive_.DeviceNode();
    std::vector<WatchNotice> expected;
    const auto step = [&](bool insert, const std::string& disc, const std::string& mountPoint) {
        ASSERT_TRUE(insert ? drive_.Insert(disc) : drive_.Eject());
        expected.push_back({insert, mountPoint, node, DriveKind::CdRom});
        EXPECT_EQ(watched.Await(expected.size()), expected);
    };
    step(true, image.cuePath, "");
    step(false, {}, "");
    step(true, dvd, dvd);
    step(false, {}, dvd);
}

} // namespace
