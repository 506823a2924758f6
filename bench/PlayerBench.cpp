// The player's engine: read-only commands per second through its synchronous send (the
// current position, as the page's clock asks for it), and the time from a play request
// to the start event for a local MP3 and a local H.264/AAC MP4 (made with ffmpeg once;
// sound into SDL's dummy driver).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/player/PlayerTestHelpers.h"
#include "Lumaro/player/engine/EngineCommand.h"
#include "Lumaro/player/engine/PlayRequest.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

namespace {

struct PlayerRig {
    PlayerRig()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        RegisterGraphLibrary();
        Player::Create(&frame, &player);
        Player::Start(player, osmOverlay, L"/data/", L"", L"");
        test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=30 -c:a libmp3lame '"
                                + media.File("tone.mp3") + "'");
        test_support::RunFfmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=30 -f lavfi -i "
                                "sine=frequency=440:sample_rate=48000:duration=30 -c:v libx264 -preset ultrafast "
                                "-pix_fmt yuv420p -c:a aac '"
                                + media.File("film.mp4") + "'");
    }
    // Plays the file once and stops, so that the measured plays find the sound device
    // and the decoders' libraries ready.
    void WarmUp(const char* file)
    {
        PlayRequest request;
        request.type = prtItem;
        request.path = Utf8ToWide(media.File(file));
        player->Engine().StartPlay(&request, &frame);
        player->Engine().Stop(0, 0);
    }

    ~PlayerRig()
    {
        Player::Stop(player);
        Player::Destroy(player);
    }

    folder_test::IsolatedFolders folders;
    test_support::TemporaryFolder media{"lumaro-player-bench"};
    player_test::EventFrame frame;
    PlayerObject* player = nullptr;
};

PlayerRig& Rig()
{
    static PlayerRig rig;
    return rig;
}

void SendReadOnlyCommand(benchmark::State& state)
{
    PlayerRig& rig = Rig();
    for (auto _ : state) {
        int seconds = 0;
        rig.player->Engine().SendCommand(ecGetElapsed, reinterpret_cast<LONG_PTR>(&seconds));
        benchmark::DoNotOptimize(seconds);
    }
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SendReadOnlyCommand)->UseRealTime();

// From the play request to its start event (fired before the request returns).
void PlayToStart(benchmark::State& state, const char* file, const wchar_t* startEvent)
{
    PlayerRig& rig = Rig();
    rig.WarmUp(file);
    const std::wstring path = Utf8ToWide(rig.media.File(file));
    for (auto _ : state) {
        rig.frame.events.clear();
        PlayRequest request;
        request.type = prtItem;
        request.path = path;
        rig.player->Engine().StartPlay(&request, &rig.frame);
        state.PauseTiming();
        if (std::find(rig.frame.events.begin(), rig.frame.events.end(), startEvent) == rig.frame.events.end())
            state.SkipWithError("no start event");
        rig.player->Engine().Stop(0, 0);
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(PlayToStart, mp3, "tone.mp3", L"player.startplayaudio")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PlayToStart, mp4, "film.mp4", L"player.startplayvideo")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
