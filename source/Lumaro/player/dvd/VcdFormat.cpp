/*
 * Decodes the binary contents of a video CD's info, entry and search files, and turns sectors and
 * play item numbers into playback positions. Callers pass in the bytes; nothing here touches the
 * disc. Parsed entries and scan points feed VcdEntryTimes, whose result VcdItemFromNumber needs in
 * the same order as the entries. Times count ten million units to the second, and sectors count 75
 * to the second. Short input yields zeros or shorter lists instead of errors.
 */
#include "Lumaro/player/dvd/VcdFormat.h"

#include <algorithm>

namespace {

// Entries start at byte 12, four bytes each: track, minute, second, frame.
constexpr std::size_t kVcdEntriesOffset = 12;
constexpr std::size_t kVcdEntryBytes = 4;
constexpr std::size_t kVcdEntryCountOffset = 10;
constexpr std::size_t kVcdScanCountOffset = 10;
constexpr std::size_t kVcdInfoPsdSizeOffset = 44;
constexpr std::int64_t kVcdSectorsPerSecond = 75;
// A mode 2 sector's payload and the disc's data rate at single speed.
constexpr std::int64_t kVcdSectorPayloadBytes = 2336;
constexpr std::int64_t kVcdBytesPerSecond = 179404;
constexpr std::int64_t kVcdUnitsPerSecond = 10000000;

constexpr int kVcdFirstTrackItem = 2;
constexpr int kVcdFirstEntryItem = 100;
constexpr int kVcdFirstUnusedItem = 600;
constexpr int kVcdFirstSegmentItem = 1000;
constexpr int kVcdLastSegmentItem = 2979;

} // namespace

// Reads a big-endian word, or 0 when it does not fit. The offset is compared with the size first,
// because the unsigned subtraction would otherwise wrap.
std::uint16_t VcdReadWord(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 2)
        return 0;
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

int VcdDecodeBcd(std::uint8_t value)
{
    return (value >> 4) * 10 + (value & 0x0F);
}

// Minute 0x01, second 0x02 and frame 0x10 give (60 + 2) * 75 + 10 = 4660. No lead-in is
// subtracted, so 00:02:00 is sector 150.
std::int64_t VcdSectorOf(std::uint8_t minute, std::uint8_t second, std::uint8_t frame)
{
    return (static_cast<std::int64_t>(VcdDecodeBcd(minute)) * 60 + VcdDecodeBcd(second)) * kVcdSectorsPerSecond
        + VcdDecodeBcd(frame);
}

// Values up to 60 are plain seconds, and above that each step adds ten: 61 gives 70 and 254 gives
// 2000. 255 gives -1, which callers must treat apart from a duration.
int VcdWaitSeconds(std::uint8_t value)
{
    if (value <= 60)
        return value;
    if (value < 255)
        return value * 10 - 540;
    return -1;
}

std::uint32_t VcdInfoPsdSize(std::span<const std::uint8_t> info)
{
    if (info.size() < kVcdInfoPsdSizeOffset + 4)
        return 0;
    return (static_cast<std::uint32_t>(VcdReadWord(info, kVcdInfoPsdSizeOffset)) << 16)
        | VcdReadWord(info, kVcdInfoPsdSizeOffset + 2);
}

std::vector<VcdEntry> VcdParseEntries(std::span<const std::uint8_t> entries)
{
    std::vector<VcdEntry> parsed;
    if (entries.size() < kVcdEntriesOffset)
        return parsed;
    const std::size_t room = (entries.size() - kVcdEntriesOffset) / kVcdEntryBytes;
    // The stored count is not relied on alone: it is capped by the fixed maximum and by the whole
    // entries that fit in the buffer, which keeps the loop inside the data.
    const std::size_t count = std::min({static_cast<std::size_t>(VcdReadWord(entries, kVcdEntryCountOffset)),
                                        static_cast<std::size_t>(kVcdMaxEntries), room});
    parsed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = entries.data() + kVcdEntriesOffset + i * kVcdEntryBytes;
        // The track number is stored as two decimal digits like the times.
        parsed.push_back(VcdEntry{VcdDecodeBcd(entry[0]), VcdSectorOf(entry[1], entry[2], entry[3])});
    }
    return parsed;
}

int VcdSearchPointCount(std::span<const std::uint8_t> header)
{
    return VcdReadWord(header, kVcdScanCountOffset);
}

std::vector<VcdScanPoint> VcdParseScanPoints(std::span<const std::uint8_t> records, int count)
{
    std::vector<VcdScanPoint> points;
    const std::size_t held = records.size() / 3;
    // A count of zero or less must be caught before the cast, which would turn a negative one into
    // a huge size. An incomplete record at the end is dropped.
    const std::size_t wanted = count > 0 ? std::min(static_cast<std::size_t>(count), held) : 0;
    points.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        const std::uint8_t* record = records.data() + i * 3;
        // A record holds only a sector address; its time follows from its position, one scan step
        // per record.
        points.push_back(
            VcdScanPoint{VcdSectorOf(record[0], record[1], record[2]), static_cast<std::int64_t>(i) * kVcdScanStep});
    }
    return points;
}

// Gives the time of the point nearest to the sector. The binary search needs the points in
// ascending sector order. With points at 150, 190 and 225, sector 200 ends between the last two
// and takes the time of 190, being 10 away and not 25.
std::int64_t VcdTimeOfSector(const std::vector<VcdScanPoint>& scanTable, std::int64_t sector)
{
    if (scanTable.empty())
        return 0;
    std::size_t low = 0;
    std::size_t high = scanTable.size() - 1;
    while (low <= high) {
        const std::size_t middle = low + (high - low) / 2;
        if (scanTable[middle].sector == sector)
            return scanTable[middle].time;
        if (scanTable[middle].sector < sector) {
            low = middle + 1;
        } else {
            // Stepping below index 0 would wrap the unsigned value and keep the loop running past
            // the table.
            if (middle == 0)
                break;
            high = middle - 1;
        }
    }
    // The search ended between two points (or beyond an end): the nearer one, kept
    // inside the table.
    const std::size_t above = std::min(low, scanTable.size() - 1);
    const std::size_t below = above > 0 ? above - 1 : 0;
    const std::int64_t belowDistance = sector - scanTable[below].sector;
    const std::int64_t aboveDistance = scanTable[above].sector - sector;
    const auto distance = [](std::int64_t d) { return d < 0 ? -d : d; };
    // Distances are absolute because a sector past either end makes one negative; such a sector
    // gets the first or last point's time. On a tie the earlier point wins.
    return distance(aboveDistance) < distance(belowDistance) ? scanTable[above].time : scanTable[below].time;
}

// Times are relative to the first entry of the same track, so that entry gets 0. The entries of a
// track must be adjacent, since a change of track number restarts the count.
std::vector<std::int64_t> VcdEntryTimes(const std::vector<VcdEntry>& entries,
                                        const std::vector<VcdScanPoint>& scanTable)
{
    std::vector<std::int64_t> times;
    times.reserve(entries.size());
    int track = -1;
    std::int64_t trackStart = 0;
    for (const VcdEntry& entry : entries) {
        if (entry.track != track) {
            track = entry.track;
            trackStart = entry.sector;
        }
        // Both ends are looked up in the table, so the difference is in whole scan steps. Without
        // a table the time is estimated from the data rate: 75 sectors give 9765668 units.
        // Multiplying before dividing keeps the precision.
        if (!scanTable.empty())
            times.push_back(VcdTimeOfSector(scanTable, entry.sector) - VcdTimeOfSector(scanTable, trackStart));
        else
            times.push_back((entry.sector - trackStart) * kVcdSectorPayloadBytes * kVcdUnitsPerSecond
                            / kVcdBytesPerSecond);
    }
    return times;
}

// Numbers 2 to 99 are tracks from their start, 100 to 599 are entries counted from 0, and 1000 to
// 2979 are segments 1 to 1980. All others give a default item.
VcdPlayItem VcdItemFromNumber(int itemNumber, const std::vector<VcdEntry>& entries,
                              const std::vector<std::int64_t>& entryTimes)
{
    if (itemNumber >= kVcdFirstTrackItem && itemNumber < kVcdFirstEntryItem)
        return VcdPlayItem{VcdItemKind::Track, itemNumber, 0};
    if (itemNumber >= kVcdFirstEntryItem && itemNumber < kVcdFirstUnusedItem) {
        const auto entry = static_cast<std::size_t>(itemNumber - kVcdFirstEntryItem);
        // Both lists are checked, so an entry number beyond either gives a default item; 103 needs
        // at least four entries and four times.
        if (entry < entries.size() && entry < entryTimes.size())
            return VcdPlayItem{VcdItemKind::Track, entries[entry].track, entryTimes[entry]};
        return {};
    }
    if (itemNumber >= kVcdFirstSegmentItem && itemNumber <= kVcdLastSegmentItem)
        return VcdPlayItem{VcdItemKind::Segment, itemNumber - (kVcdFirstSegmentItem - 1), 0};
    return {};
}
