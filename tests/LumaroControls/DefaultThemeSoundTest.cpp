// The "default" theme's interface sounds, heard through SDL's disk driver (what the
// device plays goes to a file): on the main page a move of the focus along the menu
// plays the theme's focus click, quiet; with the setting "DisableSound" on (the Settings
// row "Interface sounds" off) the same key plays nothing, and switched on again the
// sound comes back without a restart.
#include "Lumaro/ui/sound/SoundTestHelpers.h"
#include "Lumaro/ui/sound/UiSound.h"
#include "idl/Vmsg.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"
#include "support/page_harness/PageHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace default_theme_sound_test {

using d3d_test::Failed;

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;

// Longer than the engine's 200 ms guard between two focus sounds.
constexpr DWORD kPastTheGuard = 300;

// Waits, with a generous deadline, until nothing the engine's player started still
// plays; true when there is no player.
bool WaitUntilPlaysEnd(page_harness::PageHarness& harness)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        bool playing = false;
        harness.Run([&] {
            if (const UiSound* player = harness.Engine().Resources().SoundPlayer())
                for (const auto& entry : player->Playing()) {
                    DWORD status = 0;
                    playing |= SUCCEEDED(entry->buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
                }
        });
        if (!playing)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The loudest sample the device wrote to the file once it is closed; 0 when there is no
// file (no device was opened).
float HeardPeak(const std::string& output)
{
    if (!std::filesystem::exists(output))
        return 0;
    return sound_test::MeasurePeak(test_support::ReadBytes(output)).largest;
}

// What the Settings row "Interface sounds" sets: the live setting "DisableSound".
void SetSoundDisabled(page_harness::PageHarness& harness, bool disabled)
{
    harness.Run([&] { harness.Engine().Resources().SetSoundDisabled(disabled); });
}

TEST(DefaultThemeSoundTest, AFocusMovePlaysTheThemesClickUnlessInterfaceSoundsAreOff)
{
    EXPECT_EQ(RunChild([] {
                  test_support::TemporaryFolder folder;
                  const std::string heardOn = folder.File("on.raw");
                  const std::string heardOff = folder.File("off.raw");
                  const std::string heardAgain = folder.File("again.raw");
                  setenv("SDL_AUDIODRIVER", "disk", 1);
                  setenv("SDL_DISKAUDIOFILE", heardOn.c_str(), 1);
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  page_harness::PageHarness harness(kWidth, kHeight);
                  if (harness.StartInstalledSkin(osmOverlay) != S_OK)
                      return Failed(10, "start");
                  harness.Run([&] {
                      harness.Engine().Resources().SetLanguage(L"English");
                      harness.Engine().ShowOSD(VARIANT_TRUE);
                  });
                  harness.Tick(kPastTheGuard);
                  // The focus moves along the menu, down or across, as the page lays it out.
                  const auto moveAndListen = [&](bool onward, const std::string& output) {
                      harness.Tick(kPastTheGuard);
                      bool moved = false;
                      for (const LONG vmsg : onward ? std::array{vmsgDown, vmsgRight} : std::array{vmsgUp, vmsgLeft})
                          if (!moved)
                              moved = harness.Command(vmsg) != 0;
                      if (!moved || !WaitUntilPlaysEnd(harness))
                          return -1.0f;
                      harness.Run([&] { harness.Engine().Resources().ReleaseSoundDevice(); });
                      return HeardPeak(output);
                  };

                  // From the first menu entry to the second: the click, heard and quiet.
                  const float on = moveAndListen(true, heardOn);
                  if (on < 0.05f)
                      return Failed(11, "no click with interface sounds on");
                  if (on > 0.5f)
                      return Failed(12, "the click is loud");

                  // Off: the key moves the focus back, and nothing is heard.
                  setenv("SDL_DISKAUDIOFILE", heardOff.c_str(), 1);
                  SetSoundDisabled(harness, true);
                  if (moveAndListen(false, heardOff) != 0.0f)
                      return Failed(13, "heard with interface sounds off");

                  // On again: heard again.
                  setenv("SDL_DISKAUDIOFILE", heardAgain.c_str(), 1);
                  SetSoundDisabled(harness, false);
                  if (moveAndListen(true, heardAgain) < 0.05f)
                      return Failed(14, "no click once switched on again");
                  return 0;
              }),
              0);
}

} // namespace default_theme_sound_test
