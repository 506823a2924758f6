// Disc identities: a CD's identity text from the table of contents of cue/bin images,
// read back and turned into its "upnp:toc" value; a DVD's from its VIDEO_TS folder.
#include "Lumaro/player/disc/DiscId.h"
#include "medialib/metadata/DvdIfoReader.h"
#include "platform/devices/cd/CdAccess.h"
#include "support/CdImages.h"
#include "support/DvdDiscs.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using test_support::CdImage;
using test_support::MakeCdImage;
using test_support::TemporaryFolder;

// The "upnp:toc" form of a plain text: its UTF-16LE bytes as "-"-joined hex pairs.
std::wstring HexOfText(const std::string& text)
{
    std::wstring out;
    wchar_t pair[8];
    for (const char c : text) {
        std::swprintf(pair, std::size(pair), L"%s%02X-00", out.empty() ? L"" : L"-", static_cast<unsigned>(c));
        out += pair;
    }
    return out;
}

class DiscIdTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TemporaryFolder("disc-id");
        audio_ = new CdImage(MakeCdImage(folder_->Path(), "audio", {1000, 2000, 3000}));
        mixed_ = new CdImage(MakeCdImage(folder_->Path(), "mixed", {200, 60}, true));
    }
    static void TearDownTestSuite()
    {
        delete mixed_;
        delete audio_;
        delete folder_;
    }
    void SetUp() override
    {
        ASSERT_FALSE(audio_->cuePath.empty());
        ASSERT_FALSE(mixed_->cuePath.empty());
        ASSERT_EQ(CdAccessStartup(), 1);
    }
    void TearDown() override { CdAccessShutdown(); }

    static TemporaryFolder* folder_;
    static CdImage* audio_;
    static CdImage* mixed_;
};

TemporaryFolder* DiscIdTest::folder_ = nullptr;
CdImage* DiscIdTest::audio_ = nullptr;
CdImage* DiscIdTest::mixed_ = nullptr;

TEST_F(DiscIdTest, CdIdentityComesFromTheTableOfContents)
{
    int lengths[DiscId::kMaxTracks];
    int count = DiscId::kMaxTracks;
    int end = 0;
    int start = 0;
    ASSERT_TRUE(DiscId::QueryMciIdentity(audio_->cuePath, lengths, &count, &end, &start));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(start, 150);
    EXPECT_EQ(end, 6150);
    EXPECT_EQ(lengths[0], 1000);
    EXPECT_EQ(lengths[1], 2000);
    // The last track runs to the lead-out plus one frame.
    EXPECT_EQ(lengths[2], 3001);

    EXPECT_EQ(DiscId::FormatCdId(audio_->cuePath), L"000000030000180600000096000003E8000007D000000BB9");
    // A track path names its drive.
    EXPECT_EQ(DiscId::FormatCdId(audio_->TrackPath(2)), DiscId::FormatCdId(audio_->cuePath));
    // A mixed-mode disc counts its data track as well.
    EXPECT_EQ(DiscId::FormatCdId(mixed_->cuePath), L"000000020000019A00000096000000C80000003D");
    EXPECT_EQ(DiscId::FormatCdId(folder_->Path() + "/none.cue"), L"");
}

TEST_F(DiscIdTest, CapacityLimitsTheTracksRead)
{
    int lengths[2] = {-1, -1};
    int count = 2;
    int end = 0;
    int start = 0;
    ASSERT_TRUE(DiscId::QueryMciIdentity(audio_->cuePath, lengths, &count, &end, &start));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lengths[1], 2000);
}

TEST(DiscIdTextTest, TocTextSumsTheTrackLengths)
{
    const std::wstring identity = L"000000030000180600000096000003E8000007D000000BB8";
    EXPECT_EQ(BuildTocText(identity), HexOfText("3+96+47E+C4E+1806"));
}

TEST(DiscIdTextTest, IdentityTextIsReadWithinItsLengthAndCapacity)
{
    struct Case {
        const wchar_t* text;
        int capacity;
        int count;
        std::vector<int> lengths;
    };
    const Case cases[] = {
        {L"000000030000180600000096000003E8000007D000000BB8", 100, 3, {1000, 2000, 3000}},
        {L"000000030000180600000096000003E8000007D000000BB8", 2, 2, {1000, 2000}},
        // The text ends early: only the whole groups are read.
        {L"000000030000180600000096000003E80000", 100, 1, {1000}},
        {L"0000003", 100, 0, {}},
        {L"", 100, 0, {}},
        {L"zzzzzzzz0000180600000096", 100, 0, {}},
        // A count far beyond any disc reads only what the text holds.
        {L"FFFFFFFF0000180600000096000003E80000", 100, 1, {1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::wcslen(c.text)));
        int lengths[100] = {};
        int count = c.capacity;
        int end = 0;
        int start = 0;
        ParseCdIdentity(c.text, lengths, &count, &end, &start);
        ASSERT_EQ(count, c.count);
        EXPECT_EQ(std::vector<int>(lengths, lengths + count), c.lengths);
    }
    EXPECT_EQ(BuildTocText(L"0000003"), L"");
    EXPECT_EQ(BuildTocText(L"not an identity at all"), L"");
}

TEST(DiscIdDvdTest, DvdIdentityIsTheVideoTsFoldersIdentity)
{
    TemporaryFolder folder("disc-id-dvd");
    const std::string ifo = dvd_test::MakeDvdFolder(folder.Path());
    ASSERT_FALSE(ifo.empty());
    const std::string videoTs = ifo.substr(0, ifo.size() - 12);
    const std::string expected = DvdIfoReader::Read(videoTs);
    ASSERT_FALSE(expected.empty());
    const std::wstring wide(expected.begin(), expected.end());

    EXPECT_EQ(DiscId::ComputeDvdId(ifo), wide);
    const std::string root = videoTs.substr(0, videoTs.size() - 9);
    EXPECT_EQ(DiscId::ComputeDvdId(root), wide);
    EXPECT_EQ(DiscId::ComputeDvdId(root + "/"), wide);
    // The file name is matched without regard to case.
    std::filesystem::rename(ifo, videoTs + "video_ts.ifo");
    EXPECT_EQ(DiscId::ComputeDvdId(videoTs + "video_ts.ifo"), wide);
    EXPECT_EQ(DiscId::ComputeDvdId(folder.Path()), L"");
}

} // namespace
