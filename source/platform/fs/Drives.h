#pragma once
// The machine's drives: the mounts a user would browse as disks and shares. Linux has
// no drive letters; a drive is named by its mount point. The list is read fresh from
// the mount table at every call.
#include <functional>
#include <string>
#include <vector>

// The kinds as the system's drive types number them (a RAM disk, 6, never occurs).
enum class DriveKind : unsigned { Removable = 2, Fixed = 3, Remote = 4, CdRom = 5 };

struct Drive {
    std::string mountPoint;
    // The block device after following links ("/dev/sda2"), or a share's source.
    std::string deviceNode;
    std::string fileSystem;
    DriveKind kind = DriveKind::Fixed;
    std::wstring label;
};

// Where ListDrives looks; tests give their own.
struct DriveSources {
    std::string mountTable = "/proc/self/mountinfo";
    // Holds "dev/block/<major>:<minor>" for every block device.
    std::string sysfsFolder = "/sys/";
    std::string labelFolder = "/dev/disk/by-label/";
    // The optical drives' device nodes that hold a disc with audio tracks, which has no
    // file system and so never reaches the mount table; the mount watch follows them
    // (empty: it does not). ListDrives does not use it.
    std::function<std::vector<std::string>()> audioDiscs = {};
};

// The drives in mount order. A mount on a block device is a drive (CD-ROM for
// "/dev/sr*", removable when sysfs marks its disk removable, else fixed), and so is
// a network file system (remote). Everything else is skipped: virtual and memory
// file systems, overlays, squashfs images, mounts whose mount point is no folder,
// and a second mount of a device and root already listed.
std::vector<Drive> ListDrives(const DriveSources& sources = {});
