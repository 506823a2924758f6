// The CD player's track order on cue/bin images, with a host that records what the
// player asks of the engine.
#include "Lumaro/player/cd/CdAudioPlayer.h"
#include "support/CdImages.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using test_support::CdImage;
using test_support::MakeCdImage;
using test_support::TemporaryFolder;

// Checks which tracks the CD player asks its host to play, with no engine or sound behind it. The
// player calls the recording host, whose PlayIndex succeeds for any index, and the tests compare
// the calls in order. The two images are made once for the suite, while host, player and CD access
// are new for each test. Indexes count from zero, so track 1 is index 0.
class RecordingCdHost final : public CdPlayerHost {
public:
    HRESULT PlayIndex(int index, DWORD, DWORD) override
    {
        played.push_back(index);
        return S_OK;
    }
    void Stopped() override { ++stopped; }
    void StopAll() override { ++stopAlls; }
    void NoNumber() override { ++noNumbers; }
    int IsRepeatList() override { return repeatList ? 1 : 0; }

    std::vector<int> played;
    int stopped = 0;
    int stopAlls = 0;
    int noNumbers = 0;
    bool repeatList = false;
};

class CdPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new TemporaryFolder("cd-player");
        audio_ = new CdImage(MakeCdImage(folder_->Path(), "audio", {30, 30, 30, 30, 30, 30}));
        mixed_ = new CdImage(MakeCdImage(folder_->Path(), "mixed", {200, 60, 90}, true));
    }
    static void TearDownTestSuite()
    {
        // The folder goes last, since both images were written into it.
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

    // Widens byte by byte, which is right for ASCII paths only.
    static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

    static TemporaryFolder* folder_;
    static CdImage* audio_;
    static CdImage* mixed_;
    RecordingCdHost host_;
    // Takes the host's address, so the host is declared before it.
    CdAudioPlayer player_{&host_};
};

TemporaryFolder* CdPlayerTest::folder_ = nullptr;
CdImage* CdPlayerTest::audio_ = nullptr;
CdImage* CdPlayerTest::mixed_ = nullptr;

TEST_F(CdPlayerTest, NextAndPreviousStopAtTheEndsUnlessTheListRepeats)
{
    // The path of one track loads the whole disc, just as the cue path does in the next test.
    ASSERT_EQ(player_.Load(Wide(audio_->TrackPath(1))), 6);
    EXPECT_EQ(player_.PlayOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // -1 names no track, and play begins with the first.
    ASSERT_TRUE(player_.PlayFrom(-1));
    EXPECT_EQ(host_.played, std::vector<int>{0});

    // Before the first track there is nothing to go to: the player stops everything and asks for
    // no index.
    player_.Previous();
    EXPECT_EQ(host_.stopAlls, 1);
    EXPECT_EQ(host_.played.size(), 1u);

    ASSERT_TRUE(player_.PlayFrom(5));
    player_.Next();
    EXPECT_EQ(host_.stopAlls, 2);
    EXPECT_EQ(host_.played, (std::vector<int>{0, 5}));

    host_.repeatList = true;
    player_.Next();
    // With the list repeating, Next after index 5 wraps round to 0.
    EXPECT_EQ(host_.played, (std::vector<int>{0, 5, 0}));
    player_.Next();
    player_.Previous();
    EXPECT_EQ(host_.played, (std::vector<int>{0, 5, 0, 1, 0}));
    EXPECT_FALSE(player_.PlayFrom(6));
    // As many as the indexes played so far: 0, 5, 0, 1 and 0.
    EXPECT_EQ(host_.noNumbers, 5);

    player_.Stop();
    EXPECT_EQ(host_.stopped, 1);
}

TEST_F(CdPlayerTest, ShuffleKeepsThePlayingTrackCurrent)
{
    ASSERT_EQ(player_.Load(Wide(audio_->cuePath)), 6);
    player_.PlayTrack(4);
    ASSERT_EQ(player_.Current(), 4);
    const std::size_t played = host_.played.size();
    // Repeated because one shuffle could leave the order right by chance.
    for (int round = 0; round < 20; ++round) {
        player_.SetShuffle(true);
        // Current is a position in the play order, not a track, so the track has to be looked up
        // through the order.
        ASSERT_EQ(player_.PlayOrder()[player_.Current()], 4);
        std::vector<int> sorted = player_.PlayOrder();
        std::sort(sorted.begin(), sorted.end());
        // Sorted, the order must give each track once: none lost, none doubled.
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
    player_.SetShuffle(false);
    // In disc order position and track agree again, so the current position is 4.
    EXPECT_EQ(player_.Current(), 4);
    EXPECT_EQ(player_.PlayOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Changing the order must not start a track again.
    EXPECT_EQ(host_.played.size(), played);
}

TEST_F(CdPlayerTest, AMixedModeDiscListsItsAudioTracksWithTheirDiscNumbers)
{
    ASSERT_EQ(player_.Load(Wide(mixed_->cuePath)), 2);
    ASSERT_EQ(player_.Tracks().size(), 2u);
    // The data track keeps index 0 on the disc, so the audio tracks are 1 and 2. Lengths are in
    // frames.
    EXPECT_EQ(player_.Tracks()[0].index, 1);
    EXPECT_EQ(player_.Tracks()[0].length, 60);
    EXPECT_EQ(player_.Tracks()[1].index, 2);
    EXPECT_EQ(player_.Tracks()[1].length, 90);
    // Stays at 3 though only two tracks are listed.
    EXPECT_EQ(player_.Summary().values[1], 3);
    EXPECT_NE(player_.Summary().values[0], 0);

    EXPECT_TRUE(player_.IsOnDrive(Wide(mixed_->cuePath)));
    EXPECT_TRUE(player_.IsOnDrive(Wide(mixed_->TrackPath(3))));
    EXPECT_FALSE(player_.IsOnDrive(Wide(audio_->cuePath)));

    // A drive that cannot be read leaves no tracks.
    EXPECT_EQ(player_.Load(Wide(folder_->File("missing.cue"))), 0);
    // The failed load also clears the disc loaded before. With no tracks, Next and Previous do
    // nothing at all, whereas at the ends of a loaded disc they call StopAll.
    EXPECT_TRUE(player_.Tracks().empty());
    player_.Next();
    player_.Previous();
    EXPECT_TRUE(host_.played.empty());
    EXPECT_EQ(host_.stopAlls, 0);
}

} // namespace
