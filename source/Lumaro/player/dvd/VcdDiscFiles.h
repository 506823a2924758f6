#pragma once
// Where a video CD's files are below its root folder, and how they are read. The kind
// is chosen by which info file exists (VCD, then SVCD, then HQVCD); names match in any
// case, as ISO 9660 mounts show upper or lower case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VcdDiscFiles {
    // 0 VCD, 1 SVCD, 2 HQVCD; -1 when no info file exists.
    int kind = -1;
    std::wstring info;
    // Empty for a file the disc does not have.
    std::wstring entries;
    std::wstring search;
    std::wstring psd;
    // The folders of the disc's MPEG tracks and of its segments; empty when missing.
    std::wstring trackFolder;
    std::wstring segmentFolder;
};

// root ends without "/" (or is "/").
VcdDiscFiles FindVcdDiscFiles(const std::wstring& root);

// Up to limit bytes from the start of the file; fewer when the file is shorter, none
// when it cannot be read.
std::vector<std::uint8_t> ReadVcdFile(const std::wstring& path, std::size_t limit);

// The regular files of a folder (or links to them) by name, upper and lower case
// alike: the order in which an ISO 9660 directory lists them.
std::vector<std::wstring> ListVcdFolder(const std::wstring& folder);
