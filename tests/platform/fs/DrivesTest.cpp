// The drive list from an injected mount table, sysfs folder and label folder.
#include "platform/fs/Drives.h"
#include "platform/fs/MountTable.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, so a nested sysfs path can be written in one call. Empty text
// leaves an empty file.
void Write(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// Builds a small fake system in a temporary folder and expects five drives in the order of their
// lines in the mount table. The proc, tmpfs and overlay mounts, the loop-mounted image, the mount
// of a single file and the repeated mount of one device must be left out.
TEST(DrivesTest, OnlyDisksAndSharesAreDrivesInMountOrder)
{
    test_support::TemporaryFolder fake;
    const std::string root = fake.Path() + "/";
    const std::string dev = root + "dev/";
    const std::string sys = root + "sys/";
    const std::string labels = root + "by-label/";
    for (const char* device : {"sda2", "sdb1", "sr0", "loop3"})
        Write(dev + device, "");
    fs::create_directories(labels);
    fs::create_symlink("../dev/sda2", labels + "System");
    // A link is named after the volume, with the space written as \x20, and the list must give the
    // label back as "Concert DVD".
    fs::create_symlink("../dev/sr0", labels + "Concert\\x20DVD");
    // A fixed disk's partition, a removable stick's partition, a CD drive and a loop device.
    Write(sys + "block/sda/removable", "0\n");
    // The removable flag stands in the disk's folder, not in the partition's, so the answer for
    // sda2 has to come from its parent sda.
    Write(sys + "block/sda/sda2/partition", "2\n");
    Write(sys + "block/sdb/removable", "1\n");
    Write(sys + "block/sdb/sdb1/partition", "1\n");
    Write(sys + "block/sr0/removable", "1\n");
    Write(sys + "block/loop3/removable", "0\n");
    fs::create_directories(sys + "dev/block");
    fs::create_symlink("../../block/sda/sda2", sys + "dev/block/8:2");
    // Leads from the device number in the mount table to the device's folder: 8:17 goes to
    // block/sdb/sdb1, and sdb/removable holds 1, so the stick is expected as Removable.
    fs::create_symlink("../../block/sdb/sdb1", sys + "dev/block/8:17");
    fs::create_symlink("../../block/sr0", sys + "dev/block/11:0");
    fs::create_symlink("../../block/loop3", sys + "dev/block/7:3");

    const std::string media = root + "media/";
    for (const char* folder : {"stick", "cdrom", "music", "again", "proc", "tmp", "overlay", "snap", "home"})
        fs::create_directories(media + folder);
    // A plain file as a mount point, which is what binding a single file gives; it must not become
    // a drive.
    Write(media + "hosts", "");
    {
        std::ofstream table(root + "mountinfo");
        // A line holds the device number, the root within that device and the mount point, and
        // after the dash the type and the source. The mount at again repeats device 8:2 with root
        // /, which the first line already gave, so it is dropped. The one at home has the same
        // device but root /home, so it stays a drive of its own.
        table << "20 1 8:2 / / rw - ext4 " << dev << "sda2 rw\n"
              << "21 20 0:5 / " << media << "proc rw - proc proc rw\n"
              << "22 20 8:17 / " << media << "stick rw - vfat " << dev << "sdb1 rw\n"
              << "23 20 0:30 / " << media << "tmp rw - tmpfs tmpfs rw\n"
              << "24 20 11:0 / " << media << "cdrom ro - iso9660 " << dev << "sr0 ro\n"
              << "25 20 0:31 / " << media << "overlay rw - overlay overlay rw\n"
              << "26 20 7:3 / " << media << "snap ro - squashfs " << dev << "loop3 ro\n"
              << "27 20 0:50 / " << media << "music rw - cifs //server/music rw\n"
              << "28 20 8:2 /etc/hosts " << media << "hosts rw - ext4 " << dev << "sda2 rw\n"
              << "29 20 8:2 / " << media << "again rw - ext4 " << dev << "sda2 rw\n"
              << "30 20 8:2 /home " << media << "home rw - ext4 " << dev << "sda2 rw\n";
    }

    const std::vector<Drive> drives = ListDrives({root + "mountinfo", sys, labels});
    struct Expected {
        std::string mountPoint;
        std::string deviceNode;
        std::string fileSystem;
        DriveKind kind;
        std::wstring label;
    };
    // The stick has no label link and gets an empty label. The share has no device node, so its
    // source stands there, and its label is music. The mount at home lies on sda2 and so has the
    // label System too. The CD drive is expected as CdRom although its removable flag is 1.
    const std::vector<Expected> expected = {
        {"/", dev + "sda2", "ext4", DriveKind::Fixed, L"System"},
        {media + "stick", dev + "sdb1", "vfat", DriveKind::Removable, L""},
        {media + "cdrom", dev + "sr0", "iso9660", DriveKind::CdRom, L"Concert DVD"},
        {media + "music", "//server/music", "cifs", DriveKind::Remote, L"music"},
        {media + "home", dev + "sda2", "ext4", DriveKind::Fixed, L"System"},
    };
    // Ends the test on a wrong count, because the loop below indexes drives by the expected rows.
    ASSERT_EQ(drives.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(drives[i].mountPoint, expected[i].mountPoint) << i;
        EXPECT_EQ(drives[i].deviceNode, expected[i].deviceNode) << i;
        EXPECT_EQ(drives[i].fileSystem, expected[i].fileSystem) << i;
        EXPECT_EQ(drives[i].kind, expected[i].kind) << i;
        EXPECT_EQ(drives[i].label, expected[i].label) << i;
    }
    // A mount table that does not exist gives an empty list.
    EXPECT_TRUE(ListDrives({root + "missing", sys, labels}).empty());
}

}

namespace {

// A folder lies on a share when the last mount with its device that holds it is one.
TEST(MountTableTest, AFolderIsOnANetworkShareByTheMountOfItsDevice)
{
    test_support::TemporaryFolder fake;
    const std::string folder = fake.Path() + "/albums";
    fs::create_directories(folder);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // Gives the entries the real device number of the temporary folder, since a mount counts only
    // when its device is the folder's own. A minorOffset of 1 makes an entry for another device,
    // which must be passed over even though its mount point holds the folder.
    const auto mount = [&](const std::string& point, const std::string& type, unsigned minorOffset = 0) {
        return MountEntry{point, "/", "server:/export", type, major(info.st_dev), minor(info.st_dev) + minorOffset};
    };
    // Order decides between mounts on one point: cifs followed by ext4 is no share, as the later
    // mount covers the earlier. Types are not matched by their beginning, so nfsd does not pass
    // for nfs, and a FUSE type counts only with certain names after the dot. Mount points are
    // matched by whole path parts: "/alb" begins the text "/albums" but does not hold that folder.
    const struct {
        const char* what;
        std::vector<MountEntry> table;
        bool share;
    } cases[] = {
        {"nfs over the folder", {mount("/", "ext4"), mount(fake.Path(), "nfs4")}, true},
        {"a later local mount over it", {mount(fake.Path(), "cifs"), mount(fake.Path(), "ext4")}, false},
        {"sshfs at the folder itself", {mount("/", "ext4"), mount(folder, "fuse.sshfs")}, true},
        {"GVfs's folder of shares", {mount("/", "ext4"), mount(fake.Path(), "fuse.gvfsd-fuse")}, true},
        {"rclone", {mount("/", "ext4"), mount(fake.Path(), "fuse.rclone")}, true},
        {"s3fs", {mount("/", "ext4"), mount(fake.Path(), "fuse.s3fs")}, true},
        {"curlftpfs", {mount("/", "ext4"), mount(fake.Path(), "fuse.curlftpfs")}, true},
        {"a host's folder over 9P", {mount("/", "ext4"), mount(fake.Path(), "9p")}, true},
        {"a local FUSE file system", {mount("/", "ext4"), mount(fake.Path(), "fuse.encfs")}, false},
        {"a bare fuse type", {mount("/", "ext4"), mount(fake.Path(), "fuse")}, false},
        {"a type that only begins like one", {mount("/", "ext4"), mount(fake.Path(), "nfsd")}, false},
        {"a share of another device", {mount("/", "ext4"), mount(fake.Path(), "nfs", 1)}, false},
        {"a share beside the folder", {mount("/", "ext4"), mount(fake.Path() + "/alb", "nfs")}, false},
        {"no mount holds it", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOnNetworkShare(folder, c.table), c.share) << c.what;
}

} // namespace

namespace {

// A path that cannot be looked at may lie on a share that is down when the innermost mount
// holding it (by its mount point) is a share's, or the system's table puts it on a network
// share that is not mounted.
TEST(MountTableTest, APathThatCannotBeLookedAtMayLieOnAShareThatIsDown)
{
    // The entries share one fixed device number, because a path that cannot be looked at has no
    // device to compare with; the mount point has to decide.
    const auto mount = [](const std::string& point, const std::string& type) {
        return MountEntry{point, "/", "server:/export", type, 0, 50};
    };
    const auto entry = [](const std::string& point, const std::string& type) {
        return FileSystemTableEntry{"server:/export", point, type, {"noauto", "user"}};
    };
    // The share at /mnt/nas has a disk's entry inside it at /mnt/nas/disk, so a path below that
    // point matches both and the innermost must win.
    const std::vector<FileSystemTableEntry> table = {entry("/", "ext4"), entry("/mnt/nas", "nfs"),
                                                     entry("/mnt/nas/disk", "ext4"), entry("/mnt/usb", "vfat")};
    // A present mount beats a table entry for the same point. With only / mounted, /mnt/nas/music
    // falls to the table's nfs entry and may be down; with ext4 mounted on /mnt/nas it may not.
    // The path /mnt/nasty/a begins with the text /mnt/nas but does not lie in it.
    const struct {
        const char* what;
        std::string path;
        std::vector<MountEntry> mounts;
        bool mayBeDown;
    } cases[] = {
        {"a folder GVfs has no folder for",
         "/run/user/1000/gvfs/smb-share:server=nas,share=music/Albums",
         {mount("/", "ext4"), mount("/run/user/1000/gvfs", "fuse.gvfsd-fuse")},
         true},
        {"a share that does not answer", "/srv/films/a", {mount("/", "ext4"), mount("/srv/films", "cifs")}, true},
        {"a local mount over the share",
         "/srv/films/a",
         {mount("/srv/films", "cifs"), mount("/srv/films", "ext4")},
         false},
        {"a share of the table that is not mounted", "/mnt/nas/music", {mount("/", "ext4")}, true},
        {"a disk mounted where the table has a share",
         "/mnt/nas/music",
         {mount("/", "ext4"), mount("/mnt/nas", "ext4")},
         false},
        {"a disk of the table inside the share", "/mnt/nas/disk/a", {mount("/", "ext4")}, false},
        {"a disk of the table", "/mnt/usb/a", {mount("/", "ext4")}, false},
        {"beside a share", "/mnt/nasty/a", {mount("/", "ext4")}, false},
        {"a local disk", "/home/me/gone", {mount("/", "ext4")}, false},
    };
    // The printed text tells which row failed, as one check serves the whole table.
    for (const auto& c : cases)
        EXPECT_EQ(MayLieOnShareThatIsDown(c.path, c.mounts, table), c.mayBeDown) << c.what;
}

} // namespace
