#pragma once
// Writes small PE files holding named resources, as a resource compiler and linker
// would lay out a resource-only image library: one ".rsrc" section with the type, name
// and language directories, the data entries, the names (upper-case as stored) and the
// data.
#include <cstdint>
#include <string>
#include <vector>

namespace shell_test {

struct LibraryResource {
    std::uint16_t type;
    std::wstring name;
    std::vector<std::uint8_t> bytes;
};

// Offsets of the written file that tests break on purpose.
struct LibraryLayout {
    std::size_t resourceDirectoryEntry; // the resource directory's address and size
    std::size_t firstDataEntry; // the first data entry's address and size
};

std::vector<std::uint8_t> WriteImageLibrary(const std::vector<LibraryResource>& resources,
                                            LibraryLayout* layout = nullptr);

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace shell_test
