// Textures made from picture files: the picture is written by the test as a BMP
// (through D3DXSaveSurfaceToFileInMemory) and read back through the imaging layer.
#include "DeviceTestHelpers.h"

#include "platform/d3d/D3DX9.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace d3d_test;

// Each byte becomes one wide character, which is right for ASCII paths only.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

TEST(TextureFileTest, PictureFileGivesAManagedTextureWithItsMipChain)
{
    // Made outside the child and captured by reference, so the folder is there for the child's
    // whole run.
    test_support::TemporaryFolder folder;
    EXPECT_EQ(RunChild([&folder] {
                  TestDevice test;
                  // The back buffer has the picture's size, 4 x 2, which lets the last step
                  // compare texel with pixel.
                  if (!MakeTestDevice(4, 2, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  // Columns of red, green, blue and white.
                  const std::uint32_t colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
                  ComPtr<IDirect3DSurface9> picture;
                  device->CreateOffscreenPlainSurface(4, 2, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &picture, nullptr);
                  D3DLOCKED_RECT locked{};
                  picture->LockRect(&locked, nullptr, 0);
                  for (int y = 0; y < 2; ++y)
                      for (int x = 0; x < 4; ++x)
                          reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch)[x] =
                              colours[x];
                  picture->UnlockRect();
                  ComPtr<ID3DXBuffer> bmp;
                  if (FAILED(D3DXSaveSurfaceToFileInMemory(&bmp, D3DXIFF_BMP, picture.Get(), nullptr, nullptr)))
                      return Failed(11, "bmp");
                  // The temporary stream closes at the end of the statement, so the file is
                  // complete before it is read. Binary mode keeps the bytes as they are.
                  std::ofstream(folder.File("columns.bmp"), std::ios::binary)
                      .write(static_cast<const char*>(bmp->GetBufferPointer()), bmp->GetBufferSize());
                  std::ofstream(folder.File("text.bmp")) << "not a picture";

                  ComPtr<IDirect3DTexture9> texture;
                  // A file that is no picture and a file that does not exist give the same error.
                  if (D3DXCreateTextureFromFileW(device, Wide(folder.File("text.bmp")).c_str(), &texture)
                          != D3DXERR_INVALIDDATA
                      || D3DXCreateTextureFromFileW(device, Wide(folder.File("missing.png")).c_str(), &texture)
                          != D3DXERR_INVALIDDATA)
                      return Failed(12, "not a picture");
                  if (FAILED(D3DXCreateTextureFromFileW(device, Wide(folder.File("columns.bmp")).c_str(), &texture)))
                      return Failed(13, "texture");
                  D3DSURFACE_DESC desc{};
                  texture->GetLevelDesc(0, &desc);
                  // The chain halves each side down to 1: 4 x 2, 2 x 1 and 1 x 1 make three
                  // levels. The managed pool is also what allows the lock below.
                  if (texture->GetLevelCount() != 3 || desc.Pool != D3DPOOL_MANAGED || desc.Width != 4
                      || desc.Height != 2)
                      return Failed(14, "levels");
                  // Level 1 (2 x 1) averages red with green and blue with white.
                  texture->LockRect(1, &locked, nullptr, D3DLOCK_READONLY);
                  const auto* half = static_cast<const std::uint32_t*>(locked.pBits);
                  // Red and green average to 127.5 in two channels, which may round to 0x7F or
                  // 0x80, hence the margin of 1. Both rows are alike, so averaging downwards
                  // changes nothing.
                  const bool averaged = Near(half[0], 0xFF808000, 1) && Near(half[1], 0xFF8080FF, 1);
                  // The result is kept in a variable so that the level is unlocked on both paths,
                  // before the early return and before the texture is drawn.
                  texture->UnlockRect(1);
                  if (!averaged)
                      return Failed(15, "box average");
                  // Level 0 drawn over the back buffer, texel for pixel.
                  device->SetRenderState(D3DRS_LIGHTING, 0);
                  device->SetTexture(0, texture.Get());
                  // The default for stage 0 multiplies the texture with the diffuse colour;
                  // selecting the first argument, by default the texture, passes the texels on
                  // unchanged.
                  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                  device->SetFVF(kLayerFvf);
                  const std::vector<LayerVertex> quad = FullQuad();
                  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(LayerVertex));
                  const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                  for (int x = 0; x < 4; ++x) {
                      // Index 4 + x is the second row of a buffer 4 wide. The match is exact
                      // because each pixel centre falls on a texel centre.
                      if (pixels.empty() || pixels[4 + x] != colours[x])
                          return Failed(16, "drawn texture");
                  }
                  return 0;
              }),
              0);
}

}
