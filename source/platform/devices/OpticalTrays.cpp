/*
 * Finds the optical drives by their sysfs names, asks them about their discs and moves their
 * trays. Each request opens the node afresh and UniqueFd closes it again, so no descriptor
 * outlives a call. ListOpticalDevices is the common root: the audio disc list filters its result,
 * and an empty node name takes its first entry. Nothing is cached, so a drive plugged in later is
 * found by the next call.
 */
#include "platform/devices/OpticalTrays.h"

#include "platform/com/UniqueFd.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

bool HoldsAudioDisc(const std::string& deviceNode)
{
    // O_NONBLOCK lets the open succeed with the tray open or no disc in; without it the status
    // could not be asked.
    UniqueFd drive(::open(deviceNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (drive.Get() < 0 || ::ioctl(drive.Get(), CDROM_DRIVE_STATUS, CDSL_CURRENT) != CDS_DISC_OK)
        return false;
    const int disc = ::ioctl(drive.Get(), CDROM_DISC_STATUS, 0);
    return disc == CDS_AUDIO || disc == CDS_MIXED;
}

class LinuxTrays final : public TrayControl {
public:
    bool MoveTray(const std::string& deviceNode, bool open) override
    {
        std::string node = deviceNode;
        if (node.empty()) {
            const std::vector<std::string> devices = ListOpticalDevices();
            if (devices.empty())
                return false;
            node = devices.front();
        }
        UniqueFd drive(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (drive.Get() < 0)
            return false;
        return ::ioctl(drive.Get(), open ? CDROMEJECT : CDROMCLOSETRAY, 0) == 0;
    }
};

} // namespace

TrayControl& MachineTrays()
{
    static LinuxTrays trays;
    return trays;
}

bool SimulatedTrays::MoveTray(const std::string& deviceNode, bool open)
{
    commands_.push_back({deviceNode, open});
    return true;
}

std::vector<std::string> ListOpticalDevices(const std::string& sysfsFolder)
{
    std::vector<std::pair<int, std::string>> found;
    std::error_code error;
    // A folder that cannot be opened sets error and gives an end iterator, so the result is an
    // empty list.
    for (const auto& entry : std::filesystem::directory_iterator(sysfsFolder + "block", error)) {
        const std::string name = entry.path().filename().string();
        // The size test refuses a bare "sr", for which all_of would hold over no characters; "sr0"
        // passes, "sr0a" does not.
        if (name.size() > 2 && name.starts_with("sr")
            && std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            found.emplace_back(std::atoi(name.c_str() + 2), "/dev/" + name);
    }
    // The pairs sort by number first, so sr2 comes before sr10, which sorting by text would turn
    // round.
    std::sort(found.begin(), found.end());
    std::vector<std::string> devices;
    for (auto& [number, node] : found)
        devices.push_back(std::move(node));
    return devices;
}

std::vector<std::string> ListDrivesWithAudioDiscs(const std::string& sysfsFolder)
{
    std::vector<std::string> drives = ListOpticalDevices(sysfsFolder);
    std::erase_if(drives, [](const std::string& node) { return !HoldsAudioDisc(node); });
    return drives;
}
