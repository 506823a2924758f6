/*
 * Answers what the adapters can do and creates devices, over one EGL display that the object owns.
 * IsDirect3D9RuntimePresent and Direct3DCreate9 both begin by opening a display, and the object
 * then keeps its own for life. Questions that need a GL context run on the object's own thread
 * through queries_, which makes the context current there, while the format questions are answered
 * from fixed lists without GL. CreateDevice only checks its arguments and finds the native window;
 * CreateDeviceOn builds the device and is given nothing of this display.
 */
#include "platform/d3d/Direct3D9.h"

#include "platform/com/ComObject.h"
#include "platform/d3d/Adapters.h"
#include "platform/d3d/DeviceCaps.h"
#include "platform/d3d/Direct3DDevice.h"
#include "platform/d3d/EglDisplay.h"
#include "platform/d3d/GlThread.h"
#include "platform/d3d/PlanarFormats.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Cuts the text so that it fits with its terminator: with a capacity of 4, "card0" becomes "car".
// The capacity must be at least 1, since capacity - 1 would wrap at 0.
void CopyText(char* target, size_t capacity, const std::string& text)
{
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

// glGetString answers null without a current context, and a null pointer must not reach the
// std::string constructor.
std::string GlText(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
}

bool IsColourFormat(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
}

bool IsDepthStencilFormat(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X8 || format == D3DFMT_D16;
}

// The queries run on a thread of the object's own, so that its context is never
// current on a caller's thread (which may be a device's, or the next caller's).
class Direct3D9 : public ComObject<IDirect3D9> {
public:
    explicit Direct3D9(std::unique_ptr<EglDisplay> display) : display_(std::move(display)) {}

    ~Direct3D9() override
    {
        // The display is torn down on the thread its contexts were made current on, before the
        // members themselves go.
        queries_.Call([this] { display_.reset(); });
    }

    UINT GetAdapterCount() override { return AdapterCount(); }

    HMONITOR GetAdapterMonitor(UINT adapter) override { return AdapterMonitor(adapter); }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        return AdapterDisplayMode(adapter, mode);
    }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        if (adapter >= AdapterCount() || identifier == nullptr)
            return D3DERR_INVALIDCALL;
        *identifier = {};
        HRESULT result = S_OK;
        // The lambda writes the result and the caller's record by reference, so this relies on
        // Call returning only after it has run.
        queries_.Call([&] {
            // The strings ask for an OpenGL ES 2 context only, while the capabilities and the
            // sample limit ask for 3.
            if (!display_->MakeContextCurrent(2)) {
                result = D3DERR_NOTAVAILABLE;
                return;
            }
            CopyText(identifier->Driver, sizeof(identifier->Driver), GlText(GL_VERSION));
            CopyText(identifier->Description, sizeof(identifier->Description),
                     GlText(GL_VENDOR) + " " + GlText(GL_RENDERER));
            CopyText(identifier->DeviceName, sizeof(identifier->DeviceName), display_->DrmCardName());
        });
        return result;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override
    {
        if (adapter >= AdapterCount() || caps == nullptr)
            return D3DERR_INVALIDCALL;
        *caps = {};
        HRESULT result = S_OK;
        queries_.Call([&] {
            if (deviceType != D3DDEVTYPE_HAL || !display_->MakeContextCurrent(3)) {
                result = D3DERR_NOTAVAILABLE;
                return;
            }
            FillDeviceCaps(display_->ContextMajor(), caps);
            caps->AdapterOrdinal = adapter;
        });
        return result;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT, DWORD usage, D3DRESOURCETYPE type,
                              D3DFORMAT format) override
    {
        if (adapter >= AdapterCount())
            return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        // Depth usage is decided first: a colour or planar format with it is refused here, and a
        // depth format without it falls through to the refusal at the end.
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            return type == D3DRTYPE_SURFACE && IsDepthStencilFormat(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
        if (IsPlanarFormat(format))
            return type == D3DRTYPE_SURFACE && usage == 0 ? D3D_OK : D3DERR_NOTAVAILABLE;
        return IsColourFormat(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT, D3DFORMAT renderTargetFormat,
                                   D3DFORMAT depthFormat) override
    {
        if (adapter >= AdapterCount())
            return D3DERR_INVALIDCALL;
        return deviceType == D3DDEVTYPE_HAL && IsColourFormat(renderTargetFormat) && IsDepthStencilFormat(depthFormat)
            ? D3D_OK
            : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT format, BOOL,
                                       D3DMULTISAMPLE_TYPE type, DWORD* qualityLevels) override
    {
        if (adapter >= AdapterCount())
            return D3DERR_INVALIDCALL;
        // Stays 0 when no context can be made, and then D3DMULTISAMPLE_NONE is the one type that
        // fits.
        GLint maxSamples = 0;
        queries_.Call([&] {
            if (display_->MakeContextCurrent(3))
                glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        });
        const bool known = IsColourFormat(format) || IsDepthStencilFormat(format);
        // Type 1 (non-maskable) is refused. With a limit of 4, types 2 to 4 pass and 8 does not.
        const bool fits = type == D3DMULTISAMPLE_NONE || (type >= 2 && static_cast<GLint>(type) <= maxSamples);
        if (deviceType != D3DDEVTYPE_HAL || !known || !fits)
            return D3DERR_NOTAVAILABLE;
        if (qualityLevels != nullptr)
            *qualityLevels = 1;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        // Cleared before the checks, so a refused call leaves the caller a null device and not an
        // old pointer.
        if (device != nullptr)
            *device = nullptr;
        if (adapter >= AdapterCount() || parameters == nullptr || device == nullptr)
            return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        // With neither window given, nativeWindow stays 0 and the device is made without a window
        // to present to.
        const HWND deviceWindow = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
        std::uintptr_t nativeWindow = 0;
        if (deviceWindow != nullptr) {
            const HRESULT found = NativeWindowOf(deviceWindow, &nativeWindow);
            if (FAILED(found))
                return found;
        }
        return CreateDeviceOn(adapter, focusWindow, behaviour, parameters, nativeWindow, device);
    }

private:
    // Declared before display_ and so destroyed after it: the thread still exists while the
    // destructor hands it the display.
    GlThread queries_;
    std::unique_ptr<EglDisplay> display_;
};

}

bool IsDirect3D9RuntimePresent()
{
    EglDisplay display;
    return display.Open();
}

IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    auto display = std::make_unique<EglDisplay>();
    if (!display->Open())
        return nullptr;
    ComPtr<Direct3D9> object = MakeComObject<Direct3D9>(std::move(display));
    if (!object)
        return nullptr;
    return object.Detach();
}
