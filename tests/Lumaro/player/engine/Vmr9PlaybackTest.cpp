// The Direct3D display method for real: the engine plays a film whose VMR-9 renderer
// joins the frame's render loop (the presentation chain on the surfaceless platform),
// the picture is placed by the picture geometry, read back from the presenter's back
// buffer and grabbed through the frame, and the renderer leaves the loop when the
// engine stops; the player started on that display method shows a film's colour there,
// and its watchdog stops a film whose pictures stop coming; a paused graph on the render
// loop steps frame by frame. The cases run in a child
// process, as the device cases do.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/GraphStepEvents.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/library/items/BrowseItem.h"
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/player/engine/ChainFrameHelpers.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/Bstr.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/ColourClip.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using d3d_test::Failed;
using engine_test::ChainFrame;
using engine_test::Expanded;

// The colour (0xRRGGBB) at the centre of a picture file.
DWORD CentreOfPicture(const std::wstring& path)
{
    std::unique_ptr<Bitmap> picture;
    if (FAILED(Bitmap::FromFile(path, &picture)) || !picture)
        return 0xFFFFFFFF;
    const Rect centre{int(picture->GetWidth()) / 2, int(picture->GetHeight()) / 2, 1, 1};
    BitmapData data{};
    if (FAILED(picture->LockBits(&centre, ImageLockModeRead, PixelFormat32bppARGB, &data)))
        return 0xFFFFFFFF;
    const DWORD pixel = *static_cast<const DWORD*>(data.Scan0) & 0xFFFFFF;
    picture->UnlockBits(&data);
    return pixel;
}

int PlayWideFilmOnTheRenderLoop(const std::wstring& clip, const std::wstring& captureBase)
{
    engine_test::ChainEngine rig;
    if (const int failed = rig.Start())
        return failed;
    engine_test::ChainFrame& frame = rig.frame;
    PlaybackEngine& engine = rig.engine;
    PlayRequest request;
    request.type = prtItem;
    request.path = clip;
    if (FAILED(engine.StartPlay(&request, &frame)))
        return Failed(12, "play");
    DWORD stream = 0;
    if (!frame.OnlyRenderer(&stream))
        return Failed(13, "one renderer attached, none removed");

    // The film, not the black before its first picture, and the frame's grab of the
    // stream is the film's colour.
    engine_test::ShownPicture shown;
    if (const int failed = engine_test::WaitShownAndGrabbed(
            frame, stream, [](DWORD centre) { return centre != 0; }, 0x806040, 14, &shown))
        return failed;
    const std::vector<std::uint32_t>& pixels = shown.pixels;
    const UINT width = shown.width;
    const DWORD film = shown.grabbed;

    // 16:9 on the 4:3 area of 720 x 480: 720 x 360 at y 60, black bars of 60 lines.
    const auto pixel = [&](int x, int y) { return pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF; };
    const DWORD drawn = Expanded(film);
    for (int y : {0, 30, 59, 420, 450, 479}) {
        for (int x : {0, 360, 719}) {
            if (pixel(x, y) != 0) {
                std::fprintf(stderr, "bar pixel (%d, %d) is %06X\n", x, y, pixel(x, y));
                return Failed(17, "black bars");
            }
        }
    }
    for (int y : {60, 120, 240, 360, 419}) {
        for (int x : {0, 360, 719}) {
            if (!d3d_test::Near(pixel(x, y), drawn, 6)) {
                std::fprintf(stderr, "picture pixel (%d, %d) is %06X, expected %06X\n", x, y, pixel(x, y), drawn);
                return Failed(18, "picture between the bars");
            }
        }
    }

    // Command 1 on display method 1 saves the frame's grab.
    BSTR written = nullptr;
    engine.SendCommand(ecCaptureVideo, reinterpret_cast<LONG_PTR>(captureBase.c_str()),
                       reinterpret_cast<LONG_PTR>(&written));
    if (written == nullptr)
        return Failed(19, "capture command");
    const std::wstring saved(BstrView(written));
    SysFreeString(written);
    const DWORD captured = CentreOfPicture(saved);
    if (!d3d_test::Near(captured, film, 12)) {
        std::fprintf(stderr, "captured colour %06X\n", captured);
        return Failed(20, "captured picture");
    }

    // The engine's end closes the graph, stopped, and the renderer leaves the loop.
    engine.StopThreads();
    if (!frame.RendererLeft(stream))
        return Failed(21, "renderer detached at the end");
    return 0;
}

// Hands a graph's VMR-9 renderer to the chain frame's render loop, as the engine's hook
// does.
class ChainRendererHook final : public RendererHook {
public:
    explicit ChainRendererHook(ChainFrame& frame) : frame_(frame) {}
    HRESULT AttachRenderer(IBaseFilter* renderer, DWORD* cookie) override
    {
        return frame_.AddVideoFilter(renderer, cookie);
    }
    HRESULT DetachRenderer(DWORD cookie) override { return frame_.RemoveVideoFilter(cookie); }
    HRESULT SetVideoSize(DWORD cookie, LONG width, LONG height, float aspect) override
    {
        return frame_.SetStreamVideoSize(cookie, width, height, aspect);
    }
    HRESULT GetAspectRatio(DWORD cookie, float* aspect) override { return frame_.GetStreamAspect(cookie, aspect); }
    void AnnounceOverlayMixer(IBaseFilter*) override {}
    void RenderersGone() override {}

private:
    ChainFrame& frame_;
};

// Red for a second, then green, at 25 frames a second: from frame 23, two steps show the
// last red frames and the third the first green one, each on the render loop's stream.
int StepFramesOnTheRenderLoop(const std::wstring& clip)
{
    engine_test::ChainEngine rig;
    if (const int failed = rig.Start())
        return failed;
    ChainFrame& frame = rig.frame;
    graph_test::TestGraphHost host(1);
    ChainRendererHook hook(frame);
    MediaGraph graph(&host, 0x8002, false);
    graph.SetRendererHook(&hook);
    if (FAILED(graph.Open(clip.c_str(), L"", 0)))
        return Failed(12, "open");
    DWORD stream = 0;
    if (!frame.OnlyRenderer(&stream))
        return Failed(13, "one renderer attached, none removed");
    if (!graph.Pause())
        return Failed(14, "pause");
    graph.SetPositions(23 * 10000000LL / 25);
    OAFilterState state = State_Stopped;
    if (graph.Control()->GetState(20000, &state) != S_OK)
        return Failed(15, "paused after the seek");
    // The pause shows frame 23; each step shows the frame after the one on the screen.
    DWORD still = 0;
    if (!frame.GrabbedCentre(stream, &still) || test_support::ColourOfPixel(still) != test_support::ClipColour::Red)
        return Failed(16, "the pause's still");
    int code = 17;
    for (const auto colour :
         {test_support::ClipColour::Red, test_support::ClipColour::Green, test_support::ClipColour::Green}) {
        graph.StepFrame();
        if (!graph_test::StepCompleted(graph))
            return Failed(code, "step completed");
        DWORD centre = 0;
        if (!frame.GrabbedCentre(stream, &centre) || test_support::ColourOfPixel(centre) != colour) {
            std::fprintf(stderr, "stepped picture's centre %06X\n", centre);
            return Failed(code + 1, "stepped picture");
        }
        if (graph.Control()->GetState(0, &state) != S_OK || state != State_Paused)
            return Failed(code + 2, "still paused");
        code += 3;
    }
    graph.Close();
    if (!frame.RendererLeft(stream))
        return Failed(code, "renderer detached at the close");
    return 0;
}

// The player itself started on display method 1 over the chain frame, playing a film
// item.
struct PlayerOnChain {
    // 0 once the film started as video, else the failure's code.
    int PlayFilm(const std::wstring& clip, const std::wstring& dataFolder)
    {
        engine_test::UseNeutralSurfacelessPicture();
        if (FAILED(RegisterGraphLibrary()))
            return Failed(9, "graph library");
        if (FAILED(frame.Start()))
            return Failed(10, "presentation chain");
        PlayerObject* made = nullptr;
        if (FAILED(Player::Create(&frame, &made)))
            return Failed(11, "player");
        player.reset(made);
        if (FAILED(Player::Start(made, osmVMR9, dataFolder, L"", L"")))
            return Failed(12, "player start");
        auto film = std::make_unique<MediaObject>();
        film->name.SetText(L"item");
        film->upnpClass.SetText(L"object.item.videoItem");
        ComPtr<ISearchResultItem> item;
        if (FAILED(film->AddTextElement(L"dc:title", L"Film")) || FAILED(film->AddTextElement(L"res", clip))
            || FAILED(BrowseItem::Create(nullptr, nullptr, std::move(film), item.GetAddressOf())))
            return Failed(13, "film item");
        if (made->Play(item.Get(), adAuto, psmStart) != S_OK || frame.EventCount(L"player.startplayvideo") != 1)
            return Failed(14, "play as video");
        return 0;
    }

    // Waits, as BackBufferShowing does, until the presenter shows the film's colour.
    bool FilmShown()
    {
        UINT width = 0;
        const std::vector<std::uint32_t> pixels = engine_test::BackBufferShowing(
            frame.Presenter(), [](DWORD centre) { return centre != 0; }, &width);
        const size_t middle = size_t(ChainFrame::kHeight / 2) * width + ChainFrame::kWidth / 2;
        const DWORD centre = middle < pixels.size() ? pixels[middle] & 0xFFFFFF : 0;
        // The encoder's rounding as the grab of the other case allows, widened by the range
        // expansion.
        if (!d3d_test::Near(centre, Expanded(0x806040), 16)) {
            std::fprintf(stderr, "presented centre %06X\n", centre);
            return false;
        }
        return true;
    }

    ChainFrame frame;
    std::unique_ptr<PlayerObject, void (*)(PlayerObject*)> player{nullptr, &Player::Destroy};
};

int PlayFilmThroughThePlayer(const std::wstring& clip, const std::wstring& dataFolder)
{
    PlayerOnChain rig;
    if (const int failed = rig.PlayFilm(clip, dataFolder))
        return failed;
    if (!rig.FilmShown())
        return Failed(15, "film's colour on the presenter");
    Player::Stop(rig.player.get());
    return 0;
}

// Every tick below stands for a whole watchdog period, so that each runs the graph's
// failure check.
constexpr DWORD kWatchdogPeriod = 60000;

// A film that keeps drawing, then is paused, is never taken for a failed one.
int KeepPlayingAFilmThatDraws(const std::wstring& clip, const std::wstring& dataFolder)
{
    PlayerOnChain rig;
    if (const int failed = rig.PlayFilm(clip, dataFolder))
        return failed;
    if (!rig.FilmShown())
        return Failed(15, "film's colour on the presenter");
    PlayerObject& player = *rig.player;
    // Ten pictures a second: a second between two checks sees some drawn.
    for (int tick = 0; tick < 2; ++tick) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        player.Tick(kWatchdogPeriod);
    }
    if (player.Pause() != S_OK)
        return Failed(16, "pause");
    for (int tick = 0; tick < 2; ++tick)
        player.Tick(kWatchdogPeriod);
    VARIANT_BOOL playing = VARIANT_FALSE;
    if (rig.frame.EventCount(L"player.playbackfailure") != 0 || FAILED(player.get_playing(&playing))
        || playing == VARIANT_FALSE)
        return Failed(17, "still playing after the checks");
    Player::Stop(&player);
    return 0;
}

// A film whose pictures stop after its first second, while its graph runs on: a check
// after that finds nothing drawn, and the player stops the film and reports the graph's
// failure with the item's path.
int StopAFilmWhosePicturesStop(const std::wstring& clip, const std::wstring& dataFolder)
{
    PlayerOnChain rig;
    if (const int failed = rig.PlayFilm(clip, dataFolder))
        return failed;
    DWORD stream = 0;
    if (!rig.frame.OnlyRenderer(&stream))
        return Failed(15, "one renderer attached");
    if (!rig.FilmShown())
        return Failed(16, "film's colour on the presenter");
    PlayerObject& player = *rig.player;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (rig.frame.EventCount(L"player.playbackfailure") == 0 && std::chrono::steady_clock::now() < limit) {
        player.Tick(kWatchdogPeriod);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (rig.frame.EventCount(L"player.playbackfailure") != 1)
        return Failed(17, "one playback failure");
    LONG type = 0;
    Bstr url;
    VARIANT_BOOL playing = VARIANT_TRUE;
    if (FAILED(player.GetFailureType(&type)) || FAILED(player.GetFailureUrl(&url)) || type != 4
        || url.view() != clip) {
        std::fprintf(stderr, "failure type %ld, url %ls\n", static_cast<long>(type), url.view().data());
        return Failed(18, "the graph's failure with the item's path");
    }
    if (FAILED(player.get_playing(&playing)) || playing != VARIANT_FALSE)
        return Failed(19, "stopped");
    if (!rig.frame.RendererLeft(stream))
        return Failed(20, "renderer detached at the stop");
    return 0;
}

TEST(Vmr9PlaybackTest, AWideFilmIsLetterboxedOnTheRenderLoopAndGrabbedThroughTheFrame)
{
    folder_test::IsolatedFolders folders;
    folder_test::ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
    test_support::TemporaryFolder fixtures("lumaro-vmr9-playback");
    const std::string clip = fixtures.File("wide.mp4");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=0x806040:s=320x180:r=10:d=8 -c:v libx264 "
                                        "-pix_fmt yuv420p '"
                                        + clip + "'"));
    const std::wstring base = Utf8ToWide(fixtures.File("Film"));
    EXPECT_EQ(RunChild([&] { return PlayWideFilmOnTheRenderLoop(Utf8ToWide(clip), base); }), 0);
}

TEST(Vmr9PlaybackTest, ThePlayerOnDisplayMethodOnePresentsAFilmsColour)
{
    folder_test::IsolatedFolders folders;
    folder_test::ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
    test_support::TemporaryFolder fixtures("lumaro-vmr9-player");
    const std::string clip = fixtures.File("film.mp4");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=0x806040:s=160x120:r=10:d=8 -c:v libx264 "
                                        "-pix_fmt yuv420p '"
                                        + clip + "'"));
    EXPECT_EQ(RunChild([&] { return PlayFilmThroughThePlayer(Utf8ToWide(clip), Utf8ToWide(folders.DataFolder())); }),
              0);
}

TEST(Vmr9PlaybackTest, TheWatchdogStopsAFilmWhosePicturesStopAndLeavesOneThatDrawsOrIsPaused)
{
    folder_test::IsolatedFolders folders;
    folder_test::ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
    test_support::TemporaryFolder fixtures("lumaro-vmr9-watchdog");
    const std::string steady = fixtures.File("steady.mp4");
    const std::string stalling = fixtures.File("stalling.mp4");
    const std::string colour = "-f lavfi -i color=c=0x806040:s=160x120:r=10:d=";
    ASSERT_TRUE(test_support::RunFfmpeg(colour + "30 -c:v libx264 -pix_fmt yuv420p '" + steady + "'"));
    // Ten pictures, then the rest ten minutes later.
    ASSERT_TRUE(test_support::RunFfmpeg(colour + "3 -vf \"setpts='if(lt(N,10),PTS,PTS+600/TB)'\" "
                                                 "-fps_mode passthrough -c:v libx264 -bf 0 -pix_fmt yuv420p '"
                                        + stalling + "'"));
    const std::wstring data = Utf8ToWide(folders.DataFolder());
    EXPECT_EQ(RunChild([&] { return KeepPlayingAFilmThatDraws(Utf8ToWide(steady), data); }), 0);
    EXPECT_EQ(RunChild([&] { return StopAFilmWhosePicturesStop(Utf8ToWide(stalling), data); }), 0);
}

TEST(Vmr9PlaybackTest, APausedGraphStepsFrameByFrameOnTheRenderLoop)
{
    folder_test::IsolatedFolders folders;
    folder_test::ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
    test_support::TemporaryFolder fixtures("lumaro-vmr9-steps");
    const std::string clip = fixtures.File("colours.mp4");
    ASSERT_TRUE(test_support::MakeColourClip(clip, 3, 1, "160x120", 25, 25));
    EXPECT_EQ(RunChild([&] { return StepFramesOnTheRenderLoop(Utf8ToWide(clip)); }), 0);
}

} // namespace
