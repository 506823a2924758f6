// The DVD identity from navigation files that the test writes, damaged ones included,
// and from a folder that dvdauthor builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "medialib/metadata/DvdIfoReader.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Stores the low size bytes of value, highest byte first, working back from the last one: 171 in
// two bytes becomes 00 AB. A buffer that is too short first grows with zeros, so the builders can
// write fields in whatever order suits them.
void PutNumber(Bytes& bytes, std::size_t offset, std::uint32_t value, int size)
{
    if (bytes.size() < offset + size)
        bytes.resize(offset + size);
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        bytes[offset + i] = static_cast<unsigned char>(value & 0xFF);
}

// Rounds up to whole 2048-byte sectors: 24 bytes become 2048, 2049 become 4096, and a multiple of
// 2048 stays as it is.
void PadToSectors(Bytes& bytes)
{
    bytes.resize((bytes.size() + 2047) / 2048 * 2048);
}

// Hours, minutes, seconds and frames as the cell playback table stores them (BCD, the
// frame rate in bit 7 of the frames byte).
struct Cell {
    std::uint8_t category = 0;
    // The default frames byte has bit 7 clear and no extra frames; the expected results count it
    // at 25 frames per second.
    std::uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0x40;
};

// A program runs up to the cell before the next program's first one, so {1, 4} over four cells
// means cells 1 to 3, then cell 4.
struct Chain {
    // The first cell of each program, from 1.
    std::vector<std::uint8_t> programMap;
    std::vector<Cell> cells;
};

// Both numbers of a chapter count from 1: the first picks an entry of chains, the second an entry
// of that chain's programMap.
struct TitleSetSpec {
    // Per title, its chapters as {program chain, program}.
    std::vector<std::vector<std::pair<std::uint16_t, std::uint16_t>>> titles;
    std::vector<Chain> chains;
};

// Byte offsets of the two tables in what TitleSetFile builds. The second holds only while the
// chapter table fits in one sector: 8 bytes, plus 4 per title and 4 per chapter.
constexpr std::size_t kChapterTable = 2048;
constexpr std::size_t kChains = 4096;

// Header sector, chapter table at sector 1, program chain table from sector 2.
Bytes TitleSetFile(const TitleSetSpec& spec)
{
    Bytes bytes(2048);
    PutNumber(bytes, 0xC8, 1, 4);
    PutNumber(bytes, 0xCC, 2, 4);
    Bytes table;
    const std::size_t titles = spec.titles.size();
    PutNumber(table, 0, static_cast<std::uint32_t>(titles), 2);
    // The chapter lists follow an 8-byte head and one 4-byte offset per title; these offsets count
    // from the table's start. With one title of three chapters the list starts at 12 and the table
    // ends at 24.
    std::size_t position = 8 + 4 * titles;
    for (std::size_t j = 0; j < titles; ++j) {
        PutNumber(table, 8 + 4 * j, static_cast<std::uint32_t>(position), 4);
        for (const auto& [chain, program] : spec.titles[j]) {
            PutNumber(table, position, chain, 2);
            PutNumber(table, position + 2, program, 2);
            position += 4;
        }
    }
    // The field holds the offset of the last byte, not the length: 23 for a table of 24 bytes.
    PutNumber(table, 4, static_cast<std::uint32_t>(position - 1), 4);
    table.resize(position);
    PadToSectors(table);
    bytes.insert(bytes.end(), table.begin(), table.end());

    Bytes chains;
    const std::size_t count = spec.chains.size();
    PutNumber(chains, 0, static_cast<std::uint32_t>(count), 2);
    position = 8 + 8 * count;
    // With k counting from 1, 8 * k steps over the 8-byte head: the entry of chain 1 starts at 8
    // and its offset field is at 12. With a single chain, the chain itself starts at 16.
    for (std::size_t k = 1; k <= count; ++k) {
        const Chain& chain = spec.chains[k - 1];
        PutNumber(chains, 8 * k + 4, static_cast<std::uint32_t>(position), 4);
        PutNumber(chains, position + 2, static_cast<std::uint32_t>(chain.programMap.size()), 1);
        PutNumber(chains, position + 3, static_cast<std::uint32_t>(chain.cells.size()), 1);
        const std::size_t mapOffset = 0xEC;
        // The map is rounded up to an even length, so three programs take 4 bytes and the cells
        // start at 0xF0.
        const std::size_t cellOffset = mapOffset + (chain.programMap.size() + 1) / 2 * 2;
        PutNumber(chains, position + 0xE6, static_cast<std::uint32_t>(mapOffset), 2);
        PutNumber(chains, position + 0xE8, static_cast<std::uint32_t>(cellOffset), 2);
        for (std::size_t p = 0; p < chain.programMap.size(); ++p)
            PutNumber(chains, position + mapOffset + p, chain.programMap[p], 1);
        for (std::size_t c = 0; c < chain.cells.size(); ++c) {
            const Cell& cell = chain.cells[c];
            const std::size_t entry = position + cellOffset + 24 * c;
            PutNumber(chains, entry, cell.category, 1);
            PutNumber(chains, entry + 4, cell.hours, 1);
            PutNumber(chains, entry + 5, cell.minutes, 1);
            PutNumber(chains, entry + 6, cell.seconds, 1);
            PutNumber(chains, entry + 7, cell.frames, 1);
            PutNumber(chains, entry + 23, 0, 1);
        }
        position += cellOffset + 24 * chain.cells.size();
    }
    PutNumber(chains, 4, static_cast<std::uint32_t>(position - 1), 4);
    chains.resize(position);
    PadToSectors(chains);
    bytes.insert(bytes.end(), chains.begin(), chains.end());
    return bytes;
}

// The title table in the second sector: {title set, title within the set} per title.
Bytes VideoManagerFile(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& titles)
{
    Bytes bytes(4096);
    PutNumber(bytes, 2048, static_cast<std::uint32_t>(titles.size()), 2);
    PutNumber(bytes, 2048 + 4, static_cast<std::uint32_t>(8 + 12 * titles.size() - 1), 4);
    // These writes do not grow the buffer: after the 8-byte head, its second sector has room for
    // 170 entries of 12 bytes.
    for (std::size_t i = 0; i < titles.size(); ++i) {
        bytes[2048 + 8 + 12 * i + 6] = titles[i].first;
        bytes[2048 + 8 + 12 * i + 7] = titles[i].second;
    }
    return bytes;
}

// The digits are packed: 0x10 means ten seconds, not sixteen.
Cell Seconds(std::uint8_t bcdSeconds, std::uint8_t category = 0)
{
    Cell cell;
    cell.category = category;
    cell.seconds = bcdSeconds;
    return cell;
}

// One title of three chapters of 10, 20 and 30 seconds at 25 frames per second.
TitleSetSpec ThreeChapters()
{
    return {{{{1, 1}, {1, 2}, {1, 3}}}, {{{1, 2, 3}, {Seconds(0x10), Seconds(0x20), Seconds(0x30)}}}};
}

class DvdIfoReaderTest : public ::testing::Test {
protected:
    void Write(const std::string& name, const Bytes& bytes) { test_support::WriteBytes(folder_.File(name), bytes); }
    std::string Folder() const { return folder_.Path() + "/"; }
    std::string Identity() const { return DvdIfoReader::Read(Folder()); }

    test_support::TemporaryFolder folder_{"lumaro-ifo"};
};

// The identity is hexadecimal text: two digits for the title number, two for its chapter count,
// then eight per chapter for its length in frames. Here 10, 20 and 30 seconds at 25 frames give
// 250, 500 and 750, or FA, 1F4 and 2EE.
TEST_F(DvdIfoReaderTest, ThreeChaptersAtTwentyFiveFramesPerSecond)
{
    Write("VIDEO_TS.IFO", VideoManagerFile({{1, 1}}));
    Write("VTS_01_0.IFO", TitleSetFile(ThreeChapters()));
    EXPECT_EQ(Identity(), "0103000000FA000001F4000002EE");
}

TEST_F(DvdIfoReaderTest, CellTimes)
{
    Cell thirty = Seconds(0x10);
    // Bit 7 selects 30 frames per second and 0x15 adds 15 frames: 10 * 30 + 15 = 315, or 13B.
    thirty.frames = 0x80 | 0x15;
    Cell withHours = Seconds(0x02);
    withHours.hours = 0x01;
    withHours.minutes = 0x01;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> programMap;
        std::vector<Cell> cells;
        std::string chapters;
    };
    // The three cells of the angle block last 10 seconds each but give 250 frames, not 750. 0x1A
    // is read as 1 followed by 10, hence 110 * 25 = 2750, or ABE. 1:01:02 is 3662 seconds, so
    // 91550 frames, or 1659E.
    const std::vector<Case> cases = {
        {"an angle block counts once",
         {1, 4},
         {Seconds(0x10, 0x50), Seconds(0x10, 0x90), Seconds(0x10, 0xD0), Seconds(0x04)},
         "02000000FA00000064"},
        {"30 frames per second", {1}, {thirty}, "010000013B"},
        {"a BCD byte 0x1A is 110", {1}, {Seconds(0x1A)}, "0100000ABE"},
        {"hours and minutes", {1}, {withHours}, "010001659E"},
        {"a program of several cells", {1}, {Seconds(0x01), Seconds(0x02)}, "010000004B"},
    };
    for (const Case& c : cases) {
        TitleSetSpec spec;
        spec.chains = {{c.programMap, c.cells}};
        spec.titles.emplace_back();
        for (std::uint16_t p = 1; p <= c.programMap.size(); ++p)
            spec.titles[0].push_back({1, p});
        Write("VIDEO_TS.IFO", VideoManagerFile({{1, 1}}));
        Write("VTS_01_0.IFO", TitleSetFile(spec));
        EXPECT_EQ(Identity(), "01" + c.chapters) << c.what;
    }
}

TEST_F(DvdIfoReaderTest, TitlesAcrossSets)
{
    TitleSetSpec second;
    second.titles = {{{1, 1}}, {{2, 1}}};
    second.chains = {{{1}, {Seconds(0x01)}}, {{1}, {Seconds(0x02)}}};
    // The position in this list is the title number in the identity: title 1 is the second title
    // of set 2, whose chain 2 lasts 2 seconds, 50 frames or 32 in hexadecimal.
    Write("VIDEO_TS.IFO", VideoManagerFile({{2, 2}, {1, 1}, {2, 1}}));
    Write("VTS_01_0.IFO", TitleSetFile(ThreeChapters()));
    Write("VTS_02_0.IFO", TitleSetFile(second));
    EXPECT_EQ(Identity(),
              "010100000032"
              "0203000000FA000001F4000002EE"
              "030100000019");
    DvdIfoReader reader;
    int error = 0;
    EXPECT_EQ(reader.ReadVideoManager(Folder(), &error), "020201010201");
    EXPECT_EQ(error, 0);
}

TEST_F(DvdIfoReaderTest, FindsTheFilesWithoutRegardToCase)
{
    Write("video_ts.ifo", VideoManagerFile({{1, 1}}));
    Write("Vts_01_0.ifo", TitleSetFile(ThreeChapters()));
    EXPECT_EQ(Identity(), "0103000000FA000001F4000002EE");
}

TEST_F(DvdIfoReaderTest, ATitleSetWithoutTablesGivesNoChapters)
{
    Bytes set = TitleSetFile(ThreeChapters());
    // Zeroes the sector number of the program chain table. Both titles then count as having no
    // chapters, even the second, which this set's chapter table does not list; with the tables in
    // place such a title voids the whole identity, as DamagedFilesGiveNoIdentity checks.
    PutNumber(set, 0xCC, 0, 4);
    Write("VIDEO_TS.IFO", VideoManagerFile({{1, 1}, {1, 2}}));
    Write("VTS_01_0.IFO", set);
    EXPECT_EQ(Identity(), "01000200");
}

TEST_F(DvdIfoReaderTest, VideoManagerErrors)
{
    DvdIfoReader reader;
    int error = 0;
    EXPECT_EQ(reader.ReadVideoManager(Folder(), &error), "");
    EXPECT_EQ(error, DvdIfoReader::kCannotOpen);
    // 1000 bytes end before the second sector, where the title table starts. The 3000 bytes below
    // reach it but hold just 952 bytes of it, which gives a different error.
    Write("VIDEO_TS.IFO", Bytes(1000));
    EXPECT_EQ(reader.ReadVideoManager(Folder(), &error), "");
    EXPECT_EQ(error, DvdIfoReader::kSeekFailed);
    Write("VIDEO_TS.IFO", Bytes(3000));
    EXPECT_EQ(reader.ReadVideoManager(Folder(), &error), "");
    EXPECT_EQ(error, DvdIfoReader::kReadFailed);
    Bytes tooMany = VideoManagerFile({{1, 1}});
    // 171 entries need 8 + 171 * 12 = 2060 bytes, more than a sector; 170 would still fit.
    PutNumber(tooMany, 2048, 171, 2);
    Write("VIDEO_TS.IFO", tooMany);
    EXPECT_EQ(reader.ReadVideoManager(Folder(), &error), "");
    EXPECT_EQ(error, DvdIfoReader::kReadFailed);
}

TEST_F(DvdIfoReaderTest, DamagedFilesGiveNoIdentity)
{
    const Bytes manager = VideoManagerFile({{1, 1}});
    const Bytes set = TitleSetFile(ThreeChapters());
    // Where the test's layout puts things in the title set file.
    const std::size_t chain = kChains + 16;
    const std::size_t cells = chain + 0xEC + 4;
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        int size;
        bool inManager;
    };
    // Each row overwrites one number. Lowering the program count to two, for example, leaves
    // chapter 3 naming a program 3 that is gone. The offsets follow from the layout in
    // TitleSetFile and VideoManagerFile, so a change there has to be carried over here.
    const std::vector<Case> cases = {
        {"a title table claiming 99 titles", 2048, 99, 2, true},
        {"a title in set 0", 2048 + 8 + 6, 0, 1, true},
        {"a title beyond its set's titles", 2048 + 8 + 7, 2, 1, true},
        {"a missing title set file", 2048 + 8 + 6, 3, 1, true},
        {"a program number past its chain (of two programs)", chain + 2, 2, 1, false},
        {"a program chain number past the table", kChapterTable + 12, 2, 2, false},
        {"a program chain number 0", kChapterTable + 12, 0, 2, false},
        {"a cell number past the cell table", chain + 0xEC + 2, 9, 1, false},
        {"a first cell 0", chain + 0xEC, 0, 1, false},
        {"a chapter list offset past the sector", kChapterTable + 8, 5000, 4, false},
        {"a chapter table's last byte past the table", kChapterTable + 4, 70000, 4, false},
        {"a program chain offset past the table", kChains + 12, 3000, 4, false},
        {"a cell table offset past the sector", chain + 0xE8, 0xFFF0, 2, false},
        {"a chapter table sector past the file", 0xC8, 40, 4, false},
        {"a program chain table sector past the file", 0xCC, 0x7FFFFFFF, 4, false},
    };
    // Proves the offsets before they are used: the seconds byte of the first cell has to be the
    // 0x10 from ThreeChapters. Otherwise the cases would damage other bytes than they name.
    ASSERT_EQ(set[cells + 6], 0x10);
    for (const Case& c : cases) {
        Bytes damagedManager = manager;
        Bytes damagedSet = set;
        PutNumber(c.inManager ? damagedManager : damagedSet, c.offset, c.value, c.size);
        Write("VIDEO_TS.IFO", damagedManager);
        Write("VTS_01_0.IFO", damagedSet);
        EXPECT_EQ(Identity(), "") << c.what;
    }
}

TEST_F(DvdIfoReaderTest, TruncatedFilesGiveNoIdentityOrTheWholeOne)
{
    const Bytes manager = VideoManagerFile({{1, 1}});
    const Bytes set = TitleSetFile(ThreeChapters());
    const std::string whole = "0103000000FA000001F4000002EE";
    for (const bool truncateManager : {true, false}) {
        const Bytes& full = truncateManager ? manager : set;
        // The odd step makes the cuts fall at changing places in fields and sectors. A late cut
        // may drop just padding and leave the identity whole; what must not come out is a part of
        // it.
        for (std::size_t length = 0; length < full.size(); length += 101) {
            Write("VIDEO_TS.IFO", truncateManager ? Bytes(manager.begin(), manager.begin() + length) : manager);
            Write("VTS_01_0.IFO", truncateManager ? set : Bytes(set.begin(), set.begin() + length));
            const std::string identity = Identity();
            EXPECT_TRUE(identity.empty() || identity == whole) << length << ": " << identity;
        }
    }
}

// A 3-second PAL MPEG with chapter marks at 0, 1 and 2 seconds, authored by dvdauthor.
TEST_F(DvdIfoReaderTest, AFolderThatDvdauthorBuilds)
{
    if (std::system("command -v dvdauthor >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "dvdauthor is not installed";
    const std::string movie = folder_.File("movie.mpg");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i "
                                        "sine=frequency=440:sample_rate=48000 -t 3 -target pal-dvd '"
                                        + movie + "'"));
    const std::string disc = folder_.File("disc");
    // The first run writes the title set with chapters at 0, 1 and 2 seconds; the second, with -T,
    // writes the disc's table of contents from it and so has to come after.
    const std::string author = "VIDEO_FORMAT=PAL dvdauthor -o '" + disc + "' -t -c 0,1,2 '" + movie
        + "' >/dev/null 2>&1 && VIDEO_FORMAT=PAL dvdauthor -o '" + disc + "' -T >/dev/null 2>&1";
    ASSERT_EQ(std::system(author.c_str()), 0);

    const std::string identity = DvdIfoReader::Read(disc + "/VIDEO_TS/");
    ASSERT_TRUE(std::regex_match(identity, std::regex("0103([0-9A-F]{8}){3}"))) << identity;
    std::uint32_t total = 0;
    for (int chapter = 0; chapter < 3; ++chapter) {
        const std::uint32_t frames = std::stoul(identity.substr(4 + 8 * chapter, 8), nullptr, 16);
        EXPECT_GT(frames, 0u) << identity;
        total += frames;
    }
    // Three seconds at 25 frames are 75. Where the chapters are cut is left to dvdauthor, so the
    // test asks just that none is empty and that the sum is within 3 frames.
    EXPECT_NEAR(total, 75, 3) << identity;
}

} // namespace
