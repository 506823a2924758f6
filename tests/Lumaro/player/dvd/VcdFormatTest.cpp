// The values the navigator takes from a video CD's bytes: wait bytes, item numbers, the
// scan table's time of a sector and the entries' offsets within their tracks.
#include "Lumaro/player/dvd/VcdFormat.h"

#include <gtest/gtest.h>

namespace {

// Bytes up to 60 count single seconds; above that a step is worth ten, so 61 gives 60 + 1 * 10 =
// 70 and 254 gives 60 + 194 * 10 = 2000. 255 is the endless wait, reported as -1.
TEST(VcdFormatTest, WaitBytesBecomeSeconds)
{
    const struct {
        std::uint8_t value;
        int seconds;
    } cases[] = {{0, 0}, {5, 5}, {60, 60}, {61, 70}, {100, 460}, {254, 2000}, {255, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(VcdWaitSeconds(c.value), c.seconds);
    }
}

// Numbers 2 to 99 are tracks, taken as they are even when the entries name no such track. From 100
// the number less 100 indexes the entries, so 101 plays track 2 from times[1], while 103 is past
// the three held. From 1000 to 2979 the segment is the number less 999.
TEST(VcdFormatTest, ItemNumbersBecomeTracksEntriesAndSegments)
{
    const std::vector<VcdEntry> entries = {{2, 150}, {2, 900}, {3, 2000}};
    const std::vector<std::int64_t> times = {0, 41000000, 0};
    const struct {
        int number;
        VcdItemKind kind;
        int played;
        std::int64_t start;
    } cases[] = {
        {0, VcdItemKind::None, -1, 0},         {1, VcdItemKind::None, -1, 0},    {2, VcdItemKind::Track, 2, 0},
        {99, VcdItemKind::Track, 99, 0},       {100, VcdItemKind::Track, 2, 0},  {101, VcdItemKind::Track, 2, 41000000},
        {102, VcdItemKind::Track, 3, 0},       {103, VcdItemKind::None, -1, 0},  {599, VcdItemKind::None, -1, 0},
        {600, VcdItemKind::None, -1, 0},       {999, VcdItemKind::None, -1, 0},  {1000, VcdItemKind::Segment, 1, 0},
        {2979, VcdItemKind::Segment, 1980, 0}, {2980, VcdItemKind::None, -1, 0}, {0xFFFF, VcdItemKind::None, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        const VcdPlayItem item = VcdItemFromNumber(c.number, entries, times);
        EXPECT_EQ(item.kind, c.kind);
        EXPECT_EQ(item.number, c.played);
        EXPECT_EQ(item.start, c.start);
    }
}

// Sector 120 lies halfway between 100 and 140 and takes the earlier point; 121 already takes the
// later one. Sectors outside the table get its first or last time, and an empty table gives 0.
TEST(VcdFormatTest, ASectorsTimeIsItsScanPointsOrTheNearerNeighbours)
{
    const std::vector<VcdScanPoint> table = {{100, 0}, {140, 5000000}, {180, 10000000}, {300, 15000000}};
    const struct {
        std::int64_t sector;
        std::int64_t time;
    } cases[] = {
        {100, 0}, {140, 5000000}, {300, 15000000}, {119, 0}, {121, 5000000},
        {120, 0}, {160, 5000000}, {161, 10000000}, {50, 0},  {1000, 15000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sector);
        EXPECT_EQ(VcdTimeOfSector(table, c.sector), c.time);
    }
    EXPECT_EQ(VcdTimeOfSector({}, 120), 0);
    EXPECT_EQ(VcdTimeOfSector({{100, 0}}, 5), 0);
}

TEST(VcdFormatTest, EntryOffsetsCountFromTheirTracksStart)
{
    // Three entries of track 2 and one of track 3; 75 sectors a second.
    const std::vector<VcdEntry> entries = {{2, 1000}, {2, 1075}, {2, 1150}, {3, 5000}};
    // An empty table makes the sector distance count at a fixed byte rate: 75 sectors come to
    // 9765668 units of 100 ns. The product is formed before the division, so 150 sectors give
    // 19531337, one more than twice the rounded value.
    const std::vector<std::int64_t> byRate = VcdEntryTimes(entries, {});
    ASSERT_EQ(byRate.size(), 4u);
    EXPECT_EQ(byRate[0], 0);
    EXPECT_EQ(byRate[1], 75LL * 2336 * 10000000 / 179404);
    EXPECT_EQ(byRate[2], 150LL * 2336 * 10000000 / 179404);
    EXPECT_EQ(byRate[3], 0);

    // With a table the looked-up times replace the rate. Track 3's entry stays at 0 although its
    // sector is at 30000000, because its own track starts there.
    const std::vector<VcdScanPoint> table = {
        {1000, 0}, {1037, 5000000}, {1075, 10000000}, {1150, 20000000}, {5000, 30000000}};
    EXPECT_EQ(VcdEntryTimes(entries, table), (std::vector<std::int64_t>{0, 10000000, 20000000, 0}));
}

TEST(VcdFormatTest, EntriesAndScanPointsStayInsideTheirBytes)
{
    // Track 12 and 1:02:03 are stored as decimal digits.
    std::vector<std::uint8_t> entries(20, 0);
    entries[10] = 0x01;
    entries[11] = 0xF4; // 500 claimed, two held
    const std::uint8_t first[] = {0x12, 0x01, 0x02, 0x03};
    std::copy(std::begin(first), std::end(first), entries.begin() + 12);
    const std::vector<VcdEntry> parsed = VcdParseEntries(entries);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].track, 12);
    EXPECT_EQ(parsed[0].sector, (60 + 2) * 75 + 3);

    // 2048 bytes have room for (2048 - 12) / 4 = 509 entries and the count claims 65535, so the
    // limit of 500 decides.
    std::vector<std::uint8_t> many(2048, 0);
    many[10] = 0xFF;
    many[11] = 0xFF;
    EXPECT_EQ(VcdParseEntries(many).size(), 500u);
    EXPECT_TRUE(VcdParseEntries(std::vector<std::uint8_t>(11, 0xFF)).empty());

    // Two records of three bytes and one stray byte, which is dropped. The second is 0:02:10,
    // sector 2 * 75 + 10 = 160.
    const std::vector<std::uint8_t> records = {0x00, 0x02, 0x00, 0x00, 0x02, 0x10, 0x00};
    const std::vector<VcdScanPoint> points = VcdParseScanPoints(records, 1000);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].sector, 160);
    EXPECT_EQ(points[1].time, kVcdScanStep);
    EXPECT_EQ(VcdParseScanPoints(records, 1).size(), 1u);
    EXPECT_TRUE(VcdParseScanPoints(records, 0).empty());
}

} // namespace
