// The installed video renderers: display method 0's Overlay Mixer and Video Renderer
// keep the frame a source fed, which GetCurrentImage hands out as a packed DIB, and
// step frames while paused; the VMR-9's configuration faces. The VMR-9 with the render
// loop is tested with the loop's own tests.
#include "platform/dshow/installed/OverlayMixer.h"
#include "platform/dshow/installed/VideoRenderer.h"
#include "platform/dshow/installed/Vmr9Renderer.h"

#include "AudioTestHelpers.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/GraphTestHelpers.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/GraphLayer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr LONG kWidth = 4;
constexpr LONG kHeight = 2;

// A picture whose every byte differs, so that a swapped or turned row shows.
std::vector<BYTE> NumberedPicture(BYTE first)
{
    std::vector<BYTE> picture(kWidth * kHeight * 4);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<BYTE>(first + i);
    return picture;
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, const wchar_t* name)
{
    return graph_test::PinOf(filter, name);
}

struct OverlayGraph {
    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<graph_test::Rgb32PictureSource> source;
    ComPtr<OverlayMixer> mixer = MakeComObject<OverlayMixer>();
    ComPtr<VideoRenderer> renderer = MakeComObject<VideoRenderer>();

    explicit OverlayGraph(std::vector<std::vector<BYTE>> pictures)
            : source(MakeComObject<graph_test::Rgb32PictureSource>(kWidth, kHeight, std::move(pictures)))
    {}
    ~OverlayGraph()
    {
        graph->Stop();
        audio_test::DisconnectFilters({source.Get(), mixer.Get(), renderer.Get()});
    }

    // As the graph of display method 0 is built: the mixer's output to the renderer
    // first, then the decoder to the mixer.
    HRESULT Build()
    {
        for (auto [filter, name] : {std::pair<IBaseFilter*, const wchar_t*>{source.Get(), L"Source"},
                                    {mixer.Get(), L"OverlayMixer"},
                                    {renderer.Get(), L"Video Renderer"}}) {
            HRESULT hr = graph->AddFilter(filter, name);
            if (FAILED(hr))
                return hr;
        }
        HRESULT hr = graph->ConnectDirect(FirstPin(mixer.Get(), L"Output").Get(), FirstPin(renderer.Get(), L"In").Get(),
                                          nullptr);
        if (FAILED(hr))
            return hr;
        return graph->ConnectDirect(FirstPin(source.Get(), L"1").Get(), FirstPin(mixer.Get(), L"Input0").Get(),
                                    nullptr);
    }

    // Runs to the end of the stream; the completion code.
    LONG RunToEnd()
    {
        if (FAILED(graph->Run()))
            return -1;
        LONG code = 0;
        return graph->WaitForCompletion(20000, &code) == S_OK ? code : -1;
    }
};

TEST(VideoRendererTest, CurrentImageIsTheLastFrameAsPackedDib)
{
    OverlayGraph rig({NumberedPicture(0), NumberedPicture(100)});
    LONG size = 0;
    EXPECT_EQ(rig.renderer->GetCurrentImage(&size, nullptr), E_UNEXPECTED) << "no frame yet";
    ASSERT_EQ(rig.Build(), S_OK);
    LONG width = 0, height = 0;
    EXPECT_EQ(rig.renderer->GetVideoSize(&width, &height), VFW_E_NOT_CONNECTED) << "the link names no picture";
    ASSERT_EQ(rig.RunToEnd(), EC_COMPLETE);

    ASSERT_EQ(rig.renderer->GetVideoSize(&width, &height), S_OK);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    LONG x = 0, y = 0;
    ASSERT_EQ(rig.renderer->GetPreferredAspectRatio(&x, &y), S_OK);
    EXPECT_EQ(x * kHeight, y * kWidth);

    ASSERT_EQ(rig.renderer->GetCurrentImage(&size, nullptr), S_OK);
    const LONG expected = static_cast<LONG>(sizeof(BITMAPINFOHEADER) + kWidth * kHeight * 4);
    ASSERT_EQ(size, expected);
    std::vector<LONG> block((size + 3) / 4);
    LONG tooSmall = size - 1;
    EXPECT_EQ(rig.renderer->GetCurrentImage(&tooSmall, block.data()), E_OUTOFMEMORY);
    ASSERT_EQ(rig.renderer->GetCurrentImage(&size, block.data()), S_OK);
    BITMAPINFOHEADER header{};
    std::memcpy(&header, block.data(), sizeof(header));
    EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(header.biWidth, kWidth);
    EXPECT_EQ(header.biHeight, kHeight);
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    // The source's rows are bottom-up, as the DIB's: the pixels come out as fed.
    const std::vector<BYTE> fed = NumberedPicture(100);
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const BYTE*>(block.data()) + sizeof(header), fed.data(), fed.size()));
}

// The next graph event, waited for; -1 when none comes.
LONG NextEvent(CFilterGraph& graph, LONG_PTR* param1)
{
    LONG code = 0;
    LONG_PTR param2 = 0;
    if (graph.GetEvent(&code, param1, &param2, 20000) != S_OK)
        return -1;
    graph.FreeEventParams(code, *param1, param2);
    return code;
}

// The picture the renderer shows, without its bitmap header; empty before the first.
std::vector<BYTE> ShownPicture(VideoRenderer& renderer)
{
    LONG size = 0;
    if (renderer.GetCurrentImage(&size, nullptr) != S_OK)
        return {};
    std::vector<LONG> block((size + 3) / 4);
    if (renderer.GetCurrentImage(&size, block.data()) != S_OK)
        return {};
    const auto* pixels = reinterpret_cast<const BYTE*>(block.data()) + sizeof(BITMAPINFOHEADER);
    return {pixels, pixels + (size - sizeof(BITMAPINFOHEADER))};
}

TEST(VideoRendererTest, APausedGraphStepsExactlyTheFramesAsked)
{
    OverlayGraph rig({NumberedPicture(0), NumberedPicture(40), NumberedPicture(80), NumberedPicture(120)});
    ComPtr<IVideoFrameStep> step;
    ASSERT_EQ(rig.graph->QueryInterface(IVideoFrameStep::Iid, reinterpret_cast<void**>(step.GetAddressOf())), S_OK);
    EXPECT_EQ(rig.renderer->CanStep(0, nullptr), S_FALSE) << "nothing to step before the input connects";
    ASSERT_EQ(rig.Build(), S_OK);
    EXPECT_EQ(step->CanStep(0, nullptr), S_OK);
    EXPECT_EQ(step->CanStep(1, nullptr), S_OK);
    EXPECT_EQ(step->Step(1, nullptr), VFW_E_WRONG_STATE) << "stopped";

    ASSERT_EQ(rig.graph->Pause(), S_OK);
    OAFilterState state = State_Stopped;
    ASSERT_EQ(rig.graph->GetState(20000, &state), S_OK);
    EXPECT_TRUE(ShownPicture(*rig.renderer).empty()) << "the held frame is not shown while paused";
    EXPECT_EQ(step->Step(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(step->Step(1, step.Get()), E_INVALIDARG);

    // One frame a step, each the one after the frame shown before.
    LONG_PTR cutShort = -1;
    for (const BYTE first : {0, 40}) {
        SCOPED_TRACE(first);
        ASSERT_EQ(step->Step(1, nullptr), S_OK);
        ASSERT_EQ(NextEvent(*rig.graph, &cutShort), EC_STEP_COMPLETE);
        EXPECT_EQ(cutShort, 0);
        EXPECT_EQ(ShownPicture(*rig.renderer), NumberedPicture(first));
        ASSERT_EQ(rig.graph->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Paused);
    }
    // Two frames at once; a step longer than the stream ends with the stream.
    ASSERT_EQ(step->Step(2, nullptr), S_OK);
    ASSERT_EQ(NextEvent(*rig.graph, &cutShort), EC_STEP_COMPLETE);
    EXPECT_EQ(cutShort, 0);
    EXPECT_EQ(ShownPicture(*rig.renderer), NumberedPicture(120));
    ASSERT_EQ(step->Step(3, nullptr), S_OK);
    ASSERT_EQ(NextEvent(*rig.graph, &cutShort), EC_STEP_COMPLETE);
    EXPECT_EQ(cutShort, 1);

    ASSERT_EQ(rig.graph->Run(), S_OK);
    EXPECT_EQ(step->Step(1, nullptr), VFW_E_WRONG_STATE) << "running";
    LONG code = 0;
    EXPECT_EQ(rig.graph->WaitForCompletion(20000, &code), S_OK);
}

TEST(VideoRendererTest, WindowAndRectanglesAreKeptAndAnswered)
{
    ComPtr<VideoRenderer> renderer = MakeComObject<VideoRenderer>();
    ComPtr<IVideoWindow> window;
    ASSERT_EQ(renderer->QueryInterface(IVideoWindow::Iid, reinterpret_cast<void**>(window.GetAddressOf())), S_OK);
    EXPECT_EQ(window->put_Owner(0x1234), S_OK);
    EXPECT_EQ(window->put_MessageDrain(0x5678), S_OK);
    EXPECT_EQ(window->put_WindowStyle(0x40000000), S_OK);
    EXPECT_EQ(window->SetWindowPosition(10, 20, 300, 200), S_OK);
    OAHWND owner = 0, drain = 0;
    LONG style = 0, left = 0, top = 0, width = 0, height = 0;
    window->get_Owner(&owner);
    window->get_MessageDrain(&drain);
    window->get_WindowStyle(&style);
    window->GetWindowPosition(&left, &top, &width, &height);
    EXPECT_EQ(owner, 0x1234);
    EXPECT_EQ(drain, 0x5678);
    EXPECT_EQ(style, 0x40000000);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{10, 20, 300, 200}));
    window->put_Left(30);
    window->get_Width(&width);
    window->get_Left(&left);
    EXPECT_EQ(left, 30) << "moving keeps the width";
    EXPECT_EQ(width, 300);

    ComPtr<IBasicVideo2> video;
    ASSERT_EQ(renderer->QueryInterface(IBasicVideo2::Iid, reinterpret_cast<void**>(video.GetAddressOf())), S_OK);
    EXPECT_EQ(video->IsUsingDefaultDestination(), S_OK);
    EXPECT_EQ(video->SetDestinationPosition(5, 6, 70, 80), S_OK);
    EXPECT_EQ(video->IsUsingDefaultDestination(), S_FALSE);
    EXPECT_EQ(video->SetDestinationPosition(0, 0, 0, 10), E_INVALIDARG);
    video->GetDestinationPosition(&left, &top, &width, &height);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{5, 6, 70, 80}));
    EXPECT_EQ(video->SetDefaultDestinationPosition(), S_OK);
    EXPECT_EQ(video->IsUsingDefaultDestination(), S_OK);
}

TEST(VideoRendererTest, LayerMakesTheRenderersByClass)
{
    ASSERT_EQ(RegisterGraphLayer(), S_OK);
    for (const CLSID& clsid : {VideoRenderer::Clsid, OverlayMixer::Clsid, Vmr9Renderer::Clsid}) {
        ComPtr<IBaseFilter> filter;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::Iid,
                                   reinterpret_cast<void**>(filter.GetAddressOf())),
                  S_OK);
        // The renderers step frames; the mixer leaves that to the renderer behind it.
        ComPtr<IVideoFrameStep> step;
        EXPECT_EQ(SUCCEEDED(filter.As(&step)), clsid != OverlayMixer::Clsid);
    }
    ComPtr<OverlayMixer> mixer = MakeComObject<OverlayMixer>();
    ComPtr<IPin> input;
    ComPtr<IPin> output;
    EXPECT_EQ(mixer->FindPin(L"Input0", input.GetAddressOf()), S_OK);
    EXPECT_EQ(mixer->FindPin(L"Output", output.GetAddressOf()), S_OK);
}

TEST(VideoRendererTest, Vmr9KeepsItsConfiguration)
{
    ComPtr<Vmr9Renderer> vmr = MakeComObject<Vmr9Renderer>();
    DWORD mode = 0;
    ASSERT_EQ(vmr->GetRenderingMode(&mode), S_OK);
    EXPECT_EQ(mode, VMR9Mode_Windowed);
    // An allocator needs the renderless mode.
    EXPECT_EQ(vmr->AdviseSurfaceAllocator(1, nullptr), VFW_E_WRONG_STATE);
    EXPECT_EQ(vmr->SetRenderingMode(3), E_INVALIDARG);
    EXPECT_EQ(vmr->SetRenderingMode(VMR9Mode_Renderless), S_OK);
    EXPECT_EQ(vmr->AdviseSurfaceAllocator(1, nullptr), S_OK);
    EXPECT_EQ(vmr->SetMixingPrefs(MixerPref9_NoDecimation | MixerPref9_BiLinearFiltering), S_OK);
    DWORD prefs = 0;
    vmr->GetMixingPrefs(&prefs);
    EXPECT_EQ(prefs, 0x11u);
    EXPECT_EQ(vmr->SetNumberOfStreams(0), E_INVALIDARG);
    EXPECT_EQ(vmr->SetNumberOfStreams(17), E_INVALIDARG);
    EXPECT_EQ(vmr->SetNumberOfStreams(4), S_OK);
    DWORD streams = 0;
    vmr->GetNumberOfStreams(&streams);
    EXPECT_EQ(streams, 4u);
    VMR9AllocationInfo info{};
    DWORD count = 1;
    IDirect3DSurface9* surface = nullptr;
    EXPECT_EQ(vmr->AllocateSurfaceHelper(&info, &count, &surface), VFW_E_WRONG_STATE) << "no device yet";
}

} // namespace
