// xmcd records through CddbRecord::Parse: the header, the keyword order rules, the
// completeness check and the limits that keep a server's text inside the record.
#include "Lumaro/player/cd/CddbRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// The comment header of a record with the given number of tracks, 15000 frames apart.
std::string RecordHeader(int tracks, int discLengthSeconds = 3600)
{
    // At 75 frames a second 15000 frames are 200 seconds, so even with 12 tracks the last one
    // starts at frame 165150, second 2202, well inside the default 3600.
    std::string text = "# xmcd\n#\n# Track frame offsets:\n";
    for (int track = 0; track < tracks; ++track)
        text += "#\t" + std::to_string(150 + track * 15000) + "\n";
    return text + "#\n# Disc length: " + std::to_string(discLengthSeconds)
        + " seconds\n#\n# Revision: 3\n# Submitted via: test\n#\n";
}

// Header lines and titles "Song 0".. for every track.
std::string CompleteRecord(int tracks, const std::string& between = "", const std::string& after = "")
{
    // The text in between lands behind DGENRE and ahead of the first title, the one in after
    // behind the last title, so a case can place lines on either side of the titles.
    std::string text = RecordHeader(tracks) + "DISCID=7a0a3c09\nDTITLE=Artist / Album\nDYEAR=1997\nDGENRE=Rock\n";
    text += between;
    for (int track = 0; track < tracks; ++track)
        text += "TTITLE" + std::to_string(track) + "=Song " + std::to_string(track) + "\n";
    return text + after;
}

TEST(CddbRecordTest, ReadsACompleteRecord)
{
    CddbRecord record;
    // DTITLE, TTITLE1 and EXTD each come twice: repeated lines are joined with nothing between
    // them, so Hom and ogenic make Homogenic and the blank that starts the second EXTD is kept.
    const std::string text = RecordHeader(2) + "DISCID=7a0a3c09,1c025802\nDTITLE=Bj\xC3\xB6rk / Hom\nDTITLE=ogenic\n"
        + "DYEAR=1997\nDGENRE=Rock\nTTITLE0=One\nTTITLE1=Tw\nTTITLE1=o\nEXTD=notes\nEXTD= more\n"
        + "EXTT0=first\nEXTT1=\nPLAYORDER=1,0\n";
    ASSERT_EQ(record.Parse(text.c_str()), 1);
    EXPECT_EQ(record.artist, L"Bj\u00f6rk");
    EXPECT_EQ(record.title, L"Homogenic");
    EXPECT_EQ(record.discTitle, L"Bj\u00f6rk / Homogenic");
    EXPECT_EQ(record.year, L"1997");
    EXPECT_EQ(record.genre, L"Rock");
    EXPECT_EQ(record.extendedData, L"notes more");
    EXPECT_EQ(record.revision, 3);
    EXPECT_EQ(record.discLength, 3600);
    EXPECT_EQ(record.trackCount, 2);
    // The length counts the terminating NUL as well.
    EXPECT_EQ(record.inputLength, static_cast<int>(text.size() + 1));
    ASSERT_EQ(record.discIdCount, 2);
    EXPECT_EQ(record.discIds[0], 0x7a0a3c09u);
    EXPECT_EQ(record.discIds[1], 0x1c025802u);
    ASSERT_TRUE(record.tracks[1].has_value());
    EXPECT_EQ(record.tracks[0]->frameOffset, 150);
    EXPECT_EQ(record.tracks[1]->frameOffset, 15150);
    EXPECT_EQ(record.tracks[0]->title, L"One");
    EXPECT_EQ(record.tracks[1]->title, L"Two");
    EXPECT_EQ(record.tracks[0]->extended, L"first");
    EXPECT_EQ(record.tracks[1]->extended, L"");
    EXPECT_FALSE(record.tracks[2].has_value());
    // The state stays at the last keyword read, here PLAYORDER.
    EXPECT_EQ(record.state, CddbRecord::kPlayOrder);
}

TEST(CddbRecordTest, DiscTitleWithoutSeparatorIsArtistAndTitle)
{
    CddbRecord record;
    std::string text = CompleteRecord(1);
    text.replace(text.find("Artist / Album"), 14, "Just One Name");
    ASSERT_EQ(record.Parse(text.c_str()), 1);
    EXPECT_EQ(record.artist, L"Just One Name");
    EXPECT_EQ(record.title, L"Just One Name");
}

TEST(CddbRecordTest, LineEndsOfEveryKind)
{
    // A pair of characters has to count as one line end, since an empty line makes a record fail.
    for (const char* end : {"\r\n", "\n\r", "\r", "\n"}) {
        std::string text = CompleteRecord(3);
        // The search goes on behind the inserted ending; from the same place it would find the
        // line feed it has just put in and never finish.
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + std::strlen(end)))
            text.replace(at, 1, end);
        CddbRecord record;
        EXPECT_EQ(record.Parse(text.c_str()), 1) << testing::PrintToString(std::string(end));
        EXPECT_EQ(record.tracks[2]->title, L"Song 2");
    }
}

// The result is what Parse returns, 1 for a record it accepts and 0 for one it refuses. The text
// owns its characters because many cases put theirs together at run time.
struct RecordCase {
    const char* name;
    std::string text;
    int result;
};

TEST(CddbRecordTest, AcceptsAndRejects)
{
    // Offsets for tracks 0 to 11 but titles only up to 10, so the completeness check has to notice
    // that the last one is missing.
    std::string elevenTitles = RecordHeader(12) + "DISCID=7a0a3c09\nDTITLE=A / B\n";
    for (int track = 0; track < 11; ++track)
        elevenTitles += "TTITLE" + std::to_string(track) + "=Song\n";
    // The record already has one offset, and 101 more are put right behind it, ahead of the bare #
    // line, so the list holds 102 and runs past track 99.
    std::string offsetsPastTrack99 = CompleteRecord(1);
    std::string manyOffsets;
    for (int track = 0; track < 101; ++track)
        manyOffsets += "#\t" + std::to_string(150 + track) + "\n";
    offsetsPastTrack99.insert(offsetsPastTrack99.find("#\n# Disc length"), manyOffsets);
    std::string titleAfterTitles = CompleteRecord(2);
    titleAfterTitles.insert(titleAfterTitles.find("TTITLE1"), "DTITLE=More\n");
    std::string shortDisc = CompleteRecord(2);
    // The second track starts at frame 15150, which is second 202 at 75 frames a second, so a disc
    // of 202 seconds leaves it no length.
    shortDisc.replace(shortDisc.find("3600"), 4, "202");
    std::string noRevision = CompleteRecord(1);
    // 14 is the length of the revision line with its line feed. Without that line the header is
    // still incomplete when DISCID comes.
    noRevision.erase(noRevision.find("# Revision: 3\n"), 14);

    // PLAYORDER= takes 10 characters, so 246 digits make a line of 256 and 247 one of 257.
    // TTITLE5, a title without an offset, follows as a probe: it is read and refused after the
    // first, but never reached after the second, where reading has ended with a complete record.
    // The same stop ahead of the titles leaves the record incomplete.
    const RecordCase cases[] = {
        {"complete", CompleteRecord(12), 1},
        {"12 offsets, 11 titles", elevenTitles, 0},
        {"empty TTITLE", CompleteRecord(4, "", "TTITLE3=\n"), 0},
        {"empty EXTT", CompleteRecord(4, "", "EXTD=\nEXTT3=\n"), 1},
        {"comment after a keyword", CompleteRecord(2, "", "# late\n"), 0},
        {"DYEAR after DGENRE", RecordHeader(1) + "DISCID=1\nDTITLE=A\nDYEAR=1\nDGENRE=Rock\nDYEAR=1997\nTTITLE0=x\n",
         0},
        {"DYEAR before DTITLE", RecordHeader(1) + "DISCID=1\nDYEAR=1997\nDTITLE=A\nTTITLE0=x\n", 0},
        {"DGENRE after DTITLE", RecordHeader(1) + "DISCID=1\nDTITLE=A\nDGENRE=Rock\nTTITLE0=x\n", 0},
        {"TTITLE100", CompleteRecord(1, "", "TTITLE100=x\n"), 0},
        {"TTITLE-1", CompleteRecord(1, "", "TTITLE-1=x\n"), 0},
        {"TTITLE without number", CompleteRecord(1, "", "TTITLE=x\n"), 0},
        {"TTITLE huge number", CompleteRecord(1, "", "TTITLE99999999999999999999=x\n"), 0},
        {"EXTT100", CompleteRecord(1, "", "EXTD=\nEXTT100=x\n"), 0},
        {"EXTT not after EXTD", CompleteRecord(1, "", "EXTT0=x\n"), 0},
        {"EXTD without '='", CompleteRecord(1, "", "EXTD\n"), 0},
        {"title of a track without offset", CompleteRecord(1, "", "TTITLE1=x\n"), 0},
        {"titles skipping a track", RecordHeader(3) + "DISCID=1\nDTITLE=A\nTTITLE0=a\nTTITLE2=c\nTTITLE1=b\n", 0},
        {"DTITLE again after titles", titleAfterTitles, 0},
        {"offsets past track 99", offsetsPastTrack99, 0},
        {"disc shorter than the last track", shortDisc, 0},
        {"keyword before the header is complete", noRevision, 0},
        {"unknown keyword", CompleteRecord(1, "", "NOTAKEYWORD=x\n"), 0},
        {"empty line", CompleteRecord(1, "", "\nPLAYORDER=\n"), 0},
        {"DISCID 0", RecordHeader(1) + "DISCID=0\nDTITLE=A\nTTITLE0=x\n", 0},
        {"Disc length without number", RecordHeader(1).replace(RecordHeader(1).find("3600"), 4, "x"), 0},
        {"no tracks", "# xmcd\n#\n# Disc length: 10\n# Revision: 1\nDISCID=1\nDTITLE=A\n", 0},
        {"long line at the end stops reading", CompleteRecord(1, "", "PLAYORDER=" + std::string(300, '1') + "\n"), 1},
        {"long line before the titles", CompleteRecord(1, "EXTD=" + std::string(300, 'x') + "\n"), 0},
        {"line of 256 bytes is read", CompleteRecord(1, "", "PLAYORDER=" + std::string(246, '1') + "\nTTITLE5=\n"), 0},
        {"line of 257 bytes ends the text",
         CompleteRecord(1, "", "PLAYORDER=" + std::string(247, '1') + "\nTTITLE5=\n"), 1},
        {"empty text", "", 0},
    };
    for (const RecordCase& test : cases) {
        CddbRecord record;
        EXPECT_EQ(record.Parse(test.text.c_str()), test.result) << test.name;
    }
}

TEST(CddbRecordTest, LongAndBinaryTexts)
{
    std::mt19937 random(143);
    std::string garbage(65536, 'x');
    for (char& byte : garbage)
        byte = static_cast<char>(1 + random() % 255);
    CddbRecord record;
    EXPECT_EQ(record.Parse(garbage.c_str()), 0);
    EXPECT_EQ(record.Parse(("# Track frame offsets:\n" + garbage).c_str()), 0);

    std::string notes;
    std::size_t lines = 0;
    // Each line is 206 bytes, so 319 of them pass 65536 and the joined notes come to 63800
    // characters, none of which may be cut.
    for (; notes.size() < 65536; ++lines)
        notes += "EXTD=" + std::string(200, 'n') + "\n";
    ASSERT_EQ(record.Parse(CompleteRecord(12, "", notes).c_str()), 1);
    EXPECT_EQ(record.trackCount, 12);
    EXPECT_EQ(record.extendedData, std::wstring(lines * 200, L'n'));
}

TEST(CddbRecordTest, ParseStartsAfresh)
{
    CddbRecord record;
    ASSERT_EQ(record.Parse(CompleteRecord(5).c_str()), 1);
    // A null text fails but still clears what the earlier Parse stored, with lastIndex going back
    // to -1.
    EXPECT_EQ(record.Parse(nullptr), 0);
    EXPECT_EQ(record.trackCount, 0);
    EXPECT_FALSE(record.tracks[0].has_value());
    EXPECT_TRUE(record.discTitle.empty());
    EXPECT_EQ(record.discIdCount, 0);
    EXPECT_EQ(record.lastIndex, -1);
}

// Month and day are appended to the year as it stands, so 97 gets no century. A text of five
// characters comes back unchanged, and an empty year stays empty rather than turning into -01-01.
TEST(CddbRecordTest, YearBecomesADate)
{
    EXPECT_EQ(CddbYearToDate(L"1997"), L"1997-01-01");
    EXPECT_EQ(CddbYearToDate(L"97"), L"97-01-01");
    EXPECT_EQ(CddbYearToDate(L"19970"), L"19970");
    EXPECT_EQ(CddbYearToDate(L""), L"");
}

} // namespace
