/*
 * Wires up the Direct3D display and paces its frames. Initialize joins the mixer and the optional
 * video source to the presenter, creates the device and hands it to both. Each RenderIfDue call
 * then weighs the flags set by other methods against the clock, draws if a frame is due and
 * updates the timings from which the two rate getters work. deviceLock_ is held while a frame is
 * decided and drawn, and Lock and Unlock offer the same lock to callers.
 */
#include "Lumaro/display/D3DPresenter.h"

#include "Lumaro/display/VideoMixer.h"
#include "platform/dshow/core/Codes.h"
#include "platform/kernel/Clock.h"
#include "platform/window/Window.h"

namespace {
// The millisecond clock, cut to 32 bits as the pacing arithmetic expects.
DWORD MillisecondTime()
{
    return static_cast<DWORD>(CurrentClock().Now());
}

// 1000 milliseconds times 100: divided by a rate in hundredths of a frame per second it gives
// milliseconds, and divided by milliseconds it gives the rate.
constexpr LONG MaximumFrameRate = 100000;
}

D3DPresenter::~D3DPresenter()
{
    CriticalSectionLock hold(deviceLock_);
    // Both partners drop their link to the presenter first, since other references may keep them
    // alive after it is gone.
    if (videoSource_)
        videoSource_->SetPresenter(nullptr);
    if (mixer_)
        mixer_->SetPresenter(nullptr);
    renderLoop_ = nullptr;
    mixer_ = nullptr;
    videoSource_ = nullptr;
    // Resources go before the device they belong to, and the device before the Direct3D object.
    ReleaseResources();
    device_ = nullptr;
    direct3D_ = nullptr;
}

HRESULT D3DPresenter::Initialize(HWND window, HWND focusWindow, LONG userValue, IVideoMixer* mixer,
                                 IVideoSource* videoSource)
{
    if (!IsWindow(window))
        return E_INVALIDARG;
    if (initialized_)
        return VFW_E_WRONG_STATE;
    CriticalSectionLock hold(deviceLock_);
    direct3D_.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (!direct3D_)
        return E_FAIL;
    window_ = window;
    focusWindow_ = focusWindow;
    userValue_ = userValue;

    if (mixer)
        mixer_ = mixer;
    else
        mixer_ = MakeComObject<VideoMixer>();
    HRESULT hr = mixer_->SetPresenter(this);
    if (FAILED(hr))
        return hr;
    if (videoSource) {
        videoSource_ = videoSource;
        hr = videoSource_->SetPresenter(this);
        if (FAILED(hr))
            return hr;
    }

    LONG windowed = 1;
    LONG maximized = 0;
    if (videoSource_)
        videoSource_->GetDeviceOptions(&windowed, &maximized);
    BOOL created = 0;
    hr = CreateDevice(windowed, maximized, 1, &created);
    if (FAILED(hr))
        return hr;
    hr = mixer_->SetDevice(device_.Get());
    if (SUCCEEDED(hr) && videoSource_)
        hr = videoSource_->SetDevice(device_.Get());
    if (FAILED(hr))
        return hr;
    // Set last, so that after a failed step the methods that test it keep answering
    // VFW_E_WRONG_STATE.
    initialized_ = 1;
    return S_OK;
}

// Detaches the mixer first, then the video source. An error from SetPresenter ends the sequence
// with that partner still referenced, while one already detached is null and is skipped by a later
// call.
HRESULT D3DPresenter::Terminate()
{
    if (mixer_) {
        mixer_->ReleaseDeviceResources();
        const HRESULT hr = mixer_->SetPresenter(nullptr);
        if (FAILED(hr))
            return hr;
        mixer_ = nullptr;
    }
    if (videoSource_) {
        videoSource_->OnDeviceLost();
        const HRESULT hr = videoSource_->SetPresenter(nullptr);
        if (FAILED(hr))
            return hr;
        videoSource_ = nullptr;
    }
    renderLoop_ = nullptr;
    return S_OK;
}

HRESULT D3DPresenter::RenderIfDue(BOOL force)
{
    CriticalSectionLock hold(deviceLock_);
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    const DWORD now = MillisecondTime();
    if (baseTime_ == 0)
        baseTime_ = MillisecondTime();
    if (!force && !repaintDue_) {
        if (!FrameChanged())
            return S_OK;
        // Unsigned subtraction stays right when the 32-bit clock wraps. With a 40 ms interval and
        // the last frame at 1000, a call at 1039 is too early and one at 1040 draws.
        const DWORD elapsed = now - baseTime_ - lastFrameTime_;
        if (picturePacing_ ? elapsed <= PicturePacingInterval - 1 : elapsed < interval_)
            return S_OK;
    }
    repaintDue_ = false;
    composedSinceFrame_ = false;
    // Taken before lastFrameTime_ is overwritten, because it needs the previous frame's time.
    lastFrameDuration_ = (now - baseTime_) - lastFrameTime_;
    lastFrameTime_ = now - baseTime_;
    const HRESULT hr = RenderFrame();

    // The count goes from 0xFFFFFFFE back to 0; the test below then restarts the average and keeps
    // 0 from becoming the divisor.
    frameCount_ = frameCount_ + 1 == 0xFFFFFFFF ? 0 : frameCount_ + 1;
    // A running mean: three frames averaging 40 ms and a fourth of 60 ms give (3 * 40 + 60) / 4 =
    // 45.
    if (frameCount_ <= 1)
        averageFrameTime_ = lastFrameDuration_;
    else
        averageFrameTime_ = ((frameCount_ - 1) * averageFrameTime_ + lastFrameTime_ - previousFrameTime_) / frameCount_;
    previousFrameTime_ = lastFrameTime_;
    return hr;
}

// The mixer is asked last, and only if no flag has settled the answer.
bool D3DPresenter::FrameChanged()
{
    return composedSinceFrame_ || picturePacing_ || playerShowing_ || (mixer_ && mixer_->IsMoving() == S_OK);
}

// Only raises a flag; the next RenderIfDue then skips both the change test and the interval.
HRESULT D3DPresenter::Repaint()
{
    CriticalSectionLock hold(deviceLock_);
    repaintDue_ = true;
    return S_OK;
}

HRESULT D3DPresenter::SetPlayerShowing(BOOL showing)
{
    CriticalSectionLock hold(deviceLock_);
    playerShowing_ = showing != FALSE;
    return S_OK;
}

HRESULT D3DPresenter::GetVideoSource(IVideoSource** source)
{
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    if (!source)
        return E_POINTER;
    return videoSource_.CopyTo(source);
}

HRESULT D3DPresenter::SetFrameRate(LONG rate)
{
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    if (rate < 1 || rate > MaximumFrameRate)
        return E_INVALIDARG;
    CriticalSectionLock hold(deviceLock_);
    // A rate of 2500 (25 frames per second) gives 40 ms. The range check above keeps the result at
    // 1 or more.
    interval_ = DWORD(MaximumFrameRate / rate);
    averageFrameTime_ = interval_;
    return S_OK;
}

// A duration of 40 ms gives 2500. The duration is 0 before the first frame, and the rate is then
// reported as 0 instead of dividing by it.
HRESULT D3DPresenter::GetCurrentFrameRate(LONG* rate)
{
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    if (!rate)
        return E_POINTER;
    *rate = lastFrameDuration_ ? LONG(DWORD(MaximumFrameRate) / lastFrameDuration_) : 0;
    return S_OK;
}

HRESULT D3DPresenter::GetAverageFrameRate(LONG* rate)
{
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    if (!rate)
        return E_POINTER;
    *rate = averageFrameTime_ ? LONG(DWORD(MaximumFrameRate) / averageFrameTime_) : 0;
    return S_OK;
}

HRESULT D3DPresenter::GetUserValue(LONG* value)
{
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    if (!value)
        return E_POINTER;
    *value = userValue_;
    return S_OK;
}

HRESULT D3DPresenter::SetRenderLoop(IRenderLoop* renderLoop)
{
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    CriticalSectionLock hold(deviceLock_);
    renderLoop_ = renderLoop;
    return S_OK;
}

HRESULT D3DPresenter::GetRenderLoop(IRenderLoop** renderLoop)
{
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    if (!renderLoop)
        return E_POINTER;
    return renderLoop_.CopyTo(renderLoop);
}

HRESULT D3DPresenter::GetMixer(IVideoMixer** mixer)
{
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    if (!mixer)
        return E_POINTER;
    return mixer_.CopyTo(mixer);
}

HRESULT D3DPresenter::GetDevice(IDirect3DDevice9** device)
{
    if (!device)
        return E_POINTER;
    CriticalSectionLock hold(deviceLock_);
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    return device_.CopyTo(device);
}

HRESULT D3DPresenter::GetDeviceAndMonitor(IDirect3DDevice9** device, HMONITOR* monitor)
{
    if (!device || !monitor)
        return E_POINTER;
    CriticalSectionLock hold(deviceLock_);
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    *monitor = direct3D_->GetAdapterMonitor(adapter_);
    return device_.CopyTo(device);
}

HRESULT D3DPresenter::GetWindow(HWND* window)
{
    if (!initialized_)
        return VFW_E_WRONG_STATE;
    if (!window)
        return E_POINTER;
    *window = window_;
    return S_OK;
}

// Holds off RenderIfDue on other threads until Unlock, so each call needs its matching Unlock.
HRESULT D3DPresenter::Lock()
{
    deviceLock_.Enter();
    return S_OK;
}

HRESULT D3DPresenter::Unlock()
{
    deviceLock_.Leave();
    return S_OK;
}
