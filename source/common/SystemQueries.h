#pragma once
// Questions about the machine and the account the program runs under.
#include "platform/com/HResult.h"
#include "platform/text/Locale.h"

#include <functional>
#include <string>
#include <string_view>

// The locale of the library's text sorting: the machine's "DBLCID" (a REG_DWORD,
// default LOCALE_USER_DEFAULT) through ConvertDefaultLocale.
LCID GetDatabaseLcid();

// Where GetVolumeLabel looks; tests give their own.
struct VolumeLabelSources {
    std::string mountTable = "/proc/self/mountinfo";
    std::string labelFolder = "/dev/disk/by-label/";
};

// The label of the volume mounted at rootPath: for a network mount the part of
// its source after the last "/" (the share: "//server/music" gives "music",
// "host:/export/video" gives "video"); for a local device the name of its link in
// the label folder; otherwise (or when rootPath is no mount point) empty.
std::wstring GetVolumeLabel(std::wstring_view rootPath, const VolumeLabelSources& sources = {});

// False when the setting "ConnectedToInternet" (per user first, default 1) is 0,
// without probing; otherwise the probe's answer. The default probe: an interface
// other than loopback is up and has an address. Linux has no offline flag.
BOOL IsConnectedToInternet();
BOOL IsConnectedToInternet(const std::function<bool()>& probe);
// Replaces the probe of the plain form for the whole process (tests); an empty
// function restores the interface probe.
void SetDefaultInternetProbe(std::function<bool()> probe);

// Always true: the system keeps the rules of the newer platform.
BOOL IsWindowsNt6OrLater();

// True when the program runs in a remote session: SSH_CONNECTION is set and not empty.
bool IsRemoteSession();

// True when the process runs with effective uid 0.
BOOL IsUserAdminOrElevated();
