#pragma once
// The byte layouts of a video CD's description files (info, entries and search) and the
// values the navigator takes from them: disc times, wait bytes, item numbers and the
// scan table. Every reader takes the bytes the file really had and stays inside them;
// multi-byte numbers are big-endian.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::size_t kVcdInfoBytes = 2048;
inline constexpr std::size_t kVcdEntriesBytes = 2048;
inline constexpr std::size_t kVcdSearchHeaderBytes = 13;
inline constexpr int kVcdMaxEntries = 500;
// 100-ns units between two scan points.
inline constexpr std::int64_t kVcdScanStep = 5000000;

// A 16-bit number at offset; 0 when it does not fit in the bytes.
std::uint16_t VcdReadWord(std::span<const std::uint8_t> bytes, std::size_t offset);

// A byte of two decimal digits, one per 4 bits.
int VcdDecodeBcd(std::uint8_t value);
// The sector of a minute, second and frame address (three BCD bytes).
std::int64_t VcdSectorOf(std::uint8_t minute, std::uint8_t second, std::uint8_t frame);

// A wait byte in seconds: 0 to 60 as is, 61 to 254 as value * 10 - 540, 255 for ever (-1).
int VcdWaitSeconds(std::uint8_t value);

// The PSD size the info file names (bytes 44 to 47).
std::uint32_t VcdInfoPsdSize(std::span<const std::uint8_t> info);

enum class VcdItemKind { None, Track, Segment };

// What a play item number of the PSD plays; start in 100-ns units.
struct VcdPlayItem {
    VcdItemKind kind = VcdItemKind::None;
    int number = -1;
    std::int64_t start = 0;
};

// One entry point of the entries file.
struct VcdEntry {
    int track = 0;
    std::int64_t sector = 0;
};

// The entries of the entries file's first 2048 bytes, at most 500 and no more than the
// bytes hold.
std::vector<VcdEntry> VcdParseEntries(std::span<const std::uint8_t> entries);

// The scan point count of the search file's header.
int VcdSearchPointCount(std::span<const std::uint8_t> header);

struct VcdScanPoint {
    std::int64_t sector = 0;
    std::int64_t time = 0;
};

// The scan points of the three-byte records after the header, at most count and no
// more than the bytes hold; point i is at i * 0.5 s.
std::vector<VcdScanPoint> VcdParseScanPoints(std::span<const std::uint8_t> records, int count);

// The time of a sector by the scan table (sorted by sector): an exact point's time,
// else the time of the nearer of the two points around it (the lower on a tie).
// 0 for an empty table.
std::int64_t VcdTimeOfSector(const std::vector<VcdScanPoint>& scanTable, std::int64_t sector);

// Each entry's time offset within its track (100-ns units). A new track starts where
// the track number changes; with a scan table the offset is the difference of the two
// sectors' times, else the sectors' distance at 2336 bytes per sector and 179,404 bytes
// per second.
std::vector<std::int64_t> VcdEntryTimes(const std::vector<VcdEntry>& entries,
                                        const std::vector<VcdScanPoint>& scanTable);

// The play item of a PSD item number: 2 to 99 tracks, 100 to 599 the entries (a track
// from the entry's time), 1000 to 2979 segments (the first is 1); everything else none.
VcdPlayItem VcdItemFromNumber(int itemNumber, const std::vector<VcdEntry>& entries,
                              const std::vector<std::int64_t>& entryTimes);
