#pragma once
// Path tests of the drive methods over a drive list (mount points, compared exactly).
#include "platform/com/HResult.h"
#include "platform/fs/Drives.h"

#include <string_view>
#include <vector>

// The drives a user can play discs from: the virtual drives of the setting
// "VirtualDrives", then the drive layer's list, then the optical drives that have
// nothing mounted (an empty mount point, the device node).
std::vector<Drive> ListDrivesWithIdleOpticalDrives();

// The discs kept as files that a "VirtualDrives" text names (absolute paths separated
// by ";", blanks around each trimmed), each as an optical drive holding it: a folder (a
// DVD's or a video CD's files) is mounted at its own path, any other file (a disc image
// such as a cue sheet) stands as the drive's device node. Relative and missing paths
// are left out.
std::vector<Drive> VirtualDrivesOf(std::wstring_view setting);

// The seen-drives bit of a fixed drive: 1 << (32-bit FNV-1a of the mount point's UTF-8
// bytes mod 32). Two mount points may share a bit.
DWORD FixedDriveBit(std::string_view mountPoint);

// The fixed drive mounted exactly at mountPoint, or null.
const Drive* FindFixedDrive(const std::vector<Drive>& drives, std::string_view mountPoint);

// True when path lies on a network drive of the list (at or below its mount point) whose
// mount point no longer answers: stat fails with ENOTCONN, EHOSTDOWN, ESTALE or EIO.
bool IsOnDisconnectedShare(const std::vector<Drive>& drives, std::string_view path);

// The text before the last "/" of a path; "" when the only "/" is the first character
// or there is none.
std::wstring_view FolderOfPath(std::wstring_view path);
