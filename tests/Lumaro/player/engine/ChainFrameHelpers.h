#pragma once
// The Direct3D display method for real, for the suites that play through the playback
// engine on it: a frame double that owns the display's presentation chain on a hidden
// 720 x 480 window (the surfaceless platform: run it in a child process, as the device
// cases do), with the frame's numbers for the render loop's streams, a 4:3 screen and
// no overscan; and the colours a test reads back from the presenter and the frame's grab.
#include "Lumaro/display/FrameVideoStreams.h"
#include "Lumaro/display/PresentationChain.h"
#include "Lumaro/display/PresenterTestHelpers.h"
#include "Lumaro/display/StubFrame.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/StubEnginePlayer.h"
#include "platform/com/ComPtr.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class D3DPresenter;

namespace engine_test {

// Every call the render loop does not answer is the stub's. The renderers the engine
// attaches and the results of their removals are kept, under lock.
class ChainFrame final : public frame_test::StubFrame {
public:
    HRESULT Start();
    ~ChainFrame() override;

    HRESULT AddVideoFilter(IBaseFilter* filter, DWORD* handle) override;
    HRESULT RemoveVideoFilter(DWORD handle) override;
    HRESULT SetStreamVideoSize(DWORD handle, LONG width, LONG height, float aspect) override;
    HRESULT GetStreamAspect(DWORD handle, float* aspect) override;
    HRESULT SetStreamOutput(DWORD handle, float x, float y, float width, float height, float zoom) override;
    HRESULT GetStreamVideoSize(DWORD handle, LONG* width, LONG* height) override;
    HRESULT CaptureStreamFrame(DWORD handle, DWORD* size, BYTE** data) override;
    HRESULT GetScaledAspectRatio(float* aspect) override;
    HRESULT GetVideoOverscanFractions(float* left, float* top, float* right, float* bottom) override;
    HRESULT FireEvent(const wchar_t* name) override;
    HRESULT GetWindow(HWND* handle) override
    {
        *handle = window;
        return S_OK;
    }

    // The chain's presenter; null before Start.
    D3DPresenter* Presenter();
    // The colour (0xRRGGBB) at the centre of the frame's grab of the stream; false when
    // the grab fails.
    bool GrabbedCentre(DWORD stream, DWORD* colour);
    // True when exactly one renderer is attached and none was removed; its number.
    bool OnlyRenderer(DWORD* stream);
    // True when the one renderer attached has left the render loop with success.
    bool RendererLeft(DWORD stream);
    // The number of times the event was fired.
    int EventCount(const std::wstring& name);

    static constexpr int kWidth = 720;
    static constexpr int kHeight = 480;
    ComPtr<RecordingClient> client = MakeComObject<RecordingClient>();
    PresentationChain chain;
    HWND window = nullptr;
    ComPtr<IRenderLoop> loop;
    FrameVideoStreams streams;
    std::mutex lock;
    std::vector<DWORD> attached;
    std::vector<HRESULT> removals;
    std::vector<std::wstring> events;
};

// The playback engine on the Direct3D display method over a chain frame, with a stub
// player. The engine goes first, then the player and the frame.
struct ChainEngine {
    // Neutral surfaceless picture settings, the graph library, the chain and the engine's
    // start, its graphs' notices going to noticeWindow (the frame's window, which hands
    // them nowhere, when null); 0, or the failure's code as d3d_test::Failed reports it.
    int Start(HWND noticeWindow = nullptr);

    ChainFrame frame;
    StubEnginePlayer player;
    PlaybackEngine engine{&player};
};

// Neutral picture settings (the presenter's colours as the video's), no picture zoom,
// and the surfaceless platform whatever display the test runs under.
void UseNeutralSurfacelessPicture();

// The colour (0xRRGGBB) at the centre of a bitmap file image; 0xFFFFFFFF when too short.
DWORD CentreOfBitmapFile(const BYTE* data, DWORD size);

// The colour the presenter draws for a video colour with neutral picture settings: the
// studio range expanded to the full range.
DWORD Expanded(DWORD colour);

// Waits for the presenter's frames, for at most a minute, until the back buffer's centre
// (0xRRGGBB) satisfies shows, then answers the back buffer and its width; empty when no
// such frame comes.
std::vector<std::uint32_t> BackBufferShowing(D3DPresenter* presenter, const std::function<bool(DWORD)>& shows,
                                             UINT* width);
// The same for a back buffer (its pixels, 0xXXRRGGBB, and width) that satisfies shows.
std::vector<std::uint32_t> BackBufferWhere(D3DPresenter* presenter,
                                           const std::function<bool(const std::vector<std::uint32_t>&, UINT)>& shows,
                                           UINT* width);

// What a stream attached to the chain shows: the back buffer once its centre satisfies
// shows (as BackBufferShowing), and the centre of the frame's grab of the stream.
struct ShownPicture {
    std::vector<std::uint32_t> pixels;
    UINT width = 0;
    DWORD grabbed = 0;
};
// 0 when such a frame came and the grab's centre is within 12 of expected; else
// firstCode (no such frame), firstCode + 1 (no grab) or firstCode + 2 (another colour),
// reported as d3d_test::Failed reports.
int WaitShownAndGrabbed(ChainFrame& frame, DWORD stream, const std::function<bool(DWORD)>& shows, DWORD expected,
                        int firstCode, ShownPicture* shown);

} // namespace engine_test
