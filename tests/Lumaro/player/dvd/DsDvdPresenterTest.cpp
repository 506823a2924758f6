// The test disc on the Direct3D display method for real: the playback engine plays it
// through the graph DVD engine and the DVD Navigator, whose VMR-9 renderer joins the
// render loop of the display's presentation chain (surfaceless, in a child process as
// the device cases run); the presenter's back buffer and the frame's grab show title 1's
// red, and the renderer leaves the loop when the disc stops.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/ChainFrameHelpers.h"
#include "Lumaro/player/engine/EngineCommandsTestParts.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/DvdDiscs.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Title 1 is red (ffmpeg's "red", 0xFF0000) as the decoder and the presenter give it
// back: the other two channels stay dark.
bool IsTitleOneRed(DWORD colour)
{
    return (colour >> 16 & 0xFF) > 0xC0 && (colour >> 8 & 0xFF) < 0x40 && (colour & 0xFF) < 0x40;
}

int PlayTitleOneOnTheRenderLoop(const std::wstring& disc)
{
    using d3d_test::Failed;
    engine_test::ChainEngine rig;
    if (const int failed = rig.Start())
        return failed;
    engine_test::ChainFrame& frame = rig.frame;
    PlaybackEngine& engine = rig.engine;
    PlayRequest request;
    request.type = prtDvd;
    request.path = disc;
    request.dvdStartMethod = psmRestart;
    request.dvdChapter = 1;
    if (FAILED(engine.StartPlay(&request, &frame)) || engine.MediaKind() != emkDvd)
        return Failed(12, "play the disc");
    ComPtr<IBaseFilter> navigator;
    IGraphBuilder* graph = EngineCommandsProbe(engine).Graph(nullptr).Builder();
    if (graph == nullptr || graph->FindFilterByName(L"DVD Navigator", navigator.GetAddressOf()) != S_OK)
        return Failed(13, "the navigator's graph");
    DWORD stream = 0;
    if (!frame.OnlyRenderer(&stream))
        return Failed(14, "one renderer attached, none removed");

    // Title 1 reaches the back buffer and the frame's grab of the stream is the title's
    // red; the presenter draws it over the middle of the screen, wherever the picture's
    // own aspect puts its edges.
    engine_test::ShownPicture shown;
    if (const int failed = engine_test::WaitShownAndGrabbed(frame, stream, IsTitleOneRed, 0xFF0000, 15, &shown))
        return failed;
    const std::vector<std::uint32_t>& pixels = shown.pixels;
    const UINT width = shown.width;
    const DWORD drawn = engine_test::Expanded(shown.grabbed);
    for (int y : {120, 240, 360}) {
        for (int x : {180, 360, 540}) {
            const DWORD pixel = pixels[size_t(y) * width + size_t(x)] & 0xFFFFFF;
            if (!d3d_test::Near(pixel, drawn, 8)) {
                std::fprintf(stderr, "picture pixel (%d, %d) is %06X, expected %06X\n", x, y, pixel, drawn);
                return Failed(18, "title 1 on the back buffer");
            }
        }
    }

    // The stop closes the navigator's graph, stopped, and the renderer leaves the loop.
    engine.Stop(0, 1);
    if (!engine.IsStopped() || !frame.RendererLeft(stream))
        return Failed(19, "renderer detached at the stop");
    engine.StopThreads();
    return 0;
}

TEST(DsDvdPresenterTest, TitleOneIsDrawnByThePresenterAndTheRendererLeavesTheLoopAtTheStop)
{
    folder_test::IsolatedFolders folders;
    folder_test::ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
    test_support::TemporaryFolder fixtures("lumaro-dsdvd-presenter");
    ASSERT_TRUE(dvd_test::MakeTestDvd(fixtures.Path())) << "ffmpeg, spumux or dvdauthor did not make the disc";
    const std::wstring disc = Utf8ToWide(fixtures.Path() + "/DVD");
    EXPECT_EQ(RunChild([&] { return PlayTitleOneOnTheRenderLoop(disc); }), 0);
}

} // namespace
