/*
 * Drives a simulated DirectDraw through its COM interfaces and checks return codes and pixels.
 * PlainSurface fills in the description that CreateSurface reads, and FilledSurface makes such a
 * surface and writes one colour into it through Lock. Blt copies these surfaces to the primary;
 * PrimaryPixel then reads the primary's own pixels, while ShownPixel reads the screen with the
 * overlay taken into account. The tests make their own objects, so nothing carries over between
 * them.
 */
#include "platform/d3d/SimulatedDirectDraw.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

DDSURFACEDESC PlainSurface(DWORD width, DWORD height, DWORD bitCount)
{
    DDSURFACEDESC description{};
    description.dwSize = sizeof description;
    // The flags name the members that hold values; a member set below without its flag would not
    // count as given.
    description.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    description.dwWidth = width;
    description.dwHeight = height;
    description.ddpfPixelFormat.dwSize = sizeof description.ddpfPixelFormat;
    description.ddpfPixelFormat.dwFlags = DDPF_RGB;
    description.ddpfPixelFormat.dwRGBBitCount = bitCount;
    description.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    return description;
}

// A surface filled with one 32-bit colour.
ComPtr<IDirectDrawSurface> FilledSurface(IDirectDraw& directDraw, DWORD width, DWORD height, DWORD colour)
{
    DDSURFACEDESC description = PlainSurface(width, height, 32);
    ComPtr<IDirectDrawSurface> surface;
    // EXPECT is used here because ASSERT returns without a value, which a function with a result
    // cannot do.
    EXPECT_EQ(directDraw.CreateSurface(&description, surface.GetAddressOf(), nullptr), S_OK);
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof locked;
    EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), S_OK);
    // Rows lie lPitch bytes apart and pixels 4 bytes, which is why the helper asks for 32 bits.
    for (DWORD row = 0; row < height; ++row) {
        for (DWORD column = 0; column < width; ++column)
            std::memcpy(static_cast<BYTE*>(locked.lpSurface) + row * locked.lPitch + column * 4, &colour, 4);
    }
    EXPECT_EQ(surface->Unlock(nullptr), S_OK);
    return surface;
}

TEST(SimulatedDirectDrawTest, PrimaryDescribesItselfAndTakesClippedBlits)
{
    // The arguments are the width, the height, the bits per pixel and the overlay's colour key, as
    // the description read below confirms.
    const ComPtr<SimulatedDirectDraw> directDraw = MakeComObject<SimulatedDirectDraw>(64, 48, 32, 0x00010002);
    IDirectDrawSurface* primary = directDraw->Primary();
    ASSERT_NE(primary, nullptr);
    DDSURFACEDESC description{};
    description.dwSize = sizeof description;
    ASSERT_EQ(primary->GetSurfaceDesc(&description), S_OK);
    EXPECT_EQ(description.dwWidth, 64u);
    EXPECT_EQ(description.dwHeight, 48u);
    EXPECT_EQ(description.ddpfPixelFormat.dwRGBBitCount, 32u);
    EXPECT_EQ(description.ddckCKDestOverlay.dwColorSpaceLowValue, 0x00010002u);
    EXPECT_NE(description.ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE, 0u);

    const ComPtr<IDirectDrawSurface> red = FilledSurface(*directDraw, 4, 4, 0x00FF0000);
    RECT source{0, 0, 4, 4};
    // Only 2 x 2 of this rectangle lies on the 64 x 48 primary. The blit succeeds and fills (62,
    // 46) to (63, 47); (61, 47), just left of it, stays 0.
    RECT corner{62, 46, 66, 50};
    EXPECT_EQ(primary->Blt(&corner, red.Get(), &source, 0, nullptr), S_OK);
    EXPECT_EQ(directDraw->PrimaryPixel(63, 47), 0x00FF0000u);
    EXPECT_EQ(directDraw->PrimaryPixel(61, 47), 0u);

    RECT stretched{0, 0, 8, 8};
    // 4 x 4 onto 8 x 8 would need scaling, which this Blt refuses.
    EXPECT_EQ(primary->Blt(&stretched, red.Get(), &source, 0, nullptr), DDERR_UNSUPPORTED);
    DDSURFACEDESC deep = PlainSurface(4, 4, 24);
    ComPtr<IDirectDrawSurface> other;
    ASSERT_EQ(directDraw->CreateSurface(&deep, other.GetAddressOf(), nullptr), S_OK);
    RECT place{0, 0, 4, 4};
    // The sizes agree here, so the 24 bits against the primary's 32 are the only cause of the
    // refusal.
    EXPECT_EQ(primary->Blt(&place, other.Get(), &source, 0, nullptr), DDERR_INVALIDPIXELFORMAT);
    // The red and the 24-bit surface count; the primary does not.
    EXPECT_EQ(directDraw->SurfacesCreated(), 2);
}

TEST(SimulatedDirectDrawTest, SurfacesRefuseWhatTheyCannotBe)
{
    const ComPtr<SimulatedDirectDraw> directDraw = MakeComObject<SimulatedDirectDraw>(64, 48, 16, 0);
    ComPtr<IDirectDrawSurface> surface;
    DDSURFACEDESC eightBits = PlainSurface(4, 4, 8);
    EXPECT_EQ(directDraw->CreateSurface(&eightBits, surface.GetAddressOf(), nullptr), DDERR_INVALIDPIXELFORMAT);
    DDSURFACEDESC noSize = PlainSurface(0, 4, 32);
    EXPECT_EQ(directDraw->CreateSurface(&noSize, surface.GetAddressOf(), nullptr), DDERR_INVALIDPARAMS);
    // The same description fails while the switch is on and succeeds once it is off, so the switch
    // alone causes the error.
    directDraw->FailSurfaceCreation(true);
    DDSURFACEDESC good = PlainSurface(4, 4, 32);
    EXPECT_EQ(directDraw->CreateSurface(&good, surface.GetAddressOf(), nullptr), E_OUTOFMEMORY);
    directDraw->FailSurfaceCreation(false);
    ASSERT_EQ(directDraw->CreateSurface(&good, surface.GetAddressOf(), nullptr), S_OK);

    DDSURFACEDESC locked{};
    locked.dwSize = sizeof locked;
    // Unlock without a Lock before it is an error.
    EXPECT_EQ(surface->Unlock(nullptr), DDERR_INVALIDPARAMS);
    ASSERT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), S_OK);
    // 4 pixels of 4 bytes each, with no padding.
    EXPECT_EQ(locked.lPitch, 16);
    // A locked surface refuses a second Lock until it is unlocked.
    EXPECT_EQ(surface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(surface->Unlock(nullptr), S_OK);

    // A display of 8 bits per pixel gets no primary at all.
    EXPECT_EQ(MakeComObject<SimulatedDirectDraw>(64, 48, 8, 0)->Primary(), nullptr);
}

// The screen shows the overlay over the key (or over everything in its place without a
// key), the primary elsewhere, and the primary alone once the overlay is hidden.
TEST(SimulatedDirectDrawTest, TheScreenShowsTheOverlayWhereThePrimaryHoldsTheKey)
{
    constexpr DWORD kKey = 0x00010002;
    constexpr DWORD kOverlayColour = 0x00123456;
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed);
        const ComPtr<SimulatedDirectDraw> directDraw = MakeComObject<SimulatedDirectDraw>(64, 48, 32, kKey);
        const ComPtr<IDirectDrawSurface> key = FilledSurface(*directDraw, 4, 4, kKey);
        RECT source{0, 0, 4, 4};
        // The key fills pixels 10 to 13 both ways and the overlay 12 to 15, so they share (12, 12)
        // to (13, 13).
        RECT keyed4x4{10, 10, 14, 14};
        ASSERT_EQ(directDraw->Primary()->Blt(&keyed4x4, key.Get(), &source, 0, nullptr), S_OK);
        // The overlay covers (12, 12) to (16, 16): half of it over the key.
        directDraw->ShowOverlay(RECT{12, 12, 16, 16}, std::vector<std::uint32_t>(16, kOverlayColour), keyed);
        EXPECT_EQ(directDraw->ShownPixel(12, 12), kOverlayColour);
        EXPECT_EQ(directDraw->ShownPixel(10, 10), kKey) << "the key beyond the overlay";
        // The primary holds 0 at (15, 15), not the key, so a keyed overlay stays hidden there.
        EXPECT_EQ(directDraw->ShownPixel(15, 15), keyed ? 0u : kOverlayColour) << "the overlay beyond the key";
        EXPECT_EQ(directDraw->PrimaryPixel(12, 12), kKey) << "the primary keeps its pixels";
        directDraw->HideOverlay();
        EXPECT_EQ(directDraw->ShownPixel(12, 12), kKey);
        EXPECT_EQ(directDraw->ShownPixel(15, 15), 0u);
    }
}

}
