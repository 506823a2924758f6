#pragma once
// One row of the scan-folder table.
#include <string>

struct MediaScanRecord {
    // The folder or file path; compared exactly.
    std::wstring Path;
    // Kept from the first insertion; later updates leave the stored value.
    int AutoType = 0;
    // 0 for a folder in use, -1 for one that was removed; other values are kept as given.
    int Type = 0;
    std::wstring ScanFormat;
    std::wstring FileFormat;
    // Rows with Dir 0 are left out of the folders in use.
    int Dir = 0;
    std::wstring Additional;
};
