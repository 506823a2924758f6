// The presenter's device: its creation on the adapter that shows the window, the
// resources every frame draws with, and the checks and resets after a loss or a
// move to another monitor.
#include "Lumaro/display/ColourAdjustShader.h"
#include "Lumaro/display/D3DPresenter.h"
#include "platform/d3d/D3DX9.h"
#include "platform/d3d/RenderTexture.h"
#include "platform/screen/Monitors.h"
#include "platform/screen/SdlWindowOf.h"
#include "platform/window/WindowPosition.h"

#include <algorithm>

namespace {
// Upper bounds for the back buffer of a windowed device that is not maximized.
constexpr UINT WindowedMaximumWidth = 1024;
constexpr UINT WindowedMaximumHeight = 768;

// In order of preference: the first format the adapter accepts is taken, so D16 comes last.
constexpr D3DFORMAT DepthFormats[] = {D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D16};

// Doubles from 2 until the value is reached: 0 and 1 give 2, 64 stays 64, and 80 gives 128.
UINT PowerOfTwoAtLeast(UINT value)
{
    UINT power = 2;
    while (power < value)
        power *= 2;
    return power;
}
}

// Answers for the adapter CreateDevice last chose, or null while there is no Direct3D object.
HMONITOR D3DPresenter::AdapterMonitor()
{
    return direct3D_ ? direct3D_->GetAdapterMonitor(adapter_) : nullptr;
}

// Direct3D 9 refuses to reset a device while render targets and other default-pool resources are
// still referenced, so CreateDevice calls this before anything else.
void D3DPresenter::ReleaseResources()
{
    backBuffer_ = nullptr;
    depthSurface_ = nullptr;
    interfaceTexture_ = nullptr;
    waitCursorTarget_ = nullptr;
    waitCursorDepth_ = nullptr;
    waitCursorTexture_ = nullptr;
    alphaTexture_ = nullptr;
    colourShader_ = nullptr;
}

// Picks the adapter, depth format and multisampling, then resets the existing device or makes a
// new one, and rebuilds the resources. The caller holds deviceLock_, as ResetDevice does. created
// becomes 1 only when a new device was made, and ready_ stays 0 on every failure.
HRESULT D3DPresenter::CreateDevice(BOOL windowed, BOOL maximized, BOOL force, BOOL* created)
{
    ReleaseResources();
    lastFrameDuration_ = 0;
    frameCount_ = 0;
    ready_ = 0;
    *created = 0;

    // Adapter 0 remains the choice when no adapter reports the window's monitor.
    adapter_ = 0;
    const HMONITOR windowMonitor = MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
    for (UINT adapter = 0; adapter < direct3D_->GetAdapterCount(); ++adapter) {
        if (direct3D_->GetAdapterMonitor(adapter) == windowMonitor) {
            adapter_ = adapter;
            break;
        }
    }
    D3DDISPLAYMODE mode{};
    if (FAILED(direct3D_->GetAdapterDisplayMode(adapter_, &mode))) {
        // No screen (a hidden window without video): the window's client area
        // stands for the display.
        RECT client{};
        GetClientRect(window_, &client);
        // Each side is at least 1, so an empty client area still gives a valid size.
        mode = {UINT(std::max<LONG>(1, client.right - client.left)),
                UINT(std::max<LONG>(1, client.bottom - client.top)), 0, D3DFMT_X8R8G8B8};
    }

    // Stands if no format in the list passes both checks: usable as a depth surface in this
    // display mode, and able to pair with an A8R8G8B8 target.
    depthFormat_ = D3DFMT_D16;
    for (D3DFORMAT format : DepthFormats) {
        if (SUCCEEDED(direct3D_->CheckDeviceFormat(adapter_, D3DDEVTYPE_HAL, mode.Format, D3DUSAGE_DEPTHSTENCIL,
                                                   D3DRTYPE_SURFACE, format))
            && SUCCEEDED(
                direct3D_->CheckDepthStencilMatch(adapter_, D3DDEVTYPE_HAL, mode.Format, D3DFMT_A8R8G8B8, format))) {
            depthFormat_ = format;
            break;
        }
    }
    // Tries 4, 3, then 2 samples. Colour and depth must both support the type, because a render
    // target and its depth surface have to use the same multisampling.
    multiSample_ = D3DMULTISAMPLE_NONE;
    for (DWORD samples : {4u, 3u, 2u}) {
        const auto type = static_cast<D3DMULTISAMPLE_TYPE>(samples);
        if (SUCCEEDED(direct3D_->CheckDeviceMultiSampleType(adapter_, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, windowed, type,
                                                            nullptr))
            && SUCCEEDED(direct3D_->CheckDeviceMultiSampleType(adapter_, D3DDEVTYPE_HAL, depthFormat_, windowed, type,
                                                               nullptr))) {
            multiSample_ = type;
            break;
        }
    }

    // A window without a screen surface has no device window: the device renders
    // surfaceless and its back buffer is read back.
    const bool onScreen = GetTopLevelSdlWindow(window_) != nullptr;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = mode.Width;
    parameters.BackBufferHeight = mode.Height;
    parameters.BackBufferFormat = mode.Format;
    parameters.BackBufferCount = 1;
    // The back buffer itself is not multisampled, which a lockable one requires; multiSample_
    // serves the wait cursor's surfaces.
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.Windowed = windowed;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    parameters.EnableAutoDepthStencil = 0;
    if (windowed) {
        parameters.SwapEffect = D3DSWAPEFFECT_COPY;
        parameters.hDeviceWindow = onScreen ? window_ : nullptr;
        parameters.Flags = D3DPRESENTFLAG_VIDEO | D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        if (!maximized) {
            // Each side is capped on its own: a 1920x1080 display gives 1024x768, a 1280x720 one
            // gives 1024x720.
            parameters.BackBufferWidth = std::min(parameters.BackBufferWidth, WindowedMaximumWidth);
            parameters.BackBufferHeight = std::min(parameters.BackBufferHeight, WindowedMaximumHeight);
        }
    } else {
        parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
        parameters.hDeviceWindow = onScreen ? focusWindow_ : nullptr;
        parameters.Flags = D3DPRESENTFLAG_VIDEO;
    }
    // Copied before the Reset and CreateDevice calls below, which may write to the structure they
    // are given.
    presentParameters_ = parameters;

    // Zeroed first, so a failed query leaves the hardware flag clear and selects software vertex
    // processing.
    D3DCAPS9 caps{};
    direct3D_->GetDeviceCaps(adapter_, D3DDEVTYPE_HAL, &caps);
    const DWORD behaviour = ((caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? D3DCREATE_HARDWARE_VERTEXPROCESSING
                                                                             : D3DCREATE_SOFTWARE_VERTEXPROCESSING)
        | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE | D3DCREATE_NOWINDOWCHANGES;

    // With force, the old device is dropped whatever Reset returned, and the block below makes a
    // new one. Without it, a failed reset is returned and the device is kept, so the reset can be
    // tried again later.
    if (device_) {
        const HRESULT reset = device_->Reset(&parameters);
        if (force)
            device_ = nullptr;
        else if (FAILED(reset))
            return reset;
    }
    if (!device_) {
        const HRESULT hr = direct3D_->CreateDevice(adapter_, D3DDEVTYPE_HAL, onScreen ? focusWindow_ : nullptr,
                                                   behaviour, &parameters, &device_);
        if (FAILED(hr))
            return hr;
        *created = 1;
    }
    // Passes the display size, not the back buffer's, so the interface texture is not subject to
    // the windowed cap.
    return CreateResources(mode.Width, mode.Height);
}

// Sets up the device state and creates what ReleaseResources lets go. A reset returns render and
// sampler states to their defaults, so they are set here each time. Any failure returns before
// ready_ is set.
HRESULT D3DPresenter::CreateResources(UINT width, UINT height)
{
    IDirect3DDevice9* device = device_.Get();
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFF);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    // Ordinary alpha blending: the source weighted by its alpha over what is already in the
    // target.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);

    HRESULT hr = device->GetRenderTarget(0, &backBuffer_);
    if (FAILED(hr))
        return hr;
    // The device is made without an automatic depth buffer, so D3DERR_NOTFOUND is an expected
    // answer and leaves depthSurface_ null.
    hr = device->GetDepthStencilSurface(&depthSurface_);
    if (FAILED(hr) && hr != D3DERR_NOTFOUND)
        return hr;

    hr = CreateRenderTexture(device, width, height, D3DFMT_A8R8G8B8, 0, &interfaceTexture_, &interfaceWidth_,
                             &interfaceHeight_);
    if (FAILED(hr))
        return hr;

    // A sixth of the display height, rounded up to a power of two: 1080 gives 180 and then 256,
    // 768 gives 128.
    const UINT side = PowerOfTwoAtLeast(height * 80 / 480);
    waitCursorSize_ = LONG(side);
    // A multisampled surface cannot be sampled as a texture, so a plain texture with the same
    // requested side is created beside this target. The depth surface shares its size and sample
    // type, as Direct3D requires of a pair.
    hr = device->CreateRenderTarget(side, side, D3DFMT_A8R8G8B8, multiSample_, 0, FALSE, &waitCursorTarget_, nullptr);
    if (SUCCEEDED(hr))
        hr = device->CreateDepthStencilSurface(side, side, depthFormat_, multiSample_, 0, TRUE, &waitCursorDepth_,
                                               nullptr);
    UINT realSide = 0;
    if (SUCCEEDED(hr))
        hr = CreateRenderTexture(device, side, side, D3DFMT_A8R8G8B8, 0, &waitCursorTexture_, &realSide, &realSide);
    if (FAILED(hr))
        return hr;

    ComPtr<ID3DXBuffer> code;
    hr = D3DXAssembleShader(ColourAdjustShaderText, sizeof ColourAdjustShaderText, nullptr, nullptr, 0, &code, nullptr);
    if (SUCCEEDED(hr))
        hr = device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &colourShader_);
    if (FAILED(hr))
        return hr;
    // The new textures hold nothing yet: the interface is drawn whole and presented.
    interfaceStale_ = true;
    composedSinceFrame_ = true;
    waitCursorTargetClear_ = false;
    // Set last, once every resource above exists.
    ready_ = 1;
    return S_OK;
}

// Reports through its outputs what recovery is needed and changes nothing itself. recreate is
// written only when needsRecovery becomes 1, so it should be read only then.
HRESULT D3DPresenter::CheckDevice(LONG* needsRecovery, LONG* recreate)
{
    if (!needsRecovery || !recreate)
        return E_POINTER;
    CriticalSectionLock hold(deviceLock_);
    *needsRecovery = 0;
    if (!device_) {
        *needsRecovery = 1;
        *recreate = 1;
        return S_OK;
    }
    // The device is lost or waiting for a reset; it can be kept, so recreate is 0.
    if (FAILED(device_->TestCooperativeLevel())) {
        *needsRecovery = 1;
        *recreate = 0;
        return S_OK;
    }
    D3DDEVICE_CREATION_PARAMETERS creation{};
    device_->GetCreationParameters(&creation);
    // A device is tied to the adapter it was created on and a reset cannot move it, so a window
    // now on another monitor needs a new device.
    if (direct3D_->GetAdapterMonitor(creation.AdapterOrdinal) != MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST)) {
        *needsRecovery = 1;
        *recreate = 1;
    }
    return S_OK;
}

// Recovers in a fixed order: the render loop, mixer and video source let go of their device
// resources, CreateDevice runs, and then the source and the loop receive the device. deviceLock_
// is held for the middle part but not during the calls into the render loop.
HRESULT D3DPresenter::ResetDevice(BOOL force)
{
    ComPtr<IRenderLoop> renderLoop;
    {
        CriticalSectionLock hold(deviceLock_);
        renderLoop = renderLoop_;
    }
    if (renderLoop)
        renderLoop->ReleaseStreamTextures();

    HRESULT hr = S_OK;
    ComPtr<IDirect3DDevice9> device;
    HMONITOR monitor = nullptr;
    {
        CriticalSectionLock hold(deviceLock_);
        if (mixer_)
            mixer_->ReleaseDeviceResources();
        // Without a video source the device is windowed and not maximized.
        LONG windowed = 1;
        LONG maximized = 0;
        if (videoSource_) {
            videoSource_->OnDeviceLost();
            videoSource_->GetDeviceOptions(&windowed, &maximized);
        }
        BOOL created = 0;
        hr = CreateDevice(windowed, maximized, force, &created);
        if (SUCCEEDED(hr) && videoSource_)
            videoSource_->OnDeviceCreated(device_.Get());
        // Taken under the lock, so the call after it uses a matching device and monitor and holds
        // its own reference to the device.
        device = device_;
        monitor = AdapterMonitor();
    }
    // After a failure the loop is not given a device; the caller gets the error instead.
    if (SUCCEEDED(hr) && renderLoop)
        renderLoop->ChangeDevice(device.Get(), monitor);
    return hr;
}
