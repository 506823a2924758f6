#include "Lumaro/ui/drawing/DeviceTextures.h"

#include "platform/d3d/DeviceCaps.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace d3d_test;

struct RenderTextureCase {
    const char* name;
    DWORD textureCaps;
    UINT width, height;
    UINT expectedWidth, expectedHeight;
};

TEST(DeviceTexturesTest, RenderTexturesTakeTheSizeTheDeviceNeedsAndTheClearColour)
{
    const RenderTextureCase cases[] = {
        {"any size", 0, 300, 200, 300, 200},
        {"powers of two", D3DPTEXTURECAPS_POW2, 300, 200, 512, 256},
        {"conditional powers of two take any size", D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 300, 200,
         300, 200},
        {"powers of two, square", D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY, 300, 200, 512, 512},
        {"square only", D3DPTEXTURECAPS_SQUAREONLY, 300, 200, 300, 300},
        {"powers of two start at 2", D3DPTEXTURECAPS_POW2, 1, 1, 2, 2},
    };
    for (const RenderTextureCase& c : cases) {
        EXPECT_EQ(RunChild([&c] {
                      TestDevice test;
                      if (!MakeTestDevice(4, 4, &test))
                          return Failed(10, "device");
                      SetExtraTextureCapsForTests(c.textureCaps);
                      IDirect3DDevice9* device = test.device.Get();
                      ComPtr<IDirect3DTexture9> texture;
                      UINT width = 0, height = 0;
                      if (FAILED(CreateRenderTexture(device, c.width, c.height, D3DFMT_A8R8G8B8, 0x80336699, &texture,
                                                     &width, &height)))
                          return Failed(11, "creation");
                      D3DSURFACE_DESC desc{};
                      texture->GetLevelDesc(0, &desc);
                      if (width != c.expectedWidth || height != c.expectedHeight || desc.Width != width
                          || desc.Height != height || texture->GetLevelCount() != 1 || desc.Pool != D3DPOOL_DEFAULT
                          || !(desc.Usage & D3DUSAGE_RENDERTARGET))
                          return Failed(12, "size");
                      ComPtr<IDirect3DSurface9> level;
                      texture->GetSurfaceLevel(0, &level);
                      std::vector<std::uint32_t> pixels = ReadBack(device, level.Get());
                      if (pixels.empty() || pixels.front() != 0x80336699 || pixels.back() != 0x80336699)
                          return Failed(13, "clear colour");
                      if (FAILED(ClearTexture(device, texture.Get(), 0xFF102030)))
                          return Failed(14, "clear");
                      pixels = ReadBack(device, level.Get());
                      return pixels.back() == 0xFF102030 ? 0 : Failed(15, "cleared again");
                  }),
                  0)
            << c.name;
    }
}

TEST(DeviceTexturesTest, AFailedCreationStillGivesTheSize)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(4, 4, &test))
                      return Failed(10, "device");
                  SetExtraTextureCapsForTests(D3DPTEXTURECAPS_POW2);
                  ComPtr<IDirect3DTexture9> texture;
                  UINT width = 0, height = 0;
                  const HRESULT result =
                      CreateRenderTexture(test.device.Get(), 300, 200, D3DFMT_UNKNOWN, 0, &texture, &width, &height);
                  return result == D3DERR_INVALIDCALL && !texture && width == 512 && height == 256
                      ? 0
                      : Failed(11, "failed creation");
              }),
              0);
}

TEST(DeviceTexturesTest, SystemMemorySurfacesAreLockable)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(4, 4, &test))
                      return Failed(10, "device");
                  ComPtr<IDirect3DSurface9> surface;
                  D3DSURFACE_DESC desc{};
                  D3DLOCKED_RECT locked{};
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
    std::memset(&light, 0xAB, sizeof light);
    InitPointLight(&light, D3DLIGHT_POINT, {3, 0, 4}, {1, 0.5f, 0.25f, 1}, {0.1f, 0.2f, 0.3f, 1},
                   {0.9f, 0.8f, 0.7f, 1});
    EXPECT_EQ(light.Type, D3DLIGHT_POINT);
    EXPECT_FLOAT_EQ(light.Diffuse.g, 0.5f);
    EXPECT_FLOAT_EQ(light.Ambient.b, 0.3f);
    EXPECT_FLOAT_EQ(light.Specular.r, 0.9f);
    EXPECT_EQ(light.Diffuse.a + light.Ambient.a + light.Specular.a, 0.0f);
    EXPECT_FLOAT_EQ(light.Position.z, 4.0f);
    EXPECT_FLOAT_EQ(light.Direction.x, 0.6f);
    EXPECT_FLOAT_EQ(light.Direction.z, 0.8f);
    EXPECT_EQ(light.Range, 1000.0f);
    EXPECT_EQ(light.Attenuation0, 1.0f);
    EXPECT_EQ(light.Attenuation1 + light.Attenuation2 + light.Falloff + light.Theta + light.Phi, 0.0f);
}

}
