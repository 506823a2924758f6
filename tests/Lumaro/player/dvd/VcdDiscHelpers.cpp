/*
 * Builds the control files of a Video CD in memory and writes them out as a disc folder for tests.
 * Descriptors refer to each other by index, and the builder turns each index into an offset in
 * units of 8 bytes, using the same size rule as the function that tells a test where a descriptor
 * lies. Multi-byte numbers are stored high byte first, and times and track numbers as BCD. A
 * recording host notes what is played, so that a test can compare it with the disc it described.
 */
#include "Lumaro/player/dvd/VcdDiscHelpers.h"

#include "platform/text/Utf.h"

#include <filesystem>
#include <fstream>

namespace vcd_test {

namespace {

// Sizes are rounded up to a multiple of 8, since offsets count units of 8 bytes. A play list of
// three items needs 14 + 6 = 20 bytes and takes 24.
std::size_t DescriptorBytes(const Descriptor& descriptor)
{
    std::size_t bytes = 8;
    if (descriptor.type == kPlayList)
        bytes = 14 + descriptor.items.size() * 2;
    else if (descriptor.type == kSelectionList)
        bytes = 20 + descriptor.selected.size() * 2;
    return (bytes + 7) / 8 * 8;
}

// Writes over two bytes that must already exist; the vector is not grown here.
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// Holds two decimal digits, so value must be 0 to 99: 45 becomes 0x45.
std::uint8_t Bcd(int value)
{
    return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

} // namespace

// Adds up the sizes of the descriptors before index. Behind a play list of one item, which takes
// 16 bytes, the next one has offset 2.
std::uint16_t PsdOffset(const std::vector<Descriptor>& descriptors, std::size_t index)
{
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < index; ++i)
        bytes += DescriptorBytes(descriptors[i]);
    return static_cast<std::uint16_t>(bytes / 8);
}

std::vector<std::uint8_t> BuildPsd(const std::vector<Descriptor>& descriptors)
{
    std::vector<std::uint16_t> offsets;
    std::size_t end = 0;
    // All offsets are worked out before a byte is written, because a link may point to a
    // descriptor further on.
    for (const Descriptor& d : descriptors) {
        offsets.push_back(static_cast<std::uint16_t>(end / 8));
        end += DescriptorBytes(d);
    }
    // A negative index means no link and is stored as 0xFFFF.
    const auto link = [&](int index) {
        return index < 0 ? std::uint16_t{0xFFFF} : offsets[static_cast<std::size_t>(index)];
    };
    std::vector<std::uint8_t> bytes;
    for (const Descriptor& d : descriptors) {
        const std::size_t at = bytes.size();
        // resize fills with zeros, so the padding and the fields not set below are 0.
        bytes.resize(at + DescriptorBytes(d));
        bytes[at] = d.type;
        if (d.type == kPlayList) {
            bytes[at + 1] = static_cast<std::uint8_t>(d.items.size());
            PutWord(bytes, at + 4, link(d.previous));
            PutWord(bytes, at + 6, link(d.next));
            PutWord(bytes, at + 8, link(d.back));
            PutWord(bytes, at + 10, d.playingTime);
            bytes[at + 12] = d.wait;
            bytes[at + 13] = d.autoWait;
            for (std::size_t i = 0; i < d.items.size(); ++i)
                PutWord(bytes, at + 14 + i * 2, d.items[i]);
        } else if (d.type == kSelectionList) {
            bytes[at + 2] = static_cast<std::uint8_t>(d.selected.size());
            bytes[at + 3] = 1;
            PutWord(bytes, at + 6, link(d.previous));
            PutWord(bytes, at + 8, link(d.next));
            PutWord(bytes, at + 10, link(d.back));
            PutWord(bytes, at + 12, link(d.defaultList));
            PutWord(bytes, at + 14, link(d.timeout));
            bytes[at + 16] = d.wait;
            // A selection list has room for one item, so only the first is used, or 0 if there is
            // none.
            PutWord(bytes, at + 18, d.items.empty() ? 0 : d.items[0]);
            for (std::size_t i = 0; i < d.selected.size(); ++i)
                PutWord(bytes, at + 20 + i * 2, link(d.selected[i]));
        }
    }
    return bytes;
}

std::vector<std::uint8_t> InfoFile(std::uint32_t psdSize)
{
    std::vector<std::uint8_t> bytes(2048, 0);
    const std::string magic = "VIDEO_CD";
    std::copy(magic.begin(), magic.end(), bytes.begin());
    // The 32-bit size is split into two words, so bytes 44 to 47 hold it high byte first.
    PutWord(bytes, 44, static_cast<std::uint16_t>(psdSize >> 16));
    PutWord(bytes, 46, static_cast<std::uint16_t>(psdSize));
    return bytes;
}

std::vector<std::uint8_t> EntriesFile(const std::vector<Entry>& entries)
{
    std::vector<std::uint8_t> bytes(2048, 0);
    const std::string magic = "ENTRYVCD";
    std::copy(magic.begin(), magic.end(), bytes.begin());
    PutWord(bytes, 10, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entries take 4 bytes each from byte 12 on, so at most 509 fit into the 2048 bytes.
        std::uint8_t* entry = bytes.data() + 12 + i * 4;
        entry[0] = Bcd(entries[i].track);
        entry[1] = Bcd(entries[i].minute);
        entry[2] = Bcd(entries[i].second);
        entry[3] = Bcd(entries[i].frame);
    }
    return bytes;
}

// Unlike the two files above, this one has no fixed size: 13 header bytes and then 3 for each
// point.
std::vector<std::uint8_t> SearchFile(const std::vector<Msf>& points)
{
    std::vector<std::uint8_t> bytes(13, 0);
    const std::string magic = "SEARCH__";
    std::copy(magic.begin(), magic.end(), bytes.begin());
    PutWord(bytes, 10, static_cast<std::uint16_t>(points.size()));
    bytes[12] = 1;
    for (const Msf& point : points) {
        bytes.push_back(Bcd(point.minute));
        bytes.push_back(Bcd(point.second));
        bytes.push_back(Bcd(point.frame));
    }
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteDisc(const std::string& root, const Disc& disc)
{
    const std::string folder = root + "/" + disc.kindFolder + "/";
    const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // An empty vector leaves the file out, which is how a test describes a disc without it.
        if (!bytes.empty())
            WriteBytes(folder + name, bytes);
    };
    write(disc.infoName, disc.info);
    write(disc.entriesName, disc.entries);
    write(disc.searchName, disc.search);
    write(disc.psdName, disc.psd);
    // Tracks and segments are created with no content; only their names and places matter.
    for (const std::string& track : disc.tracks)
        WriteBytes(root + "/" + disc.trackFolder + "/" + track, {});
    for (const std::string& segment : disc.segments)
        WriteBytes(root + "/SEGMENT/" + segment, {});
}

HRESULT RecordingHost::PlayPath(const wchar_t* path, DWORD startLow, DWORD startHigh)
{
    const std::string name = std::filesystem::path(WideToUtf8(path)).filename().string();
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
    // and low 0 give 4294967296.
    const auto start = static_cast<std::int64_t>((static_cast<std::uint64_t>(startHigh) << 32) | startLow);
    calls.push_back("PlayPath " + name + " " + std::to_string(start));
    return S_OK;
}

// Returns only the plays but clears the whole log, so other calls noted since the last time are
// dropped too.
std::vector<std::string> RecordingHost::TakePlays()
{
    std::vector<std::string> plays;
    for (const std::string& call : calls) {
        if (call.rfind("PlayPath ", 0) == 0)
            plays.push_back(call);
    }
    calls.clear();
    return plays;
}

} // namespace vcd_test
