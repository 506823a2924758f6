/*
 * Finds a named resource's bytes in a PE file by reading its headers and resource tree as plain
 * data. ReadLayout collects the sections and the tree's address in a PeLayout, ResourceSpan limits
 * the tree to its section's bytes, and ResourceTree descends from type to name to language. The
 * data entry found there holds a virtual address, which PeLayout turns back into a file offset.
 * ImageLibrary maps a file once and repeats that walk over the mapping at each Find, so the spans
 * it returns point into the mapping and end with it.
 */
#include "platform/shell/ImageLibrary.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <optional>
#include <vector>

namespace {

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kDirectoryHeaderSize = 16;
constexpr std::size_t kDirectoryEntrySize = 8;
constexpr std::uint32_t kHighBit = 0x80000000u;

// Little-endian reads that fail outside the bytes.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<std::uint16_t> U16(std::size_t offset) const
    {
        // Subtracting after the first comparison avoids computing offset + 2, which could wrap.
        // With 10 bytes, offset 8 passes because 2 are left, and offset 9 fails.
        if (offset > bytes_.size() || bytes_.size() - offset < 2)
            return std::nullopt;
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    std::optional<std::uint32_t> U32(std::size_t offset) const
    {
        const auto low = U16(offset);
        // Near SIZE_MAX the sum would wrap to the start of the bytes and read the wrong half, so
        // such an offset counts as outside.
        const auto high = offset <= SIZE_MAX - 2 ? U16(offset + 2) : std::nullopt;
        if (!low || !high)
            return std::nullopt;
        // The bytes 50 45 00 00 give a low half of 0x4550 and a high half of 0, thus 0x00004550.
        return static_cast<std::uint32_t>(*low) | static_cast<std::uint32_t>(*high) << 16;
    }
    std::size_t Size() const { return bytes_.size(); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// The file's sections and the resource directory's virtual address; none when the
// headers do not hold.
struct PeLayout {
    std::vector<Section> sections;
    std::uint32_t resourceAddress = 0;

    // The file offset of a virtual address range that lies within one section's data.
    std::optional<std::size_t> FileOffset(std::uint32_t address, std::uint32_t size, std::size_t fileSize) const
    {
        // The section that holds the first byte decides alone; a range running past its data is
        // refused, not continued in the next section. With a section at address 0x1000, raw size
        // 0x200 and raw offset 0x400, address 0x1010 lies 0x10 within and gives offset 0x410, for
        // sizes up to 0x1F0.
        for (const Section& section : sections) {
            if (address < section.virtualAddress || address - section.virtualAddress >= section.rawSize)
                continue;
            const std::uint32_t within = address - section.virtualAddress;
            if (section.rawSize - within < size)
                return std::nullopt;
            // Widened before adding, since the sum of two 32-bit values can exceed 32 bits.
            const std::size_t offset = static_cast<std::size_t>(section.rawOffset) + within;
            if (offset > fileSize || fileSize - offset < size)
                return std::nullopt;
            return offset;
        }
        return std::nullopt;
    }
};

std::optional<PeLayout> ReadLayout(const Reader& file)
{
    // The size is tested first because the two bytes are then indexed without a check. 0x40 bytes
    // also cover the field at 0x3C that holds the PE header's offset.
    if (file.Size() < 0x40 || file.Bytes()[0] != 'M' || file.Bytes()[1] != 'Z')
        return std::nullopt;
    const auto peOffset = file.U32(0x3C);
    if (!peOffset || *peOffset > file.Size() || file.U32(*peOffset) != 0x00004550u)
        return std::nullopt;
    // The COFF header follows the 4-byte signature and is 20 bytes long, with the optional header
    // right after it.
    const std::size_t coff = static_cast<std::size_t>(*peOffset) + 4;
    const auto sectionCount = file.U16(coff + 2);
    const auto optionalSize = file.U16(coff + 16);
    const std::size_t optional = coff + 20;
    const auto magic = file.U16(optional);
    if (!sectionCount || !optionalSize || !magic || (*magic != kPe32Magic && *magic != kPe32PlusMagic))
        return std::nullopt;
    // PE32+ has wider address fields, which move the directory count 16 bytes further. The
    // directories follow the count at 8 bytes each, so the resource entry is at 92 + 4 + 16 = 112
    // in PE32 and at 128 in PE32+.
    const std::size_t countOffset = optional + (*magic == kPe32Magic ? 92 : 108);
    const auto directoryCount = file.U32(countOffset);
    const std::size_t directoryOffset = countOffset + 4 + kResourceDirectoryIndex * 8;
    // The entry must be covered both by the directory count and by the optional header's declared
    // size; otherwise these bytes would belong to something else.
    if (!directoryCount || *directoryCount <= kResourceDirectoryIndex || directoryOffset + 8 > optional + *optionalSize)
        return std::nullopt;
    PeLayout layout;
    const auto resourceAddress = file.U32(directoryOffset);
    if (!resourceAddress || *resourceAddress == 0)
        return std::nullopt;
    layout.resourceAddress = *resourceAddress;
    // The declared size, not the fields read above, tells where the section table begins.
    const std::size_t sectionTable = optional + *optionalSize;
    for (std::size_t index = 0; index < *sectionCount; ++index) {
        const std::size_t header = sectionTable + index * kSectionHeaderSize;
        const auto address = file.U32(header + 12);
        const auto rawSize = file.U32(header + 16);
        const auto rawOffset = file.U32(header + 20);
        // A table cut short fails the whole layout instead of yielding only the sections before
        // the cut.
        if (!address || !rawSize || !rawOffset)
            return std::nullopt;
        layout.sections.push_back({*address, *rawSize, *rawOffset});
    }
    return layout;
}

// Resource directories, read within the resource section's bytes.
class ResourceTree {
public:
    explicit ResourceTree(std::span<const std::uint8_t> section) : reader_(section) {}

    // The offset that the entry of directory at offset points to, and whether it is a
    // subdirectory; by integer id, or by name when name is given.
    std::optional<std::pair<std::uint32_t, bool>> Find(std::uint32_t directory, std::optional<std::uint16_t> id,
                                                       std::optional<std::wstring_view> name) const
    {
        const auto named = reader_.U16(directory + 12);
        const auto numbered = reader_.U16(directory + 14);
        if (!named || !numbered)
            return std::nullopt;
        // Named entries come first and numbered ones follow without a gap, so one loop covers
        // both.
        const std::size_t count = static_cast<std::size_t>(*named) + *numbered;
        for (std::size_t index = 0; index < count; ++index) {
            const std::size_t entry = directory + kDirectoryHeaderSize + index * kDirectoryEntrySize;
            const auto key = reader_.U32(entry);
            const auto target = reader_.U32(entry + 4);
            if (!key || !target)
                return std::nullopt;
            // A key with the high bit set holds the offset of a name; any other key is an integer
            // id and must fit 16 bits. A search by id therefore passes over named entries, and a
            // search by name over numbered ones.
            const bool matches = *key & kHighBit ? name && NameEquals(*key & ~kHighBit, *name)
                                                 : id && (*key & 0xFFFF) == *id && *key <= 0xFFFF;
            // The target's high bit marks a subdirectory and the rest is the offset from the root:
            // 0x80000018 gives 0x18 and true.
            if (matches)
                return std::make_pair(*target & ~kHighBit, (*target & kHighBit) != 0);
            // With neither id nor name the first entry is taken whatever its key, which is how
            // FindLibraryResource gets the first language.
            if (!id && !name)
                return std::make_pair(*target & ~kHighBit, (*target & kHighBit) != 0);
        }
        return std::nullopt;
    }

    const Reader& Bytes() const { return reader_; }

private:
    bool NameEquals(std::uint32_t offset, std::wstring_view name) const
    {
        // A stored name is a 16-bit count of units followed by the units, with no terminator, so
        // unit index lies at offset + 2 + index * 2.
        const auto length = reader_.U16(offset);
        if (!length || *length != name.size())
            return false;
        for (std::size_t index = 0; index < name.size(); ++index) {
            const auto unit = reader_.U16(offset + 2 + index * 2);
            if (!unit || std::towupper(static_cast<wint_t>(*unit)) != std::towupper(static_cast<wint_t>(name[index])))
                return false;
        }
        return true;
    }

    Reader reader_;
};

// The file offset of the resource tree's root and the end of its section's data.
std::optional<std::pair<std::size_t, std::size_t>> ResourceSpan(const PeLayout& layout, std::size_t fileSize)
{
    const std::optional<std::size_t> root = layout.FileOffset(layout.resourceAddress, kDirectoryHeaderSize, fileSize);
    if (!root)
        return std::nullopt;
    // Finds the root's section again for its end. The end is capped at the file's size because the
    // header may declare more: raw offset 0x400 and raw size 0x600 in a file of 0x800 bytes end at
    // 0x800.
    for (const Section& section : layout.sections)
        if (layout.resourceAddress >= section.virtualAddress
            && layout.resourceAddress - section.virtualAddress < section.rawSize)
            return std::make_pair(
                *root, std::min<std::size_t>(fileSize, static_cast<std::size_t>(section.rawOffset) + section.rawSize));
    return std::nullopt;
}

} // namespace

bool FindLibraryResource(std::span<const std::uint8_t> file, std::uint16_t type, std::wstring_view name,
                         std::span<const std::uint8_t>& data)
{
    // Cleared first so that each failure leaves it empty; ImageLibrary::Find ignores the result
    // and relies on this.
    data = {};
    const Reader reader(file);
    const std::optional<PeLayout> layout = ReadLayout(reader);
    if (!layout)
        return false;
    // The resource tree lies in the section that holds its root; offsets are relative to
    // the root and bounded by that section's data.
    const auto span = ResourceSpan(*layout, file.size());
    if (!span)
        return false;
    const ResourceTree tree(file.subspan(span->first, span->second - span->first));
    // The type and name levels must lead to subdirectories and the language level to a data entry;
    // another shape counts as not found.
    const auto typeEntry = tree.Find(0, type, std::nullopt);
    if (!typeEntry || !typeEntry->second)
        return false;
    const auto nameEntry = tree.Find(typeEntry->first, std::nullopt, name);
    if (!nameEntry || !nameEntry->second)
        return false;
    const auto languageEntry = tree.Find(nameEntry->first, std::nullopt, std::nullopt);
    if (!languageEntry || languageEntry->second)
        return false;
    // The data entry begins with the address and size. The address is relative to the image, not
    // to the tree's root, so it goes through the layout and may lie in another section.
    const auto dataAddress = tree.Bytes().U32(languageEntry->first);
    const auto dataSize = tree.Bytes().U32(languageEntry->first + 4);
    if (!dataAddress || !dataSize)
        return false;
    const std::optional<std::size_t> offset = layout->FileOffset(*dataAddress, *dataSize, file.size());
    if (!offset)
        return false;
    data = file.subspan(*offset, *dataSize);
    return true;
}

std::unique_ptr<ImageLibrary> ImageLibrary::Open(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    // Starting from MAP_FAILED lets one test below cover a failed fstat, a file that is not
    // regular, an empty file and a failed mmap. The mapping stays valid after the descriptor is
    // closed.
    void* mapped = MAP_FAILED;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        mapped = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto size = static_cast<std::size_t>(status.st_size);
    // The object takes over the mapping before the headers are checked, so that returning null
    // below unmaps it through the destructor.
    std::unique_ptr<ImageLibrary> library(new ImageLibrary(static_cast<const std::uint8_t*>(mapped), size));
    const std::optional<PeLayout> layout = ReadLayout(Reader({library->bytes_, size}));
    // Only the headers and the place of the root are checked here; damage deeper in the tree shows
    // up as an empty result from Find.
    if (!layout || !ResourceSpan(*layout, size))
        return nullptr;
    return library;
}

ImageLibrary::~ImageLibrary()
{
    ::munmap(const_cast<std::uint8_t*>(bytes_), size_);
}

std::span<const std::uint8_t> ImageLibrary::Find(std::uint16_t type, std::wstring_view name) const
{
    std::span<const std::uint8_t> data;
    FindLibraryResource({bytes_, size_}, type, name, data);
    return data;
}
