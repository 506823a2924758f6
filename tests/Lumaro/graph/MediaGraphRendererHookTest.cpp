// The renderer hook of output kind 1: the VMR-9 renderer is handed to it while the
// graph is stopped and the renderer unconnected, its picture is reported before the
// graph runs, and it is taken back with the graph stopped, at Close or when the renderer
// stayed unconnected; a DVD navigator's graph hands over its renderer the same way.
#include "Lumaro/graph/GraphFilterNames.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "platform/com/ClassFactory.h"
#include "platform/dshow/core/DvdInterfaces.h"
#include "platform/dshow/dvd/DvdNavigator.h"
#include "platform/dshow/installed/FfmpegVideoDecoder.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/DvdDiscs.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The state of the graph a filter is in: "stopped", "paused", "running" or "none".
std::string GraphStateOf(IBaseFilter* filter)
{
    FILTER_INFO info{};
    // A filter outside any graph succeeds here with a null graph pointer, so both conditions are
    // needed.
    if (FAILED(filter->QueryFilterInfo(&info)) || info.pGraph == nullptr)
        return "none";
    ComPtr<IFilterGraph> graph;
    // QueryFilterInfo returns the graph with a reference already added. Attach takes that
    // reference over without adding another, so it is released when this function returns.
    graph.Attach(info.pGraph);
    ComPtr<IMediaControl> control;
    OAFilterState state = State_Stopped;
    // Waits up to 100 ms for a state change in progress. A change that is still going on is
    // reported with a success code, so the state is used then too.
    if (FAILED(graph.As(&control)) || FAILED(control->GetState(100, &state)))
        return "none";
    return state == State_Stopped ? "stopped" : state == State_Paused ? "paused" : "running";
}

std::string InputOf(IBaseFilter* filter)
{
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    ComPtr<IPin> peer;
    // Looks at the first pin alone, which is enough for a renderer with one input. "no pin" is
    // kept apart from "unconnected", so an unusable filter is not mistaken for one waiting to be
    // connected.
    if (FAILED(filter->EnumPins(pins.GetAddressOf())) || pins->Next(1, pin.GetAddressOf(), nullptr) != S_OK)
        return "no pin";
    return SUCCEEDED(pin->ConnectedTo(peer.GetAddressOf())) ? "connected" : "unconnected";
}

// Records each call as one line with the renderer's graph state where it matters:
// "attach stopped unconnected", "size 320x180 1.78", "detach 7 stopped", "gone".
class RecordingRendererHook final : public RendererHook {
public:
    // The filter is kept because DetachRenderer receives only the cookie and still has to report
    // the graph's state. The cookie is written even when attachResult is a failure, so a test can
    // see whether the graph discards it.
    HRESULT AttachRenderer(IBaseFilter* filter, DWORD* cookie) override
    {
        renderer = filter;
        calls.push_back("attach " + GraphStateOf(filter) + " " + InputOf(filter));
        *cookie = 7;
        return attachResult;
    }
    HRESULT DetachRenderer(DWORD cookie) override
    {
        // The state is read before the reference is dropped. A renderer already taken out of its
        // graph would give "detach 7 none", so "detach 7 stopped" also shows that the detach came
        // before the removal.
        calls.push_back("detach " + std::to_string(cookie) + " " + (renderer ? GraphStateOf(renderer.Get()) : "none"));
        renderer = nullptr;
        return S_OK;
    }
    HRESULT SetVideoSize(DWORD cookie, LONG width, LONG height, float aspect) override
    {
        char line[64];
        // Two decimals keep the line stable: 320 by 180 is 1.777..., recorded as "1.78".
        std::snprintf(line, sizeof(line), "size %u %dx%d %.2f", cookie, width, height, aspect);
        calls.emplace_back(line);
        return S_OK;
    }
    // A fixed answer that differs from the clip's 16:9, so a source aspect near 1.78 cannot have
    // come from the hook.
    HRESULT GetAspectRatio(DWORD, float* aspect) override
    {
        *aspect = 1.25f;
        return S_OK;
    }
    void AnnounceOverlayMixer(IBaseFilter*) override { calls.emplace_back("overlay"); }
    void RenderersGone() override { calls.emplace_back("gone"); }

    // Only the first of a run of equal lines (the size is reported again on each refresh).
    std::vector<std::string> Distinct() const
    {
        std::vector<std::string> lines;
        for (const std::string& call : calls) {
            // Compares with the last line kept, so only neighbours are merged: A A B A becomes A B
            // A, and a call that returns later stays visible.
            if (lines.empty() || lines.back() != call)
                lines.push_back(call);
        }
        return lines;
    }

    std::vector<std::string> calls;
    ComPtr<IBaseFilter> renderer;
    // Set to a failure before the build to act as a hook that refuses the renderer.
    HRESULT attachResult = S_OK;
};

class MediaGraphRendererHookTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }

    // The clip has a picture and no sound, and its 320 by 180 pixels give the 1.78 expected in the
    // size lines.
    std::wstring WideClip()
    {
        const std::string path = fixtures_.File("wide.mp4");
        EXPECT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc=size=320x180:rate=25:duration=0.4 -c:v libx264 "
                                            "-pix_fmt yuv420p '"
                                            + path + "'"));
        return Utf8ToWide(path);
    }

    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-renderer-hook"};
};

TEST_F(MediaGraphRendererHookTest, TheVmr9IsAttachedBeforeItConnectsAndDetachedStoppedAtClose)
{
    const std::wstring path = WideClip();
    graph_test::TestGraphHost host(1);
    // Declared before the graph, so it is destroyed after it; the graph is given a plain pointer
    // to the hook.
    RecordingRendererHook hook;
    MediaGraph graph(&host, 0x8002, false);
    graph.SetRendererHook(&hook);
    ASSERT_EQ(graph.Open(path.c_str(), L"", 0), S_OK);
    EXPECT_TRUE(graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), L"VMR9 Renderer"));
    EXPECT_EQ(graph.RendererCookie(), 7u);
    // The attach line records the state at the moment of the call. The graph runs by now, as the
    // next check shows, so the renderer was handed over earlier in the build.
    EXPECT_EQ(hook.Distinct(), (std::vector<std::string>{"attach stopped unconnected", "size 7 320x180 1.78"}));
    EXPECT_EQ(GraphStateOf(graph.Vmr9Renderer()), "running");
    float aspect = 0;
    ASSERT_TRUE(graph.GetSourceAspectRatio(&aspect));
    EXPECT_NEAR(aspect, 16.0f / 9, 0.01f);

    hook.calls.clear();
    graph.RefreshVideoAspect();
    // The raw list is compared here, so a single refresh must produce exactly one report.
    EXPECT_EQ(hook.calls, std::vector<std::string>{"size 7 320x180 1.78"});

    hook.calls.clear();
    graph.Close();
    // Order counts: the hook hears that the renderers are going before it gets its cookie back,
    // and by the detach the graph has already stopped.
    EXPECT_EQ(hook.calls, (std::vector<std::string>{"gone", "detach 7 stopped"}));
    EXPECT_EQ(graph.RendererCookie(), 0u);
    // A second Close has no renderer left to detach.
    hook.calls.clear();
    graph.Close();
    EXPECT_EQ(hook.calls, std::vector<std::string>{"gone"});
}

TEST_F(MediaGraphRendererHookTest, AVmr9LeftUnconnectedIsDetachedBeforeItIsRemoved)
{
    // Without a video decoder the picture never reaches the renderer; the sound plays.
    const std::string clip = fixtures_.File("film.mkv");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=0.4 -f lavfi -i "
                                        "sine=frequency=440:duration=0.4 -c:v libx264 -c:a pcm_s16le '"
                                        + clip + "'"));
    graph_test::TestGraphHost host(1);
    // Refusing the decoder's class leaves the H.264 stream without a way to the renderer. The
    // sound is plain PCM and needs no decoder, so Open can still succeed.
    host.refusedClasses.push_back(FfmpegVideoDecoder::Clsid);
    RecordingRendererHook hook;
    MediaGraph graph(&host, 0x8002, false);
    graph.SetRendererHook(&hook);
    // Starts at -1, so the 0 checked below must have been written by Open.
    int hasVideo = -1;
    ASSERT_EQ(graph.Open(Utf8ToWide(clip).c_str(), L"", 0, nullptr, &hasVideo), S_OK);
    EXPECT_EQ(hasVideo, 0);
    // No size line, since no picture arrived, and no "gone", which comes only with Close further
    // down. The detach takes place during Open.
    EXPECT_EQ(hook.calls, (std::vector<std::string>{"attach stopped unconnected", "detach 7 stopped"}));
    EXPECT_EQ(graph.Vmr9Renderer(), nullptr);
    EXPECT_EQ(graph.RendererCookie(), 0u);
    EXPECT_FALSE(graph_test::HasFilterNamed(graph_test::FilterNames(graph.Builder()), L"VMR9 Renderer"));
    hook.calls.clear();
    graph.Close();
    EXPECT_EQ(hook.calls, std::vector<std::string>{"gone"});
}

TEST_F(MediaGraphRendererHookTest, ARefusedAttachLeavesNoCookieAndOtherKindsNeverAttach)
{
    const std::wstring path = WideClip();
    {
        graph_test::TestGraphHost host(1);
        RecordingRendererHook hook;
        hook.attachResult = E_FAIL;
        MediaGraph graph(&host, 0x8002, false);
        graph.SetRendererHook(&hook);
        // The result is left open; what counts here is the cookie and what Close does afterwards.
        graph.Open(path.c_str(), L"", 0);
        // The hook did write 7, so a 0 here means the graph dropped the cookie of a failed attach.
        EXPECT_EQ(graph.RendererCookie(), 0u);
        hook.calls.clear();
        graph.Close();
        EXPECT_EQ(hook.calls, std::vector<std::string>{"gone"}) << "nothing attached, nothing detached";
    }
    {
        // The Overlay Mixer of kind 0 is announced before the run.
        graph_test::TestGraphHost host(0);
        RecordingRendererHook hook;
        MediaGraph graph(&host, 0x8002, false);
        graph.SetRendererHook(&hook);
        ASSERT_EQ(graph.Open(path.c_str(), L"", 0), S_OK);
        // The whole list is compared, so with kind 0 there was neither an attach nor a size
        // report.
        EXPECT_EQ(hook.calls, std::vector<std::string>{"overlay"});
        graph.Close();
    }
}

TEST_F(MediaGraphRendererHookTest, ADvdNavigatorsGraphHandsItsVmr9OverTheSameWay)
{
    const std::string ifo = dvd_test::MakeDvdFolder(fixtures_.Path());
    ASSERT_FALSE(ifo.empty());
    graph_test::TestGraphHost host(1);
    RecordingRendererHook hook;
    MediaGraph graph(&host, 0x8002, false);
    graph.SetRendererHook(&hook);
    ASSERT_EQ(graph.CreateGraph(), S_OK);
    ComPtr<IBaseFilter> navigator;
    ASSERT_EQ(CoCreateInstance(dvd::DvdNavigator::Clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid,
                               reinterpret_cast<void**>(navigator.GetAddressOf())),
              S_OK);
    ComPtr<IDvdControl2> control;
    ASSERT_EQ(navigator.As(&control), S_OK);
    // The navigator is given its disc before it joins the graph, so the titles are there when its
    // pins are rendered.
    ASSERT_EQ(control->SetDVDDirectory(Utf8ToWide(dvd_test::DiscFolderOf(ifo)).c_str()), S_OK);
    ASSERT_EQ(graph.Builder()->AddFilter(navigator.Get(), L"DVD Navigator"), S_OK);
    // Any success code will do, as opposed to the strict S_OK asked of the calls before it.
    ASSERT_TRUE(SUCCEEDED(graph.BuildDvdGraph(navigator.Get())));
    // The DVD engine asks for the picture once the graph is built.
    graph.RefreshVideoAspect();
    const std::vector<std::string> calls = hook.Distinct();
    // An assertion, because the next lines index into the list.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "attach stopped unconnected");
    // The aspect is left out of the comparison: a 720 by 576 picture may be shown as 4:3 or as
    // 16:9, so the pixel counts do not settle it.
    EXPECT_TRUE(calls[1].starts_with("size 7 720x576 ")) << calls[1];
    // The test gives up its own references first, so it does not keep the navigator alive while
    // the graph closes.
    navigator.Reset();
    control.Reset();
    hook.calls.clear();
    graph.Close();
    EXPECT_EQ(hook.calls, (std::vector<std::string>{"gone", "detach 7 stopped"}));
}

} // namespace
