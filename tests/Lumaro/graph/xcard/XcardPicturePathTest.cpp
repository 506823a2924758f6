// The graph's re-open without an item: on the Xcard output the decoder joins and the
// picture path (Picture Source -> Picture Encoder -> "Video In") feeds it at the TV's
// picture rate; elsewhere an empty graph runs; a decoder that cannot be made fails it.
// The decoder object made outside any graph, and let go again.
#include "Lumaro/graph/GraphFilterNames.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/GraphPins.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "platform/com/ClassFactory.h"
#include "platform/devices/XcardDecoder.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/fs/IsolatedFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Stands for a card whose decoder cannot be made.
class RefusingDecoderFactory final : public ComObject<IClassFactory> {
public:
    // COM asks for a null object on failure, so the caller never sees a stale pointer.
    HRESULT CreateInstance(IUnknown*, REFIID, void** object) override
    {
        *object = nullptr;
        return E_FAIL;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// Sorted: the order the graph adds them in is not the point here.
std::vector<std::wstring> FilterNames(MediaGraph& graph)
{
    std::vector<std::wstring> names = graph_test::FilterNames(graph.Builder());
    std::sort(names.begin(), names.end());
    return names;
}

OAFilterState GraphState(MediaGraph& graph)
{
    // GetState waits up to 5000 ms for a pending change to finish. Its result is dropped; a call
    // that writes nothing leaves State_Stopped, which fails a test that expects a running graph.
    OAFilterState state = State_Stopped;
    graph.Control()->GetState(5000, &state);
    return state;
}

class XcardPicturePathTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(RegisterGraphLibrary(), S_OK); }

    // Makes the factory answer for the decoder's class until it is revoked. The registration holds
    // its own reference, so callers may pass a factory owned only by a temporary. The class must
    // not be registered already, as cookie_ remembers a single registration.
    void Register(IClassFactory* factory)
    {
        ASSERT_EQ(
            CoRegisterClassObject(CLSID_XcardDecoder, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
            S_OK);
    }

    void TearDown() override
    {
        // Zero means that the test registered nothing, as in the one that runs without the card.
        if (cookie_ != 0)
            CoRevokeClassObject(cookie_);
    }

    folder_test::IsolatedFolders folders_;
    DWORD cookie_ = 0;
};

TEST_F(XcardPicturePathTest, AReopenOnTheXcardFeedsTheDecoderPicturesAtTheTvsRate)
{
    Register(MakeComObject<ClassFactory<XcardDecoder>>().Get());
    // Frame times in units of 100 ns: 480 lines go with 10000000 / 30 = 333333 after rounding
    // down, 576 lines with 10000000 / 25 = 400000.
    const struct {
        long lines;
        REFERENCE_TIME frameDuration;
    } rows[] = {{480, 333333}, {576, 400000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.lines);
        graph_test::TestGraphHost host(2);
        host.tvHeight = row.lines;
        MediaGraph graph(&host, 0x8002, false);
        ASSERT_EQ(graph.Reopen(), S_OK);
        EXPECT_EQ(FilterNames(graph),
                  (std::vector<std::wstring>{L"Picture Encoder", L"Picture Source", L"SigmaDesigns Hardware Decoder"}));
        ASSERT_NE(graph.PictureSourceFilter(), nullptr);
        ASSERT_NE(graph.XcardDecoderFilter(), nullptr);
        // The cast holds because the factory registered above makes XcardDecoder objects; the
        // recording calls used below are not part of IBaseFilter.
        auto* decoder = static_cast<XcardDecoder*>(graph.XcardDecoderFilter());

        ComPtr<IPin> sourcePin;
        ASSERT_EQ(graph::FindOutputPin(graph.PictureSourceFilter(), sourcePin), S_OK);
        CMediaType type;
        // An unconnected pin has no connection type, so success also shows that the source is
        // joined to the next filter.
        ASSERT_EQ(sourcePin->ConnectionMediaType(&type), S_OK);
        ASSERT_EQ(type.formattype, FORMAT_VideoInfo);
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
        EXPECT_EQ(info->bmiHeader.biWidth, 720);
        // The sign of biHeight only tells the row order, so the line count is compared without it.
        EXPECT_EQ(std::abs(info->bmiHeader.biHeight), row.lines);

        // The pictures reach the card one picture period apart.
        EXPECT_EQ(GraphState(graph), State_Running);
        ASSERT_TRUE(decoder->WaitForSamples(XcardStreamKind::Video, 2, 60s));
        const XcardStreamRecord record = decoder->Record(XcardStreamKind::Video);
        // Stops the test here if fewer than two start times were kept, as both are indexed next.
        ASSERT_GE(record.starts.size(), 2u);
        EXPECT_EQ(record.starts[1] - record.starts[0], row.frameDuration);

        graph.Close();
        // Close drops the graph and both filters. The plain decoder pointer from above must not be
        // used from here on.
        EXPECT_EQ(graph.Builder(), nullptr);
        EXPECT_EQ(graph.PictureSourceFilter(), nullptr);
        EXPECT_EQ(graph.XcardDecoderFilter(), nullptr);
    }
}

TEST_F(XcardPicturePathTest, TheDecoderObjectIsMadeAfreshOutsideAnyGraphAndLetGo)
{
    Register(MakeComObject<ClassFactory<XcardDecoder>>().Get());
    graph_test::TestGraphHost host(2);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.CreateXcardDecoderObject(), S_OK);
    // This reference keeps the first decoder alive after the graph lets it go. Otherwise the
    // second could be placed at the same address, and comparing the two pointers would prove
    // nothing.
    const ComPtr<IBaseFilter> first(graph.XcardDecoderFilter());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(graph.Builder(), nullptr);
    ASSERT_EQ(graph.CreateXcardDecoderObject(), S_OK);
    EXPECT_NE(graph.XcardDecoderFilter(), nullptr);
    EXPECT_NE(graph.XcardDecoderFilter(), first.Get());
    graph.ReleaseXcardDecoder();
    EXPECT_EQ(graph.XcardDecoderFilter(), nullptr);

    // A card whose decoder cannot be made: the old object goes and none is held.
    ASSERT_EQ(graph.CreateXcardDecoderObject(), S_OK);
    // Revoked before Register overwrites cookie_. If not, the working factory would stay
    // registered beside the refusing one, and TearDown could no longer revoke it.
    CoRevokeClassObject(cookie_);
    Register(MakeComObject<RefusingDecoderFactory>().Get());
    EXPECT_TRUE(FAILED(graph.CreateXcardDecoderObject()));
    EXPECT_EQ(graph.XcardDecoderFilter(), nullptr);
}

// The null path takes the same road as a re-open: the picture source is there, yet the video flag
// comes back as 0, since the pictures belong to no item.
TEST_F(XcardPicturePathTest, AnOpenWithoutAnItemReportsNoVideoOnTheXcard)
{
    Register(MakeComObject<ClassFactory<XcardDecoder>>().Get());
    graph_test::TestGraphHost host(2);
    MediaGraph graph(&host, 0x8002, false);
    int audio = -1;
    // Preset to -1, so the 0 expected below must have been written by Open.
    int video = -1;
    ASSERT_EQ(graph.Open(nullptr, L"", 0, &audio, &video), S_OK);
    EXPECT_EQ(video, 0);
    EXPECT_NE(graph.PictureSourceFilter(), nullptr);
    graph.Close();
}

// No decoder class is registered here and the host is made with 0 instead of 2, so the graph has
// to run without asking for the card.
TEST_F(XcardPicturePathTest, AReopenElsewhereRunsAnEmptyGraph)
{
    graph_test::TestGraphHost host(0);
    MediaGraph graph(&host, 0x8002, false);
    ASSERT_EQ(graph.Reopen(), S_OK);
    EXPECT_TRUE(FilterNames(graph).empty());
    EXPECT_EQ(graph.PictureSourceFilter(), nullptr);
    EXPECT_EQ(GraphState(graph), State_Running);
    graph.Close();
}

TEST_F(XcardPicturePathTest, AReopenWhoseDecoderCannotBeMadeFailsWithoutAPicturePath)
{
    Register(MakeComObject<RefusingDecoderFactory>().Get());
    graph_test::TestGraphHost host(2);
    MediaGraph graph(&host, 0x8002, false);
    // The exact code matters: it is the one the refusing factory returns, handed on by Reopen
    // unchanged.
    EXPECT_EQ(graph.Reopen(), E_FAIL);
    EXPECT_EQ(graph.XcardDecoderFilter(), nullptr);
    EXPECT_EQ(graph.PictureSourceFilter(), nullptr);
    // The failure leaves no filter behind, not even the part of the picture path that does not
    // depend on the decoder.
    EXPECT_TRUE(FilterNames(graph).empty());
    graph.Close();
}

} // namespace
