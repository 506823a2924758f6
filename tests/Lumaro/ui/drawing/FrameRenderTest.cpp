// The engine's frame render: the device's state put back after a render, layers drawn
// with their colour effects in the Direct3D and the overlay mode, atlas pages uploaded
// again after the device was released, and image textures made with and without a
// device. Every device case runs in a child process of its own.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/DrawingTestHelpers.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/drawing/PassThroughEffectStack.h"
#include "Lumaro/ui/resources/ImageTexture.h"
#include "idl/EffectStack.h"
#include "platform/com/ComObject.h"
#include "platform/d3d/DeviceCaps.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstring>

namespace frame_render_test {

using namespace d3d_test;

// Side of the square output in pixels, used for the quads and for indexing pixels read back. Index
// kSide * kSide / 2 + kSide / 2 is 512 + 16 = 528, which is row 16, column 16, the middle of the
// picture.
constexpr LONG kSide = 32;

// A stack that answers the colour stages with fixed values, or fails the cross-fade.
class FixedStack final : public PassThroughEffectStack {
public:
    // Copies all 16 floats, so the caller's buffer must hold a full matrix. The layer stays in
    // place until a case replaces world.
    HRESULT ApplyTransform(float* matrix) override
    {
        std::memcpy(matrix, &world, sizeof world);
        return S_OK;
    }
    HRESULT ApplyColorOffset(float* red, float* green, float* blue) override
    {
        *red = 0.1f;
        *green = 0.2f;
        *blue = 0;
        return S_OK;
    }
    // Four zeros take the colour to grey, so a layer drawn with this stack and its effects has
    // equal red, green and blue.
    HRESULT ApplyColorScale(float* first, float* second, float* third, float* fourth) override
    {
        *first = *second = *third = *fourth = 0;
        return S_OK;
    }
    // The halves are written even when the call fails, so the return code alone tells the caller
    // to drop the layer.
    HRESULT ApplyCrossfade(float* first, float* second, float* third, float* fourth) override
    {
        *first = *second = *third = *fourth = 0.5f;
        return failCrossFade ? E_FAIL : S_OK;
    }

    D3DXMATRIX world = Identity();
    bool failCrossFade = false;

private:
    // A default-constructed D3DXMATRIX has no defined contents, so the initial value of world is
    // filled in here.
    static D3DXMATRIX Identity()
    {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        return identity;
    }
};

// A quad over the whole output in the Direct3D mode's four vertices.
std::vector<DrawVertex> DeviceQuad(float left, float top)
{
    // The corners go top left, top right, bottom left, bottom right, the order a triangle strip
    // needs to cover the square with two triangles. Both sets of texture coordinates run from 0 to
    // 1, so the two textures of a cross-fade lie exactly over each other.
    const float right = left + kSide, bottom = top + kSide;
    return {{left, top, 0, 0, 0, 0, 0, 0},
            {right, top, 0, 0, 1, 0, 1, 0},
            {left, bottom, 0, 0, 0, 1, 0, 1},
            {right, bottom, 0, 0, 1, 1, 1, 1}};
}

bool SameMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    // Compares bits, not values with a tolerance: a matrix that was saved and put back matches,
    // while one that was recomputed with a rounding difference would not.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Red and blue faded half and half, (0.1, 0.2, 0) added and the saturation taken to
// grey: 0.3 x 0.6 + 0.59 x 0.2 + 0.11 x 0.5 = 0.353 in every channel.
constexpr std::uint32_t kEffectPixel = 0xFF5A5A5A;

// The child gives 0 for success or the number passed to Failed, so a failing expectation names the
// step that stopped it. The other child cases report in the same way.
TEST(FrameRenderTest, AnEmptyRenderPutsBackTransformsShadersAndTextures)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(kSide, kSide, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  DrawingTestEngine frame(osmVMR9, kSide, kSide);
                  if (!frame.started)
                      return Failed(11, "start");
                  D3DXMATRIX world, view, projection, read;
                  // The three matrices differ from each other, so a render that put one back in
                  // another's place would fail as surely as one that put nothing back.
                  D3DXMatrixTranslation(&world, 1, 2, 3);
                  D3DXMatrixScaling(&view, 2, 2, 2);
                  D3DXMatrixTranslation(&projection, 4, 5, 6);
                  device->SetTransform(D3DTS_WORLD, &world);
                  device->SetTransform(D3DTS_VIEW, &view);
                  device->SetTransform(D3DTS_PROJECTION, &projection);
                  const ComPtr<IDirect3DTexture9> red = SolidTexture(device, 0xFFFF0000);
                  // Unlike the transforms, this texture is not expected back. Stage 0 has to be
                  // empty after the render, and if red were still bound the pixel read below would
                  // be 0xFFFF0000 instead of white.
                  device->SetTexture(0, red.Get());
                  if (FAILED(frame.engine->Frame().Redraw(device, 0, 0, kSide, kSide)))
                      return Failed(12, "redraw");
                  device->GetTransform(D3DTS_WORLD, &read);
                  if (!SameMatrix(read, world))
                      return Failed(13, "world");
                  device->GetTransform(D3DTS_VIEW, &read);
                  if (!SameMatrix(read, view))
                      return Failed(14, "view");
                  device->GetTransform(D3DTS_PROJECTION, &read);
                  if (!SameMatrix(read, projection))
                      return Failed(15, "projection");
                  // With no shader and no texture left, stage 0 reads opaque white.
                  D3DXMATRIX identity;
                  D3DXMatrixIdentity(&identity);
                  for (D3DTRANSFORMSTATETYPE type : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
                      device->SetTransform(type, &identity);
                  // The quad is drawn by the fixed pipeline, where lighting is on by default and
                  // would darken it, since it has no light to reflect.
                  device->SetRenderState(D3DRS_LIGHTING, 0);
                  // Takes the first argument alone, by default the texture, so no vertex colour is
                  // multiplied in and the pixel shows just what stage 0 reads.
                  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
                  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
                  device->SetFVF(kLayerFvf);
                  const std::vector<LayerVertex> quad = FullQuad();
                  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(LayerVertex));
                  const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                  // Index 512 + 5 is row 16, column 5. The target was cleared to 0, so white also
                  // proves that the quad was drawn.
                  return !pixels.empty() && pixels[kSide * kSide / 2 + 5] == 0xFFFFFFFF
                      ? 0
                      : Failed(16, "shader or texture left set");
              }),
              0);
}

// Both modes are held to the same kEffectPixel: one child blends two textures through the layer
// shader, the other blends two surfaces in memory. A change to the colour rules in one path
// therefore has to be made in the other as well.
TEST(FrameRenderTest, ColourEffectsFollowTheShaderAndTheSoftwareRules)
{
    // The Direct3D mode through the layer shader.
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(kSide, kSide, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  DrawingTestEngine frame(osmVMR9, kSide, kSide);
                  // SetDevice comes before BeginLayers, which hands the frame state's layer shader
                  // to the device.
                  if (!frame.started || FAILED(frame.engine->Frame().SetDevice(device)))
                      return Failed(11, "set-up");
                  const ComPtr<IDirect3DTexture9> red = SolidTexture(device, 0xFFFF0000);
                  const ComPtr<IDirect3DTexture9> blue = SolidTexture(device, 0xFF0000FF);
                  ComPtr<FixedStack> stack = MakeComObject<FixedStack>();
                  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
                  frame.BeginLayers(device);
                  const std::vector<DrawVertex> quad = DeviceQuad(0, 0);
                  if (FAILED(frame.engine->Frame().DrawImage(stack.Get(), nullptr, quad.data(), quad.size(), red.Get(),
                                                             blue.Get(), nullptr, nullptr, 1, 1, nullptr)))
                      return Failed(12, "layer");
                  // A stack slot that fails drops its layer.
                  stack->failCrossFade = true;
                  // Blue is passed twice so that a wrongly kept layer would show. Covering the
                  // first one, it would give 0.3 x 0.1 + 0.59 x 0.2 + 0.11 x 1 = 0.258, about 0x42
                  // in each channel and far from the expected 0x5A.
                  if (frame.engine->Frame().DrawImage(stack.Get(), nullptr, quad.data(), quad.size(), blue.Get(),
                                                      blue.Get(), nullptr, nullptr, 1, 1, nullptr)
                      != E_FAIL)
                      return Failed(13, "failing slot");
                  // The last entry is the one BeginLayers opened; its single layer is the one from
                  // the first DrawImage call.
                  if (frame.engine->Frame().CurrentDrawList().entries.back().layers.size() != 1)
                      return Failed(14, "dropped layer");
                  frame.engine->Frame().DrawLayers(0, 0, kSide, kSide);
                  const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                  // 0.353 x 255 is about 90, or 0x5A. The tolerance of 2 leaves room for rounding
                  // in the blend. An empty read-back is tested first, so the index is not used on
                  // it.
                  if (pixels.empty() || !Near(pixels[kSide * kSide / 2 + kSide / 2], kEffectPixel, 2)) {
                      std::fprintf(stderr, "pixel %08x\n", pixels.empty() ? 0u : pixels[kSide * kSide / 2 + 5]);
                      return Failed(15, "effect pixel");
                  }
                  return 0;
              }),
              0);
    // The overlay mode blends the surfaces by software (in a child too: the engine's
    // threads must not outlive the test in this process).
    EXPECT_EQ(RunChild([] {
                  DrawingTestEngine frame(osmOverlay, kSide, kSide);
                  DibSurface red, blue;
                  if (!frame.started || FAILED(red.Create(nullptr, 4, 4)) || FAILED(blue.Create(nullptr, 4, 4)))
                      return Failed(20, "set-up");
                  // 16 is the whole 4 x 4 surface, one 32-bit value for each pixel with alpha in
                  // the top byte.
                  std::fill_n(red.Bits, 16, 0xFFFF0000);
                  std::fill_n(blue.Bits, 16, 0xFF0000FF);
                  ComPtr<FixedStack> stack = MakeComObject<FixedStack>();
                  frame.BeginLayers(nullptr);
                  // Software layers take two opposite corners instead of four vertices, and their
                  // texture coordinates count surface pixels: 0 to 4 spans the whole 4 x 4
                  // picture, stretched here to 32 x 32.
                  const std::vector<DrawVertex> quad = {{0, 0, 0, 0, 0, 0}, {kSide, kSide, 0, 0, 4, 4}};
                  if (FAILED(frame.engine->Frame().DrawImage(stack.Get(), nullptr, quad.data(), quad.size(), nullptr,
                                                             nullptr, &red, &blue, 1, 1, nullptr)))
                      return Failed(21, "layer");
                  frame.engine->Frame().DrawLayers(0, 0, kSide, kSide);
                  const DibSurface& back = frame.engine->Frame().Drawing().backSurface;
                  // The width is checked before Bits is read, because the index assumes rows of
                  // kSide pixels. A surface of another size gives 0, which fails the comparison
                  // below.
                  const std::uint32_t pixel = back.Width == kSide ? back.Bits[kSide * kSide / 2 + kSide / 2] : 0;
                  // The frame is declared first and so destroyed last, after the surfaces and the
                  // stack. Emptying the list here means that no layer made from them is left by
                  // then.
                  frame.engine->Frame().Drawing().currentList->entries.clear();
                  if (!Near(pixel, kEffectPixel, 2)) {
                      std::fprintf(stderr, "pixel %08x\n", pixel);
                      return Failed(22, "software pixel");
                  }
                  return 0;
              }),
              0);
}

TEST(FrameRenderTest, XcardLayersCopyToRoundedRectanglesWithoutEffects)
{
    EXPECT_EQ(RunChild([] {
                  DrawingTestEngine frame(osmXcard, kSide, kSide);
                  DibSurface red;
                  if (!frame.started || FAILED(red.Create(nullptr, 4, 4)))
                      return Failed(10, "set-up");
                  std::fill_n(red.Bits, 16, 0xFFFF0000);
                  // The same stack that turns the picture grey in the other modes. Here the red
                  // has to arrive unchanged as 0xFFFF0000, which shows that this mode leaves the
                  // colour stages out.
                  ComPtr<FixedStack> stack = MakeComObject<FixedStack>();
                  frame.BeginLayers(nullptr);
                  // (1.4, 1.6) to (9.5, 9.4) rounds to the rectangle (1, 2) to (10, 9).
                  const std::vector<DrawVertex> quad = {{1.4f, 1.6f, 0, 0, 0, 0}, {9.5f, 9.4f, 0, 0, 4, 4}};
                  frame.engine->Frame().DrawImage(stack.Get(), nullptr, quad.data(), quad.size(), nullptr, nullptr,
                                                  &red, nullptr, 1, 1, nullptr);
                  frame.engine->Frame().DrawLayers(0, 0, kSide, kSide);
                  frame.engine->Frame().Drawing().currentList->entries.clear();
                  const DibSurface& target = frame.engine->Frame().Drawing().xcardSurface;
                  if (target.Width != kSide)
                      return Failed(11, "surface");
                  auto at = [&](int x, int y) { return target.Bits[y * kSide + x]; };
                  // The right and bottom edges are exclusive: (9, 8) is the last pixel inside,
                  // (10, 8) and (9, 9) are the first ones past it. (0, 2) and (1, 1) lie just
                  // outside the left and top edges, and pixels not covered must still be 0.
                  if (at(1, 2) != 0xFFFF0000 || at(9, 8) != 0xFFFF0000 || at(0, 2) != 0 || at(1, 1) != 0
                      || at(10, 8) != 0 || at(9, 9) != 0) {
                      std::fprintf(stderr, "%08x %08x %08x %08x %08x %08x\n", at(1, 2), at(9, 8), at(0, 2), at(1, 1),
                                   at(10, 8), at(9, 9));
                      return Failed(12, "rectangle");
                  }
                  return 0;
              }),
              0);
}

TEST(FrameRenderTest, AMovedLayerDrawsMovedAndLeavesTheWorldAsItWas)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(kSide, kSide, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  DrawingTestEngine frame(osmVMR9, kSide, kSide);
                  if (!frame.started || FAILED(frame.engine->Frame().SetDevice(device)))
                      return Failed(11, "set-up");
                  const ComPtr<IDirect3DTexture9> green = SolidTexture(device, 0xFF00FF00);
                  ComPtr<FixedStack> stack = MakeComObject<FixedStack>();
                  // Moved right by half the output; no colour effects but the stack's fade
                  // of one texture with itself.
                  D3DXMatrixTranslation(&stack->world, kSide / 2.0f, 0, 0);
                  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
                  frame.BeginLayers(device);
                  D3DXMATRIX before, after;
                  // Read after BeginLayers, so this is the output's own world matrix. If a layer's
                  // transform were left set in its place, the layers after it would be moved too.
                  device->GetTransform(D3DTS_WORLD, &before);
                  const std::vector<DrawVertex> quad = DeviceQuad(0, 0);
                  frame.engine->Frame().DrawImage(stack.Get(), nullptr, quad.data(), quad.size(), green.Get(),
                                                  green.Get(), nullptr, nullptr, 1, 1, nullptr);
                  frame.engine->Frame().DrawLayers(0, 0, kSide, kSide);
                  device->GetTransform(D3DTS_WORLD, &after);
                  if (!SameMatrix(before, after))
                      return Failed(12, "world restored");
                  const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                  // Column 4 lies left of the moved quad and column 28 inside it. An empty
                  // read-back gives 1, which fails the test for black on the left.
                  const std::uint32_t left = pixels.empty() ? 1 : pixels[kSide * kSide / 2 + 4];
                  const std::uint32_t right = pixels.empty() ? 1 : pixels[kSide * kSide / 2 + kSide - 4];
                  // Alpha is masked out on the left. On the right some green is enough, since the
                  // position is being tested and not the exact colour.
                  if ((left & 0x00FFFFFF) != 0 || (right & 0x0000FF00) == 0) {
                      std::fprintf(stderr, "left %08x right %08x\n", left, right);
                      return Failed(13, "moved picture");
                  }
                  return 0;
              }),
              0);
}

TEST(FrameRenderTest, AtlasPagesTakeLaterPicturesAndAreUploadedAgainAfterTheDeviceWasReleased)
{
    EXPECT_EQ(
        RunChild([] {
            TestDevice test;
            if (!MakeTestDevice(kSide, kSide, &test))
                return Failed(10, "device");
            IDirect3DDevice9* device = test.device.Get();
            DrawingTestEngine frame(osmVMR9, kSide, kSide);
            if (!frame.started)
                return Failed(11, "start");
            // 4 x 4 pictures of one colour designed for a 640 x 480 screen keep their size.
            const auto savePicture = [&](const char* name, std::uint32_t colour) {
                std::unique_ptr<Bitmap> picture;
                Bitmap::Create(4, 4, PixelFormat32bppARGB, &picture);
                const Rect whole{0, 0, 4, 4};
                BitmapData data;
                picture->LockBits(&whole, ImageLockModeWrite, PixelFormat32bppARGB, &data);
                // Rows are stepped by Stride in bytes, not by 4 pixels, because a locked bitmap
                // may have padding between its rows.
                for (int row = 0; row < 4; ++row)
                    std::fill_n(reinterpret_cast<std::uint32_t*>(static_cast<char*>(data.Scan0) + row * data.Stride),
                                4, colour);
                picture->UnlockBits(&data);
                const std::wstring path = Utf8ToWide(frame.root.Path() + name);
                picture->Save(path, CLSID_PngEncoder);
                return path;
            };
            ImageResource* image = nullptr;
            ImageResource* empty = nullptr;
            frame.engine->Frame().AcquireImage(savePicture("yellow.png", 0xFFFFFF00).c_str(), 640, 480, &image);
            // No such file is written. The call must still give a resource, and its place has page
            // -1, so a page number has to be checked before it is used as an index.
            frame.engine->Frame().AcquireImage(Utf8ToWide(frame.root.Path() + "missing.png").c_str(), 640, 480, &empty);
            if (!image || !empty || FAILED(frame.engine->Frame().SetDevice(device)))
                return Failed(12, "set-up");
            const ImageAtlasPlace& place = image->places[0];
            if (place.page != 0 || place.width != 4 || empty->places[0].page != -1)
                return Failed(13, "packing");
            auto render = [&](const ImageAtlasPlace& shown) {
                // Fetched anew on each call, since ReleaseDevice empties pageTextures between
                // renders and a pointer kept from before would no longer be the engine's page.
                // Index 0 is enough because both pictures are checked to lie on page 0.
                IDirect3DTexture9* page = frame.engine->Frame().Drawing().pageTextures[0].Get();
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
                frame.BeginLayers(device);
                std::vector<DrawVertex> quad = DeviceQuad(0, 0);
                const float pageSide = static_cast<float>(frame.engine->Frame().Drawing().atlas.Atlas().PageWidth());
                for (DrawVertex& vertex : quad) {
                    // Maps 0 to originX + 1 and 1 to originX + 3, the inner 2 x 2 pixels of the 4
                    // x 4 picture. Staying one pixel from the edge keeps filtering from mixing in
                    // neighbouring cells. The page width also divides the vertical coordinate, so
                    // pages have to be square.
                    vertex.tu0 = vertex.tu1 = (shown.originX + 1 + vertex.tu0 * 2) / pageSide;
                    vertex.tv0 = vertex.tv1 = (shown.originY + 1 + vertex.tv0 * 2) / pageSide;
                }
                // No stack and the same page as both textures, so the picture is expected in its
                // own colour.
                frame.engine->Frame().DrawImage(nullptr, nullptr, quad.data(), quad.size(), page, page, nullptr,
                                                nullptr, 1, 1, nullptr);
                frame.engine->Frame().DrawLayers(0, 0, kSide, kSide);
                // BeginLayers adds an entry on each call, so the list is emptied to let the next
                // render draw its own layer alone.
                frame.engine->Frame().Drawing().currentList->entries.clear();
                const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                return pixels.empty() ? 0u : pixels[kSide * kSide / 2 + kSide / 2];
            };
            const std::uint32_t first = render(place);
            // A picture acquired later joins the page, whose other cells stay.
            ImageResource* later = nullptr;
            frame.engine->Frame().AcquireImage(savePicture("blue.png", 0xFF0000FF).c_str(), 640, 480, &later);
            // The device is the same as before, yet SetDevice is called again after the new
            // picture was acquired, and the blue render below needs that picture on the page
            // texture.
            if (!later || FAILED(frame.engine->Frame().SetDevice(device)) || later->places[0].page != 0)
                return Failed(16, "a later picture");
            const std::uint32_t yellowAgain = render(place);
            const std::uint32_t blue = render(later->places[0]);
            // The page textures must go with the device and come back at the next SetDevice. No
            // picture is acquired in between, so the engine itself has to supply the pixels again.
            frame.engine->Frame().ReleaseDevice();
            if (!frame.engine->Frame().Drawing().pageTextures.empty()
                || FAILED(frame.engine->Frame().SetDevice(device)))
                return Failed(14, "set-up again");
            const std::uint32_t second = render(place);
            // The first yellow and the blue may be off by 2 from their colours, but the repeated
            // yellow renders must equal the first exactly, as they draw the same cell in the same
            // way.
            if (!Near(first, 0xFFFFFF00, 2) || yellowAgain != first || !Near(blue, 0xFF0000FF, 2) || second != first) {
                std::fprintf(stderr, "first %08x yellow again %08x blue %08x second %08x\n", first, yellowAgain, blue,
                             second);
                return Failed(15, "upload");
            }
            return 0;
        }),
        0);
}

TEST(FrameRenderTest, ImageTexturesAreSurfacesWithoutADeviceAndRoundedTexturesWithOne)
{
    ImageTexture texture;
    ASSERT_EQ(Bitmap::Create(3, 5, PixelFormat32bppARGB, &texture.source), S_OK);
    // With no device the picture becomes a surface of its exact size, and the scales are its
    // extents in pixels, 3 and 5, matching the pixel-based texture coordinates of software layers.
    ASSERT_EQ(texture.CreateFromImage(nullptr), S_OK);
    EXPECT_EQ(texture.surface.Width, 3);
    EXPECT_EQ(texture.surface.Height, 5);
    EXPECT_EQ(texture.scaleX, 3.0f);
    EXPECT_EQ(texture.scaleY, 5.0f);
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(4, 4, &test))
                      return Failed(10, "device");
                  // Makes the device count as one that needs power-of-two textures, whatever the
                  // real hardware reports. It is set inside the child, so it ends with that
                  // process.
                  SetExtraTextureCapsForTests(D3DPTEXTURECAPS_POW2);
                  ImageTexture onDevice;
                  Bitmap::Create(3, 5, PixelFormat32bppARGB, &onDevice.source);
                  if (FAILED(onDevice.CreateFromImage(test.device.Get())) || !onDevice.texture)
                      return Failed(11, "texture");
                  D3DSURFACE_DESC desc{};
                  onDevice.texture->GetLevelDesc(0, &desc);
                  // 3 is raised to 4 and 5 to 8, so the picture fills 3 / 4 = 0.75 of the width
                  // and 5 / 8 = 0.625 of the height. Binary floats hold both fractions exactly,
                  // which is why == works here.
                  return desc.Width == 4 && desc.Height == 8 && onDevice.scaleX == 0.75f && onDevice.scaleY == 0.625f
                      ? 0
                      : Failed(12, "rounded size");
              }),
              0);
}

TEST(FrameRenderTest, EffectsReadAnImageTexturesExtentsAsTheyWereRecorded)
{
    DrawingTestEngine frame(osmVMR9, kSide, kSide);
    ASSERT_TRUE(frame.started);
    IOsdScreenService& host = frame.engine->Draw();
    ImageTexture* texture = nullptr;
    // The case writes no shine.png, so interning a name has to succeed without the picture. The
    // scales are then set by hand, and no device is needed.
    ASSERT_EQ(host.InternImageTexture(L"shine.png", &texture), S_OK);
    ASSERT_NE(texture, nullptr);
    // The picture's share of a texture raised to powers of two stays fractional.
    texture->scaleX = 0.75f;
    texture->scaleY = 0.625f;
    float u = -1, v = -1;
    EXPECT_EQ(host.GetImageExtent(texture, &u, &v), S_OK);
    EXPECT_EQ(std::make_pair(u, v), std::make_pair(0.75f, 0.625f));
    u = v = -1;
    // No texture counts as success and leaves both outputs alone. The -1 put in beforehand is no
    // possible extent, so a write would be noticed.
    EXPECT_EQ(host.GetImageExtent(nullptr, &u, &v), S_OK);
    EXPECT_EQ(std::make_pair(u, v), std::make_pair(-1.0f, -1.0f)) << "nothing for no texture";
    // A missing output pointer is an error, unlike a missing texture.
    EXPECT_EQ(host.GetImageExtent(texture, nullptr, &v), E_POINTER);
}
}
