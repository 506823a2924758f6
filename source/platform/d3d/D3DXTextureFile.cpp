/*
 * Loads an image file into a managed 32-bit texture with a full chain of mip levels. The picture
 * is decoded to ARGB words, copied out of the bitmap, and written to level 0; each further level
 * is computed from the one before it, so the levels must be filled in order. The caller gets the
 * texture only when every level has been written.
 */
#include "platform/d3d/D3DX9.h"

#include "platform/com/ComPtr.h"
#include "platform/gfx/Bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Pixels are packed row after row, width times height words without padding.
struct Level {
    UINT width;
    UINT height;
    std::vector<std::uint32_t> pixels;
};

// The next smaller level: each pixel the average of the 2 x 2 block above it
// (the last row or column repeated where the size is odd), channel by channel.
Level HalfOf(const Level& level)
{
    // Neither side falls below 1, as in Direct3D's own chain: 5 x 1 becomes 2 x 1, then 1 x 1.
    Level half{std::max(1u, level.width / 2), std::max(1u, level.height / 2), {}};
    half.pixels.resize(static_cast<size_t>(half.width) * half.height);
    for (UINT y = 0; y < half.height; ++y) {
        for (UINT x = 0; x < half.width; ++x) {
            // Where the level is one pixel wide, both columns clamp to 0; rows do likewise.
            const UINT x0 = std::min(2 * x, level.width - 1), x1 = std::min(2 * x + 1, level.width - 1);
            const UINT y0 = std::min(2 * y, level.height - 1), y1 = std::min(2 * y + 1, level.height - 1);
            const std::uint32_t block[4] = {level.pixels[y0 * level.width + x0], level.pixels[y0 * level.width + x1],
                                            level.pixels[y1 * level.width + x0], level.pixels[y1 * level.width + x1]};
            std::uint32_t average = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                // Starting at 2 rounds to nearest: 10, 11, 11, 11 give 45 / 4 = 11. Four times 255
                // gives 1022 / 4 = 255, so no channel spills into the next.
                std::uint32_t sum = 2;
                for (std::uint32_t word : block)
                    sum += (word >> shift) & 0xFF;
                average |= (sum / 4) << shift;
            }
            half.pixels[y * half.width + x] = average;
        }
    }
    return half;
}

HRESULT FillLevel(IDirect3DTexture9* texture, UINT index, const Level& level)
{
    D3DLOCKED_RECT locked{};
    const HRESULT result = texture->LockRect(index, &locked, nullptr, 0);
    if (FAILED(result))
        return result;
    // Copied by rows, because the locked pitch can be wider than the level's row.
    for (UINT y = 0; y < level.height; ++y)
        std::memcpy(static_cast<char*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    level.pixels.data() + static_cast<size_t>(y) * level.width, level.width * 4);
    return texture->UnlockRect(index);
}

}

HRESULT D3DXCreateTextureFromFileW(IDirect3DDevice9* device, const wchar_t* path, IDirect3DTexture9** texture)
{
    if (device == nullptr || path == nullptr || texture == nullptr)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    std::unique_ptr<Bitmap> bitmap;
    HRESULT result = Bitmap::FromFile(path, &bitmap);
    // Running out of memory is passed on as it is; any other failure to load counts as bad data.
    if (result == E_OUTOFMEMORY)
        return result;
    if (FAILED(result))
        return D3DXERR_INVALIDDATA;
    BitmapData data;
    if (FAILED(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data)))
        return D3DXERR_INVALIDDATA;
    Level level{data.Width, data.Height, {}};
    level.pixels.resize(static_cast<size_t>(data.Width) * data.Height);
    // The offset is computed signed, so a negative stride walks through a bottom-up image.
    for (UINT y = 0; y < data.Height; ++y)
        std::memcpy(level.pixels.data() + static_cast<size_t>(y) * data.Width,
                    static_cast<const char*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                    data.Width * 4);
    bitmap->UnlockBits(&data);
    bitmap.reset();

    ComPtr<IDirect3DTexture9> created;
    // Zero levels asks Direct3D for the whole chain: 8 x 4 gets 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    result =
        device->CreateTexture(level.width, level.height, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &created, nullptr);
    if (FAILED(result))
        return result;
    for (UINT index = 0; index < created->GetLevelCount(); ++index) {
        if (index > 0)
            level = HalfOf(level);
        result = FillLevel(created.Get(), index, level);
        if (FAILED(result))
            return result;
    }
    *texture = created.Detach();
    return D3D_OK;
}
