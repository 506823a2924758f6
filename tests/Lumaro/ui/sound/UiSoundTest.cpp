// Playing interface sounds through SDL's disk driver, whose output file each case
// reads back once the device is closed: plays overlap and mix (clamped), finished plays
// are swept at the next play, volumes become linear gains, formats without a player
// fail, and without a device nothing is played.
#include "Lumaro/ui/sound/UiSound.h"

#include "SoundTestHelpers.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

class UiSoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder_.Path().empty());
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        tonePath_ = sound_test::MakeTone(folder_);
        ASSERT_FALSE(tonePath_.empty());
        ASSERT_EQ(tone_.LoadWaveFile(Utf8ToWide(tonePath_)), S_OK);
    }

    // The next device writes its output to this file.
    std::string UseOutputFile(const std::string& name)
    {
        const std::string path = folder_.File(name);
        ::setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        return path;
    }

    // Waits, with a generous deadline, until no play of the player is still playing.
    static bool WaitUntilPlaysEnd(const UiSound& player)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            bool playing = false;
            for (const auto& entry : player.Playing()) {
                DWORD status = 0;
                playing |= SUCCEEDED(entry->buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
            }
            if (!playing)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The peak of what one device played: the sound played once at the player's volume.
    float PlayedPeak(LONG volume, bool fullVolume, const std::string& outputName)
    {
        const std::string output = UseOutputFile(outputName);
        UiSound player(volume);
        EXPECT_EQ(player.CreateDevice(nullptr, DSSCL_NORMAL), S_OK);
        EXPECT_EQ(player.Play(tone_, fullVolume), S_OK);
        EXPECT_TRUE(WaitUntilPlaysEnd(player));
        player.ReleaseDevice();
        return sound_test::MeasurePeak(test_support::ReadBytes(output)).largest;
    }

    test_support::TemporaryFolder folder_;
    std::string tonePath_;
    WaveSound tone_;
};

TEST_F(UiSoundTest, QuickPlaysOverlapMixedAndAreSweptTogether)
{
    const std::string output = UseOutputFile("mixed.raw");
    // The disk driver takes its next block only every half second, so the three plays
    // overlap even when a busy machine holds this thread back between them.
    ::setenv("SDL_DISKAUDIODELAY", "500", 1);
    UiSound player(0);
    ASSERT_EQ(player.CreateDevice(nullptr, DSSCL_NORMAL), S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(player.Play(tone_, true), S_OK);
    ASSERT_EQ(player.Playing().size(), 3u);
    ASSERT_TRUE(WaitUntilPlaysEnd(player));
    ASSERT_EQ(player.Play(tone_, true), S_OK);
    EXPECT_EQ(player.Playing().size(), 1u);
    player.ReleaseDevice();
    EXPECT_TRUE(player.Playing().empty());

    // One tone stays below full scale; three together pass it and are clamped there.
    ASSERT_LT(sound_test::Peak16(tone_.Samples()), 0.9);
    const sound_test::Peak peak = sound_test::MeasurePeak(test_support::ReadBytes(output));
    EXPECT_EQ(peak.largest, 1.0f);
    EXPECT_GT(peak.atFullScale, 0u);
}

TEST_F(UiSoundTest, VolumesBecomeLinearGains)
{
    const double tonePeak = sound_test::Peak16(tone_.Samples());
    EXPECT_NEAR(PlayedPeak(-600, true, "full.raw"), tonePeak, tonePeak * 0.01);
    EXPECT_NEAR(PlayedPeak(-600, false, "quieter.raw"), tonePeak * std::pow(10.0, -0.3), tonePeak * 0.01);
}

TEST_F(UiSoundTest, AnAdpcmSoundLoadsButDoesNotPlay)
{
    const std::string path = sound_test::MakeAdpcmTone(folder_);
    ASSERT_FALSE(path.empty());
    WaveSound adpcm;
    ASSERT_EQ(adpcm.LoadWaveFile(Utf8ToWide(path)), S_OK);
    UseOutputFile("adpcm.raw");
    UiSound player(0);
    ASSERT_EQ(player.CreateDevice(nullptr, DSSCL_NORMAL), S_OK);
    EXPECT_EQ(player.Play(adpcm, false), DSERR_BADFORMAT);
    EXPECT_TRUE(player.Playing().empty());
}

TEST_F(UiSoundTest, WithoutADevicePlayIsUnexpected)
{
    UiSound player(0);
    EXPECT_EQ(player.Play(tone_, false), E_UNEXPECTED);
    EXPECT_TRUE(player.Playing().empty());
    WaveSound empty;
    UseOutputFile("empty.raw");
    ASSERT_EQ(player.CreateDevice(nullptr, DSSCL_NORMAL), S_OK);
    EXPECT_EQ(player.Play(empty, false), E_FAIL);
}

TEST_F(UiSoundTest, NoAudioDriverMeansNoDevice)
{
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    UiSound player(0);
    EXPECT_EQ(player.CreateDevice(nullptr, DSSCL_NORMAL), DSERR_NODRIVER);
    EXPECT_FALSE(player.HasDevice());
    EXPECT_EQ(player.Play(tone_, false), E_UNEXPECTED);
}

} // namespace
