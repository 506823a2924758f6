#pragma once
// The library of a data folder as a test or benchmark process sees it beside a
// program that uses the same folder, and its scan folders.
#include <string>

class MediaStore;

namespace test_support {

// Registers and opens this thread's store (index 0) on the data folder's
// "MediaLibrary.db" (the folder ends with "/"); null when it cannot be opened.
MediaStore* OpenLibrary(const std::wstring& dataFolder);
// Enters the folder as a scan folder of the kind (1 to 7); false when it failed.
bool AddScanFolder(MediaStore& store, const std::wstring& path, int type);

} // namespace test_support
