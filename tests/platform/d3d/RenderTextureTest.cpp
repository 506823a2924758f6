// Render textures on the surfaceless EGL platform, each case in a child process: the
// size a device's texture capabilities call for, the clear colour read back, and the
// size given even when the creation fails.
#include "platform/d3d/RenderTexture.h"

#include "platform/d3d/DeviceCaps.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

namespace {

using namespace d3d_test;

// One row of the table: the capability flags the device is made to report, the size asked for and
// the size that should come back. The name is printed when the case fails.
struct RenderTextureCase {
    const char* name;
    DWORD textureCaps;
    UINT width, height;
    UINT expectedWidth, expectedHeight;
};

TEST(RenderTextureTest, RenderTexturesTakeTheSizeTheDeviceNeedsAndTheClearColour)
{
    // Powers of two round each side up, 300 to 512 and 200 to 256. Square only takes the larger
    // side for both, giving 300 x 300, and with both flags the result is 512 x 512. The
    // conditional flag lifts the power of two rule, so 300 x 200 stays as it is.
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
                      // Has to come before CreateRenderTexture, which picks the size from the
                      // capabilities. It is set inside the child, so it ends with the case.
                      SetExtraTextureCapsForTests(c.textureCaps);
                      IDirect3DDevice9* device = test.device.Get();
                      ComPtr<IDirect3DTexture9> texture;
                      UINT width = 0, height = 0;
                      if (FAILED(CreateRenderTexture(device, c.width, c.height, D3DFMT_A8R8G8B8, 0x80336699, &texture,
                                                     &width, &height)))
                          return Failed(11, "creation");
                      D3DSURFACE_DESC desc{};
                      texture->GetLevelDesc(0, &desc);
                      // The sizes handed back are held against the table and against the texture
                      // itself, so a right number with a wrong texture also fails.
                      if (width != c.expectedWidth || height != c.expectedHeight || desc.Width != width
                          || desc.Height != height || texture->GetLevelCount() != 1 || desc.Pool != D3DPOOL_DEFAULT
                          || !(desc.Usage & D3DUSAGE_RENDERTARGET))
                          return Failed(12, "size");
                      ComPtr<IDirect3DSurface9> level;
                      texture->GetSurfaceLevel(0, &level);
                      std::vector<std::uint32_t> pixels = ReadBack(device, level.Get());
                      // The last pixel lies beyond the size asked for when the texture was
                      // enlarged, (511, 255) in the 512 x 256 case, so this shows that the clear
                      // covers the whole texture.
                      if (pixels.empty() || pixels.front() != 0x80336699 || pixels.back() != 0x80336699)
                          return Failed(13, "clear colour");
                      if (FAILED(ClearTexture(device, texture.Get(), 0xFF102030)))
                          return Failed(14, "clear");
                      // The level still refers to the same texture, so reading it again shows the
                      // new colour.
                      pixels = ReadBack(device, level.Get());
                      return pixels.back() == 0xFF102030 ? 0 : Failed(15, "cleared again");
                  }),
                  0)
            << c.name;
    }
}

TEST(RenderTextureTest, AFailedCreationStillGivesTheSize)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(4, 4, &test))
                      return Failed(10, "device");
                  // With powers of two the expected 512 x 256 differs from the 300 x 200 asked
                  // for, so handing the request back unchanged would not pass.
                  SetExtraTextureCapsForTests(D3DPTEXTURECAPS_POW2);
                  ComPtr<IDirect3DTexture9> texture;
                  UINT width = 0, height = 0;
                  // The unknown format is what makes the creation fail; the size is sound.
                  const HRESULT result =
                      CreateRenderTexture(test.device.Get(), 300, 200, D3DFMT_UNKNOWN, 0, &texture, &width, &height);
                  return result == D3DERR_INVALIDCALL && !texture && width == 512 && height == 256
                      ? 0
                      : Failed(11, "failed creation");
              }),
              0);
}

}
