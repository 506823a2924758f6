// What the presenter and the video mixer ask of the device, on the surfaceless
// platform, each case in a child of its own.
#include "DeviceTestHelpers.h"

#include "platform/d3d/D3DX9.h"
#include "platform/gfx/ImageDecoder.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace {

using namespace d3d_test;

// GetSurfaceLevel adds a reference that the returned pointer owns, so a temporary
// LevelOf(texture).Get() stays valid until the end of the full expression that uses it, which is
// how the calls below pass it.
ComPtr<IDirect3DSurface9> LevelOf(IDirect3DTexture9* texture)
{
    ComPtr<IDirect3DSurface9> level;
    texture->GetSurfaceLevel(0, &level);
    return level;
}

// One level is enough, since the tests draw or copy into level 0 alone. Direct3D 9 allows render
// targets in the default pool only, so these textures cannot be filled through LockRect and need
// Clear, StretchRect or UpdateSurface.
ComPtr<IDirect3DTexture9> RenderTexture(IDirect3DDevice9* device, UINT width, UINT height)
{
    ComPtr<IDirect3DTexture9> texture;
    device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr);
    return texture;
}

// The lambda runs in the child and gives 0 on success; each step that can fail passes a number of
// its own to Failed, so the result tells which step broke.
TEST(PresenterDeviceTest, MultisampledTargetResolvesIntoATexture)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(4, 4, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  DWORD levels = 0;
                  // Asked before the surfaces are made, so that a device without 4 samples is
                  // reported as 11 and not as a failed creation, 12.
                  if (FAILED(test.direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1,
                                                                       static_cast<D3DMULTISAMPLE_TYPE>(4), &levels)))
                      return Failed(11, "4 samples");
                  ComPtr<IDirect3DSurface9> target;
                  ComPtr<IDirect3DSurface9> depth;
                  // The depth surface has the size and the sample count of the colour target,
                  // because Direct3D 9 needs the two to match in sample count when they are bound
                  // together.
                  if (FAILED(device->CreateRenderTarget(16, 16, D3DFMT_A8R8G8B8, static_cast<D3DMULTISAMPLE_TYPE>(4), 0,
                                                        0, &target, nullptr))
                      || FAILED(device->CreateDepthStencilSurface(
                          16, 16, D3DFMT_D24S8, static_cast<D3DMULTISAMPLE_TYPE>(4), 0, 1, &depth, nullptr)))
                      return Failed(12, "targets");
                  // Both surfaces are bound before Clear, which works on whatever is bound.
                  // SetRenderTarget also sets the viewport to the whole new target, so the clear
                  // covers all 16 x 16 pixels and not just the 4 x 4 of the device's own buffer.
                  device->SetRenderTarget(0, target.Get());
                  device->SetDepthStencilSurface(depth.Get());
                  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
                  ComPtr<IDirect3DTexture9> texture = RenderTexture(device, 16, 16);
                  ComPtr<IDirect3DSurface9> level = LevelOf(texture.Get());
                  // Copying from a multisampled surface to a plain one resolves it. The samples of
                  // a pixel all hold the clear colour, so their average is that same colour and
                  // the comparison below can be exact.
                  if (FAILED(device->StretchRect(target.Get(), nullptr, level.Get(), nullptr, D3DTEXF_LINEAR)))
                      return Failed(13, "resolve");
                  const std::vector<std::uint32_t> pixels = ReadBack(device, level.Get());
                  // Index 8 * 16 + 8 = 136 is the pixel at (8, 8) of rows 16 wide. The empty check
                  // comes first because a failed read-back has no such element.
                  return !pixels.empty() && pixels[8 * 16 + 8] == 0xFF204060 ? 0 : Failed(14, "resolved colour");
              }),
              0);
}

// A 4 x 4 checker of black and white pixels; its middle 2 x 2 is stretched to 8 x 8.
TEST(PresenterDeviceTest, StretchRectScalesASubRectangleLinearly)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(4, 4, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  ComPtr<IDirect3DTexture9> source = RenderTexture(device, 4, 4);
                  ComPtr<IDirect3DTexture9> target = RenderTexture(device, 8, 8);
                  ComPtr<IDirect3DSurface9> checker;
                  // The pattern is written in system memory because a render target texture cannot
                  // be locked; UpdateSurface then copies from the system memory pool to the
                  // default pool, the one direction it supports.
                  device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &checker, nullptr);
                  D3DLOCKED_RECT locked{};
                  checker->LockRect(&locked, nullptr, 0);
                  for (int y = 0; y < 4; ++y) {
                      // Pitch is in bytes and may be larger than 4 pixels * 4 bytes, so the row is
                      // found with byte arithmetic before the cast to pixels.
                      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<char*>(locked.pBits) + y * locked.Pitch);
                      for (int x = 0; x < 4; ++x)
                          row[x] = (x + y) % 2 == 0 ? 0xFFFFFFFF : 0xFF000000;
                  }
                  checker->UnlockRect();
                  if (FAILED(device->UpdateSurface(checker.Get(), nullptr, LevelOf(source.Get()).Get(), nullptr)))
                      return Failed(11, "upload");
                  // Right and bottom are exclusive: the rectangle holds texels 1 and 2 in both
                  // directions.
                  const RECT middle{1, 1, 3, 3};
                  if (FAILED(device->StretchRect(LevelOf(source.Get()).Get(), &middle, LevelOf(target.Get()).Get(),
                                                 nullptr, D3DTEXF_LINEAR)))
                      return Failed(12, "stretch");
                  const std::vector<std::uint32_t> pixels = ReadBack(device, LevelOf(target.Get()).Get());
                  // Bilinear sampling at the destination pixels' centres mapped onto the
                  // source rectangle; the filter reads the texels around it, as a textured
                  // quad over the source surface does.
                  const auto texel = [](int x, int y) {
                      // For this rectangle the sample positions run from 0.625 to 2.375, so the
                      // texels read are 0 to 3 and the clamp changes nothing. Texels 0 and 3 lie
                      // outside the source rectangle yet still count in the blend.
                      x = std::clamp(x, 0, 3);
                      y = std::clamp(y, 0, 3);
                      return (x + y) % 2 == 0 ? 255.0 : 0.0;
                  };
                  for (int y = 0; y < 8; ++y) {
                      for (int x = 0; x < 8; ++x) {
                          // The destination centre x + 0.5 is scaled by 2 / 8 and moved by the
                          // rectangle's left edge, 1; taking off 0.5 counts from texel centres.
                          // For x = 0 this gives 1 + 0.125 - 0.5 = 0.625, so x0 is 0 and fx is
                          // 0.625.
                          const double u = 1 + (x + 0.5) * 2 / 8 - 0.5, v = 1 + (y + 0.5) * 2 / 8 - 0.5;
                          const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
                          const double fx = u - x0, fy = v - y0;
                          // At (0, 0) both fractions are 0.625: the upper row blends to 255 *
                          // 0.375 = 95.6, the lower one to 255 * 0.625 = 159.4, and the two
                          // together to 95.6 * 0.375 + 159.4 * 0.625, about 135.5.
                          const double expected = (texel(x0, y0) * (1 - fx) + texel(x0 + 1, y0) * fx) * (1 - fy)
                              + (texel(x0, y0 + 1) * (1 - fx) + texel(x0 + 1, y0 + 1) * fx) * fy;
                          // The checker is grey, so one channel stands for the three colours. The
                          // margin of 2.5 steps out of 255 leaves room for the rounding of the
                          // filter's weights.
                          if (std::abs(Channel(pixels[y * 8 + x], 8) - expected) > 2.5) {
                              std::fprintf(stderr, "(%d, %d): %08x, expected %.1f\n", x, y, pixels[y * 8 + x],
                                           expected);
                              return Failed(13, "stretched checker");
                          }
                      }
                  }
                  return 0;
              }),
              0);
}

// The questions go to the IDirect3D9 object, but only after a device has been made.
TEST(PresenterDeviceTest, FormatChecksAnswerForWhatTheContextRenders)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(4, 4, &test))
                      return Failed(10, "device");
                  IDirect3D9* d3d = test.direct3D.Get();
                  const D3DFORMAT display = D3DFMT_X8R8G8B8;
                  // Accepted combinations are paired with refused ones, so an answer that is the
                  // same for everything fails: a colour format is refused as depth, 64 samples are
                  // refused where 2 are accepted, and the reference device type is refused for the
                  // 2 samples the hardware type takes. The terms are joined with &&, so the first
                  // wrong answer ends the chain and code 11 covers them all.
                  const bool answers = d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, D3DUSAGE_RENDERTARGET,
                                                              D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8)
                          == D3D_OK
                      && d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                                D3DFMT_D24S8)
                          == D3D_OK
                      && d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, 0, D3DRTYPE_TEXTURE,
                                                static_cast<D3DFORMAT>(0x32595559))
                          == D3DERR_NOTAVAILABLE
                      && d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, display, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                                D3DFMT_A8R8G8B8)
                          == D3DERR_NOTAVAILABLE
                      && d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, display, D3DFMT_A8R8G8B8, D3DFMT_D24S8)
                          == D3D_OK
                      && d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, display, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8)
                          == D3DERR_NOTAVAILABLE
                      && d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1,
                                                         static_cast<D3DMULTISAMPLE_TYPE>(2), nullptr)
                          == D3D_OK
                      && d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, 1,
                                                         static_cast<D3DMULTISAMPLE_TYPE>(64), nullptr)
                          == D3DERR_NOTAVAILABLE
                      && d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_REF, D3DFMT_A8R8G8B8, 1,
                                                         static_cast<D3DMULTISAMPLE_TYPE>(2), nullptr)
                          == D3DERR_NOTAVAILABLE;
                  return answers ? 0 : Failed(11, "checks");
              }),
              0);
}

TEST(PresenterDeviceTest, ColourAdjustmentShaderFollowsItsFormula)
{
    // One is taken off the size for the closing zero of the text. As an ASSERT, a changed length
    // ends the test before a child is started.
    ASSERT_EQ(sizeof kColourAdjustment - 1, 297u);
    struct Adjustment {
        D3DCOLOR colour;
        float desaturation, contrast, brightness;
    };
    // The cases take no adjustment, desaturation alone, contrast with brightness on a grey whose
    // alpha is 0xC0, and all three with a negative brightness. The alpha below 0xFF shows whether
    // the shader leaves that channel alone.
    const Adjustment cases[] = {
        {0xFF8040C0, 0, 0, 0}, {0xFF8040C0, 0.5f, 0, 0}, {0xC0A0A0A0, 0, 0.3f, 0.1f}, {0xFF20E060, 0.2f, 0.1f, -0.05f}};
    // Each case gets a child and a device of its own, so no shader, texture or constant is left
    // over from the case before.
    for (const Adjustment& c : cases) {
        EXPECT_EQ(RunChild([&c] {
                      TestDevice test;
                      if (!MakeTestDevice(4, 4, &test))
                          return Failed(10, "device");
                      IDirect3DDevice9* device = test.device.Get();
                      ComPtr<IDirect3DPixelShader9> shader = ColourAdjustmentShader(device);
                      if (!shader)
                          return Failed(11, "shader");
                      ComPtr<IDirect3DTexture9> texture = SolidTexture(device, c.colour);
                      // Each value fills all four components of its register, so it acts alike on
                      // red, green and blue whichever component the shader reads.
                      const float constants[3][4] = {{c.desaturation, c.desaturation, c.desaturation, c.desaturation},
                                                     {c.contrast, c.contrast, c.contrast, c.contrast},
                                                     {c.brightness, c.brightness, c.brightness, c.brightness}};
                      device->SetTexture(0, texture.Get());
                      device->SetPixelShader(shader.Get());
                      // The count is in registers of four floats: desaturation goes to c4,
                      // contrast to c5 and brightness to c6. The order of the rows above has to
                      // match the registers the shader reads.
                      device->SetPixelShaderConstantF(4, &constants[0][0], 3);
                      device->SetFVF(kLayerFvf);
                      const std::vector<LayerVertex> quad = FullQuad();
                      // A strip of 2 triangles takes 4 vertices. The data is read straight from
                      // the vector, which therefore has a name and lives past the call.
                      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(LayerVertex));
                      const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                      // Red, green, blue, alpha: the order ties t[0] to t[2] to the weights of the
                      // grey below and makes index 3 the alpha.
                      const int shifts[4] = {16, 8, 0, 24};
                      float t[4];
                      for (int i = 0; i < 4; ++i)
                          t[i] = static_cast<float>(Channel(c.colour, shifts[i])) / 255.0f;
                      // The weights add up to 1, so a grey input is its own grey. For 0xFF8040C0
                      // the channels are 0.502, 0.251 and 0.753, and the sum is about 0.381.
                      const float grey = 0.30f * t[0] + 0.59f * t[1] + 0.11f * t[2];
                      for (int i = 0; i < 4; ++i) {
                          // Alpha passes as it is.
                          const float r =
                              i < 3 ? AdjustedChannel(t[i], grey, c.desaturation, c.contrast, c.brightness) : t[3];
                          const long expected = std::lround(r * 255);
                          // Pixel 5 is (1, 1) of the 4 x 4 buffer, away from its edges. Two steps
                          // of difference are allowed for the precision of the shader's
                          // arithmetic.
                          if (pixels.empty() || std::abs(Channel(pixels[5], shifts[i]) - expected) > 2) {
                              std::fprintf(stderr, "pixel %08x, channel %d expected %ld\n",
                                           pixels.empty() ? 0u : pixels[5], i, expected);
                              return Failed(12, "adjusted colour");
                          }
                      }
                      return 0;
                  }),
                  0);
    }
}

// Width and height differ, so an exchange of the two shows up in the decoded size.
TEST(PresenterDeviceTest, SavedBitmapDecodesToTheSamePixels)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(6, 4, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0);
                  // The far edges are exclusive, so the corner is the two pixels (0, 0) and (1,
                  // 0). Being in one corner only, it reveals an image flipped either way.
                  const D3DRECT corner{0, 0, 2, 1};
                  // This clear has to follow the one of the whole buffer, which would otherwise
                  // cover the corner.
                  device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFCC8844, 1.0f, 0);
                  ComPtr<IDirect3DSurface9> backBuffer;
                  ComPtr<ID3DXBuffer> file;
                  if (FAILED(device->GetBackBuffer(0, 0, 0, &backBuffer))
                      || FAILED(D3DXSaveSurfaceToFileInMemory(&file, D3DXIFF_BMP, backBuffer.Get(), nullptr, nullptr)))
                      return Failed(11, "save");
                  SurfacePtr decoded;
                  // The span only points into the buffer, so file has to stay alive until
                  // DecodeImage has returned.
                  const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(file->GetBufferPointer()),
                                                            file->GetBufferSize());
                  if (FAILED(DecodeImage(bytes, {}, &decoded)) || cairo_image_surface_get_width(decoded.get()) != 6
                      || cairo_image_surface_get_height(decoded.get()) != 4)
                      return Failed(12, "decode");
                  const std::vector<std::uint32_t> pixels = ReadBack(device, backBuffer.Get());
                  for (int y = 0; y < 4; ++y) {
                      for (int x = 0; x < 6; ++x) {
                          // Only the colour is compared; the mask drops the top byte of both
                          // sides.
                          if ((SurfaceRow(decoded.get(), y)[x] & 0xFFFFFF) != (pixels[y * 6 + x] & 0xFFFFFF))
                              return Failed(13, "pixels");
                      }
                  }
                  // The loop compares two read pictures, which would agree if both were upside
                  // down. This check goes back to the colour that was drawn, and also wants the
                  // decoded pixel opaque.
                  return SurfaceRow(decoded.get(), 0)[0] == 0xFFCC8844 ? 0 : Failed(14, "top row first");
              }),
              0);
}

}
