#pragma once
// Whether a play request names a drive rather than a file: a drive's mount point (with
// or without its final "/") or its device node ("/dev/sr0"); and which drive holds a file.
#include "platform/fs/Drives.h"

#include <optional>
#include <string>

// The mount point of the drive the text names; none for any other text.
std::optional<std::wstring> DriveMountPoint(const std::wstring& text, const DriveSources& sources);

// The mount point of the drive that holds the path (the longest one that contains it);
// none when no drive does.
std::optional<std::wstring> HoldingDriveMountPoint(const std::wstring& path, const DriveSources& sources);

// Whether the drive that holds the path is removable, optical or a network share.
bool IsOnNonFixedDrive(const std::wstring& path, const DriveSources& sources);
