// An audio CD track through the CD audio graph into SDL2's disk output.
#include "Lumaro/graph/GraphFilterNames.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/player/cd/CdSourceFilter.h"
#include "Lumaro/player/cd/DiskOutput.h"
#include "platform/dshow/core/Codes.h"
#include "platform/text/Utf.h"
#include "support/CdImages.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using test_support::CdImage;
using test_support::MakeCdImage;
using test_support::TemporaryFolder;

// Plays cue/bin disc images through a MediaGraph whose CD source comes from a factory, and
// measures the sound that SDL's disk driver wrote to a file. Both tests register the graph
// library, start CD access and set the factory before the graph exists, and close the graph before
// CD access shuts down. The first goes through Open and waits for the end of the track; the second
// calls BuildCdAudioGraph itself, to see what it leaves in the graph and in its two output
// pointers.
TEST(CdAudioGraphTest, ATrackPlaysThroughTheWaveParserToTheRenderer)
{
    TemporaryFolder folder("cd-graph");
    // Lengths are in CD frames, 75 to the second, so track 2 lasts one second.
    const CdImage image = MakeCdImage(folder.Path(), "graph", {40, 75, 40});
    ASSERT_FALSE(image.cuePath.empty());
    const std::string sound = folder.File("sound.raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
    ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    ASSERT_EQ(CdAccessStartup(), 1);
    MediaGraph::SetCdSourceFactory(CreateCdSourceForGraph);
    {
        // The inner scope destroys graph and host before CD access shuts down and before the sound
        // file is read.
        graph_test::TestGraphHost host(0);
        MediaGraph graph(&host, 0x8002, false);
        // A track that is not on the disc fails at the load, with nothing rendered.
        EXPECT_TRUE(FAILED(graph.Open(Utf8ToWide(image.TrackPath(7)).c_str(), L"", 0, nullptr, nullptr, true)));
        // The same graph object is opened again below, so a failed load must leave it usable after
        // Close.
        graph.Close();

        int audio = 0;
        ASSERT_EQ(graph.Open(Utf8ToWide(image.TrackPath(2)).c_str(), L"", 0, &audio, nullptr, true), S_OK);
        EXPECT_EQ(audio, 1);
        LONG code = 0;
        EXPECT_EQ(graph.Events()->WaitForCompletion(10000, &code), S_OK);
        EXPECT_EQ(code, EC_COMPLETE);
        graph.Close();
    }
    CdAccessShutdown();
    ::unsetenv("SDL_DISKAUDIOFILE");

    // Track 2 is the image's 410 Hz sine (its neighbours are 300 Hz and 520 Hz).
    EXPECT_NEAR(cd_test::SineFrequency(cd_test::ReadDiskOutput(sound)), 410.0, 8.0);
}

TEST(CdAudioGraphTest, TheSourceAloneOrNothingWhenTheTrackCannotBeLoaded)
{
    TemporaryFolder folder("cd-graph-parts");
    const CdImage image = MakeCdImage(folder.Path(), "parts", {40, 40});
    ASSERT_FALSE(image.cuePath.empty());
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    ASSERT_EQ(CdAccessStartup(), 1);
    MediaGraph::SetCdSourceFactory(CreateCdSourceForGraph);
    graph_test::TestGraphHost host(0);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.CreateGraph(), S_OK);

    ComPtr<IBaseFilter> source;
    ComPtr<IBaseFilter> last;
    // On failure both pointers stay null and no half-built chain remains in the graph.
    EXPECT_TRUE(FAILED(graph.BuildCdAudioGraph(Utf8ToWide(folder.File("none.cue/Track01.cda")).c_str(), TRUE,
                                               source.GetAddressOf(), last.GetAddressOf())));
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(last, nullptr);
    EXPECT_TRUE(graph_test::FilterNames(graph.Builder()).empty());

    ASSERT_EQ(graph.BuildCdAudioGraph(Utf8ToWide(image.TrackPath(1)).c_str(), FALSE, source.GetAddressOf(),
                                      last.GetAddressOf()),
              S_OK);
    // With FALSE nothing is added after the source, so it is also the last filter.
    EXPECT_EQ(source.Get(), last.Get());
    EXPECT_EQ(graph_test::FilterNames(graph.Builder()), std::vector<std::wstring>{L"Source"});
    // The test's own references go first, so that they don't keep the filter alive past Close and
    // the CD shutdown.
    source.Reset();
    last.Reset();
    graph.Close();
    CdAccessShutdown();
}

} // namespace
