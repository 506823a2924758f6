// The device on the surfaceless platform: each case runs in a child of its own
// and reads its pictures back with GetRenderTargetData.
#include "DeviceTestHelpers.h"

#include "platform/d3d/D3DX9.h"
#include "platform/d3d/Direct3DDevice.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>
#include <utility>

namespace {

using namespace d3d_test;

D3DMATRIX IdentityMatrix()
{
    D3DMATRIX matrix;
    D3DXMatrixIdentity(&matrix);
    return matrix;
}

// Clears in two steps, then uploads a small picture into a larger texture, reading back after each
// part. The numbers given to Failed differ so that the steps can be told apart.
TEST(DeviceTest, ClearFillAndUploadsKeepRowsAndBorders)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(8, 8, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  const D3DRECT left{0, 0, 4, 8};
                  // A count of 0 with no rectangles clears the whole target; the second clear must
                  // then touch just the left half.
                  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
                  device->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
                  std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                  // Pixels are at row * width + column. Here 3 * 8 + 3 is in the last red column
                  // and 7 * 8 + 4 in the first blue one, so an edge off by one shows. The size is
                  // tested first to keep the indexes in range.
                  if (pixels.size() != 64 || pixels[0] != 0xFFFF0000 || pixels[3 * 8 + 3] != 0xFFFF0000
                      || pixels[7 * 8 + 4] != 0xFF0000FF)
                      return Failed(11, "clear with a rectangle");

                  // A 5 x 3 system-memory picture put at (1, 1) of a cleared 8 x 8 texture.
                  ComPtr<IDirect3DTexture9> texture;
                  ComPtr<IDirect3DSurface9> level;
                  ComPtr<IDirect3DSurface9> picture;
                  if (FAILED(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                   &texture, nullptr))
                      || FAILED(texture->GetSurfaceLevel(0, &level))
                      || FAILED(device->ColorFill(level.Get(), nullptr, 0x80102030))
                      || FAILED(device->CreateOffscreenPlainSurface(5, 3, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &picture,
                                                                    nullptr)))
                      return Failed(12, "objects");
                  // Rows given bottom-up: the last row's address and a negative pitch.
                  std::uint32_t rows[3][5];
                  // Each pixel holds its own position: row 2, column 3 becomes 0xFF000023. With
                  // five columns x stays below 16 and no two pixels share a value.
                  for (int y = 0; y < 3; ++y)
                      for (int x = 0; x < 5; ++x)
                          rows[y][x] = 0xFF000000u | static_cast<std::uint32_t>(y * 16 + x);
                  const RECT whole{0, 0, 5, 3};
                  // A row is 5 * 4 = 20 bytes and the parameter is unsigned, so -20 is passed
                  // wrapped round. Starting at rows[2], the loader steps back through memory, and
                  // row 0 of the picture receives rows[2].
                  if (FAILED(D3DXLoadSurfaceFromMemory(picture.Get(), nullptr, nullptr, rows[2], D3DFMT_A8R8G8B8,
                                                       static_cast<UINT>(-20), nullptr, &whole, D3DX_FILTER_NONE, 0)))
                      return Failed(13, "load from memory");
                  const POINT at{1, 1};
                  if (FAILED(device->UpdateSurface(picture.Get(), nullptr, level.Get(), &at)))
                      return Failed(14, "update surface");
                  pixels = ReadBack(device, level.Get());
                  for (int y = 0; y < 8; ++y) {
                      for (int x = 0; x < 8; ++x) {
                          const bool inside = x >= 1 && x < 6 && y >= 1 && y < 4;
                          // Undoes the offset and the flip: at (1, 1) the value is (2 - 0) * 16 +
                          // 0, giving 0xFF000020, and at (5, 3) it is 0 * 16 + 4, giving
                          // 0xFF000004.
                          const std::uint32_t expected = inside
                              ? 0xFF000000u | static_cast<std::uint32_t>((2 - (y - 1)) * 16 + x - 1)
                              : 0x80102030;
                          if (pixels[y * 8 + x] != expected)
                              return Failed(15, "uploaded rows or border");
                      }
                  }
                  return 0;
              }),
              0);
}

// The interface's layer shader, tabs and all.
const char kLayerShader[] = "ps.1.1\t\t\t\t\t\ttex t0\t\t\t\t\t\ttex t1\t\t\t\t\t\ttex t2\t\t\t\t\t\t"
                            "lrp r0, c3, t0, t1\t\t\tadd r0.rgb, r0, t2\t\t\tadd r0.rgb, r0, c0\t\t\t"
                            "+ mov r0.a, r0\t\t\t\tdp3 r1.rgb, r0, c1\t\t\t+ mov r1.a, r0\t\t\t\t"
                            "lrp r0, c2, r0, r1\t\t\tmul r0, r0, c4\t\t\t\t";

// One run of the shader. The three colours fill textures 0 to 2, and the arrays become the
// constants the shader reads: colourAdd c0, greyWeights c1, saturation c2, crossFade c3 and
// modulate c4.
struct LayerCase {
    const char* name;
    D3DCOLOR texture0, texture1, texture2;
    float colourAdd[3];
    float greyWeights[3];
    float saturation[4];
    float crossFade[4];
    float modulate[4];
};

// Takes one 8-bit channel as 0 to 1; for 0xFFC04020 and shift 16 that is 0xC0 / 255, about 0.753.
float Unit(D3DCOLOR colour, int shift)
{
    return static_cast<float>((colour >> shift) & 0xFF) / 255.0f;
}

// The layer's pixel as the shader's formula gives it, channel order r, g, b, a.
void LayerFormula(const LayerCase& c, float out[4])
{
    const int shifts[4] = {16, 8, 0, 24};
    float x[4];
    // The shader's first lrp: crossFade is the share of texture 0. At 0.25, red over blue gives
    // 0.25 red and 0.75 blue.
    for (int i = 0; i < 4; ++i)
        x[i] = c.crossFade[i] * Unit(c.texture0, shifts[i]) + (1 - c.crossFade[i]) * Unit(c.texture1, shifts[i]);
    // Just the three colours are added to, as both adds write r0.rgb; alpha stays as the
    // cross-fade left it.
    for (int i = 0; i < 3; ++i)
        x[i] += Unit(c.texture2, shifts[i]) + c.colourAdd[i];
    const float grey = x[0] * c.greyWeights[0] + x[1] * c.greyWeights[1] + x[2] * c.greyWeights[2];
    for (int i = 0; i < 4; ++i) {
        // The shader copies r0.a to r1.a, so alpha is mixed with itself and saturation cannot
        // change it.
        const float g = i < 3 ? grey : x[3];
        // For 0xFFC04020 at saturation 0.5 the grey is 192 * 0.3 + 64 * 0.59 + 32 * 0.11 = 98.88,
        // and red becomes (192 + 98.88) / 2, about 145. Clamping happens once, at the end, which
        // suits cases whose sums stay at or below 1 on the way.
        out[i] = std::clamp((c.saturation[i] * x[i] + (1 - c.saturation[i]) * g) * c.modulate[i], 0.0f, 1.0f);
    }
}

TEST(DeviceTest, LayerShaderFollowsItsFormula)
{
    // Pins the text's length without its terminator, so a lost or added tab stops the test before
    // any drawing.
    ASSERT_EQ(sizeof kLayerShader - 1, 207u);
    // Each case moves one part of the formula from its neutral value: no colour add, saturation 1,
    // cross-fade 1 and modulate 1. The grey weights stay the same throughout, and at saturation 1
    // they have no effect.
    const LayerCase cases[] = {
        {"cross-fade",
         0xFFFF0000,
         0xFF0000FF,
         0,
         {0, 0, 0},
         {0.3f, 0.59f, 0.11f},
         {1, 1, 1, 1},
         {0.25f, 0.25f, 0.25f, 0.25f},
         {1, 1, 1, 1}},
        {"additive texture 2",
         0xFF404040,
         0xFF404040,
         0xFF203040,
         {0, 0, 0},
         {0.3f, 0.59f, 0.11f},
         {1, 1, 1, 1},
         {1, 1, 1, 1},
         {1, 1, 1, 1}},
        {"colour add",
         0xFF202020,
         0xFF202020,
         0,
         {0.5f, 0.25f, 0},
         {0.3f, 0.59f, 0.11f},
         {1, 1, 1, 1},
         {1, 1, 1, 1},
         {1, 1, 1, 1}},
        {"grey weights, saturation 0.5",
         0xFFC04020,
         0xFFC04020,
         0,
         {0, 0, 0},
         {0.3f, 0.59f, 0.11f},
         {0.5f, 0.5f, 0.5f, 1},
         {1, 1, 1, 1},
         {1, 1, 1, 1}},
        {"modulate alpha",
         0xFF80C0FF,
         0xFF80C0FF,
         0,
         {0, 0, 0},
         {0.3f, 0.59f, 0.11f},
         {1, 1, 1, 1},
         {1, 1, 1, 1},
         {1, 0.5f, 1, 0.5f}},
    };
    for (const LayerCase& c : cases) {
        EXPECT_EQ(
            RunChild([&c] {
                TestDevice test;
                if (!MakeTestDevice(4, 4, &test))
                    return Failed(10, "device");
                IDirect3DDevice9* device = test.device.Get();
                ComPtr<ID3DXBuffer> code;
                ComPtr<ID3DXBuffer> errors;
                ComPtr<IDirect3DPixelShader9> shader;
                if (FAILED(D3DXAssembleShader(kLayerShader, sizeof kLayerShader, nullptr, nullptr, 0, &code, &errors))
                    || FAILED(device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &shader)))
                    return Failed(11, "shader");
                ComPtr<IDirect3DTexture9> textures[3] = {SolidTexture(device, c.texture0),
                                                         SolidTexture(device, c.texture1),
                                                         SolidTexture(device, c.texture2)};
                // Rows follow the register order c0 to c4. The fourth value of the first two is a
                // filler: c0 is added to rgb alone and dp3 reads three components.
                const float constants[5][4] = {{c.colourAdd[0], c.colourAdd[1], c.colourAdd[2], 1},
                                               {c.greyWeights[0], c.greyWeights[1], c.greyWeights[2], 1},
                                               {c.saturation[0], c.saturation[1], c.saturation[2], c.saturation[3]},
                                               {c.crossFade[0], c.crossFade[1], c.crossFade[2], c.crossFade[3]},
                                               {c.modulate[0], c.modulate[1], c.modulate[2], c.modulate[3]}};
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
                device->BeginScene();
                // Stage n samples with texture coordinate set n, so t0, t1 and t2 each get a set
                // of their own.
                for (DWORD stage = 0; stage < 3; ++stage) {
                    device->SetTexture(stage, textures[stage].Get());
                    device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
                }
                device->SetFVF(kLayerFvf);
                device->SetPixelShader(shader.Get());
                // No vertex shader: the fixed-function pipeline handles the vertices while the
                // pixel shader colours them.
                device->SetVertexShader(nullptr);
                device->SetPixelShaderConstantF(0, &constants[0][0], 5);
                const std::vector<LayerVertex> quad = FullQuad();
                // Two triangles sharing the edge from vertex 1 to 2. With the vertices in strip
                // order both are wound the same way, so culling treats them alike.
                const WORD indices[6] = {0, 1, 2, 1, 3, 2};
                device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad.data(),
                                               sizeof(LayerVertex));
                device->EndScene();
                const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                float expected[4];
                LayerFormula(c, expected);
                const int shifts[4] = {16, 8, 0, 24};
                // Pixel 5 is row 1, column 1, inside the 4 x 4 target. Two steps of 255 are
                // allowed for rounding, and an empty readback fails before it is indexed.
                for (int i = 0; i < 4; ++i) {
                    if (pixels.empty()
                        || std::abs(Channel(pixels[5], shifts[i]) - std::lround(expected[i] * 255)) > 2) {
                        std::fprintf(stderr, "%s: pixel %08x, channel %d expected %ld\n", c.name,
                                     pixels.empty() ? 0u : pixels[5], i, std::lround(expected[i] * 255));
                        return Failed(12, c.name);
                    }
                }
                return 0;
            }),
            0)
            << c.name;
    }
}

// Direct3D's pixel centres lie at whole coordinates: a quad whose edges lie half a
// pixel off them covers exactly the pixels whose centres it encloses.
TEST(DeviceTest, PixelCentresLieAtWholeCoordinates)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(8, 8, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  D3DMATRIX projection;
                  D3DMATRIX shift;
                  // Row vectors go through the scale first and the shift second: x becomes x / 4 -
                  // 1 and y becomes 1 - y / 4, so (4, 4) lands at the centre of clip space.
                  D3DXMatrixScaling(&projection, 2.0f / 8, -2.0f / 8, 1);
                  D3DXMatrixTranslation(&shift, -1, 1, 0);
                  D3DXMatrixMultiply(&projection, &projection, &shift);
                  device->SetTransform(D3DTS_PROJECTION, &projection);
                  // These vertices have no normals; with lighting off their diffuse colour is used
                  // as given.
                  device->SetRenderState(D3DRS_LIGHTING, 0);
                  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
                  device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
                  struct Coloured {
                      float x, y, z;
                      D3DCOLOR colour;
                  };
                  // Horizontally 1.5 to 3.5 encloses the centres 2 and 3, vertically 2.5 to 4.5
                  // encloses 3 and 4. With centres at halves the edges would run right through
                  // them.
                  const Coloured quad[4] = {{1.5f, 2.5f, 0, 0xFFFFFFFF},
                                            {3.5f, 2.5f, 0, 0xFFFFFFFF},
                                            {1.5f, 4.5f, 0, 0xFFFFFFFF},
                                            {3.5f, 4.5f, 0, 0xFFFFFFFF}};
                  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
                  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Coloured));
                  const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                  for (int y = 0; y < 8; ++y) {
                      for (int x = 0; x < 8; ++x) {
                          const bool inside = x >= 2 && x < 4 && y >= 3 && y < 5;
                          if (pixels.size() != 64 || pixels[y * 8 + x] != (inside ? 0xFFFFFFFFu : 0xFF000000u))
                              return Failed(11, "covered pixels");
                      }
                  }
                  return 0;
              }),
              0);
}

// A quad of 4 x 4 pixels drawn through world, view and projection.
TEST(DeviceTest, TransformsPlaceAndCullingDropsByWinding)
{
    EXPECT_EQ(
        RunChild([] {
            TestDevice test;
            if (!MakeTestDevice(64, 64, &test))
                return Failed(10, "device");
            IDirect3DDevice9* device = test.device.Get();
            // Pixel coordinates to clip space: x / 32 - 1, 1 - y / 32.
            D3DMATRIX projection;
            D3DMATRIX shift;
            D3DXMatrixScaling(&projection, 2.0f / 64, -2.0f / 64, 1);
            D3DXMatrixTranslation(&shift, -1, 1, 0);
            D3DXMatrixMultiply(&projection, &projection, &shift);
            D3DMATRIX world;
            // Moves the quad at the origin to columns 10 to 13 and rows 20 to 23.
            D3DXMatrixTranslation(&world, 10, 20, 0);
            const D3DMATRIX identity = IdentityMatrix();
            device->SetTransform(D3DTS_WORLD, &world);
            device->SetTransform(D3DTS_VIEW, &identity);
            device->SetTransform(D3DTS_PROJECTION, &projection);
            device->SetRenderState(D3DRS_LIGHTING, 0);
            device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
            struct Coloured {
                float x, y, z;
                D3DCOLOR colour;
            };
            // Clockwise on the screen (y grows downwards): drawn under the default culling.
            const Coloured quad[4] = {
                {0, 0, 0, 0xFFFFFFFF}, {4, 0, 0, 0xFFFFFFFF}, {0, 4, 0, 0xFFFFFFFF}, {4, 4, 0, 0xFFFFFFFF}};
            // No cull mode has been set yet, so this draw also depends on the device's default.
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Coloured));
            std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    // The edges 10 and 14 lie right on pixel centres. Direct3D's top-left rule
                    // counts a left or top edge as inside and a right or bottom edge as outside,
                    // hence < 14 and < 24.
                    const bool inside = x >= 10 && x < 14 && y >= 20 && y < 24;
                    if (pixels[y * 64 + x] != (inside ? 0xFFFFFFFFu : 0xFF000000u))
                        return Failed(11, "translated quad");
                }
            }
            const D3DMATRIX none = IdentityMatrix();
            device->SetTransform(D3DTS_WORLD, &none);
            const Coloured clockwise[3] = {{40, 40, 0, 0xFFFF0000}, {60, 40, 0, 0xFFFF0000}, {40, 60, 0, 0xFFFF0000}};
            // Swapping the last two corners turns the winding round and keeps the same area.
            const Coloured counterClockwise[3] = {clockwise[0], clockwise[2], clockwise[1]};
            struct Culling {
                DWORD mode;
                const Coloured* triangle;
                bool drawn;
            };
            // The mode names the winding that is dropped: D3DCULL_CCW keeps the clockwise
            // triangle, D3DCULL_CW the other, D3DCULL_NONE both.
            const Culling table[] = {{D3DCULL_CCW, clockwise, true},  {D3DCULL_CCW, counterClockwise, false},
                                     {D3DCULL_CW, clockwise, false},  {D3DCULL_CW, counterClockwise, true},
                                     {D3DCULL_NONE, clockwise, true}, {D3DCULL_NONE, counterClockwise, true}};
            for (const Culling& row : table) {
                // Without this clear a triangle from the row before would pass for one drawn now.
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
                device->SetRenderState(D3DRS_CULLMODE, row.mode);
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, row.triangle, sizeof(Coloured));
                pixels = ReadBackBuffer(device);
                // (42, 42) lies well inside, since the long edge runs where x + y = 100. Comparing
                // with drawn checks both the rows that must paint and those that must not.
                if ((pixels[42 * 64 + 42] == 0xFFFF0000u) != row.drawn)
                    return Failed(12, "culling");
            }
            return 0;
        }),
        0);
}

// A quad of one vertex colour over a blue target, through the presenter's and the
// wait cursor's blending and texture stages.
TEST(DeviceTest, BlendingAndSecondStageCombineAsDirect3D)
{
    // One blend setup and its result. The two alpha factors count only while separate is true; the
    // last two flags switch on the texture stages set up below.
    struct Blending {
        const char* name;
        DWORD source, destination;
        bool separate;
        DWORD sourceAlpha, destinationAlpha;
        bool secondStage;
        bool blendDiffuseAlpha;
        std::uint32_t expected;
    };
    // The vertex colour 0x80FF0000 is drawn over 0xFF0000FF. With source alpha 128 / 255, red
    // becomes 128 (0x80), blue 255 * 127 / 255 = 127 (0x7F), and blended alpha 128 * 128 / 255 +
    // 127, about 191 (0xBF). Alpha factors ZERO and ONE keep the target's alpha at 0xFF. In the
    // second-stage case the source alpha falls to about 64, so red is 0x40 and blue 0xBF.
    const Blending cases[] = {
        {"source alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 0, 0, false, false, 0xBF80007F},
        {"alpha kept apart", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, D3DBLEND_ZERO, D3DBLEND_ONE, false, false,
         0xFF80007F},
        {"premultiplied", D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, true, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, false, false,
         0xFFFF007F},
        // Stage 1 takes the alpha of its half-transparent texture times the current one.
        {"second stage alpha", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, D3DBLEND_ZERO, D3DBLEND_ONE, true, false,
         0xFF4000BF},
        // The wait cursor's stage 0: diffuse over the white texture by the diffuse alpha,
        // the texture's alpha, written as it is.
        {"blend diffuse alpha", D3DBLEND_ONE, D3DBLEND_ZERO, false, 0, 0, false, true, 0x80FF7F7F},
    };
    for (const Blending& c : cases) {
        EXPECT_EQ(RunChild([&c] {
                      TestDevice test;
                      if (!MakeTestDevice(4, 4, &test))
                          return Failed(10, "device");
                      IDirect3DDevice9* device = test.device.Get();
                      ComPtr<IDirect3DTexture9> half = SolidTexture(device, 0x80FFFFFF);
                      device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
                      device->SetRenderState(D3DRS_LIGHTING, 0);
                      device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
                      device->SetRenderState(D3DRS_SRCBLEND, c.source);
                      device->SetRenderState(D3DRS_DESTBLEND, c.destination);
                      device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.separate);
                      device->SetRenderState(D3DRS_SRCBLENDALPHA, c.sourceAlpha);
                      device->SetRenderState(D3DRS_DESTBLENDALPHA, c.destinationAlpha);
                      device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                      device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
                      device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
                      device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
                      // Colour is diffuse * a + texture * (1 - a) with the diffuse alpha a: red
                      // stays 255, green and blue reach 127. Alpha now comes from the texture, so
                      // 0x80 is written.
                      if (c.blendDiffuseAlpha) {
                          device->SetTexture(0, half.Get());
                          device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDDIFFUSEALPHA);
                          device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
                          device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
                      }
                      // Stage 1 passes the colour on unchanged and multiplies the alphas: 128 *
                      // 128 / 255 is about 64.
                      if (c.secondStage) {
                          device->SetTexture(1, half.Get());
                          device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
                          device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
                          device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                          device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
                          device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
                      }
                      std::vector<LayerVertex> quad = FullQuad();
                      for (LayerVertex& vertex : quad)
                          vertex.diffuse = 0x80FF0000;
                      device->SetFVF(kLayerFvf);
                      device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(LayerVertex));
                      const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                      // The 2 leaves room for rounding, as 0x80 is not exactly half of 255.
                      if (pixels.empty() || !Near(pixels[5], c.expected, 2)) {
                          std::fprintf(stderr, "%s: %08x, expected %08x\n", c.name, pixels.empty() ? 0u : pixels[5],
                                       c.expected);
                          return Failed(11, c.name);
                      }
                      return 0;
                  }),
                  0)
            << c.name;
    }
}

// A sphere of latitude and longitude bands with normals, lit by one point light.
struct LitVertex {
    // Position then normal, in the order D3DFVF_XYZ | D3DFVF_NORMAL reads them; a new field would
    // need a matching flag.
    float x, y, z;
    float nx, ny, nz;
};

// Appends a unit sphere of 17 * 17 = 289 vertices and 16 * 16 * 2 = 512 triangles. Indices count
// from 0, so the vertex vector must come in empty. The highest index, 288, fits a WORD; with 256
// bands it would not.
void MakeSphere(std::vector<LitVertex>* vertices, std::vector<WORD>* indices)
{
    const int bands = 16;
    for (int i = 0; i <= bands; ++i) {
        // theta runs from the top pole (y = 1) to the bottom pole (y = -1); at i = 8 it is on the
        // equator.
        const float theta = static_cast<float>(M_PI) * static_cast<float>(i) / bands;
        // Column 16 repeats the position of column 0, so the last cell closes the seam without
        // wrapping its index.
        for (int j = 0; j <= bands; ++j) {
            const float phi = 2.0f * static_cast<float>(M_PI) * static_cast<float>(j) / bands;
            const float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
            // On a unit sphere around the origin the position is also the normal.
            vertices->push_back({x, y, z, x, y, z});
        }
    }
    for (int i = 0; i < bands; ++i) {
        for (int j = 0; j < bands; ++j) {
            // a is the cell's corner in this band and b the one below: cell (0, 0) has a = 0, b =
            // 17 and the triangles 0, 1, 17 and 1, 18, 17.
            const WORD a = static_cast<WORD>(i * (bands + 1) + j), b = static_cast<WORD>(a + bands + 1);
            indices->insert(indices->end(),
                            {a, static_cast<WORD>(a + 1), b, static_cast<WORD>(a + 1), static_cast<WORD>(b + 1), b});
        }
    }
}

TEST(DeviceTest, PointLightLightsTheSideFacingIt)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(64, 64, &test, true))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  std::vector<LitVertex> vertices;
                  std::vector<WORD> indices;
                  MakeSphere(&vertices, &indices);
                  // No culling, so the winding MakeSphere produces does not matter.
                  SetUpLitScene(device, D3DCULL_NONE);
                  device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
                  device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size()),
                                                 static_cast<UINT>(indices.size() / 3), indices.data(), D3DFMT_INDEX16,
                                                 vertices.data(), sizeof(LitVertex));
                  const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                  // The light stands to the left of the eye: the left side is bright, the right dark.
                  int brightest = 0;
                  // Row 32 crosses the middle of the picture, and shift 8 picks green. The left
                  // half is searched for its maximum, so the highlight's exact column is left
                  // open.
                  for (int x = 0; x < 32; ++x)
                      brightest = std::max(brightest, Channel(pixels[32 * 64 + x], 8));
                  const int farSide = Channel(pixels[32 * 64 + 45], 8);
                  if (brightest < 230 || farSide > 20)
                      return Failed(11, "lit sphere");
                  return 0;
              }),
              0);
}

// Takes a device through loss, a refused reset, a good reset and a draw. The managed texture is
// filled before the loss and not refilled, so its green in the last picture has to have been kept
// for it.
TEST(DeviceTest, LossFailsCallsUntilResetAndOnlyManagedTexturesSurvive)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(4, 4, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  ComPtr<IDirect3DTexture9> managed = SolidTexture(device, 0xFF00FF00);
                  ComPtr<IDirect3DTexture9> renderTexture;
                  if (FAILED(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                   &renderTexture, nullptr)))
                      return Failed(11, "textures");
                  SimulateDeviceLossForTests(device);
                  ComPtr<IDirect3DTexture9> refused;
                  if (device->TestCooperativeLevel() != D3DERR_DEVICELOST
                      || device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0) != D3DERR_DEVICELOST
                      || device->Present(nullptr, nullptr, nullptr, nullptr) != D3DERR_DEVICELOST
                      || device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &refused, nullptr)
                          != D3DERR_DEVICELOST)
                      return Failed(12, "calls while lost");
                  D3DPRESENT_PARAMETERS parameters{};
                  parameters.BackBufferWidth = 4;
                  parameters.BackBufferHeight = 4;
                  parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
                  parameters.Windowed = 1;
                  // A texture in the default pool blocks Reset while it is alive; releasing it
                  // below is what lets the second attempt succeed.
                  if (device->Reset(&parameters) != D3DERR_INVALIDCALL)
                      return Failed(13, "reset with a default-pool texture alive");
                  // This Reset is the ComPtr's and drops the reference; the device's Reset
                  // follows.
                  renderTexture.Reset();
                  if (device->Reset(&parameters) != D3D_OK || device->TestCooperativeLevel() != D3D_OK)
                      return Failed(14, "reset");
                  if (FAILED(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                                   &renderTexture, nullptr)))
                      return Failed(15, "re-created texture");
                  // Reset puts device states back to their defaults, so what the draw needs is set
                  // after it.
                  device->SetRenderState(D3DRS_LIGHTING, 0);
                  device->SetTexture(0, managed.Get());
                  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                  device->SetFVF(kLayerFvf);
                  const std::vector<LayerVertex> quad = FullQuad();
                  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(LayerVertex));
                  const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                  return !pixels.empty() && pixels[5] == 0xFF00FF00 ? 0 : Failed(16, "managed texture after reset");
              }),
              0);
}

TEST(DeviceTest, AnotherDevicesSurfacesAndTexturesAreRefused)
{
    EXPECT_EQ(RunChild([] {
                  // Both devices are declared before the surfaces, so they are destroyed after
                  // them.
                  TestDevice mine;
                  TestDevice other;
                  if (!MakeTestDevice(4, 4, &mine) || !MakeTestDevice(4, 4, &other))
                      return Failed(10, "devices");
                  IDirect3DDevice9* device = mine.device.Get();
                  struct Surfaces {
                      ComPtr<IDirect3DTexture9> texture;
                      ComPtr<IDirect3DSurface9> level;
                      ComPtr<IDirect3DSurface9> system;
                  };
                  const auto make = [](IDirect3DDevice9* owner, Surfaces* out) {
                      return SUCCEEDED(owner->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                                            D3DPOOL_DEFAULT, &out->texture, nullptr))
                          && SUCCEEDED(out->texture->GetSurfaceLevel(0, &out->level))
                          && SUCCEEDED(owner->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                                          &out->system, nullptr));
                  };
                  Surfaces own;
                  Surfaces foreign;
                  if (!make(device, &own) || !make(other.device.Get(), &foreign))
                      return Failed(11, "surfaces");
                  ComPtr<IDirect3DSurface9> backBuffer;
                  // The same kinds of call succeed with the device's own objects first, so the
                  // refusals that follow come from the owner and not from size, format or pool.
                  if (FAILED(device->GetRenderTarget(0, &backBuffer))
                      || device->StretchRect(own.level.Get(), nullptr, backBuffer.Get(), nullptr, D3DTEXF_NONE) != D3D_OK
                      || device->UpdateSurface(own.system.Get(), nullptr, own.level.Get(), nullptr) != D3D_OK
                      || device->SetTexture(0, own.texture.Get()) != D3D_OK)
                      return Failed(12, "own surfaces");
                  // Brace lists are evaluated in order, so all eight calls run before any result
                  // is checked. Each one names a single foreign object, next to valid ones where
                  // it takes more.
                  const std::pair<const char*, HRESULT> calls[] = {
                      {"StretchRect from", device->StretchRect(foreign.level.Get(), nullptr, own.level.Get(), nullptr,
                                                               D3DTEXF_NONE)},
                      {"StretchRect into", device->StretchRect(backBuffer.Get(), nullptr, foreign.level.Get(), nullptr,
                                                               D3DTEXF_NONE)},
                      {"UpdateSurface from", device->UpdateSurface(foreign.system.Get(), nullptr, own.level.Get(),
                                                                   nullptr)},
                      {"UpdateSurface into", device->UpdateSurface(own.system.Get(), nullptr, foreign.level.Get(),
                                                                   nullptr)},
                      {"GetRenderTargetData", device->GetRenderTargetData(foreign.level.Get(), own.system.Get())},
                      {"ColorFill", device->ColorFill(foreign.level.Get(), nullptr, 0)},
                      {"SetRenderTarget", device->SetRenderTarget(0, foreign.level.Get())},
                      {"SetTexture", device->SetTexture(0, foreign.texture.Get())},
                  };
                  for (const auto& [name, result] : calls) {
                      if (result != D3DERR_INVALIDCALL)
                          return Failed(13, name);
                  }
                  return 0;
              }),
              0);
}

// The frame the threads draw: four quads of their own colours.
std::vector<std::uint32_t> DrawQuarters(IDirect3DDevice9* device, int firstQuarter, int count)
{
    // Indexed by quarter, so firstQuarter + count may not pass 4.
    const D3DCOLOR colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    struct Coloured {
        float x, y, z;
        D3DCOLOR colour;
    };
    for (int q = firstQuarter; q < firstQuarter + count; ++q) {
        // Clip-space corners, with no transform set here: q = 0 starts at (-1, 1), the upper left,
        // and q = 3 at (0, 0), the lower right. q / 2 is an integer division, which gives the row.
        const float left = (q % 2) - 1.0f, top = 1.0f - (q / 2);
        const Coloured quad[4] = {{left, top, 0, colours[q]},
                                  {left + 1, top, 0, colours[q]},
                                  {left, top - 1, 0, colours[q]},
                                  {left + 1, top - 1, 0, colours[q]}};
        // Set for each quad, so a thread does not depend on these states being left by another
        // one.
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Coloured));
    }
    // The whole target is read, including quarters drawn by earlier calls.
    return ReadBackBuffer(device);
}

TEST(DeviceTest, CallsFromThreadsInTurnDrawAsFromOne)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(16, 16, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
                  // The reference picture; the clear after it keeps its pixels from passing as the
                  // threads' work.
                  const std::vector<std::uint32_t> single = DrawQuarters(device, 0, 4);
                  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
                  std::mutex deviceLock;
                  std::vector<std::thread> threads;
                  int turn = 0;
                  std::condition_variable turnChanged;
                  std::vector<std::uint32_t> last;
                  for (int t = 0; t < 3; ++t) {
                      // t is copied because the loop changes it; the rest is shared by reference
                      // and outlives the threads, which are joined below.
                      threads.emplace_back([&, t] {
                          std::unique_lock<std::mutex> guard(deviceLock);
                          // The predicate is tested before sleeping and after each wake-up, so
                          // whatever order the threads start in, each waits for its own turn.
                          // Waiting releases the lock for the others.
                          turnChanged.wait(guard, [&] { return turn == t; });
                          // Turn 0 draws quarters 0 and 1, turn 1 quarter 2 and turn 2 quarter 3.
                          // The last readback therefore holds all four.
                          last = DrawQuarters(device, t == 0 ? 0 : t + 1, t == 0 ? 2 : 1);
                          ++turn;
                          // All are woken, as a single wake-up could reach a thread whose turn it
                          // is not.
                          turnChanged.notify_all();
                      });
                  }
                  for (std::thread& thread : threads)
                      thread.join();
                  // After the joins last needs no lock. The empty test matters, since two failed
                  // readbacks would compare equal.
                  return !single.empty() && last == single ? 0 : Failed(11, "pictures differ");
              }),
              0);
}

// The pair must match in both parts: the wrong pairs change the SDK number, the D3DX number or
// both, and 30 shows that a higher one is refused too.
TEST(DeviceTest, VersionCheckTakesOnlyTheSdkPair)
{
    EXPECT_TRUE(D3DXCheckVersion(32, 29));
    for (const auto& [sdk, d3dx] : {std::pair{31u, 29u}, {32u, 28u}, {32u, 30u}, {0u, 0u}})
        EXPECT_FALSE(D3DXCheckVersion(sdk, d3dx)) << sdk << " " << d3dx;
}

}
