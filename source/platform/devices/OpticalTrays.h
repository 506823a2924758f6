#pragma once
// The trays (doors) of the machine's optical drives, named by their device nodes
// ("/dev/sr0"). Opening and closing goes through the CD-ROM ioctls on the node opened
// read-only and non-blocking; the empty name stands for the first optical drive. A
// drive whose tray cannot move answers false and nothing else happens. Tests use the
// simulated trays, which record each command instead.
#include <string>
#include <utility>
#include <vector>

class TrayControl {
public:
    virtual ~TrayControl() = default;
    // True when the command reached the drive.
    virtual bool MoveTray(const std::string& deviceNode, bool open) = 0;
};

// The machine's drives.
TrayControl& MachineTrays();

class SimulatedTrays final : public TrayControl {
public:
    struct Command {
        std::string deviceNode;
        bool open = false;
        bool operator==(const Command&) const = default;
    };

    bool MoveTray(const std::string& deviceNode, bool open) override;
    const std::vector<Command>& Commands() const { return commands_; }

private:
    std::vector<Command> commands_;
};

// The device nodes of the optical drives in /sys/block ("sr" devices), in number order.
std::vector<std::string> ListOpticalDevices(const std::string& sysfsFolder = "/sys/");

// The optical drives (as ListOpticalDevices names them) that hold a disc with audio
// tracks, an audio CD or a mixed-mode disc: the drive reports a disc in place and the
// disc status audio or mixed (the CD-ROM ioctls on the node opened read-only and
// non-blocking, as the trays are). Such a disc has no file system for the mount table.
std::vector<std::string> ListDrivesWithAudioDiscs(const std::string& sysfsFolder = "/sys/");
