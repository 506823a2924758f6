#pragma once
// The installed-filter table: the filters that intelligent connection, rendering and
// the filter mapper may create by class identifier (CoCreateInstance), with their
// merit and the (major type, subtype) pairs of their pins. Later layers fill it when a
// program calls their registration functions; nothing is in it at load time.
#include "platform/com/Guid.h"
#include "platform/dshow/core/Types.h"

#include <string>
#include <vector>

// Pin flags of the filter registration data.
enum : DWORD {
    REG_PINFLAG_B_ZERO = 0x1,
    REG_PINFLAG_B_RENDERER = 0x2,
    REG_PINFLAG_B_MANY = 0x4,
    REG_PINFLAG_B_OUTPUT = 0x8,
};

struct InstalledMediaType {
    GUID majorType;
    GUID subtype;
};

struct InstalledPin {
    DWORD flags = 0;
    DWORD instances = 1;
    std::vector<InstalledMediaType> types;
};

struct InstalledFilter {
    CLSID clsid{};
    std::wstring friendlyName;
    DWORD merit = 0;
    // The device-enumerator category the filter is listed under.
    GUID category{};
    std::vector<InstalledPin> pins;
    // Source filters: the protocols ("http") and extensions (".avi") they open.
    std::vector<std::wstring> protocols;
    std::vector<std::wstring> extensions;
};

// Adds the filter, replacing an entry with its class identifier.
void RegisterInstalledFilter(const InstalledFilter& filter);
void UnregisterInstalledFilter(const CLSID& clsid);
// Highest merit first; filters of one merit in the order they were first registered.
std::vector<InstalledFilter> InstalledFiltersByMerit();

// Whether the pair matches a pin type, GUID_NULL on either side matching anything.
bool InstalledTypeMatches(const InstalledMediaType& pinType, const GUID& majorType, const GUID& subtype);
