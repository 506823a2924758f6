#pragma once
// The display devices, in the order the display enumeration gives them: the DRM
// cards of /sys/class/drm ("card0", "card1", ...; connectors are not devices), the
// first being the default device with a zero GUID. A machine without DRM cards
// (a software renderer) has none.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <string>
#include <vector>

struct DisplayDevice {
    GUID guid;
    // The driver name of the display: the card's name.
    std::string deviceName;
    // The card's kernel driver ("amdgpu", "i915"), or the device name.
    std::string description;
    // Bytes of video memory; filled by the caller.
    ULONGLONG videoMemory = 0;
};

// drmFolder is where the cards are listed (tests give their own).
std::vector<DisplayDevice> EnumerateDisplayDevices(const std::string& drmFolder = "/sys/class/drm");

// The device's video memory in bytes as the kernel reports it
// (device/mem_info_vram_total), or 0 when it is not known.
ULONGLONG QueryVideoMemory(const DisplayDevice& device, const std::string& drmFolder = "/sys/class/drm");
// The device's free video memory in bytes: the total less what the kernel reports used
// (device/mem_info_vram_used), or 0 when either is not known.
ULONGLONG QueryFreeVideoMemory(const DisplayDevice& device, const std::string& drmFolder = "/sys/class/drm");
