/*
 * Gives tests a Direct3D 9 device without a window system and a way to check what it drew. A test
 * makes the device first, draws with the textures, vertices, scene or shader built here, then
 * copies the pixels back into system memory and compares them channel by channel with a tolerance.
 * Nothing is kept between calls: the device is passed in each time, and failures come back as
 * false, null or an empty vector.
 */
#include "DeviceTestHelpers.h"

#include "platform/d3d/D3DX9.h"
#include "platform/d3dmath/D3DX9Math.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace d3d_test {

bool MakeTestDevice(UINT width, UINT height, TestDevice* out, bool depth)
{
    // These must go before Direct3DCreate9, because EGL settles its platform once per process and
    // a later change would have no effect.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("EGL_PLATFORM");
    // Direct3DCreate9 hands over a reference the caller already owns, hence Attach.
    out->direct3D.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    if (!out->direct3D)
        return false;
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    parameters.BackBufferCount = 1;
    // Direct3D 9 allows the copy swap effect only with a single back buffer, so this and
    // BackBufferCount go together.
    parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    parameters.Windowed = 1;
    parameters.EnableAutoDepthStencil = depth ? 1 : 0;
    // Ignored unless EnableAutoDepthStencil is set, so it can be filled in either way.
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    return SUCCEEDED(
        out->direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MULTITHREADED, &parameters, &out->device));
}

std::vector<std::uint32_t> ReadBack(IDirect3DDevice9* device, IDirect3DSurface9* renderTarget)
{
    D3DSURFACE_DESC desc{};
    renderTarget->GetDesc(&desc);
    ComPtr<IDirect3DSurface9> copy;
    // GetRenderTargetData needs a system-memory surface of the target's own size and format, so
    // the target has to be A8R8G8B8. The copy is made first, and either failure gives an empty
    // vector.
    if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr))
        || FAILED(device->GetRenderTargetData(renderTarget, copy.Get())))
        return {};
    D3DLOCKED_RECT locked{};
    if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return {};
    std::vector<std::uint32_t> pixels(static_cast<size_t>(desc.Width) * desc.Height);
    // Rows are copied one at a time because Pitch may be larger than Width * 4. The result is
    // packed, so pixel (x, y) is at index y * Width + x; with a width of 5, pixel (2, 1) is word
    // 7.
    for (UINT y = 0; y < desc.Height; ++y)
        std::memcpy(pixels.data() + y * desc.Width, static_cast<const char*>(locked.pBits) + y * locked.Pitch,
                    desc.Width * 4);
    copy->UnlockRect();
    return pixels;
}

std::vector<std::uint32_t> ReadBackBuffer(IDirect3DDevice9* device)
{
    ComPtr<IDirect3DSurface9> backBuffer;
    if (FAILED(device->GetBackBuffer(0, 0, 0, &backBuffer)))
        return {};
    return ReadBack(device, backBuffer.Get());
}

ComPtr<IDirect3DTexture9> SolidTexture(IDirect3DDevice9* device, D3DCOLOR colour, UINT size)
{
    ComPtr<IDirect3DTexture9> texture;
    if (FAILED(device->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)))
        return {};
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)))
        return {};
    for (UINT y = 0; y < size; ++y) {
        // Pitch counts bytes, so the row is found through a char pointer before it is treated as
        // words.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < size; ++x)
            row[x] = colour;
    }
    texture->UnlockRect(0);
    return texture;
}

std::vector<LayerVertex> FullQuad()
{
    // The order is top left, top right, bottom left, bottom right, which makes the strip's first
    // triangle clockwise. Diffuse is 0, so a stage that modulates with it gives black.
    return {{-1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
            {1, 1, 0, 0, 1, 0, 1, 0, 1, 0},
            {-1, -1, 0, 0, 0, 1, 0, 1, 0, 1},
            {1, -1, 0, 0, 1, 1, 1, 1, 1, 1}};
}

int Channel(std::uint32_t word, int shift)
{
    return static_cast<int>((word >> shift) & 0xFF);
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    // Bytes are compared separately so that a difference cannot carry into the next channel. With
    // tolerance 2, 0xFF102030 matches 0xFF122030 but not 0xFF132030.
    for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance)
            return false;
    }
    return true;
}

}

namespace d3d_test {

int Failed(int code, const char* what)
{
    std::fprintf(stderr, "child failed (%d): %s\n", code, what);
    // Handing the code back lets a child report and exit in one return statement; it should be
    // nonzero, since 0 means success.
    return code;
}

}

namespace d3d_test {

void SetUpLitScene(IDirect3DDevice9* device, DWORD cullMode)
{
    const D3DXVECTOR3 eye{0, 0, -4}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMATRIX view, projection, world;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // Width and height are measured at the near plane, z = 1, so at the origin, 4 units from the
    // eye, the view spans 4 by 4 units.
    D3DXMatrixPerspectiveLH(&projection, 1, 1, 1, 100);
    D3DXMatrixIdentity(&world);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 0};
    light.Specular = {1, 1, 1, 0};
    light.Position = {-5, 0, -2};
    light.Range = 1000;
    // The other attenuation factors stay 0, so brightness does not fall with distance.
    light.Attenuation0 = 1;
    D3DMATERIAL9 material{};
    material.Diffuse = {0.8f, 0.8f, 0.8f, 1};
    material.Specular = {1, 1, 1, 1};
    material.Power = 20;
    device->SetLight(0, &light);
    device->LightEnable(0, 1);
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_SPECULARENABLE, 1);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, 1);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, cullMode);
    // Clearing depth needs a depth buffer, so the device must come from MakeTestDevice with depth
    // set.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
}

ComPtr<IDirect3DPixelShader9> ColourAdjustmentShader(IDirect3DDevice9* device)
{
    ComPtr<ID3DXBuffer> code;
    ComPtr<IDirect3DPixelShader9> shader;
    // The order matters: code is only dereferenced once assembly has succeeded.
    if (FAILED(D3DXAssembleShader(kColourAdjustment, sizeof kColourAdjustment, nullptr, nullptr, 0, &code, nullptr))
        || FAILED(device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader)))
        return nullptr;
    return shader;
}

float AdjustedChannel(float channel, float grey, float desaturation, float contrast, float brightness)
{
    float r = desaturation * grey + (1 - desaturation) * channel;
    r = contrast * 0.5f + (1 - contrast) * r + brightness;
    // Clamping happens only here, at the end. With no adjustments, 0.5 gives 0.4375 * 2 *
    // 0.582192, about 0.509, and 1.0 gives about 1.09, which becomes 1.
    return std::clamp((r - 0.0625f) * 2 * 0.582192f, 0.0f, 1.0f);
}

}
