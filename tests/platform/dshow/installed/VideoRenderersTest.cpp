// The installed video renderers: display method 0's Overlay Mixer and Video Renderer
// keep the frame a source fed, which GetCurrentImage hands out as a packed DIB, count the
// frames drawn and step frames while paused; the mixer shows it as the overlay over its
// primary surface where the colour key is; the VMR-9's configuration faces. The VMR-9 with the render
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
// A frame is 4 * 2 * 4 = 32 bytes, so no byte value repeats within a NumberedPicture, and pictures
// whose first bytes lie 40 apart share no value at all.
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

// The chain source, mixer, renderer in one graph. A test makes it with the pictures to feed, calls
// Build, sets up the window, key or callback it needs, and then runs or steps the graph.
struct OverlayGraph {
    ComPtr<CFilterGraph> graph = MakeComObject<CFilterGraph>();
    ComPtr<graph_test::Rgb32PictureSource> source;
    ComPtr<OverlayMixer> mixer = MakeComObject<OverlayMixer>();
    ComPtr<VideoRenderer> renderer = MakeComObject<VideoRenderer>();

    explicit OverlayGraph(std::vector<std::vector<BYTE>> pictures)
            : source(MakeComObject<graph_test::Rgb32PictureSource>(kWidth, kHeight, std::move(pictures)))
    {}
    // The graph stops before the pins are parted, because DirectShow refuses to disconnect a pin
    // whose filter is still active. This also covers a test that leaves through a failed ASSERT
    // while the graph is paused or running.
    ~OverlayGraph()
    {
        graph->Stop();
        audio_test::DisconnectFilters({source.Get(), mixer.Get(), renderer.Get()});
    }

    // As the graph of display method 0 is built: the mixer's output to the renderer
    // first, then the decoder to the mixer.
    HRESULT Build()
    {
        // The first element spells out the pair type, which gives the braced list its element
        // type; the other two are converted to it.
        for (auto [filter, name] : {std::pair<IBaseFilter*, const wchar_t*>{source.Get(), L"Source"},
                                    {mixer.Get(), L"OverlayMixer"},
                                    {renderer.Get(), L"Video Renderer"}}) {
            HRESULT hr = graph->AddFilter(filter, name);
            if (FAILED(hr))
                return hr;
        }
        // The null media type leaves the choice of format to the two pins.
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
        // -1 stands both for a graph that would not run and for one that did not complete within
        // 20 seconds, so a comparison with EC_COMPLETE catches either.
        return graph->WaitForCompletion(20000, &code) == S_OK ? code : -1;
    }
};

TEST(VideoRendererTest, CurrentImageIsTheLastFrameAsPackedDib)
{
    // The pictures hold the bytes 0 to 31 and 100 to 131, so the image read at the end shows which
    // of the two frames was kept.
    OverlayGraph rig({NumberedPicture(0), NumberedPicture(100)});
    LONG size = 0;
    EXPECT_EQ(rig.renderer->GetCurrentImage(&size, nullptr), E_UNEXPECTED) << "no frame yet";
    ASSERT_EQ(rig.Build(), S_OK);
    LONG width = 0, height = 0;
    // Building the graph does not yet give the renderer a picture size. The same call succeeds
    // further down, once frames have come through.
    EXPECT_EQ(rig.renderer->GetVideoSize(&width, &height), VFW_E_NOT_CONNECTED) << "the link names no picture";
    ComPtr<IQualProp> quality;
    ASSERT_EQ(rig.renderer.As(&quality), S_OK);
    int drawn = -1;
    ASSERT_EQ(quality->get_FramesDrawn(&drawn), S_OK);
    EXPECT_EQ(drawn, 0);
    ASSERT_EQ(rig.RunToEnd(), EC_COMPLETE);
    ASSERT_EQ(quality->get_FramesDrawn(&drawn), S_OK);
    EXPECT_EQ(drawn, 2) << "both frames drawn";

    ASSERT_EQ(rig.renderer->GetVideoSize(&width, &height), S_OK);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    LONG x = 0, y = 0;
    ASSERT_EQ(rig.renderer->GetPreferredAspectRatio(&x, &y), S_OK);
    // Cross-multiplied, so that the ratio may come back reduced or not: 4:2 and 2:1 both satisfy x
    // * 2 == y * 4.
    EXPECT_EQ(x * kHeight, y * kWidth);

    // With a null buffer the call only reports the size needed, which the caller then allocates.
    ASSERT_EQ(rig.renderer->GetCurrentImage(&size, nullptr), S_OK);
    // That is 40 bytes of header and 32 of pixels, 72 together, with no palette or masks between
    // them.
    const LONG expected = static_cast<LONG>(sizeof(BITMAPINFOHEADER) + kWidth * kHeight * 4);
    ASSERT_EQ(size, expected);
    // A vector of LONG gives the header its 4-byte alignment. The count is rounded up: 72 bytes
    // take 18 elements.
    std::vector<LONG> block((size + 3) / 4);
    // One byte short of the size needed, to show that the renderer compares the size it is given
    // instead of writing a partial image.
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
    // Compared with the second picture, so an image left over from the first frame fails here.
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const BYTE*>(block.data()) + sizeof(header), fed.data(), fed.size()));
}

// The next graph event, waited for; -1 when none comes.
LONG NextEvent(CFilterGraph& graph, LONG_PTR* param1)
{
    // Waits up to 20 seconds, since events arrive from the streaming side after the call that
    // caused them has returned.
    LONG code = 0;
    LONG_PTR param2 = 0;
    if (graph.GetEvent(&code, param1, &param2, 20000) != S_OK)
        return -1;
    // The parameters are released before the return, so a caller may use param1 only as a plain
    // number, as the step events do, and not as a pointer or string.
    graph.FreeEventParams(code, *param1, param2);
    return code;
}

// The picture the renderer shows, without its bitmap header; empty before the first.
std::vector<BYTE> ShownPicture(VideoRenderer& renderer)
{
    // Asks for the size first and then for the image. A failure of either call gives an empty
    // vector, which equals no NumberedPicture.
    LONG size = 0;
    if (renderer.GetCurrentImage(&size, nullptr) != S_OK)
        return {};
    std::vector<LONG> block((size + 3) / 4);
    if (renderer.GetCurrentImage(&size, block.data()) != S_OK)
        return {};
    // The pixels start right after the 40-byte header; for a 4 x 2 frame the 32 bytes left compare
    // directly with a NumberedPicture.
    const auto* pixels = reinterpret_cast<const BYTE*>(block.data()) + sizeof(BITMAPINFOHEADER);
    return {pixels, pixels + (size - sizeof(BITMAPINFOHEADER))};
}

// Walks through all four pictures: the pause shows 0, one step shows 40, two more steps show 120,
// and the last step finds nothing left to show.
TEST(VideoRendererTest, APausedGraphStepsExactlyTheFramesAsked)
{
    OverlayGraph rig({NumberedPicture(0), NumberedPicture(40), NumberedPicture(80), NumberedPicture(120)});
    ComPtr<IVideoFrameStep> step;
    ASSERT_EQ(rig.graph->QueryInterface(IVideoFrameStep::Iid, reinterpret_cast<void**>(step.GetAddressOf())), S_OK);
    // Asked of the renderer itself, because the graph holds no filters until Build has run.
    EXPECT_EQ(rig.renderer->CanStep(0, nullptr), S_FALSE) << "nothing to step before the input connects";
    ASSERT_EQ(rig.Build(), S_OK);
    EXPECT_EQ(step->CanStep(0, nullptr), S_OK);
    EXPECT_EQ(step->CanStep(1, nullptr), S_OK);
    EXPECT_EQ(step->Step(1, nullptr), VFW_E_WRONG_STATE) << "stopped";

    ASSERT_EQ(rig.graph->Pause(), S_OK);
    OAFilterState state = State_Stopped;
    // Pause may return before the first frame has reached the renderer. GetState waits for the
    // change of state to finish; without it the picture read next could still be empty.
    ASSERT_EQ(rig.graph->GetState(20000, &state), S_OK);
    EXPECT_EQ(ShownPicture(*rig.renderer), NumberedPicture(0)) << "the pause shows its first frame";
    // A step of zero frames is refused, and so is a step object other than null, here the graph's
    // own interface.
    EXPECT_EQ(step->Step(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(step->Step(1, step.Get()), E_INVALIDARG);

    // A step shows the frame after the one on the screen.
    LONG_PTR cutShort = -1;
    ASSERT_EQ(step->Step(1, nullptr), S_OK);
    ASSERT_EQ(NextEvent(*rig.graph, &cutShort), EC_STEP_COMPLETE);
    // The first parameter of the event tells how the step ended: 0 when every frame asked for was
    // shown, 1 when it was cut short, as in the last step below.
    EXPECT_EQ(cutShort, 0);
    EXPECT_EQ(ShownPicture(*rig.renderer), NumberedPicture(40));
    // The zero timeout does not wait, so the graph must already have settled back into the paused
    // state when the event is heard.
    ASSERT_EQ(rig.graph->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    // Two frames at once; a step longer than the stream ends with the stream.
    ASSERT_EQ(step->Step(2, nullptr), S_OK);
    ASSERT_EQ(NextEvent(*rig.graph, &cutShort), EC_STEP_COMPLETE);
    EXPECT_EQ(cutShort, 0);
    // From 40, two frames on passes over 80 and stops at 120.
    EXPECT_EQ(ShownPicture(*rig.renderer), NumberedPicture(120));
    ASSERT_EQ(step->Step(3, nullptr), S_OK);
    ASSERT_EQ(NextEvent(*rig.graph, &cutShort), EC_STEP_COMPLETE);
    // Picture 120 was the last one, so the step of three ends with the stream instead of waiting
    // for frames that never come.
    EXPECT_EQ(cutShort, 1);

    ASSERT_EQ(rig.graph->Run(), S_OK);
    EXPECT_EQ(step->Step(1, nullptr), VFW_E_WRONG_STATE) << "running";
    LONG code = 0;
    // The stream ended while the graph was paused, yet the run that follows must still report
    // completion and not wait out the timeout.
    EXPECT_EQ(rig.graph->WaitForCompletion(20000, &code), S_OK);
}

// The renderer stands alone here, without a graph, an input or a frame, so each property must be
// kept by itself. The owner and drain handles are arbitrary numbers that only have to come back
// unchanged.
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
    // Moves the window from left 10 to left 30 with its width of 300 kept, so its right edge goes
    // from 310 to 330.
    window->put_Left(30);
    window->get_Width(&width);
    window->get_Left(&left);
    EXPECT_EQ(left, 30) << "moving keeps the width";
    EXPECT_EQ(width, 300);

    ComPtr<IBasicVideo2> video;
    ASSERT_EQ(renderer->QueryInterface(IBasicVideo2::Iid, reinterpret_cast<void**>(video.GetAddressOf())), S_OK);
    // S_OK means yes and S_FALSE no. Both count as success codes, so the exact value has to be
    // compared.
    EXPECT_EQ(video->IsUsingDefaultDestination(), S_OK);
    EXPECT_EQ(video->SetDestinationPosition(5, 6, 70, 80), S_OK);
    EXPECT_EQ(video->IsUsingDefaultDestination(), S_FALSE);
    // An empty width is refused, and the refusal must leave the earlier rectangle in place, which
    // the read below confirms.
    EXPECT_EQ(video->SetDestinationPosition(0, 0, 0, 10), E_INVALIDARG);
    video->GetDestinationPosition(&left, &top, &width, &height);
    EXPECT_EQ((std::vector<LONG>{left, top, width, height}), (std::vector<LONG>{5, 6, 70, 80}));
    EXPECT_EQ(video->SetDefaultDestinationPosition(), S_OK);
    EXPECT_EQ(video->IsUsingDefaultDestination(), S_OK);
}

TEST(VideoRendererTest, LayerMakesTheRenderersByClass)
{
    // The registration has to come first, because CoCreateInstance finds the classes by their ids.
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
    // OverlayGraph::Build looks the mixer's pins up by these same two names.
    EXPECT_EQ(mixer->FindPin(L"Input0", input.GetAddressOf()), S_OK);
    EXPECT_EQ(mixer->FindPin(L"Output", output.GetAddressOf()), S_OK);
}

// The calls build on each other: the allocator is refused until the renderless mode has been set,
// and a refused value must not disturb what was set before it.
TEST(VideoRendererTest, Vmr9KeepsItsConfiguration)
{
    ComPtr<Vmr9Renderer> vmr = MakeComObject<Vmr9Renderer>();
    DWORD mode = 0;
    ASSERT_EQ(vmr->GetRenderingMode(&mode), S_OK);
    EXPECT_EQ(mode, VMR9Mode_Windowed);
    // An allocator needs the renderless mode.
    EXPECT_EQ(vmr->AdviseSurfaceAllocator(1, nullptr), VFW_E_WRONG_STATE);
    // The modes are single bits, windowed 1 and windowless 2, so 3 names two modes at once.
    EXPECT_EQ(vmr->SetRenderingMode(3), E_INVALIDARG);
    EXPECT_EQ(vmr->SetRenderingMode(VMR9Mode_Renderless), S_OK);
    // The arguments are those refused above; only the mode has changed, which shows that the
    // refusal came from the mode and not from the null allocator.
    EXPECT_EQ(vmr->AdviseSurfaceAllocator(1, nullptr), S_OK);
    EXPECT_EQ(vmr->SetMixingPrefs(MixerPref9_NoDecimation | MixerPref9_BiLinearFiltering), S_OK);
    DWORD prefs = 0;
    vmr->GetMixingPrefs(&prefs);
    // The two preferences are the bits 0x01 and 0x10, and both must come back.
    EXPECT_EQ(prefs, 0x11u);
    // 0 and 17 lie just outside the range of 1 to 16 streams.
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

// Display method 0 on the primary surface.

constexpr DWORD kFrameColour = 0xC08040;
// The frame, the key and this colour all differ, so each pixel shown tells which of them it came
// from.
constexpr DWORD kPaintedColour = 0x123456;
// The key the frame sets, as a COLORREF, and as the primary's pixel.
constexpr COLORREF kKeyColourRef = 0x00010002;
// A COLORREF keeps red in its lowest byte and the pixel keeps blue there: 0x00010002 is red 2,
// green 0, blue 1, which as a pixel reads 0x020001.
constexpr DWORD kKeyPixel = 0x020001;
// The video window on the primary; the key covers the primary left of x = 16 only.
constexpr RECT kVideoWindow{8, 4, 24, 20};
// This edge splits the video window, which spans x 8 to 24: columns 8 to 15 lie over the key, 16
// to 23 over the other colour.
constexpr LONG kKeyedColumns = 16;

std::vector<BYTE> SolidPicture(DWORD colour)
{
    std::vector<BYTE> picture(kWidth * kHeight * 4);
    // Steps by whole pixels and copies each as a DWORD, so that 0xC08040 lies in memory as the
    // bytes 40 80 C0 00.
    for (size_t i = 0; i < picture.size(); i += 4)
        std::memcpy(&picture[i], &colour, 4);
    return picture;
}

// Paints the primary's top-left 32 x 32 pixels: the key left of kKeyedColumns, another
// colour right of it.
void PaintPrimary(IDirectDrawSurface& primary)
{
    DDSURFACEDESC locked{};
    // DirectDraw checks dwSize to tell which structure it was handed, so it is set before the
    // call.
    locked.dwSize = sizeof locked;
    // The ASSERT macros need a function returning void, and they leave only this function: the
    // calling test goes on after a failure here.
    ASSERT_EQ(primary.Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), S_OK);
    for (LONG y = 0; y < 32; ++y) {
        for (LONG x = 0; x < 32; ++x) {
            const DWORD colour = x < kKeyedColumns ? kKeyPixel : kPaintedColour;
            // Rows are addressed by lPitch, the surface's own row length in bytes, which may be
            // more than width times 4.
            std::memcpy(static_cast<BYTE*>(locked.lpSurface) + y * locked.lPitch + x * 4, &colour, 4);
        }
    }
    primary.Unlock(nullptr);
}

// Records the overlay updates a program would hear.
class OverlayUpdates final : public ComObject<IDDrawExclModeVideoCallback> {
public:
    HRESULT OnUpdateOverlay(BOOL before, DWORD, BOOL oldVisible, const RECT*, const RECT*, BOOL newVisible, const RECT*,
                            const RECT* newDestination) override
    {
        // Copies the rectangle itself and not the pointer, so that the test can read it after the
        // call has returned.
        updates.push_back({before, oldVisible, newVisible, *newDestination});
        return S_OK;
    }
    HRESULT OnUpdateColorKey(const COLORKEY*, DWORD colour) override
    {
        keyColours.push_back(colour);
        return S_OK;
    }
    HRESULT OnUpdateSize(DWORD, DWORD, DWORD, DWORD) override { return S_OK; }

    // One overlay call as it was heard. The calls stay in their order, which lets a test tell the
    // one before the change from the one after it.
    struct Update {
        BOOL before, oldVisible, newVisible;
        RECT destination;
    };
    std::vector<Update> updates;
    std::vector<DWORD> keyColours;
};

// The configuration belongs to the input pin, not to the filter. A function returning a value
// cannot use ASSERT, so a failure returns null and each caller checks for that.
ComPtr<IMixerPinConfig2> MixerPinConfig(OverlayMixer& mixer)
{
    ComPtr<IMixerPinConfig2> config;
    EXPECT_EQ(FirstPin(&mixer, L"Input0")
                  ->QueryInterface(IMixerPinConfig2::Iid, reinterpret_cast<void**>(config.GetAddressOf())),
              S_OK);
    return config;
}

// The 4 x 2 frame goes into the 16 x 16 video window: stretched over it, or letterboxed
// to 16 x 8 in its middle; the screen shows it only over the keyed pixels, the primary
// keeps what was painted, and the callback hears of the picture's place once, before and
// after the first frame is drawn.
TEST(OverlayMixerTest, FrameIsScaledIntoTheVideoWindowWhereTheKeyIs)
{
    struct Case {
        AM_ASPECT_RATIO_MODE mode;
        RECT picture;
    };
    // In letterbox mode the 4 x 2 frame becomes 16 x 8 in the 16 x 16 window. The 8 rows left over
    // are split into 4 above and 4 below, so the picture runs from y = 4 + 4 = 8 to 16.
    for (const Case& each : {Case{AM_ARMODE_STRETCHED, kVideoWindow}, Case{AM_ARMODE_LETTER_BOX, {8, 8, 24, 16}}}) {
        SCOPED_TRACE(each.mode);
        // Two equal frames are fed so that the second would show up in the recorded updates if the
        // mixer reported an unchanged place again.
        OverlayGraph rig({SolidPicture(kFrameColour), SolidPicture(kFrameColour)});
        ASSERT_EQ(rig.Build(), S_OK);
        // The call takes a width and a height, not the right and bottom edges: 8, 4, 16, 16.
        ASSERT_EQ(rig.renderer->SetWindowPosition(kVideoWindow.left, kVideoWindow.top,
                                                  kVideoWindow.right - kVideoWindow.left,
                                                  kVideoWindow.bottom - kVideoWindow.top),
                  S_OK);
        const ComPtr<IMixerPinConfig2> config = MixerPinConfig(*rig.mixer);
        ASSERT_TRUE(config);
        const ComPtr<OverlayUpdates> updates = MakeComObject<OverlayUpdates>();
        ComPtr<IDDrawExclModeVideo> video;
        ASSERT_EQ(rig.mixer.As(&video), S_OK);
        // The callback is set before the key, or it would miss the change of key that is checked
        // at the end.
        ASSERT_EQ(video->SetCallbackInterface(updates.Get(), 0), S_OK);
        // Both kinds of key are flagged, and the RGB part must be the one used. The low and high
        // ends are equal because the key is a single colour.
        COLORKEY key{CK_INDEX | CK_RGB, 0, kKeyColourRef, kKeyColourRef};
        ASSERT_EQ(config->SetColorKey(&key), S_OK);
        ASSERT_EQ(config->SetAspectRatioMode(each.mode), S_OK);
        ComPtr<IDirectDrawSurface> primary;
        BOOL external = TRUE;
        ASSERT_EQ(video->GetDDrawSurface(primary.GetAddressOf(), &external), S_OK);
        // The flag starts as TRUE, so FALSE must have been written by the mixer: the surface is
        // its own.
        EXPECT_FALSE(external);
        DDSURFACEDESC description{};
        description.dwSize = sizeof description;
        ASSERT_EQ(primary->GetSurfaceDesc(&description), S_OK);
        EXPECT_EQ(description.ddckCKDestOverlay.dwColorSpaceLowValue, kKeyPixel) << "the COLORREF as a pixel";
        // The key has to be on the primary before the run, since the overlay shows only where the
        // primary holds that colour.
        PaintPrimary(*primary);

        ASSERT_EQ(rig.RunToEnd(), EC_COMPLETE);

        const SimulatedDirectDraw& directDraw = rig.mixer->DirectDraw();
        // Looks only at the 32 x 32 pixels that PaintPrimary filled.
        for (LONG y = 0; y < 32; ++y) {
            for (LONG x = 0; x < 32; ++x) {
                // The right and bottom edges are outside the picture, as usual for a RECT: x = 23
                // belongs to it, x = 24 does not.
                const bool inPicture = x >= each.picture.left && x < each.picture.right && y >= each.picture.top
                    && y < each.picture.bottom;
                const DWORD painted = x < kKeyedColumns ? kKeyPixel : kPaintedColour;
                // The frame needs both conditions. Stretched, (8, 4) shows the frame; letterboxed,
                // the same pixel lies above the picture and shows the key itself; (16, 10) lies
                // inside both pictures but over the other colour, which stays.
                const DWORD expected = inPicture && painted == kKeyPixel ? kFrameColour : painted;
                ASSERT_EQ(directDraw.ShownPixel(x, y), expected) << x << "," << y;
                ASSERT_EQ(directDraw.PrimaryPixel(x, y), painted) << x << "," << y;
            }
        }
        // The two calls are the one before and the one after the first frame; the second frame
        // adds none.
        ASSERT_EQ(updates->updates.size(), 2u) << "the place did not change after the first frame";
        EXPECT_TRUE(updates->updates[0].before);
        EXPECT_FALSE(updates->updates[1].before);
        EXPECT_FALSE(updates->updates[1].oldVisible);
        EXPECT_TRUE(updates->updates[1].newVisible);
        const RECT& place = updates->updates[1].destination;
        EXPECT_EQ(std::vector<LONG>({place.left, place.top, place.right, place.bottom}),
                  std::vector<LONG>({each.picture.left, each.picture.top, each.picture.right, each.picture.bottom}));
        // The key is reported once, and as the primary's pixel value, not as the COLORREF that was
        // set.
        EXPECT_EQ(updates->keyColours, std::vector<DWORD>{kKeyPixel});
    }
}

// Without a video window the frame goes nowhere: the screen shows the primary as
// painted and no overlay is shown.
TEST(OverlayMixerTest, NoVideoWindowDrawsNothing)
{
    OverlayGraph rig({SolidPicture(kFrameColour)});
    ASSERT_EQ(rig.Build(), S_OK);
    const ComPtr<IMixerPinConfig2> config = MixerPinConfig(*rig.mixer);
    ASSERT_TRUE(config);
    const ComPtr<OverlayUpdates> updates = MakeComObject<OverlayUpdates>();
    ComPtr<IDDrawExclModeVideo> video;
    ASSERT_EQ(rig.mixer.As(&video), S_OK);
    ASSERT_EQ(video->SetCallbackInterface(updates.Get(), 0), S_OK);
    // The key is set and painted as in the scaling test, so the lack of a video window is the only
    // thing that holds the overlay back.
    COLORKEY key{CK_RGB, 0, kKeyColourRef, kKeyColourRef};
    ASSERT_EQ(config->SetColorKey(&key), S_OK);
    PaintPrimary(*rig.mixer->DirectDraw().Primary());
    ASSERT_EQ(rig.RunToEnd(), EC_COMPLETE);
    for (LONG y = 0; y < 32; ++y)
        for (LONG x = 0; x < 32; ++x)
            ASSERT_EQ(rig.mixer->DirectDraw().ShownPixel(x, y), x < kKeyedColumns ? kKeyPixel : kPaintedColour)
                << x << "," << y;
    EXPECT_TRUE(updates->updates.empty()) << "no overlay was shown";
}

// The pin keeps what the program sets and refuses what it cannot use.
TEST(OverlayMixerTest, PinConfigurationIsKeptAndChecked)
{
    // The mixer is in no graph and has no connection, so its settings must be kept without either.
    const ComPtr<OverlayMixer> mixer = MakeComObject<OverlayMixer>();
    const ComPtr<IMixerPinConfig2> config = MixerPinConfig(*mixer);
    ASSERT_TRUE(config);
    COLORKEY paletteOnly{CK_INDEX, 3, 0, 0};
    EXPECT_EQ(config->SetColorKey(&paletteOnly), E_INVALIDARG) << "the primary has no palette";
    EXPECT_EQ(config->SetColorKey(nullptr), E_POINTER);
    EXPECT_EQ(config->SetAspectRatioMode(static_cast<AM_ASPECT_RATIO_MODE>(9)), E_INVALIDARG);

    DDCOLORCONTROL controls{};
    // The zeroed structure has a dwSize of 0, which is refused; the same call succeeds once the
    // size is filled in.
    EXPECT_EQ(config->GetOverlaySurfaceColorControls(&controls), E_INVALIDARG) << "dwSize is checked";
    controls.dwSize = sizeof controls;
    ASSERT_EQ(config->GetOverlaySurfaceColorControls(&controls), S_OK);
    EXPECT_EQ(controls.dwFlags, 0x7Fu) << "every control is offered";
    controls.lBrightness = 900;
    controls.lGamma = 3;
    // dwFlags still holds 0x7F from the read, so the call sets all seven controls: two with new
    // values, the other five with those just read.
    ASSERT_EQ(config->SetOverlaySurfaceColorControls(&controls), S_OK);
    // Read into a fresh structure, so that the values can only have come from the mixer.
    DDCOLORCONTROL read{};
    read.dwSize = sizeof read;
    ASSERT_EQ(config->GetOverlaySurfaceColorControls(&read), S_OK);
    EXPECT_EQ(read.lBrightness, 900);
    EXPECT_EQ(read.lGamma, 3);

    ComPtr<IDDrawExclModeVideo> video;
    ASSERT_EQ(mixer.As(&video), S_OK);
    ComPtr<IDirectDraw> directDraw;
    BOOL external = TRUE;
    ASSERT_EQ(video->GetDDrawObject(directDraw.GetAddressOf(), &external), S_OK);
    // The program is given the mixer's own DirectDraw object. The cast compares both sides as
    // pointers to the same interface.
    EXPECT_EQ(directDraw.Get(), static_cast<IDirectDraw*>(&mixer->DirectDraw()));
}

} // namespace
