/*
 * Drives a real player inside an in-process library host and measures what it plays from the audio
 * file SDL writes. SetUp builds host, frame window, player and page script in that order, and
 * TearDown takes them apart in the order their references demand. Tests add media to the shared
 * fixture library, start it through CallScript, then wait on the frame's event list or on the
 * growth of the audio file. Whatever belongs to the UI thread is reached through the host's Run
 * and RunUntil, while the audio file can be read from the test's thread.
 */
#include "PlayerPlaybackHelpers.h"

#include "Lumaro/graph/GraphLibrary.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/NetworkNamespace.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace player_test {
namespace {

// The page script's functions; the player and the application object are its named items.
// A failed call throws; play answers its error number (0 when it played).
constexpr wchar_t kPageScript[] = L"function play(item) {"
                                  L"  try { player.Play(item, 0, 0); return 0; } catch (e) { return e.number; }"
                                  L"}"
                                  L"function repeatSingle() { player.repeatsingle = true; }"
                                  L"function pause() { player.Pause(); }"
                                  L"function mount(item) { player.MountImage(item); }"
                                  L"function setVolume(level) { player.SetVolume(level); }"
                                  L"function mute() { player.Mute(); }"
                                  L"function setEqualizerGain(band, gain) { player.SetEqualizerGain(band, gain); }"
                                  L"function stop() { player.Stop(false); }";

// Half a second of stereo float samples at the mixer's 48 kHz.
constexpr std::uintmax_t kWindowBytes = 48000 * 2 * sizeof(float) / 2;

} // namespace

void PlaybackTest::SetUp()
{
    REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    // SDL reads both variables when it opens its audio, so they have to be set before the player
    // exists.
    audioFile = scratch.File("sound.raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", audioFile.c_str(), 1);
    playlist_test::StartHostWithOwnUdn(host, udn, [this]() -> IPlayerServices* {
        // The frame window's graph notifications and queue starts, as the full-screen frame
        // hands them on.
        frameWindow =
            std::make_unique<TestWindow>([this](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
                // The window is made before the player, so a message can arrive while
                // StartedPlayer is still running and the handle is empty.
                if (!player)
                    return std::nullopt;
                // The two messages differ only in the first argument: WM_APP + 1 passes 1 and
                // WM_APP + 2 passes 0.
                if (message == WM_APP + 1 || message == WM_APP + 2) {
                    player->OnGraphEvent(message == WM_APP + 1 ? 1 : 0, 0);
                    return 0;
                }
                if (message == WM_APP + 3) {
                    player->OnSecondGraphEvent();
                    return 0;
                }
                // A queue position the player posted to itself through the frame.
                if (message == WM_APP + 12) {
                    player->PlayQueueIndex(static_cast<LONG>(wParam));
                    return 0;
                }
                return std::nullopt;
            });
        // StartedPlayer is handed this frame, so the window handle has to be in it first.
        frame.frameWindow = frameWindow->Get();
        player = StartedPlayer(frame, osmOverlay);
        // The host gets a bare pointer while the fixture keeps ownership, which is why TearDown
        // lets go of the host before the player.
        return static_cast<IPlayerServices*>(player.get());
    });
    ASSERT_TRUE(host);
    frame.app = host->App();
    // An ASSERT in here leaves only the lambda, but the fatal failure it records still keeps the
    // test body from running.
    host->Run([&] {
        RegisterLumaroUIExtTypeLibrary();
        script = std::make_unique<ScriptFixture>();
        script->site->items[L"player"] = static_cast<ILumaroPlayer*>(player.get());
        script->site->items[L"lumaro"] = ComPtr<IUnknown>(host->App());
        ASSERT_EQ(script->engine->AddNamedItem(L"player", SCRIPTITEM_ISVISIBLE), S_OK);
        ASSERT_EQ(script->engine->AddNamedItem(L"lumaro", SCRIPTITEM_ISVISIBLE), S_OK);
        ASSERT_EQ(script->engine->AddTypeLib(LIBID_LumaroUIExt, 1, 0, 0), S_OK);
        ASSERT_EQ(script->Parse(kPageScript), S_OK);
        ASSERT_EQ(script->Start(), S_OK);
    });
}

// Runs even when SetUp ended early, hence the null checks. The script goes first because its named
// items point at the player, then the player is stopped while its frame window still exists, and
// the player itself is released only once the host is gone.
void PlaybackTest::TearDown()
{
    if (host) {
        host->RunOutsideWaits([&] {
            // The collected script errors live in the script's site, so they are checked before
            // the reset destroys it.
            if (script) {
                EXPECT_TRUE(script->site->errors.empty());
            }
            script.reset();
            if (player)
                Player::Stop(player.get());
            frameWindow.reset();
        });
        host.reset();
    }
    player.reset();
    ::unsetenv("SDL_DISKAUDIOFILE");
}

// Only the file on disk changes; the library entry keeps its recorded data. The copy has to
// overwrite because the fixture track already has a file there.
void PlaybackTest::MakeTone(const char* file, int seconds)
{
    const std::string made = Tone(file, seconds);
    std::filesystem::copy_file(made, services_test::ContentLibrary::Get().MediaPath(file),
                               std::filesystem::copy_options::overwrite_existing);
}

// The title also names the file, so it must be usable as a file name. If ffmpeg fails, the
// function returns before the import and filmId keeps its earlier value.
void PlaybackTest::AddFilm(const wchar_t* title, int seconds)
{
    const std::string path = scratch.File(WideToUtf8(title) + ".mp4");
    const std::string length = std::to_string(seconds);
    // Five frames a second, each second starting with a key frame, so that a seek lands
    // on the second asked for.
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=blue:size=160x120:rate=5:duration=" + length
                                        + " -f lavfi -i sine=frequency=440:sample_rate=8000:duration=" + length
                                        + " -c:v libx264 -preset ultrafast -g 5 -pix_fmt yuv420p -c:a aac '" + path
                                        + "'"));
    // Its length as the scanner records it, "h:mm:ss.fff".
    char duration[32];
    // For 320 seconds this gives 0 hours, 320 / 60 % 60 = 5 minutes and 320 % 60 = 20 seconds:
    // "0:05:20.000".
    std::snprintf(duration, sizeof duration, "%d:%02d:%02d.000", seconds / 3600, seconds / 60 % 60, seconds % 60);
    services_test::ContentLibrary& library = services_test::ContentLibrary::Get();
    filmId =
        library_test::Import(library.Store(), library.Id(L"Songs"), false, L"object.item.videoItem.movie",
                             {{L"dc:title", title},
                              {L"res",
                               Utf8ToWide(path),
                               {{L"protocolInfo", L"http-get:*:video/mp4:*"}, {L"duration", Utf8ToWide(duration)}}}});
    ASSERT_GE(filmId, 0);
}

// Stores the resource text as given, makes no file for it and records no duration. The id is not
// checked here, so the caller has to test for a negative one.
std::int64_t PlaybackTest::AddItem(const wchar_t* className, const wchar_t* title, const std::wstring& resource,
                                   const wchar_t* protocol)
{
    services_test::ContentLibrary& library = services_test::ContentLibrary::Get();
    return library_test::Import(library.Store(), library.Id(L"Songs"), false, className,
                                {{L"dc:title", title}, {L"res", resource, {{L"protocolInfo", protocol}}}});
}

ComPtr<ISearchResultItem> PlaybackTest::ItemOf(std::int64_t id)
{
    // A missing object is recorded as a failure but still returned empty, so callers assert on the
    // item before using it.
    ComPtr<ISearchResultItem> item = host->ItemById(std::to_wstring(id));
    EXPECT_TRUE(item) << id;
    return item;
}

std::string PlaybackTest::Tone(const char* name, int seconds)
{
    const std::string path = scratch.File(name);
    EXPECT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration="
                                        + std::to_string(seconds) + " -ac 2 -c:a libmp3lame '" + path + "'"));
    return path;
}

// Needs a successful AddFilm first; until then filmId is -1.
ComPtr<ISearchResultItem> PlaybackTest::Film()
{
    return ItemOf(filmId);
}

// The server's udn, a colon and the object id, the same form under which the resume tests look up
// stored playback data.
std::wstring PlaybackTest::MediaIdOf(const wchar_t* title) const
{
    return udn + L":" + std::to_wstring(services_test::ContentLibrary::Get().Id(title));
}

Variant PlaybackTest::CallScript(const wchar_t* function, std::vector<Variant> arguments)
{
    Variant result;
    // Arguments and result are captured by reference, which works because Run returns only after
    // the call is done. A failed call is recorded and leaves the result empty.
    host->Run([&] { EXPECT_EQ(script->CallGlobal(function, std::move(arguments), &result), S_OK) << function; });
    return result;
}

std::vector<std::wstring> PlaybackTest::Events()
{
    std::vector<std::wstring> events;
    // The frame appends to this list on the UI thread, so it is copied there rather than read from
    // the test's thread.
    host->Run([&] { events = frame.events; });
    return events;
}

void PlaybackTest::ForgetEvents()
{
    host->Run([&] { frame.events.clear(); });
}

// Counts the whole list, including events fired before the call, so ForgetEvents belongs before
// the action whose events are awaited.
bool PlaybackTest::RunUntilEvent(const wchar_t* name, int count)
{
    return host->RunUntil(
        [&] { return std::count(frame.events.begin(), frame.events.end(), std::wstring(name)) >= count; });
}

bool PlaybackTest::RunUntilNotStarting()
{
    return host->RunUntil([&] {
        // Starts as true so that a getter that fails without writing keeps the wait going instead
        // of ending it.
        VARIANT_BOOL starting = VARIANT_TRUE;
        player->get_startingplay(&starting);
        return starting == VARIANT_FALSE;
    });
}

std::uintmax_t PlaybackTest::AudioBytes() const
{
    // The error overload makes a file that does not exist yet count as 0 bytes instead of
    // throwing.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(audioFile, error);
    return error ? 0 : size;
}

double PlaybackTest::Rms(std::uintmax_t from, std::uintmax_t bytes) const
{
    std::ifstream file(audioFile, std::ios::binary);
    // Rounds down to a whole float, so that 10 becomes 8; a start inside a float would turn every
    // sample into nonsense.
    file.seekg(static_cast<std::streamoff>(from / sizeof(float) * sizeof(float)));
    std::vector<float> samples(bytes / sizeof(float));
    file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    // Keeps only what was really read. A range past the end of the file, or a missing file, leaves
    // fewer samples or none.
    samples.resize(static_cast<std::size_t>(file.gcount()) / sizeof(float));
    // The output fills itself with silence where the player fell behind (a loaded
    // machine): runs of exact zeros of a millisecond or more are left out, so that the
    // level is the level of what was played. All silent gives 0.
    constexpr std::size_t kGapSamples = 96;
    double sum = 0;
    std::size_t counted = 0;
    // Each pass takes one run of zeros or one non-zero sample. Shorter runs count as sound: 0.5,
    // 0, 0, 0.5 gives a sum of 0.5 over 4 samples, about 0.35. With 96 zeros in the middle they
    // are skipped and the level is 0.5.
    for (std::size_t i = 0; i < samples.size();) {
        std::size_t zeros = 0;
        while (i + zeros < samples.size() && samples[i + zeros] == 0.0f)
            ++zeros;
        if (zeros >= kGapSamples) {
            i += zeros;
            continue;
        }
        for (const std::size_t end = i + std::max<std::size_t>(zeros, 1); i < end; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        counted += std::max<std::size_t>(zeros, 1);
    }
    return counted == 0 ? 0 : std::sqrt(sum / static_cast<double>(counted));
}

double PlaybackTest::LevelAfterChange()
{
    // Leaves out one window so that sound buffered before the change can drain. With 1,000,000
    // bytes written and a window of 192,000, the wait lasts until 1,384,000 and the level is taken
    // from 1,192,000 onwards.
    const std::uintmax_t from = AudioBytes() + kWindowBytes;
    EXPECT_TRUE(host->RunUntil([&] { return AudioBytes() >= from + kWindowBytes; }));
    return Rms(from, kWindowBytes);
}
}
