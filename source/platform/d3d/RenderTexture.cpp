/*
 * Creates render-target textures in a size the device's caps accept and fills them with a colour.
 * CreateRenderTexture reads the caps, adjusts the sides, reports them, and only then creates and
 * clears; the caller receives the texture only when every step has succeeded.
 */
#include "platform/d3d/RenderTexture.h"

#include "platform/com/ComPtr.h"

#include <algorithm>

namespace {

// Starts at 2, so 0 and 1 give 2; 640 gives 1024. The bound ends the doubling at 0x80000000,
// before it would overflow to 0.
UINT PowerOfTwoFrom(UINT size)
{
    UINT power = 2;
    while (power < size && power <= 0x40000000u)
        power *= 2;
    return power;
}

}

HRESULT ClearTexture(IDirect3DDevice9* device, IDirect3DTexture9* texture, D3DCOLOR colour)
{
    if (device == nullptr || texture == nullptr)
        return E_POINTER;
    ComPtr<IDirect3DSurface9> level;
    const HRESULT result = texture->GetSurfaceLevel(0, &level);
    if (FAILED(result))
        return result;
    return device->ColorFill(level.Get(), nullptr, colour);
}

HRESULT CreateRenderTexture(IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format, D3DCOLOR colour,
                            IDirect3DTexture9** texture, UINT* realWidth, UINT* realHeight)
{
    if (device == nullptr || texture == nullptr)
        return E_POINTER;
    *texture = nullptr;
    D3DCAPS9 caps{};
    HRESULT result = device->GetDeviceCaps(&caps);
    if (SUCCEEDED(result)) {
        if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL)) {
            width = PowerOfTwoFrom(width);
            height = PowerOfTwoFrom(height);
        }
        // Comes after the rounding, so the larger side is still a power of two: 640x480 becomes
        // 1024x512, then 1024x1024.
        if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY)
            width = height = std::max(width, height);
    }
    if (realWidth != nullptr)
        *realWidth = width;
    if (realHeight != nullptr)
        *realHeight = height;
    if (FAILED(result))
        return result;
    ComPtr<IDirect3DTexture9> created;
    result = device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &created, nullptr);
    if (FAILED(result))
        return result;
    // If the clear fails, created releases the texture and *texture stays null.
    result = ClearTexture(device, created.Get(), colour);
    if (FAILED(result))
        return result;
    *texture = created.Detach();
    return S_OK;
}
