#include "platform/d3d/Direct3D9.h"

#include "platform/com/ComObject.h"
#include "platform/d3d/EglDisplay.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

void CopyText(char* target, size_t capacity, const std::string& text)
{
    const size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

std::string GlText(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
}

DWORD GlLimit(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value > 0 ? static_cast<DWORD>(value) : 0;
}

class Direct3D9 : public ComObject<IDirect3D9> {
public:
    explicit Direct3D9(std::unique_ptr<EglDisplay> display) : display_(std::move(display)) {}

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        if (adapter != D3DADAPTER_DEFAULT || identifier == nullptr)
            return D3DERR_INVALIDCALL;
        *identifier = {};
        if (!display_->MakeContextCurrent(2))
            return D3DERR_NOTAVAILABLE;
        CopyText(identifier->Driver, sizeof(identifier->Driver), GlText(GL_VERSION));
        CopyText(identifier->Description, sizeof(identifier->Description),
                 GlText(GL_VENDOR) + " " + GlText(GL_RENDERER));
        CopyText(identifier->DeviceName, sizeof(identifier->DeviceName), display_->DrmCardName());
        return S_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE deviceType, D3DCAPS9* caps) override
    {
        if (adapter != D3DADAPTER_DEFAULT || caps == nullptr)
            return D3DERR_INVALIDCALL;
        *caps = {};
        if (deviceType != D3DDEVTYPE_HAL || !display_->MakeContextCurrent(3))
            return D3DERR_NOTAVAILABLE;
        caps->DeviceType = D3DDEVTYPE_HAL;
        caps->AdapterOrdinal = adapter;
        caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
        caps->PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
        const DWORD blend =
            D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA;
        caps->SrcBlendCaps = blend;
        caps->DestBlendCaps = blend;
        caps->TextureCaps = D3DPTEXTURECAPS_ALPHA;
        caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
        caps->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
        caps->TextureOpCaps = D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE;
        caps->MaxTextureWidth = GlLimit(GL_MAX_TEXTURE_SIZE);
        caps->MaxTextureHeight = caps->MaxTextureWidth;
        // Direct3D 9 blends at most eight texture stages.
        caps->MaxTextureBlendStages = std::min<DWORD>(GlLimit(GL_MAX_TEXTURE_IMAGE_UNITS), 8);
        caps->PixelShaderVersion = D3DPS_VERSION(static_cast<DWORD>(display_->ContextMajor()), 0);
        caps->NumSimultaneousRTs = GlLimit(GL_MAX_DRAW_BUFFERS);
        return S_OK;
    }

private:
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
