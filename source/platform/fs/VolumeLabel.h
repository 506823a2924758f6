#pragma once
// The label of a mounted volume, as the system shows it beside the mount point.
#include "platform/fs/MountTable.h"

#include <string>

// For a network mount the part of its source after the last "/" (the share:
// "//server/music" gives "music", "host:/export/video" gives "video"); for a local
// device the name of its link in the label folder (udev's "\xHH" escapes decoded),
// found by the device's path or number; otherwise empty.
std::string ReadVolumeLabel(const MountEntry& mount, const std::string& labelFolder = "/dev/disk/by-label/");
