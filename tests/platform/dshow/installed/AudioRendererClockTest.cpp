// The audio renderer's clock: it follows the process's clock while nothing plays
// (paused, or a stream with nothing waiting), the stream's play position while the
// stream plays, never runs backwards across a switch, and signals its advise requests
// (one whose time has passed at once).
#include "platform/dshow/installed/AudioRendererClock.h"

#include "AudioTestHelpers.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace audio_test;

namespace {

class AudioRendererClockTest : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentClock(&manual_); }
    void TearDown() override { SetCurrentClock(nullptr); }

    REFERENCE_TIME Time()
    {
        REFERENCE_TIME time = 0;
        EXPECT_EQ(clock_->GetTime(&time), S_OK);
        return time;
    }

    ManualClock manual_;
    ComPtr<AudioRendererClock> clock_ = MakeComObject<AudioRendererClock>();
};

TEST_F(AudioRendererClockTest, FollowsTheProcessClockWhilePausedAndTheAudioWhilePlaying)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::shared_ptr<SoundMixer> mixer = SoundMixer::Open();
    ASSERT_NE(mixer, nullptr);
    std::shared_ptr<SoundStream> stream = SoundStream::Create(mixer, *WaveFormatOf(PcmType(false, 16, 2, 48000)));
    ASSERT_NE(stream, nullptr);
    const std::vector<BYTE> tone = Tone16(1000, 0.5, 2, 48000, 5.0);
    ASSERT_TRUE(stream->Write(tone.data(), tone.size()));
    clock_->UseStream(stream);

    // Paused, with samples waiting: the process's clock.
    const REFERENCE_TIME paused = Time();
    manual_.Advance(250);
    EXPECT_EQ(Time() - paused, 2500000);

    // Playing: the audio moves the clock while the manual clock stands still.
    clock_->SetRunning(true);
    stream->SetPlaying(true);
    const REFERENCE_TIME playing = Time();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Time() - playing < 1000000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(Time() - playing, 1000000);

    // Paused again: the manual clock leads from the time reached, never backwards.
    stream->SetPlaying(false);
    clock_->SetRunning(false);
    const REFERENCE_TIME reached = Time();
    manual_.Advance(100);
    EXPECT_EQ(Time() - reached, 1000000);
    clock_->UseStream(nullptr);
}

TEST_F(AudioRendererClockTest, SignalsAdvisesWhenTheTimeComes)
{
    UniqueHandle once(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const REFERENCE_TIME now = Time();
    DWORD_PTR cookie = 0;
    ASSERT_EQ(clock_->AdviseTime(now, 500000, once.Get(), &cookie), S_OK);
    EXPECT_EQ(WaitForSingleObject(once.Get(), 20), static_cast<DWORD>(WAIT_TIMEOUT));
    manual_.Advance(50);
    EXPECT_EQ(WaitForSingleObject(once.Get(), 20000), WAIT_OBJECT_0);
    EXPECT_EQ(clock_->Unadvise(cookie), S_FALSE);

    UniqueHandle dropped(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_EQ(clock_->AdviseTime(Time(), 500000, dropped.Get(), &cookie), S_OK);
    EXPECT_EQ(clock_->Unadvise(cookie), S_OK);
    manual_.Advance(100);
    EXPECT_EQ(WaitForSingleObject(dropped.Get(), 50), static_cast<DWORD>(WAIT_TIMEOUT));

    // A time that has passed is signalled before AdviseTime returns, not by the clock's
    // thread: a renderer behind its clock would wait for that thread at every sample.
    UniqueHandle late(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_EQ(clock_->AdviseTime(0, Time(), late.Get(), &cookie), S_OK);
    EXPECT_EQ(WaitForSingleObject(late.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(clock_->Unadvise(cookie), S_FALSE);

    EXPECT_EQ(clock_->AdviseTime(-1, 0, dropped.Get(), &cookie), E_INVALIDARG);
    EXPECT_EQ(clock_->AdviseTime(0, 0, nullptr, &cookie), E_POINTER);
}

} // namespace
