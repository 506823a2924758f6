/*
 * Lists the graphics cards found as entries of a DRM folder and reads their memory figures from
 * files below it. Enumeration filters the names, sorts the cards and describes each by its driver
 * link. The memory queries then use a device's deviceName as the path component, so they need the
 * same folder the device was listed from.
 */
#include "platform/d3d/DisplayDevices.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;

// "card" followed by digits only: "card0-HDMI-A-1" is a connector.
int CardNumber(const std::string& name)
{
    // A bare "card" is refused here, so std::stoi below gets at least one digit.
    if (name.size() <= 4 || name.compare(0, 4, "card") != 0)
        return -1;
    for (size_t i = 4; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return -1;
    }
    return std::stoi(name.substr(4));
}

// A GUID that names the card, so that each device is told apart as on Windows.
GUID CardGuid(int number)
{
    GUID guid{};
    guid.Data1 = 0x4c4d5244u; // "DRML"
    guid.Data2 = static_cast<WORD>(number);
    return guid;
}

// A byte count the kernel reports for the card, when it reports one.
std::optional<ULONGLONG> ReadMemoryValue(const DisplayDevice& device, const std::string& drmFolder, const char* name)
{
    std::ifstream file(fs::path(drmFolder) / device.deviceName / "device" / name);
    ULONGLONG bytes = 0;
    if (!(file >> bytes))
        return std::nullopt;
    return bytes;
}
}

std::vector<DisplayDevice> EnumerateDisplayDevices(const std::string& drmFolder)
{
    std::vector<std::pair<int, std::string>> cards;
    std::error_code error;
    // With the error code passed, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(drmFolder, error)) {
        const std::string name = entry.path().filename().string();
        const int number = CardNumber(name);
        if (number >= 0)
            cards.emplace_back(number, name);
    }
    // Pairs compare by number first, so card2 comes before card10, which sorting by name would
    // reverse.
    std::sort(cards.begin(), cards.end());
    std::vector<DisplayDevice> devices;
    for (const auto& [number, name] : cards) {
        // The first card in order gets the all-zero GUID, the others one built from their number.
        // The description stays the card name unless the driver link can be read.
        DisplayDevice device{devices.empty() ? GUID{} : CardGuid(number), name, name};
        const fs::path driver = fs::read_symlink(fs::path(drmFolder) / name / "device" / "driver", error);
        if (!error)
            device.description = driver.filename().string();
        devices.push_back(device);
    }
    return devices;
}

ULONGLONG QueryVideoMemory(const DisplayDevice& device, const std::string& drmFolder)
{
    return ReadMemoryValue(device, drmFolder, "mem_info_vram_total").value_or(0);
}

ULONGLONG QueryFreeVideoMemory(const DisplayDevice& device, const std::string& drmFolder)
{
    const ULONGLONG total = QueryVideoMemory(device, drmFolder);
    const std::optional<ULONGLONG> used = ReadMemoryValue(device, drmFolder, "mem_info_vram_used");
    // The values are unsigned, so used above total would wrap to a huge figure; 0 also stands for
    // unknown.
    if (total == 0 || !used || *used > total)
        return 0;
    return total - *used;
}
