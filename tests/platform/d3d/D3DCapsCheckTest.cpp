/*
 * Tests the capability check from two sides. A caps structure that passes is built afresh for each
 * case and one field is then spoiled, so a refusal points at that field. After that a real adapter
 * and device are asked for their caps in a child process, and both have to pass.
 */
#include "platform/d3d/D3DCapsCheck.h"

#include "platform/d3d/Direct3D9.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

D3DCAPS9 SufficientCaps()
{
    // Zeroed first, so fields not set below count as absent and a pass shows the check does not
    // need them.
    D3DCAPS9 caps{};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_CULLCW;
    caps.SrcBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCALPHA;
    caps.DestBlendCaps = D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_INVSRCALPHA;
    caps.TextureCaps = D3DPTEXTURECAPS_ALPHA;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_CLAMP;
    caps.TextureOpCaps = D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_MODULATE;
    caps.MaxTextureWidth = 1024;
    caps.MaxTextureHeight = 1024;
    caps.MaxTextureBlendStages = 3;
    caps.PixelShaderVersion = D3DPS_VERSION(1, 0);
    caps.NumSimultaneousRTs = 1;
    return caps;
}

TEST(D3DCapsCheckTest, EveryRequirementCounts)
{
    EXPECT_TRUE(D3DCapsCheck::IsSufficient(SufficientCaps()));
    // Immediate presentation replaces interval one here, so either of the two is enough.
    D3DCAPS9 immediate = SufficientCaps();
    immediate.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE;
    EXPECT_TRUE(D3DCapsCheck::IsSufficient(immediate));

    // Each entry spoils one field. Sizes sit at the edge: a width of 1024 passes and 1023 fails;
    // three blend stages pass and two fail. The masks clear a single flag and leave its neighbours
    // set.
    const std::function<void(D3DCAPS9&)> shortfalls[] = {
        [](D3DCAPS9& c) { c.DeviceType = D3DDEVTYPE_REF; },
        [](D3DCAPS9& c) { c.PresentationIntervals = 0x2; },
        [](D3DCAPS9& c) { c.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE; },
        [](D3DCAPS9& c) { c.SrcBlendCaps &= ~D3DPBLENDCAPS_SRCALPHA; },
        [](D3DCAPS9& c) { c.DestBlendCaps &= ~D3DPBLENDCAPS_INVSRCALPHA; },
        [](D3DCAPS9& c) { c.TextureCaps = 0; },
        [](D3DCAPS9& c) { c.TextureFilterCaps &= ~D3DPTFILTERCAPS_MAGFLINEAR; },
        [](D3DCAPS9& c) { c.TextureAddressCaps &= ~D3DPTADDRESSCAPS_CLAMP; },
        [](D3DCAPS9& c) { c.TextureOpCaps &= ~D3DTEXOPCAPS_MODULATE; },
        [](D3DCAPS9& c) { c.MaxTextureWidth = 1023; },
        [](D3DCAPS9& c) { c.MaxTextureHeight = 512; },
        [](D3DCAPS9& c) { c.MaxTextureBlendStages = 2; },
        [](D3DCAPS9& c) { c.PixelShaderVersion = 0; },
        [](D3DCAPS9& c) { c.NumSimultaneousRTs = 0; },
    };
    for (size_t i = 0; i < std::size(shortfalls); ++i) {
        // A fresh copy each round keeps one shortfall from hiding behind the one before.
        D3DCAPS9 caps = SufficientCaps();
        shortfalls[i](caps);
        EXPECT_FALSE(D3DCapsCheck::IsSufficient(caps)) << "shortfall " << i;
    }
}

// The adapter and a device on Mesa's software renderer, surfaceless (in a child:
// EGL reads its platform once per process).
TEST(D3DCapsCheckTest, SoftwareRendererIsSufficient)
{
    EXPECT_EQ(RunChild([] {
                  // Cleared before Direct3D is created, so a display in the caller's environment
                  // cannot choose the platform.
                  unsetenv("DISPLAY");
                  unsetenv("WAYLAND_DISPLAY");
                  unsetenv("EGL_PLATFORM");
                  IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
                  if (direct3D == nullptr)
                      return 10;
                  D3DCAPS9 caps{};
                  D3DCAPS9 deviceCaps{};
                  D3DPRESENT_PARAMETERS parameters{};
                  parameters.BackBufferWidth = 4;
                  parameters.BackBufferHeight = 4;
                  parameters.Windowed = 1;
                  IDirect3DDevice9* device = nullptr;
                  // The chain stops at the first failure, so the device is used only after
                  // CreateDevice succeeded and stays null if the adapter's caps fall short; the
                  // exit code is 11 for a failure at any of these steps.
                  const bool sufficient = direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps) == S_OK
                      && D3DCapsCheck::IsSufficient(caps)
                      && direct3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &parameters, &device) == S_OK
                      && device->GetDeviceCaps(&deviceCaps) == S_OK && D3DCapsCheck::IsSufficient(deviceCaps);
                  if (device != nullptr)
                      device->Release();
                  direct3D->Release();
                  return sufficient ? 0 : 11;
              }),
              0);
}
}
