// Devices asked for from several threads at once share SDL's audio and event subsystems
// with the windows: a device that cannot open must leave the event loop running, and a
// hold keeps the audio subsystem started through the devices that fail.
#include "platform/sound/SoundMixer.h"
#include "platform/com/ComPtr.h"
#include "platform/sound/DirectSound.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// The start-up screen and the main interface each open their sound device on a thread of
// their own; on a machine without sound both fail, and keys must still reach the windows.
TEST(SoundMixerTest, DevicesThatCannotOpenLeaveTheEventsRunning)
{
    const test_support::TemporaryFolder folder;
    // The disk driver loads, but its device cannot open: its file's folder does not exist.
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", folder.File("missing/output.raw").c_str(), 1);
    // The windows' hold on the events.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([] {
            for (int attempt = 0; attempt < 50; ++attempt) {
                ComPtr<IDirectSound8> sound;
                EXPECT_EQ(DirectSoundCreate8(nullptr, sound.GetAddressOf(), nullptr), DSERR_NODRIVER);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_NE(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    EXPECT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event taken{};
    EXPECT_EQ(SDL_PeepEvents(&taken, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 1);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    ::unsetenv("SDL_DISKAUDIOFILE");
}

// A device that cannot open ends the audio subsystem it started, unless a hold keeps it:
// then the subsystem runs until the hold goes, through every failed try.
TEST(SoundMixerTest, AHoldKeepsTheAudioSubsystemThroughFailedDevices)
{
    const test_support::TemporaryFolder folder;
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", folder.File("missing/output.raw").c_str(), 1);
    ComPtr<IDirectSound8> sound;
    EXPECT_EQ(DirectSoundCreate8(nullptr, sound.GetAddressOf(), nullptr), DSERR_NODRIVER);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    {
        const AudioSubsystemHold hold;
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_EQ(DirectSoundCreate8(nullptr, sound.GetAddressOf(), nullptr), DSERR_NODRIVER);
            EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "after try " << attempt;
        }
        // A device that opens and closes under the hold leaves it running as well.
        ::setenv("SDL_DISKAUDIOFILE", folder.File("output.raw").c_str(), 1);
        EXPECT_EQ(DirectSoundCreate8(nullptr, sound.GetAddressOf(), nullptr), DS_OK);
        sound = nullptr;
        EXPECT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    ::unsetenv("SDL_DISKAUDIOFILE");
}

}
