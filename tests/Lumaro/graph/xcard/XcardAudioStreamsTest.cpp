// The Xcard path's audio stream chooser in a media graph: an AVI with two audio
// streams played through the Xcard AVI splitter offers its streams by number, and
// the audio cycle enables each in turn through the chooser.
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "platform/com/Guid.h"
#include "platform/devices/XcardBoard.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The graph's filter that offers the Xcard audio stream chooser.
ComPtr<IBaseFilter> XcardAudioFilter(IGraphBuilder* graph)
{
    ComPtr<IEnumFilters> filters;
    ComPtr<IBaseFilter> filter;
    if (FAILED(graph->EnumFilters(filters.GetAddressOf())))
        return nullptr;
    while (filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IXcardAudioStreams> chooser;
        if (SUCCEEDED(filter.As(&chooser)))
            return filter;
    }
    return nullptr;
}

// The indexes, among the splitter's audio streams, of those enabled.
std::vector<int> EnabledAudio(IBaseFilter* splitter)
{
    std::vector<int> enabled;
    ComPtr<IAMStreamSelect> select;
    DWORD count = 0;
    if (FAILED(splitter->QueryInterface(IAMStreamSelect::Iid, reinterpret_cast<void**>(select.GetAddressOf())))
        || FAILED(select->Count(&count)))
        return enabled;
    int audio = 0;
    for (DWORD i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        DWORD flags = 0;
        if (select->Info(static_cast<LONG>(i), &type, &flags, nullptr, nullptr, nullptr, nullptr, nullptr) != S_OK)
            continue;
        if (type && type->majortype == MEDIATYPE_Audio) {
            if (flags & AMSTREAMSELECTINFO_ENABLED)
                enabled.push_back(audio);
            ++audio;
        }
        if (type)
            DeleteMediaType(type);
    }
    return enabled;
}

TEST(XcardAudioStreamsTest, TheXcardChooserNamesTheAudioStreamsByNumberAndEnablesEachInTurn)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::setenv("LUMARO_XCARD_SIMULATION", "1", 1);
    ASSERT_TRUE(RegisterXcardBoardSimulation());
    ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    folder_test::IsolatedFolders folders;
    test_support::TemporaryFolder fixtures("lumaro-xcard-audio-streams");
    const std::string path = fixtures.File("two.avi");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.5"
                                        " -f lavfi -i sine=frequency=880:sample_rate=44100:duration=0.5"
                                        " -map 0:a -map 1:a -c:a pcm_s16le"
                                        " -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger '"
                                        + path + "'"));
    // The Xcard AVI splitter is tried first behind the file's source.
    const std::string prefs = fixtures.File("prefs.xml");
    std::ofstream(prefs) << "<?xml version=\"1.0\"?><prefs><preferredlist><filter name=\"Xcard AVI Splitter\" clsid=\""
                         << WideToUtf8(BracedGuidText(CLSID_XcardAviSplitter).substr(1, 36))
                         << "\"/></preferredlist></prefs>";
    graph_test::TestGraphHost host(0);
    host.prefs.Load(Utf8ToWide(prefs));
    host.prefs.BuildIndexes();

    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Open(Utf8ToWide(path).c_str(), L"", 0), S_OK);
    const ComPtr<IBaseFilter> splitter = XcardAudioFilter(graph.Builder());
    ASSERT_TRUE(splitter);
    // Numbered names and no languages, though the splitter's own list names both.
    ASSERT_EQ(graph.AudioStreams().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(graph.AudioStreams()[i].name, std::to_wstring(i + 1) + L". Audio");
        EXPECT_EQ(graph.AudioStreams()[i].lcid, 0u);
    }
    EXPECT_EQ(graph.CurrentAudioStream(), 0);
    EXPECT_EQ(EnabledAudio(splitter.Get()), std::vector<int>{0});
    for (const int expected : {1, 0}) {
        graph.NextAudioStream();
        EXPECT_EQ(graph.CurrentAudioStream(), expected);
        EXPECT_EQ(EnabledAudio(splitter.Get()), std::vector<int>{expected});
    }
    graph.Close();
    EXPECT_TRUE(graph.AudioStreams().empty());
}

} // namespace
