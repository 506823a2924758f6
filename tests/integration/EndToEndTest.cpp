// The real main program as `make run` starts it (lumaro-serve --ui over fresh folders), on
// an X server of its own (xvfb-run), in a private network namespace, with SDL's disk audio
// driver writing what the program plays into a file, over a library of two albums of tone
// MP3s with covers of one colour each, pictures of one colour each, a video, a DVD folder
// and a CD image in drives of their own, and a second media server on the private network
// (EndToEndMedia.h, ToneServer.h). In the window of the page's size where its user left
// it, keys typed as a user types them (xdotool) walk the default skin: home, Music, the
// albums, the first album, its first track; the now-playing page then shows that track's
// title as the engine draws it and the file receives its tone, and the play queue marks
// its row; the play-pause key silences it and brings it
// back, the next key plays the other track's tone, shows its title and moves the mark;
// Back returns through every page to the home page; the settings' language switch changes
// the home page's texts. Stop ends the album; the pictures menu shows the pictures in a
// slideshow, their colours in title order at the window's centre, until the show ends on
// the pictures menu by itself; the video plays full screen (its tone); the discs page plays
// the DVD's menu (its colour, its silence) and, on OK, its title (its colour, its tone) and
// the CD's first track (its tone); the network page lists the other server, whose folders
// lead to its track (its tone). Power (Alt+F4) ends the run with code 0 and no process
// left. No key leads to a missing page any more: the engine's own
// rendering shows the skin's navigation error page for one before the program starts.
// A second run, the program's first start on a 1920 x 1080 screen, opens full screen in the Direct3D display
// method and plays the video full screen and fast, and the DVD's menu and title.
// Pages are told apart by what the window shows: the engine's own rendering of a page
// (the page harness, with the build's program folder), or the window's picture when the
// page was first shown.
// Every step waits for what it checks, all in one program run: a start of the sanitizer
// build costs minutes on a loaded machine.
#include <gtest/gtest.h>

#include "Lumaro/ui/pages/Page.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "common/ProductKeyValues.h"
#include "common/Settings.h"
#include "idl/LumaroUIControls.h"
#include "integration/DiskAudio.h"
#include "integration/EndToEndMedia.h"
#include "integration/IntegrationHelpers.h"
#include "integration/ServerScreen.h"
#include "integration/ToneServer.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/DvdDiscs.h"
#include "support/MediaTools.h"
#include "support/PrivateBus.h"
#include "support/ProgramRun.h"
#include "support/XServerRun.h"
#include "support/page_harness/PageHarness.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace integration;
using namespace std::chrono_literals;

// The main program's start under the sanitizers opens the library, the network services
// and two engines: minutes on a loaded machine.
constexpr auto kStartLimit = std::chrono::milliseconds(240s);
// A step's page, picture or sound.
constexpr auto kStepLimit = std::chrono::milliseconds(90s);
// How often a wait reads the window back: a picture costs the processor the program needs.
constexpr auto kPictureStep = std::chrono::milliseconds(250);
// The whole run on the X server.
constexpr auto kRunLimit = std::chrono::milliseconds(800s);

// The window shows the pages at their layout size: screen pixels are page pixels.
constexpr int kPageWidth = 640;
constexpr int kPageHeight = 480;
constexpr std::size_t kPagePixels = std::size_t(kPageWidth) * std::size_t(kPageHeight);
// The software run's user left the program in a window of the page's size at the centre
// of the X server's usual screen; the Direct3D run starts for the first time, full screen
// on a 1920 x 1080 television.
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
constexpr int kTelevisionWidth = 1920;
constexpr int kTelevisionHeight = 1080;
// A pixel matches another when no channel differs by more than this.
constexpr int kChannelTolerance = 24;

// One generated track: a tone of its own frequency.
struct Track {
    const char* title;
    int number;
    double frequency;
    int seconds;
};
struct Album {
    const char* title;
    // The plain colour of its folder.jpg, 0xRRGGBB.
    std::uint32_t cover;
    Track tracks[2];
};
// The tracks that play last long enough for every step of the now-playing page; the other
// album's are only listed. The first album's name and its folder (with the cover the
// cache names after it) carry accents, and sort first as "Alpha" would.
constexpr Album kAlbums[] = {
    {"Álpha Tönes", 0xFF00FF, {{"Alpha One", 1, 440, 240}, {"Alpha Two", 2, 660, 240}}},
    {"Beta Tones", 0x00A000, {{"Beta One", 1, 550, 5}, {"Beta Two", 2, 770, 5}}},
};
constexpr const char* kArtist = "Tone Artist";
// A cover shows when this many pixels of the window have its colour.
constexpr int kCoverPixels = 300;

bool Near(std::uint32_t a, std::uint32_t b, int tolerance = kChannelTolerance)
{
    for (const int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    }
    return true;
}

// How a window's picture stands to two pictures of pages that differ: of the pixels where
// they differ, how many the window shows as the expected one does.
struct Likeness {
    std::size_t differing = 0;
    std::size_t matched = 0;
    bool Holds() const { return differing >= 30 && matched * 4 >= differing * 3; }
    std::string Describe() const
    {
        return std::to_string(matched) + " of the " + std::to_string(differing) + " telling pixels match";
    }
};

Likeness Compare(const std::vector<std::uint32_t>& window, const std::vector<std::uint32_t>& expected,
                 const std::vector<std::uint32_t>& other)
{
    Likeness likeness;
    if (window.empty() || window.size() != expected.size() || window.size() != other.size())
        return likeness;
    for (std::size_t i = 0; i < window.size(); ++i) {
        if (Near(expected[i], other[i]))
            continue;
        ++likeness.differing;
        likeness.matched += Near(window[i], expected[i]) ? 1 : 0;
    }
    return likeness;
}

// The share of pixels that differ between two pictures of one size.
double DifferentShare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    if (a.empty() || a.size() != b.size())
        return 1.0;
    std::size_t different = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        different += Near(a[i], b[i]) ? 0 : 1;
    return double(different) / double(a.size());
}

int PixelsOfColour(const std::vector<std::uint32_t>& pixels, std::uint32_t colour)
{
    int count = 0;
    for (const std::uint32_t pixel : pixels)
        count += Near(pixel, colour, 40) ? 1 : 0;
    return count;
}

// The play queue's mark of the row that plays (the theme's "playmark" picture, a green of
// its own) as the window shows it: how many of its pixels there are and their mean row.
constexpr std::uint32_t kPlayingMarkColour = 0x4CD964;
// The mark shows when this many pixels of the window have its colour.
constexpr int kPlayingMarkPixels = 30;
struct PlayingMark {
    int pixels = 0;
    double row = 0;
};

PlayingMark PlayingMarkOf(const std::vector<std::uint32_t>& picture)
{
    PlayingMark mark;
    double rows = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        if (!Near(picture[i], kPlayingMarkColour, 40))
            continue;
        ++mark.pixels;
        rows += double(i / std::size_t(kPageWidth));
    }
    mark.row = mark.pixels ? rows / mark.pixels : 0;
    return mark;
}

// The video's time that the window (so many pixels wide) shows (the time played is the
// video's bar over its width), in seconds; -1 when the window shows none of the video.
double VideoSecondsShown(const std::vector<std::uint32_t>& picture, int width)
{
    int widest = 0;
    int longestBar = 0;
    for (std::size_t row = 0; (row + 1) * width <= picture.size(); ++row) {
        int video = 0;
        int bar = 0;
        for (std::size_t column = 0; column < std::size_t(width); ++column) {
            const std::uint32_t pixel = picture[row * width + column];
            bar += Near(pixel, kVideoBarColour, 40) ? 1 : 0;
            video += Near(pixel, kVideoColour, 40) ? 1 : 0;
        }
        widest = std::max(widest, video + bar);
        longestBar = std::max(longestBar, bar);
    }
    return widest < width / 4 ? -1 : double(longestBar) / widest * kVideoSeconds;
}

// The engine's own pictures of the default skin's pages, drawn by the page harness as the
// software display method draws them (0xRRGGBB, top row first); empty where it could not.
struct EngineReferences {
    std::vector<std::uint32_t> mainEnglish;
    std::vector<std::uint32_t> mainGerman;
    // The navigation error page for a page that does not exist, in German.
    std::vector<std::uint32_t> navigationError;
    // The now-playing page with each title of the first album in its "title" text.
    std::vector<std::uint32_t> playingFirst;
    std::vector<std::uint32_t> playingSecond;
    // The drawing process's exit code: 0, or the step that failed (1 the start, 2 the
    // title of nowplaying.page, 3 the file, 4 the navigation error page, 5 the navigation
    // to nowplaying.page).
    int exitCode = -1;
};

enum ReferenceStep { kMainEnglish, kMainGerman, kNavigationError, kPlayingFirst, kPlayingSecond, kSteps };

// Draws the references in a process of their own (a device reads its platform once per
// process) and leaves them in the file, picture after picture.
EngineReferences DrawReferences(const std::string& file)
{
    const int child = RunChild([&] {
        unsetenv("DISPLAY");
        // Its interface sounds stay out of the program's audio file.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        page_harness::PageHarness harness(kPageWidth, kPageHeight);
        const HRESULT started = harness.StartInstalledSkin(0, kPageWidth, kPageHeight);
        if (started != S_OK)
            return 1;
        harness.Run([&] {
            harness.Engine().Frame().SetViewport(false, 1, 4.0f / 3, kPageWidth, kPageHeight, kPageWidth, kPageHeight,
                                                 kPageWidth, kPageHeight);
            harness.Engine().Frame().CreateGdiSurfaces();
            harness.Engine().Frame().SetDevice(nullptr);
            harness.Engine().Resources().SetLanguage(L"English");
            harness.Engine().ShowOSD(VARIANT_TRUE);
        });
        std::ofstream out(file, std::ios::binary);
        const auto draw = [&] {
            // Two seconds of ticks: every fade and slide is over.
            for (int tick = 0; tick < 30; ++tick)
                harness.Tick(66);
            std::vector<std::uint32_t> pixels = harness.Render();
            pixels.resize(kPagePixels);
            out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 4));
        };
        // As a page script navigates: the page loads on the engine's worker, and the page
        // shown next (the navigation error page for a missing one) comes with a tick.
        const auto navigate = [&](const wchar_t* page, const wchar_t* shown) {
            harness.Run([&] {
                harness.Engine().Pages().Navigate(Bstr(page).Get(), Variant(), Variant(), Variant(), VARIANT_FALSE,
                                          VARIANT_TRUE);
            });
            return WaitUntil(
                [&] {
                    harness.Tick(66);
                    Bstr current;
                    harness.Run([&] { harness.Engine().Pages().GetCurrentPage(&current); });
                    return current.view() == shown;
                },
                std::chrono::seconds(30));
        };
        draw();
        harness.Run([&] { harness.Engine().Resources().SetLanguage(L"German"); });
        draw();
        if (!navigate(L"missing.page", L"naverr.page"))
            return 4;
        draw();
        harness.Run([&] { harness.Engine().Resources().SetLanguage(L"English"); });
        if (!navigate(L"nowplaying.page", L"nowplaying.page"))
            return 5;
        for (const Track& track : kAlbums[0].tracks) {
            HRESULT shown = E_FAIL;
            harness.Run([&] {
                OsdEngine& engine = harness.Engine();
                const int current = engine.Pages().CurrentIndex();
                Page* page = current >= 0 ? engine.Pages().StackEntry(std::size_t(current))->page : nullptr;
                ComPtr<ILumaroControl> control;
                ComPtr<ILumaroText> text;
                if (page && SUCCEEDED(page->GetControl(L"title", &control)) && SUCCEEDED(control.As(&text)))
                    shown = text->SetText(Bstr(Utf8ToWide(track.title)).Get());
            });
            if (FAILED(shown))
                return 2;
            draw();
        }
        return out.good() ? 0 : 3;
    });
    std::vector<std::vector<std::uint32_t>> pictures(kSteps);
    std::ifstream in(file, std::ios::binary);
    for (std::vector<std::uint32_t>& picture : pictures) {
        picture.resize(kPagePixels);
        in.read(reinterpret_cast<char*>(picture.data()), std::streamsize(picture.size() * 4));
        if (!in)
            picture.clear();
        for (std::uint32_t& pixel : picture)
            pixel &= 0xFFFFFFu;
    }
    // A child that stopped early left the pictures up to its failure.
    return {pictures[kMainEnglish],  pictures[kMainGerman],    pictures[kNavigationError],
            pictures[kPlayingFirst], pictures[kPlayingSecond], child};
}

// The two albums in the media folder: tagged tone MP3s and a folder.jpg each.
bool MakeLibrary(const std::string& media)
{
    for (const Album& album : kAlbums) {
        const std::string folder = media + "/" + album.title;
        std::filesystem::create_directories(folder);
        char colour[16];
        std::snprintf(colour, sizeof colour, "0x%06X", unsigned(album.cover));
        if (!test_support::RunFfmpeg(std::string("-f lavfi -i color=c=") + colour + ":s=160x160:d=0.1 -frames:v 1 '"
                                     + folder + "/folder.jpg'"))
            return false;
        for (const Track& track : album.tracks) {
            const std::string arguments = "-f lavfi -i sine=frequency=" + std::to_string(int(track.frequency))
                + ":sample_rate=44100:duration=" + std::to_string(track.seconds)
                + " -ac 2 -c:a libmp3lame -b:a 64k -metadata title='" + track.title + "' -metadata artist='" + kArtist
                + "' -metadata album='" + album.title + "' -metadata track=" + std::to_string(track.number) + " '"
                + folder + "/" + std::to_string(track.number) + " " + track.title + ".mp3'";
            if (!test_support::RunFfmpeg(arguments))
                return false;
        }
    }
    return true;
}

class EndToEndTest : public ::testing::Test {
protected:
    // The program's own log and lumaro-serve's output, for a failure's message.
    std::string Logs() const
    {
        return library_.Output() + "\n--- Lumaro.log\n" + test_support::ReadText(library_.DataFolder() + "Lumaro.log");
    }

    // Types the key into the program's window.
    void Type(const std::string& key)
    {
        const std::string error = TypeKey(window_, key);
        ASSERT_TRUE(error.empty()) << error;
    }

    // The size of the pictures the checks read: every step-th pixel of every step-th row
    // of the window.
    int SampledWidth() const { return width_ / step_; }
    int SampledHeight() const { return height_ / step_; }
    // The index of the window's centre pixel.
    std::size_t Centre() const { return std::size_t(SampledHeight() / 2) * SampledWidth() + SampledWidth() / 2; }

    std::vector<std::uint32_t> Capture()
    {
        std::optional<WindowPicture> picture = screen_.Capture();
        if (!picture || picture->width != width_ || picture->height != height_)
            return {};
        window_ = picture->window;
        if (step_ == 1)
            return std::move(picture->pixels);
        std::vector<std::uint32_t> sampled;
        sampled.reserve(std::size_t(SampledWidth()) * std::size_t(SampledHeight()));
        for (int row = 0; row < SampledHeight(); ++row)
            for (int column = 0; column < SampledWidth(); ++column)
                sampled.push_back(picture->pixels[std::size_t(row * step_) * width_ + std::size_t(column * step_)]);
        return sampled;
    }

    // The window's picture once it differs from the one before in more than the share of
    // its pixels (another page shows, or the focus moved) and holds still; empty when it
    // does not come.
    std::vector<std::uint32_t> NextPicture(const std::vector<std::uint32_t>& before, double share = 0.01)
    {
        std::vector<std::uint32_t> previous;
        std::vector<std::uint32_t> now;
        const auto changed = [&] {
            return DifferentShare(now, before) > share && DifferentShare(now, previous) < 0.003;
        };
        WaitUntil(
            [&] {
                previous = std::move(now);
                now = Capture();
                return changed();
            },
            kStepLimit, kPictureStep);
        return changed() ? now : std::vector<std::uint32_t>{};
    }

    // Waits until the window shows the expected page rather than the other; what it
    // showed last.
    Likeness WaitForPage(const std::vector<std::uint32_t>& expected, const std::vector<std::uint32_t>& other)
    {
        Likeness likeness;
        WaitUntil(
            [&] {
                likeness = Compare(Capture(), expected, other);
                return likeness.Holds();
            },
            kStepLimit, kPictureStep);
        return likeness;
    }

    // Waits until the disk audio file receives the tone (or silence, with 0) since the
    // step.
    bool WaitForSound(double frequency)
    {
        return WaitUntil(
            [&] {
                audio_.Poll();
                return frequency > 0 ? audio_.Tone(frequency) : audio_.Silent();
            },
            kStepLimit);
    }

    // The window's picture once its centre shows the colour; empty when it does not come.
    std::vector<std::uint32_t> CentreShowing(std::uint32_t colour)
    {
        std::vector<std::uint32_t> picture;
        const auto shows = [&] { return !picture.empty() && Near(picture[Centre()], colour, 40); };
        WaitUntil(
            [&] {
                picture = Capture();
                return shows();
            },
            kStepLimit, kPictureStep);
        return shows() ? picture : std::vector<std::uint32_t>{};
    }

    // As NextPicture, once the window has also held still for a second: a page whose rows
    // come after it shows, from a search of the library or of another server that still
    // runs (its list takes the focus with its first rows; a key before them finds none).
    std::vector<std::uint32_t> SettledPicture(const std::vector<std::uint32_t>& before)
    {
        std::vector<std::uint32_t> now = NextPicture(before);
        int still = 0;
        WaitUntil(
            [&] {
                std::vector<std::uint32_t> next = Capture();
                still = DifferentShare(next, now) < 0.001 ? still + 1 : 0;
                now = std::move(next);
                return still >= 4;
            },
            kStepLimit, kPictureStep);
        return still >= 4 && DifferentShare(now, before) > 0.01 ? now : std::vector<std::uint32_t>{};
    }

    // The order in which the window's centre showed the colours (their indexes), until it
    // showed `count` of them one after another or the step's time was up.
    std::vector<std::size_t> CentreColours(const std::vector<std::uint32_t>& colours, std::size_t count)
    {
        std::vector<std::size_t> shown;
        WaitUntil(
            [&] {
                const std::vector<std::uint32_t> picture = Capture();
                if (picture.empty())
                    return false;
                const std::uint32_t centre = picture[Centre()];
                for (std::size_t index = 0; index < colours.size(); ++index) {
                    if (Near(centre, colours[index], 40) && (shown.empty() || shown.back() != index))
                        shown.push_back(index);
                }
                return shown.size() >= count;
            },
            kStepLimit, kPictureStep);
        return shown;
    }

    // The settings of a run: the display method, taken as it stands; the program's log; no
    // interface sounds (the disk audio file holds the player's sound alone) and no
    // animations (the pictures hold still at once); and the run's own.
    void WriteSettings(DWORD displayMethod, std::initializer_list<std::pair<const wchar_t*, DWORD>> own = {})
    {
        std::vector<std::tuple<HKEY, const wchar_t*, DWORD>> settings{
            {HKEY_CURRENT_USER, L"Profile1DisplayMethod", displayMethod},
            {HKEY_CURRENT_USER, L"Profile1DeviceChecked", 1},
            {HKEY_CURRENT_USER, L"DisableSound", 1},
            {HKEY_CURRENT_USER, L"DisableAnimation", 1},
            {HKEY_LOCAL_MACHINE, L"LumaroLog", 1}};
        for (const auto& [name, value] : own)
            settings.emplace_back(HKEY_CURRENT_USER, name, value);
        for (const auto& [hive, name, value] : settings)
            ASSERT_EQ(settings_test::WriteDword(hive, name, value), ERROR_SUCCESS) << WideToUtf8(name);
    }

    // The video in the library's folder "Videos".
    void MakeVideo()
    {
        std::filesystem::create_directories(library_.Media() + "/Videos");
        ASSERT_TRUE(MakeTimedVideo(library_.Media() + "/Videos/" + kVideoTitle + ".mp4"))
            << "ffmpeg could not make the video";
    }

    // The program on the X server, the pointer out of the way.
    void StartOnScreen()
    {
        ASSERT_TRUE(screen_.Open());
        const std::string pointer = Xdotool({"mousemove", "0", "0"});
        ASSERT_TRUE(pointer.empty()) << pointer;
        ASSERT_TRUE(library_.Start({}, {"--ui"})) << Logs();
    }

    // Waits until the run's media server, from the library the scanner fills, finds every
    // title among the items of the class.
    void WaitForLibrary(const char* itemClass, const std::vector<std::string>& titles)
    {
        const std::string answer = library_.Folder() + "/search.xml";
        const std::string criteria = std::string("upnp:class derivedfrom \"") + itemClass + "\"";
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (!PostContentDirectoryAction("Search", SearchArguments(criteria), answer))
                    return false;
                const std::string found = test_support::ReadText(answer);
                return std::all_of(titles.begin(), titles.end(),
                                   [&](const std::string& title) { return found.find(title) != std::string::npos; });
            },
            kStartLimit, std::chrono::seconds(1)))
            << "the library lacks titles: " << test_support::ReadText(answer) << "\n"
            << Logs();
    }

    // Select on the focused video of the videos page plays it full screen: the window's
    // centre shows its colour and the file receives its tone. Fast forward (ctrl+Right)
    // then grows its time bar faster than real time (twice it where the machine keeps up),
    // from the first picture after the key until the bar has grown by a third of the
    // video. Stop returns to the videos page.
    void PlayVideoAtTwiceItsSpeedAndStop(const std::vector<std::uint32_t>& videos)
    {
        audio_.Forget();
        ASSERT_NO_FATAL_FAILURE(Type("Return"));
        ASSERT_FALSE(CentreShowing(kVideoColour).empty()) << "the video's colour at the centre\n" << Logs();
        EXPECT_TRUE(WaitForSound(kVideoTone)) << "the video: " << audio_.Describe() << "\n" << Logs();
        // As a user does, fast forward once the film has been seen to play, not in the
        // first instant of its picture, while the player may still be opening it.
        EXPECT_TRUE(
            WaitUntil([&] { return VideoSecondsShown(Capture(), SampledWidth()) >= 1.0; }, kStepLimit, kPictureStep))
            << Logs();
        ASSERT_NO_FATAL_FAILURE(Type("ctrl+Right"));
        // From the first picture after the key until the bar has grown by a third of the video.
        using Clock = std::chrono::steady_clock;
        Clock::time_point fastFrom{};
        double fastFromSeconds = -1;
        double fastShown = -1;
        Clock::time_point fastShownAt{};
        EXPECT_TRUE(WaitUntil(
            [&] {
                const double shown = VideoSecondsShown(Capture(), SampledWidth());
                const Clock::time_point now = Clock::now();
                if (fastFromSeconds < 0) {
                    fastFromSeconds = shown;
                    fastFrom = now;
                    return false;
                }
                fastShown = shown;
                fastShownAt = now;
                return fastShown >= fastFromSeconds + kVideoSeconds / 3.0;
            },
            kStepLimit, kPictureStep))
            << "the video's time went from " << fastFromSeconds << " s to " << fastShown << " s\n"
            << Logs();
        const double fastRate =
            (fastShown - fastFromSeconds) / std::chrono::duration<double>(fastShownAt - fastFrom).count();
        // Faster than the film plays: the sanitizer build on a loaded machine decodes less
        // than twice real time, so the bar's rate is held only above what play gives.
        EXPECT_GT(fastRate, 1.1) << "the video's time went from " << fastFromSeconds << " s to " << fastShown << " s";
        EXPECT_LT(fastRate, 3.0) << "the video's time went from " << fastFromSeconds << " s to " << fastShown << " s";
        const std::vector<std::uint32_t> video = Capture();
        ASSERT_NO_FATAL_FAILURE(Type("ctrl+s"));
        const Likeness stopped = WaitForPage(videos, video);
        ASSERT_TRUE(stopped.Holds()) << "Stop to the videos page: " << stopped.Describe() << "\n" << Logs();
    }

    // Down on the home page (its focus on "videos") to "discs", and Select: the home page with
    // that focus and the discs page.
    void OpenTheDiscsPage(const std::vector<std::uint32_t>& home, std::vector<std::uint32_t>* homeDiscs,
                          std::vector<std::uint32_t>* discs)
    {
        ASSERT_NO_FATAL_FAILURE(Type("Down"));
        *homeDiscs = NextPicture(home, 0.001);
        ASSERT_FALSE(homeDiscs->empty()) << "Down on the home page moved no focus\n" << Logs();
        ASSERT_NO_FATAL_FAILURE(Type("Return"));
        *discs = NextPicture(*homeDiscs);
        ASSERT_FALSE(discs->empty()) << "Select on \"discs\" showed no other page\n" << Logs();
    }

    // The DVD in a drive folder of its own, outside the library: its disc folder.
    void MakeDvd(std::string* folder)
    {
        const std::string ifo = MakeMenuDvd(library_.Folder() + "/discs/dvd");
        ASSERT_FALSE(ifo.empty()) << "ffmpeg, spumux or dvdauthor could not make the DVD";
        *folder = dvd_test::DiscFolderOf(ifo);
    }

    // Select on the DVD, focused on the discs page, plays its menu: the window's centre
    // shows the menu's colour and, below it, its one button highlighted white, over silence.
    // OK on the button plays the title (its colour and tone); Back stops it and returns to
    // the discs page.
    void PlayTheDvdsMenuAndTitle(const std::vector<std::uint32_t>& discs)
    {
        // The button's middle row: 440 of the 576 rows of the picture, which fills the
        // window's height.
        const std::size_t buttonMiddle = std::size_t(440 * SampledHeight() / 576) * SampledWidth() + SampledWidth() / 2;
        audio_.Forget();
        ASSERT_NO_FATAL_FAILURE(Type("Return"));
        const std::vector<std::uint32_t> dvdPage = NextPicture(discs);
        ASSERT_FALSE(dvdPage.empty()) << "Select on the DVD showed no other page\n" << Logs();
        std::vector<std::uint32_t> menu;
        EXPECT_TRUE(WaitUntil(
            [&] {
                menu = Capture();
                return !menu.empty() && Near(menu[Centre()], kDvdMenuColour, 40)
                    && Near(menu[buttonMiddle], 0xFFFFFF, 40);
            },
            kStepLimit, kPictureStep))
            << "the DVD's menu colour at the centre and its button's white\n"
            << Logs();
        EXPECT_TRUE(WaitForSound(0)) << "the DVD's menu: " << audio_.Describe() << "\n" << Logs();
        audio_.Forget();
        ASSERT_NO_FATAL_FAILURE(Type("Return"));
        EXPECT_TRUE(WaitForSound(kDvdTone)) << "the DVD's title: " << audio_.Describe() << "\n" << Logs();
        EXPECT_FALSE(CentreShowing(kDvdTitleColour).empty()) << "the DVD's title colour at the centre\n" << Logs();
        ASSERT_NO_FATAL_FAILURE(Type("Escape"));
        const Likeness dvdLeft = WaitForPage(discs, dvdPage);
        ASSERT_TRUE(dvdLeft.Holds()) << "Back from the DVD: " << dvdLeft.Describe() << "\n" << Logs();
    }

    // Power ends the program and the run with code 0, leaving no process behind.
    // Another program of the user asks the running program over the session bus, with the
    // shell call README shows, whether its player plays.
    static test_support::ProgramOutput AskWhetherPlaying(const std::string& busAddress)
    {
        return test_support::RunProgram("/usr/bin/busctl",
                                        {"--address=" + busAddress, "call", "org.lumaro.Lumaro", "/org/lumaro/Lumaro",
                                         "org.lumaro.Lumaro.Classes", "Invoke", "ssuav",
                                         "{7383DDC3-A193-46E3-BFB3-9472AC49FB89}", "player.playing", "2", "0"});
    }

    void PowerOff()
    {
        ASSERT_NO_FATAL_FAILURE(Type("alt+F4"));
        EXPECT_EQ(library_.WaitForEnd(), 0) << Logs();
        // Nobody answers for the program on the session bus once it has ended; the bus,
        // which carries the run's environment, ends before the run's processes are counted.
        if (session_) {
            EXPECT_NE(AskWhetherPlaying(session_->Address()).errors.find("org.lumaro.Lumaro"), std::string::npos);
            session_.reset();
        }
        std::vector<std::string> remaining;
        EXPECT_TRUE(WaitUntil([&] {
            remaining = library_.RemainingProcesses();
            return remaining.empty();
        })) << ::testing::PrintToString(remaining);
        EXPECT_EQ(library_.SanitizerReports(), std::vector<std::string>{});
    }

    ServedLibrary library_;
    // The session bus of a run that has one.
    std::optional<test_support::PrivateBus> session_;
    DiskAudio audio_{library_.Folder() + "/audio.raw"};
    folder_test::ScopedEnvironment audioDriver_{"SDL_AUDIODRIVER", "disk"};
    folder_test::ScopedEnvironment audioFile_{"SDL_DISKAUDIOFILE", library_.Folder() + "/audio.raw"};
    // The program and the engine's own rendering draw texts in the same fonts.
    folder_test::ScopedEnvironment fonts_{"FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf"};
    ServerScreen screen_;
    unsigned long window_ = 0;
    // The size the program's window has in the run, and the step of the pixels read.
    int width_ = kPageWidth;
    int height_ = kPageHeight;
    int step_ = 1;
    ToneServer peer_;
};

TEST_F(EndToEndTest, AUserPlaysAnAlbumWalksBackSwitchesTheLanguageAndPowersOff)
{
    LUMARO_RUN_TEST_ON_X_SERVER(kRunLimit);
    // The software display method; a slideshow of three seconds a picture that starts no
    // music behind it.
    ASSERT_NO_FATAL_FAILURE(WriteSettings(0,
                                          {{L"SlideShowDelay", 3},
                                           {L"SlideShowMusic", 0},
                                           {L"WindowX", (kScreenWidth - kPageWidth) / 2},
                                           {L"WindowY", (kScreenHeight - kPageHeight) / 2},
                                           {L"WindowW", kPageWidth},
                                           {L"WindowH", kPageHeight}}));
    ASSERT_TRUE(MakeLibrary(library_.Media())) << "ffmpeg could not make the library";
    // The pictures and the video in folders of the library; the DVD folder and the CD image
    // outside it, in drives of their own; the other server on the network.
    ASSERT_TRUE(MakeColourPictures(library_.Media() + "/Pictures")) << "ffmpeg could not make the pictures";
    ASSERT_NO_FATAL_FAILURE(MakeVideo());
    std::string dvd;
    ASSERT_NO_FATAL_FAILURE(MakeDvd(&dvd));
    const test_support::CdImage cd = MakeToneCd(library_.Folder() + "/discs/cd");
    ASSERT_FALSE(cd.cuePath.empty()) << "ffmpeg could not make the CD image";
    ASSERT_EQ(settings_test::WriteString(HKEY_CURRENT_USER, L"VirtualDrives", Utf8ToWide(dvd + ";" + cd.cuePath)),
              ERROR_SUCCESS);
    ASSERT_TRUE(peer_.Start()) << "the other media server did not start: " << peer_.Output();
    const EngineReferences engine = DrawReferences(library_.Folder() + "/engine-pictures");
    ASSERT_FALSE(engine.mainEnglish.empty() || engine.mainGerman.empty())
        << "the page harness could not draw the home page: " << engine.exitCode;
    ASSERT_FALSE(engine.navigationError.empty()) << "the skin shows no naverr.page for a missing page";
    // The user's session bus, where other programs reach the running program.
    session_.emplace();
    ASSERT_TRUE(session_->Ready());
    const folder_test::ScopedEnvironment sessionBus("DBUS_SESSION_BUS_ADDRESS", session_->Address());
    ASSERT_NO_FATAL_FAILURE(StartOnScreen());

    // The home page shows as the engine draws it, and the library holds both albums.
    std::vector<std::uint32_t> home;
    ASSERT_TRUE(WaitUntil(
        [&] {
            home = Capture();
            return DifferentShare(home, engine.mainEnglish) < 0.01;
        },
        kStartLimit, kPictureStep))
        << "different pixels " << DifferentShare(home, engine.mainEnglish) << "\n"
        << Logs();
    std::vector<std::string> titles;
    for (const Album& album : kAlbums) {
        for (const Track& track : album.tracks)
            titles.push_back(track.title);
    }
    ASSERT_NO_FATAL_FAILURE(WaitForLibrary("object.item.audioItem", titles));

    // Home -> Music (the focus starts on "music") -> the albums (one entry down) -> the
    // first album by title -> its first track.
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    const std::vector<std::uint32_t> music = NextPicture(home);
    ASSERT_FALSE(music.empty()) << "Select on \"music\" showed no other page\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("Down"));
    // The page as Back shows it again: the focus on "albums".
    const std::vector<std::uint32_t> musicAlbums = NextPicture(music, 0.001);
    ASSERT_FALSE(musicAlbums.empty()) << "Down on the music page moved no focus\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    std::vector<std::uint32_t> albums = NextPicture(musicAlbums);
    ASSERT_FALSE(albums.empty()) << "Select on \"albums\" showed no other page\n" << Logs();
    // The grid shows both covers (they may come a little after the page).
    EXPECT_TRUE(WaitUntil(
        [&] {
            albums = Capture();
            return PixelsOfColour(albums, kAlbums[0].cover) >= kCoverPixels
                && PixelsOfColour(albums, kAlbums[1].cover) >= kCoverPixels;
        },
        kStepLimit, kPictureStep))
        << "cover pixels: " << PixelsOfColour(albums, kAlbums[0].cover) << " and "
        << PixelsOfColour(albums, kAlbums[1].cover);
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    const std::vector<std::uint32_t> album = NextPicture(albums);
    ASSERT_FALSE(album.empty()) << "Select on the first album showed no other page\n" << Logs();
    audio_.Forget();
    ASSERT_NO_FATAL_FAILURE(Type("Return"));

    // The now-playing page shows the first track's title as the engine draws it and the
    // album's cover, and the first track's tone plays.
    const Track& first = kAlbums[0].tracks[0];
    const Track& second = kAlbums[0].tracks[1];
    ASSERT_FALSE(engine.playingFirst.empty() || engine.playingSecond.empty())
        << "the page harness could not show a title on nowplaying.page: " << engine.exitCode;
    Likeness title = WaitForPage(engine.playingFirst, engine.playingSecond);
    ASSERT_TRUE(title.Holds()) << "the title \"" << first.title << "\": " << title.Describe() << "\n" << Logs();
    ASSERT_TRUE(WaitForSound(first.frequency)) << audio_.Describe() << "\n" << Logs();
    const std::vector<std::uint32_t> playing = Capture();
    EXPECT_GE(PixelsOfColour(playing, kAlbums[0].cover), kCoverPixels);
    EXPECT_LT(PixelsOfColour(playing, kAlbums[1].cover), kCoverPixels);
    // The play queue marks the row of the track that plays.
    PlayingMark firstMark;
    EXPECT_TRUE(WaitUntil(
        [&] {
            firstMark = PlayingMarkOf(Capture());
            return firstMark.pixels >= kPlayingMarkPixels;
        },
        kStepLimit, kPictureStep))
        << "playing-mark pixels: " << firstMark.pixels;
    const test_support::ProgramOutput asked = AskWhetherPlaying(session_->Address());
    EXPECT_EQ(asked.output, "v b true\n") << asked.errors;

    // Play-pause silences the sound and brings the tone back; next plays the second
    // track's tone and shows its title.
    ASSERT_NO_FATAL_FAILURE(Type("ctrl+p"));
    audio_.Forget();
    EXPECT_TRUE(WaitForSound(0)) << "paused: " << audio_.Describe();
    ASSERT_NO_FATAL_FAILURE(Type("ctrl+p"));
    audio_.Forget();
    EXPECT_TRUE(WaitForSound(first.frequency)) << "playing again: " << audio_.Describe();
    ASSERT_NO_FATAL_FAILURE(Type("ctrl+f"));
    audio_.Forget();
    EXPECT_TRUE(WaitForSound(second.frequency)) << "next: " << audio_.Describe() << "\n" << Logs();
    title = WaitForPage(engine.playingSecond, engine.playingFirst);
    EXPECT_TRUE(title.Holds()) << "the title \"" << second.title << "\": " << title.Describe();
    // The mark moves down to the second track's row.
    PlayingMark secondMark;
    EXPECT_TRUE(WaitUntil(
        [&] {
            secondMark = PlayingMarkOf(Capture());
            return secondMark.pixels >= kPlayingMarkPixels && secondMark.row > firstMark.row + 10;
        },
        kStepLimit, kPictureStep))
        << "playing mark of the first track: " << firstMark.pixels << " pixels at row " << firstMark.row
        << ", of the second: " << secondMark.pixels << " at row " << secondMark.row;
    const std::vector<std::uint32_t> nowPlaying = Capture();

    // Back returns along the way the user came, each page as it showed.
    struct Return {
        const char* page;
        const std::vector<std::uint32_t>& picture;
        const std::vector<std::uint32_t>& left;
    };
    for (const Return& step : {Return{"album", album, nowPlaying}, Return{"albums", albums, album},
                               Return{"music", musicAlbums, albums}, Return{"home", home, musicAlbums}}) {
        ASSERT_NO_FATAL_FAILURE(Type("Escape"));
        const Likeness back = WaitForPage(step.picture, step.left);
        ASSERT_TRUE(back.Holds()) << "Back to the " << step.page << " page: " << back.Describe() << "\n" << Logs();
    }

    // The language switch of the settings page: the home page speaks German.
    for (int entry = 0; entry < 5; ++entry)
        ASSERT_NO_FATAL_FAILURE(Type("Down"));
    const std::vector<std::uint32_t> homeSettings = NextPicture(home, 0.001);
    ASSERT_FALSE(homeSettings.empty()) << "Down on the home page moved no focus\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    const std::vector<std::uint32_t> settings = NextPicture(homeSettings);
    ASSERT_FALSE(settings.empty()) << "Select on \"settings\" showed no other page\n" << Logs();
    // Select on "language" (where the page puts the focus) switches to German: the page's
    // own texts change first.
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    const std::vector<std::uint32_t> settingsGerman = NextPicture(settings, 0.001);
    ASSERT_FALSE(settingsGerman.empty()) << "Select on \"language\" changed nothing\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("Escape"));
    // Once the home page shows again (keys typed before go to the page that leaves), the
    // focus goes back up to "music", where the engine's picture has it.
    ASSERT_FALSE(NextPicture(settingsGerman).empty()) << "Back from the settings page showed no other page\n" << Logs();
    for (int entry = 0; entry < 5; ++entry)
        ASSERT_NO_FATAL_FAILURE(Type("Up"));
    const Likeness german = WaitForPage(engine.mainGerman, engine.mainEnglish);
    ASSERT_TRUE(german.Holds()) << "the home page in German: " << german.Describe() << "\n" << Logs();

    const std::vector<std::uint32_t> homeMusic = Capture();

    // Stop ends the album's play (the player closes its audio device: the file stops
    // growing), so that each step below hears its own sound alone.
    ASSERT_NO_FATAL_FAILURE(Type("ctrl+s"));

    // Pictures: home's second entry opens the pictures menu, whose first entry (where its
    // focus starts) shows every picture by title in a slideshow: the window's centre shows
    // their colours in that order. Once the last picture has had its time the show ends
    // and the menu shows again by itself; Back returns to home.
    ASSERT_NO_FATAL_FAILURE(Type("Down"));
    const std::vector<std::uint32_t> homePictures = NextPicture(homeMusic, 0.001);
    ASSERT_FALSE(homePictures.empty()) << "Down on the home page moved no focus\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    const std::vector<std::uint32_t> pictures = NextPicture(homePictures);
    ASSERT_FALSE(pictures.empty()) << "Select on \"pictures\" showed no other page\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    std::vector<std::uint32_t> pictureColours;
    for (const ColourPicture& picture : kPictures)
        pictureColours.push_back(picture.colour);
    const std::vector<std::size_t> slides = CentreColours(pictureColours, std::size(kPictures));
    EXPECT_EQ(slides, (std::vector<std::size_t>{0, 1, 2})) << "the slideshow's colours by index\n" << Logs();
    const std::vector<std::uint32_t> slideshow = Capture();
    const Likeness ended = WaitForPage(pictures, slideshow);
    ASSERT_TRUE(ended.Holds()) << "the pictures page after the slideshow's end: " << ended.Describe() << "\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("Escape"));
    const Likeness pictureHome = WaitForPage(homePictures, pictures);
    ASSERT_TRUE(pictureHome.Holds()) << "Back to the home page: " << pictureHome.Describe() << "\n" << Logs();

    // Videos: home's third entry opens the grid of videos with the focus on the first by
    // title, and Select plays it full screen: the file receives its tone. Stop returns to
    // the grid, and Back to home.
    ASSERT_NO_FATAL_FAILURE(Type("Down"));
    const std::vector<std::uint32_t> homeVideos = NextPicture(homePictures, 0.001);
    ASSERT_FALSE(homeVideos.empty()) << "Down on the home page moved no focus\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    const std::vector<std::uint32_t> videos = SettledPicture(homeVideos);
    ASSERT_FALSE(videos.empty()) << "Select on \"videos\" showed no other page\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(PlayVideoAtTwiceItsSpeedAndStop(videos));
    ASSERT_NO_FATAL_FAILURE(Type("Escape"));
    const Likeness backHome = WaitForPage(homeVideos, videos);
    ASSERT_TRUE(backHome.Holds()) << "Back to the home page: " << backHome.Describe() << "\n" << Logs();

    // Discs: home's fourth entry lists the drives, the DVD folder first and the CD image
    // second. The DVD plays its menu and title, and Back returns to the drives. Select on
    // the CD plays its first track's tone; Stop ends it, and Back returns to the drives and
    // home.
    std::vector<std::uint32_t> homeDiscs;
    std::vector<std::uint32_t> discs;
    ASSERT_NO_FATAL_FAILURE(OpenTheDiscsPage(homeVideos, &homeDiscs, &discs));
    ASSERT_NO_FATAL_FAILURE(PlayTheDvdsMenuAndTitle(discs));
    const std::vector<std::uint32_t> discsDvd = Capture();
    ASSERT_NO_FATAL_FAILURE(Type("Down"));
    const std::vector<std::uint32_t> discsCd = NextPicture(discsDvd, 0.001);
    ASSERT_FALSE(discsCd.empty()) << "Down on the discs page moved no focus\n" << Logs();
    audio_.Forget();
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    EXPECT_TRUE(WaitForSound(kCdTones[0])) << "the CD: " << audio_.Describe() << "\n" << Logs();
    const std::vector<std::uint32_t> cdTracks = NextPicture(discsCd);
    ASSERT_FALSE(cdTracks.empty()) << "Select on the CD showed no other page\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("ctrl+s"));
    for (const Return& step : {Return{"discs", discsCd, cdTracks}, Return{"home", homeDiscs, discsCd}}) {
        ASSERT_NO_FATAL_FAILURE(Type("Escape"));
        const Likeness back = WaitForPage(step.picture, step.left);
        ASSERT_TRUE(back.Holds()) << "Back to the " << step.page << " page: " << back.Describe() << "\n" << Logs();
    }

    // Network: home's fifth entry lists the media servers, this computer's library first
    // and the other server second. Its root's second folder ("Music") and that one's second
    // ("All Music") lead to its track, and Select plays the track's tone. Stop ends it, and
    // Home returns to the home page.
    ASSERT_NO_FATAL_FAILURE(Type("Down"));
    const std::vector<std::uint32_t> homeNetwork = NextPicture(homeDiscs, 0.001);
    ASSERT_FALSE(homeNetwork.empty()) << "Down on the home page moved no focus\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    const std::vector<std::uint32_t> network = NextPicture(homeNetwork);
    ASSERT_FALSE(network.empty()) << "Select on \"network\" showed no other page\n" << Logs();
    std::vector<std::uint32_t> folder = network;
    for (const char* row : {"the other server", "its \"Music\" folder", "its \"All Music\" folder"}) {
        ASSERT_NO_FATAL_FAILURE(Type("Down"));
        const std::vector<std::uint32_t> focused = NextPicture(folder, 0.001);
        ASSERT_FALSE(focused.empty()) << "no second row for " << row << "\n" << Logs() << "\n" << peer_.Output();
        ASSERT_NO_FATAL_FAILURE(Type("Return"));
        folder = SettledPicture(focused);
        ASSERT_FALSE(folder.empty()) << "Select on " << row << " showed no other page\n" << Logs();
    }
    audio_.Forget();
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    EXPECT_TRUE(WaitForSound(kToneServerFrequency)) << "the other server's track: " << audio_.Describe() << "\n"
                                                    << Logs() << "\n"
                                                    << peer_.Output();
    const std::vector<std::uint32_t> peerPlaying = Capture();
    ASSERT_NO_FATAL_FAILURE(Type("ctrl+s"));
    ASSERT_NO_FATAL_FAILURE(Type("Home"));
    const Likeness homeAgain = WaitForPage(homeNetwork, peerPlaying);
    ASSERT_TRUE(homeAgain.Holds()) << "Home: " << homeAgain.Describe() << "\n" << Logs();

    ASSERT_NO_FATAL_FAILURE(PowerOff());
}

// The Direct3D display method (1) in a run of its own, as the program takes a display
// method only at its start, and the program's first start on a 1920 x 1080 television:
// it opens full screen, and the videos page plays the video full screen, and fast forward
// plays it at twice its speed; the discs page plays the DVD's menu and title; both as in
// the software method.
class EndToEndDirect3DTest : public EndToEndTest {
protected:
    // The checks look at areas: a third of the television's pixels in each direction
    // serve them, at a ninth of the processor's time a full read and comparison costs.
    EndToEndDirect3DTest()
    {
        width_ = kTelevisionWidth;
        height_ = kTelevisionHeight;
        step_ = 3;
    }

    // A remote session (one an SSH connection started) runs with the software method.
    folder_test::ScopedEnvironment localSession_{"SSH_CONNECTION", ""};
};

TEST_F(EndToEndDirect3DTest, AVideoPlaysFullScreenAndFastForwardsAndADvdShowsItsMenu)
{
    LUMARO_RUN_TEST_ON_X_SERVER(
        kRunLimit, "-screen 0 " + std::to_string(kTelevisionWidth) + "x" + std::to_string(kTelevisionHeight) + "x24");
    ASSERT_NO_FATAL_FAILURE(WriteSettings(1));
    ASSERT_NO_FATAL_FAILURE(MakeVideo());
    std::string dvd;
    ASSERT_NO_FATAL_FAILURE(MakeDvd(&dvd));
    ASSERT_EQ(settings_test::WriteString(HKEY_CURRENT_USER, L"VirtualDrives", Utf8ToWide(dvd)), ERROR_SUCCESS);
    ASSERT_NO_FATAL_FAILURE(StartOnScreen());

    // The home page once it holds still, and the video in the library.
    const std::vector<std::uint32_t> home = NextPicture({});
    ASSERT_FALSE(home.empty()) << "the window showed no page\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(WaitForLibrary("object.item.videoItem", {kVideoTitle}));

    // Home's third entry opens the grid of videos, its focus on the video.
    ASSERT_NO_FATAL_FAILURE(Type("Down"));
    ASSERT_NO_FATAL_FAILURE(Type("Down"));
    const std::vector<std::uint32_t> homeVideos = NextPicture(home, 0.001);
    ASSERT_FALSE(homeVideos.empty()) << "Down on the home page moved no focus\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(Type("Return"));
    const std::vector<std::uint32_t> videos = SettledPicture(homeVideos);
    ASSERT_FALSE(videos.empty()) << "Select on \"videos\" showed no other page\n" << Logs();
    ASSERT_NO_FATAL_FAILURE(PlayVideoAtTwiceItsSpeedAndStop(videos));

    // Back home, its fourth entry lists the DVD's drive.
    ASSERT_NO_FATAL_FAILURE(Type("Escape"));
    const std::vector<std::uint32_t> homeAgain = NextPicture(videos);
    ASSERT_FALSE(homeAgain.empty()) << "Back from the videos page showed no other page\n" << Logs();
    std::vector<std::uint32_t> homeDiscs;
    std::vector<std::uint32_t> discs;
    ASSERT_NO_FATAL_FAILURE(OpenTheDiscsPage(homeAgain, &homeDiscs, &discs));
    ASSERT_NO_FATAL_FAILURE(PlayTheDvdsMenuAndTitle(discs));
    ASSERT_NO_FATAL_FAILURE(PowerOff());
    // The next start opens full screen again, and the display profile lays its pages out
    // on the skin's 720 design lines, which the 1080-line screen shows larger.
    DWORD fullScreen = 0;
    DWORD lines = 0;
    Settings::GetDword(L"WindowF", 0, &fullScreen);
    Settings::GetDword(L"Profile1TVRes", 0, &lines);
    EXPECT_EQ(fullScreen, 1u);
    EXPECT_EQ(lines, 720u);
}

} // namespace
