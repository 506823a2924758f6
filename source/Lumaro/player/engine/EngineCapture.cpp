// Command 1: the picture on screen saved as "base #n.jpg". The overlay and Xcard
// renderers hand out a packed bitmap through IBasicVideo (read while the graph is
// paused); the VMR9 picture comes from the frame as a complete image file.
#include "Lumaro/graph/MediaGraph.h"
#include "Lumaro/player/engine/PlaybackEngine.h"
#include "Lumaro/player/engine/VideoCapture.h"
#include "common/TraceLog.h"
#include "idl/FullScreenFrameInterface.h"
#include "platform/com/Bstr.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/GraphInterfaces.h"
#include "platform/dshow/core/VideoInterfaces.h"

#include <memory>

namespace {

// Grabs the picture now on screen and hands it on as an image file in memory. OnCaptureVideo picks
// the file name first, then one of two sources by display method: a packed bitmap read through
// IBasicVideo, or a finished image from the frame. Both end in imageFile, which SaveCapture writes
// together with the source's aspect ratio. The file name goes back to the caller only after a
// successful save.
constexpr LONG kPauseWaitMs = 1000;

// The blocks held here come from the COM task allocator, so delete must never release them.
struct TaskMemFree {
    void operator()(void* block) const { CoTaskMemFree(block); }
};
using TaskBlock = std::unique_ptr<BYTE, TaskMemFree>;

// The renderer's current picture as a packed bitmap; empty when it has none.
std::vector<BYTE> GrabPackedBitmap(IBasicVideo* video, MediaGraph* graph)
{
    // With a null buffer the call only reports the bytes needed. The block is allocated before the
    // pause, so neither early return can leave the graph paused.
    LONG size = 0;
    if (FAILED(video->GetCurrentImage(&size, nullptr)) || size <= 0)
        return {};
    TaskBlock block(static_cast<BYTE*>(CoTaskMemAlloc(static_cast<size_t>(size))));
    if (!block)
        return {};
    IMediaControl* control = graph->Control();
    // A graph the user already paused is left alone, otherwise the Run below would start it again.
    const bool pauseHere = !graph->IsPaused() && control != nullptr;
    if (pauseHere) {
        OAFilterState state = 0;
        control->Pause();
        // Pause may return before the graph has got there; this waits up to a second. The result
        // is ignored, so after a timeout the read is still tried.
        control->GetState(kPauseWaitMs, &state);
    }
    // Goes in as the buffer's capacity and comes back as the bytes written; more than size is
    // rejected below.
    LONG read = size;
    const HRESULT hr = video->GetCurrentImage(&read, reinterpret_cast<LONG*>(block.get()));
    // Runs before the result is checked, so a failed read resumes playback too.
    if (pauseHere)
        control->Run();
    if (FAILED(hr) || read <= 0 || read > size)
        return {};
    return std::vector<BYTE>(block.get(), block.get() + read);
}

} // namespace

void PlaybackEngine::OnCaptureVideo(CommandFrame& frame)
{
    // Stays 0 on each path; success shows only in the string written through inValue.
    frame.result = 0;
    const auto* base = reinterpret_cast<const wchar_t*>(frame.inPointer);
    if (stopped_ || abortRequested_ || base == nullptr)
        return;
    const std::wstring path = NextCaptureFileName(base);
    MediaGraph* graph = activeGraph_;
    if (path.empty() || graph == nullptr)
        return;

    std::vector<BYTE> imageFile;
    if (displayMethod_ == osmOverlay || displayMethod_ == osmXcard) {
        IUnknown* renderer = graph->VideoRendererFilter();
        // Holds the reference while renderer is a bare pointer to the same object.
        ComPtr<IUnknown> decoder;
        if (displayMethod_ == osmXcard) {
            decoder = XcardDecoderObject();
            renderer = decoder.Get();
        }
        ComPtr<IBasicVideo> video;
        if (renderer == nullptr
            || FAILED(renderer->QueryInterface(IBasicVideo::Iid, reinterpret_cast<void**>(video.GetAddressOf()))))
            return;
        const std::vector<BYTE> packed = GrabPackedBitmap(video.Get(), graph);
        if (!BuildBitmapFile(packed, &imageFile)) {
            GetTraceLog().Error(E_FAIL, L"The renderer's picture could not be grabbed");
            return;
        }
    } else {
        DWORD size = 0;
        BYTE* data = nullptr;
        if (frame_ == nullptr || FAILED(frame_->CaptureStreamFrame(graph->RendererCookie(), &size, &data))
            || data == nullptr)
            return;
        // Takes over the returned block, which is freed once its bytes are copied.
        const TaskBlock block(data);
        imageFile.assign(data, data + size);
    }

    float aspect = 0;
    // The handler is called directly with a local frame; aspect stays 0 if it writes nothing.
    CommandFrame aspectFrame{};
    aspectFrame.inPointer = reinterpret_cast<LONG_PTR>(&aspect);
    OnGetSourceAspectRatio(aspectFrame);
    const HRESULT hr = SaveCapture(std::move(imageFile), aspect, path);
    if (FAILED(hr)) {
        GetTraceLog().Error(hr, L"The captured picture was not saved");
        return;
    }
    // Optional: a null inValue skips it. The caller owns the string and frees it with
    // SysFreeString.
    if (auto* out = reinterpret_cast<BSTR*>(frame.inValue))
        *out = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
}
