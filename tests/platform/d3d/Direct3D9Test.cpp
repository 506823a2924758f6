// Each case runs in a child of its own: the EGL platform and the driver's
// settings are read once per process.
#include "platform/d3d/Direct3D9.h"

#include "platform/d3d/DisplayDevices.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Needs Mesa's llvmpipe as the driver, since the adapter description must contain that name. The
// child exits with 10 when there is no runtime and 11 when a check fails.
TEST(Direct3D9Test, SoftwareRendererIsAHalDeviceWithGlLimits)
{
    EXPECT_EQ(RunChild([] {
                  unsetenv("EGL_PLATFORM");
                  IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
                  if (direct3D == nullptr || !IsDirect3D9RuntimePresent())
                      return 10;
                  D3DADAPTER_IDENTIFIER9 identifier{};
                  D3DCAPS9 caps{};
                  // The chain's order matters: the limits are read from caps before the later
                  // GetDeviceCaps calls, which pass the same structure. Those two expect different
                  // errors, one for an adapter index that does not exist and one for a device type
                  // that is not offered.
                  const bool ok = direct3D->GetAdapterIdentifier(0, 0, &identifier) == S_OK
                      && std::strstr(identifier.Description, "llvmpipe") != nullptr
                      && direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps) == S_OK && caps.DeviceType == D3DDEVTYPE_HAL
                      && caps.MaxTextureWidth >= 1024 && caps.PixelShaderVersion == D3DPS_VERSION(3, 0)
                      && caps.NumSimultaneousRTs >= 1 && caps.MaxTextureBlendStages == 8
                      && (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0
                      && direct3D->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps) == D3DERR_INVALIDCALL
                      && direct3D->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps) == D3DERR_NOTAVAILABLE;
                  // The result is held in ok so that the raw pointer is released whether or not
                  // the checks passed.
                  direct3D->Release();
                  return ok ? 0 : 11;
              }),
              0);
}

TEST(Direct3D9Test, WithoutOpenGlEs3TheCapabilitiesAreUnknownButTheAdapterIsNamed)
{
    EXPECT_EQ(RunChild([] {
                  // Mesa reads these variables itself, so they are set before the first Direct3D
                  // call. The first limits the OpenGL ES version to 2.0; the other two replace the
                  // vendor and renderer strings, which the description is expected to join with a
                  // space.
                  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
                  setenv("force_gl_vendor", "NVIDIA Corporation", 1);
                  setenv("force_gl_renderer", "NVIDIA GeForce FX 5200", 1);
                  IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
                  if (direct3D == nullptr)
                      return 10;
                  D3DADAPTER_IDENTIFIER9 identifier{};
                  D3DCAPS9 caps{};
                  const bool ok = direct3D->GetAdapterIdentifier(0, 0, &identifier) == S_OK
                      && std::strcmp(identifier.Description, "NVIDIA Corporation NVIDIA GeForce FX 5200") == 0
                      && direct3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps) == D3DERR_NOTAVAILABLE;
                  direct3D->Release();
                  return ok ? 0 : 11;
              }),
              0);
}

TEST(Direct3D9Test, NoDisplayMeansNoRuntime)
{
    EXPECT_EQ(RunChild([] {
                  setenv("EGL_PLATFORM", "nowhere", 1);
                  // Exits with 0 only if both the presence check and the creation itself report no
                  // runtime.
                  return !IsDirect3D9RuntimePresent() && Direct3DCreate9(D3D_SDK_VERSION) == nullptr ? 0 : 10;
              }),
              0);
    // 31 is not Direct3D 9's SDK version, and a mismatched version must give null.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
}

TEST(Direct3D9Test, DisplayDevicesAreTheDrmCardsWithTheirVideoMemory)
{
    test_support::TemporaryFolder drm;
    // card1 is made before card0 to show that the result is sorted. The connector card0-HDMI-A-1
    // and the render node renderD128 must not be counted as cards.
    for (const char* name : {"card1/device", "card0/device", "card0-HDMI-A-1", "renderD128/device"})
        fs::create_directories(drm.File(name));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // queries read it.
    std::ofstream(drm.File("card1/device/mem_info_vram_total")) << "268435456\n";
    const std::vector<DisplayDevice> devices = EnumerateDisplayDevices(drm.Path());
    // An assertion rather than an expectation, because the lines below index both entries.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].deviceName, "card0");
    // The first device has the all-zero GUID, and later ones need a GUID that differs from it.
    EXPECT_EQ(devices[0].guid, GUID{});
    EXPECT_EQ(devices[1].deviceName, "card1");
    EXPECT_NE(devices[1].guid, GUID{});
    // card0 has no total file, which reads as 0 rather than as an error.
    EXPECT_EQ(QueryVideoMemory(devices[0], drm.Path()), 0u);
    EXPECT_EQ(QueryVideoMemory(devices[1], drm.Path()), 268435456u);
    // Free memory needs both the total and the used amount.
    EXPECT_EQ(QueryFreeVideoMemory(devices[1], drm.Path()), 0u);
    std::ofstream(drm.File("card1/device/mem_info_vram_used")) << "68435456\n";
    // Free memory is total minus used: 268435456 - 68435456 = 200000000.
    EXPECT_EQ(QueryFreeVideoMemory(devices[1], drm.Path()), 200000000u);
    // The opposite gap, a used amount without a total, must also give 0 and not wrap around below
    // zero.
    std::ofstream(drm.File("card0/device/mem_info_vram_used")) << "1\n";
    EXPECT_EQ(QueryFreeVideoMemory(devices[0], drm.Path()), 0u);
}

}
