/*
 * Checks two Direct3D 9 helpers: the surface case makes a device inside a child process and
 * reports through its exit code, while the light case fills a plain structure and needs no device.
 */
#include "Lumaro/ui/drawing/DeviceTextures.h"

#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace d3d_test;

TEST(DeviceTexturesTest, SystemMemorySurfacesAreLockable)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(4, 4, &test))
                      return Failed(10, "device");
                  ComPtr<IDirect3DSurface9> surface;
                  D3DSURFACE_DESC desc{};
                  D3DLOCKED_RECT locked{};
                  // The pitch is only bounded from below: 7 pixels of 4 bytes need 28 bytes a row,
                  // and a surface may pad its rows beyond that.
                  if (FAILED(CreateSystemMemorySurface(test.device.Get(), 7, 5, D3DFMT_A8R8G8B8, &surface))
                      || FAILED(surface->GetDesc(&desc)) || desc.Pool != D3DPOOL_SYSTEMMEM || desc.Width != 7
                      || desc.Height != 5 || FAILED(surface->LockRect(&locked, nullptr, 0)) || locked.Pitch < 28)
                      return Failed(11, "surface");
                  surface->UnlockRect();
                  return 0;
              }),
              0);
}

TEST(DeviceTexturesTest, PointLightShinesFromItsPositionTowardsTheOrigin)
{
    D3DLIGHT9 light;
    // The junk fill makes a field that InitPointLight leaves unset fail the checks for zero
    // further down.
    std::memset(&light, 0xAB, sizeof light);
    InitPointLight(&light, D3DLIGHT_POINT, {3, 0, 4}, {1, 0.5f, 0.25f, 1}, {0.1f, 0.2f, 0.3f, 1},
                   {0.9f, 0.8f, 0.7f, 1});
    EXPECT_EQ(light.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(light.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(light.Ambient.b, 0.3f);
    EXPECT_FLOAT_EQ(light.Specular.r, 0.9f);
    // The three colours go in with alpha 1 and come out with alpha 0.
    EXPECT_EQ(light.Diffuse.a + light.Ambient.a + light.Specular.a, 0.0f);
    EXPECT_FLOAT_EQ(light.Position.z, 4.0f);
    EXPECT_FLOAT_EQ(light.Direction.x, 0.6f);
    EXPECT_FLOAT_EQ(light.Direction.z, 0.8f);
    EXPECT_EQ(light.Range, 1000.0f);
    EXPECT_EQ(light.Attenuation0, 1.0f);
    EXPECT_EQ(light.Attenuation1 + light.Attenuation2 + light.Falloff + light.Theta + light.Phi, 0.0f);
}

}
