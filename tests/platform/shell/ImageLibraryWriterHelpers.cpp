/*
 * Builds a small PE image with a single resource section from a list of resources. A first pass
 * gives every directory, data entry, name and data block its offset, and a second pass writes
 * them, since directories point ahead to blocks that come later. Offsets count from the start of
 * the section and are turned into file positions or image addresses where needed. The optional
 * layout tells tests where to damage the file.
 */
#include "platform/shell/ImageLibraryWriterHelpers.h"

#include <algorithm>
#include <cwctype>
#include <fstream>
#include <map>

namespace shell_test {
namespace {

// The section has one place in memory and another in the file: offset 0x100 within it is address
// 0x1100 but file position 0x300.
constexpr std::uint32_t kSectionAddress = 0x1000;
constexpr std::size_t kSectionOffset = 0x200;
// The PE header at 0x40 has a 4-byte signature and a 20-byte file header before this one: 0x40 + 4
// + 20 = 0x58.
constexpr std::size_t kOptionalHeader = 0x58;
// 96 bytes of fixed fields and 16 directory entries of 8 bytes each.
constexpr std::uint16_t kOptionalSize = 224;

// The vector does not grow here, so both bytes must already exist. Higher bits of the value are
// dropped.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}

std::size_t Align(std::size_t value, std::size_t to)
{
    // Rounds up: 0x201 to a multiple of 0x200 is 0x400, while 0x200 stays as it is.
    return (value + to - 1) / to * to;
}

} // namespace

std::vector<std::uint8_t> WriteImageLibrary(const std::vector<LibraryResource>& resources, LibraryLayout* layout)
{
    // The map sorts the types, and the format wants numbered entries in ascending order. Within a
    // type the caller's order is kept. The pointers also serve as keys below, so resources with
    // equal names still get separate blocks.
    std::map<std::uint16_t, std::vector<const LibraryResource*>> byType;
    for (const LibraryResource& resource : resources)
        byType[resource.type].push_back(&resource);

    // Offsets within the section: directories, then data entries, names and data.
    std::size_t next = 16 + 8 * byType.size();
    std::map<std::uint16_t, std::size_t> typeDirectory;
    for (const auto& [type, list] : byType) {
        typeDirectory[type] = next;
        next += 16 + 8 * list.size();
    }
    std::map<const LibraryResource*, std::size_t> languageDirectory, dataEntry, nameText, data;
    for (const LibraryResource& resource : resources) {
        languageDirectory[&resource] = next;
        next += 16 + 8;
    }
    for (const LibraryResource& resource : resources) {
        dataEntry[&resource] = next;
        next += 16;
    }
    for (const LibraryResource& resource : resources) {
        nameText[&resource] = next;
        // A name is a 2-byte length and 2 bytes per character: "logo.png" at 208 ends at 226, and
        // the next block starts at 228.
        next = Align(next + 2 + 2 * resource.name.size(), 4);
    }
    for (const LibraryResource& resource : resources) {
        data[&resource] = next;
        next = Align(next + resource.bytes.size(), 4);
    }
    const std::size_t sectionSize = Align(next, 0x200);

    std::vector<std::uint8_t> file(kSectionOffset + sectionSize, 0);
    file[0] = 'M';
    file[1] = 'Z';
    Put32(file, 0x3C, 0x40);
    Put32(file, 0x40, 0x00004550);
    Put16(file, 0x44, 0x14C);
    Put16(file, 0x46, 1);
    Put16(file, 0x54, kOptionalSize);
    Put16(file, 0x56, 0x2102);
    Put16(file, kOptionalHeader, 0x10B);
    Put32(file, kOptionalHeader + 92, 16);
    // The resource directory is the third entry, after two of 8 bytes: 0x58 + 96 + 16 = 0xC8.
    const std::size_t resourceEntry = kOptionalHeader + 96 + 2 * 8;
    Put32(file, resourceEntry, kSectionAddress);
    Put32(file, resourceEntry + 4, static_cast<std::uint32_t>(next));
    const std::size_t section = kOptionalHeader + kOptionalSize;
    std::copy_n(".rsrc", 5, file.begin() + static_cast<std::ptrdiff_t>(section));
    Put32(file, section + 8, static_cast<std::uint32_t>(next));
    Put32(file, section + 12, kSectionAddress);
    Put32(file, section + 16, static_cast<std::uint32_t>(sectionSize));
    Put32(file, section + 20, kSectionOffset);

    auto at = [](std::size_t offset) { return kSectionOffset + offset; };
    // Types are numbers, so the root counts its entries in the field for numbered ones at 14. The
    // type directories hold names and use the field at 12.
    Put16(file, at(14), static_cast<std::uint32_t>(byType.size()));
    std::size_t rootEntry = at(16);
    for (const auto& [type, list] : byType) {
        Put32(file, rootEntry, type);
        // The high bit marks an offset that leads to another directory.
        Put32(file, rootEntry + 4, 0x80000000u | static_cast<std::uint32_t>(typeDirectory[type]));
        rootEntry += 8;
        Put16(file, at(typeDirectory[type] + 12), static_cast<std::uint32_t>(list.size()));
        std::size_t entry = at(typeDirectory[type] + 16);
        for (const LibraryResource* resource : list) {
            // In the first half of an entry the high bit means that the offset leads to a name,
            // not that the value is a number.
            Put32(file, entry, 0x80000000u | static_cast<std::uint32_t>(nameText[resource]));
            Put32(file, entry + 4, 0x80000000u | static_cast<std::uint32_t>(languageDirectory[resource]));
            entry += 8;
        }
    }
    for (const LibraryResource& resource : resources) {
        const std::size_t language = at(languageDirectory[&resource]);
        Put16(file, language + 14, 1);
        Put32(file, language + 16, 0x409);
        // Without the high bit the offset leads to a data entry, which ends the descent.
        Put32(file, language + 20, static_cast<std::uint32_t>(dataEntry[&resource]));
        // Unlike the directory offsets, this is an image address, so the section's address is
        // added.
        Put32(file, at(dataEntry[&resource]), kSectionAddress + static_cast<std::uint32_t>(data[&resource]));
        Put32(file, at(dataEntry[&resource]) + 4, static_cast<std::uint32_t>(resource.bytes.size()));
        const std::size_t name = at(nameText[&resource]);
        // The length counts characters, not bytes, and no terminator follows. The name is stored
        // in upper case below, whatever the caller wrote.
        Put16(file, name, static_cast<std::uint32_t>(resource.name.size()));
        for (std::size_t index = 0; index < resource.name.size(); ++index)
            Put16(file, name + 2 + 2 * index, static_cast<std::uint32_t>(std::towupper(resource.name[index])));
        std::copy(resource.bytes.begin(), resource.bytes.end(),
                  file.begin() + static_cast<std::ptrdiff_t>(at(data[&resource])));
    }
    if (layout) {
        layout->resourceDirectoryEntry = resourceEntry;
        // front() must not be called on an empty list, so the position is 0 then.
        layout->firstDataEntry = resources.empty() ? 0 : at(dataEntry[&resources.front()]);
    }
    return file;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // The temporary stream is closed at the end of the statement, so the caller can open the file
    // at once.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace shell_test
