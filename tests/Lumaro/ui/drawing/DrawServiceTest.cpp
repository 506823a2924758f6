// The drawing service controls draw through: quads cut by their clip, animated
// definitions drawn from the page clock, images placed by anchors, image layers that
// keep what they drew, text masks, a text drawn once through the service, and the text
// and picture objects the service makes for controls. Every engine case runs in a child
// process of its own.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/DrawingTestHelpers.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/drawing/HostTextObject.h"
#include "Lumaro/ui/drawing/ImageLayer.h"
#include "Lumaro/ui/drawing/LayerQuad.h"
#include "Lumaro/ui/drawing/PassThroughEffectStack.h"
#include "Lumaro/ui/drawing/TextLayer.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"
#include "idl/PictureObject.h"
#include "idl/TextObject.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "platform/gfx/Graphics.h"
#include "platform/gfx/ImageEncoder.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace draw_service_test {

using namespace d3d_test;

// Width and height of the output in the engine cases. Boxes and pixel indexes below are worked out
// for 64, such as the right quarter starting at column 48, so changing it means recalculating
// them.
constexpr LONG kSide = 64;
// Theme colours hold red in the lowest byte.
constexpr DWORD kWhite = 0xFFFFFFFFu;

TEST(DrawServiceTest, QuadsOutsideTheirClipDrawNothingAndCutQuadsKeepTheirShareOfTheTexture)
{
    const TextureRange a{0, 0, 1, 1};
    const TextureRange b{0.5f, 0.25f, 0.75f, 0.5f};
    // The expected values stay at their defaults for clips that draw nothing, since those cases
    // stop before reading them. The field bu0 is the left edge expected in the second texture's
    // range.
    struct Case {
        RECT clip;
        bool drawn;
        float left = 0, right = 0, u0 = 0, u1 = 0, bu0 = 0;
    };
    // A 20 x 10 quad at (10, 10).
    for (const Case& c :
         {Case{{40, 0, 80, 80}, false}, Case{{0, 25, 80, 80}, false},
          Case{{20, 0, 80, 80}, true, 20, 30, 0.5f, 1, 0.625f}, Case{{0, 0, 20, 80}, true, 10, 20, 0, 0.5f, 0.5f},
          Case{{0, 0, 80, 80}, true, 10, 30, 0, 1, 0.5f}}) {
        // Both vertex layouts must give the same corners: four vertices for osmVMR9, two for
        // osmOverlay. The first vertex is the top left and the last the bottom right in either,
        // which lets one set of checks serve both.
        for (LONG mode : {osmVMR9, osmOverlay}) {
            std::vector<DrawVertex> vertices;
            EXPECT_EQ(AppendCroppedQuad(10, 10, 30, 20, c.clip, a, b, 0.5f, mode, vertices), c.drawn) << c.clip.left;
            // The quad ends at x 30 and y 20, so a clip starting at x 40 or at y 25 misses it. The
            // function then returns false and must leave the vector untouched, without a
            // degenerate quad.
            if (!c.drawn) {
                EXPECT_TRUE(vertices.empty());
                continue;
            }
            ASSERT_EQ(vertices.size(), mode == osmVMR9 ? 4u : 2u);
            const DrawVertex& topLeft = vertices.front();
            const DrawVertex& bottomRight = vertices.back();
            EXPECT_FLOAT_EQ(topLeft.x, c.left);
            EXPECT_FLOAT_EQ(bottomRight.x, c.right);
            // A clip starting at x 20 removes 10 of the 20 columns, so the first texture starts at
            // 10 / 20 = 0.5. The second texture loses the same half of its own range: 0.5 + 0.5 *
            // (0.75 - 0.5) = 0.625.
            EXPECT_FLOAT_EQ(topLeft.tu0, c.u0);
            EXPECT_FLOAT_EQ(bottomRight.tu0, c.u1);
            EXPECT_FLOAT_EQ(topLeft.tu1, c.bu0);
            // The clips that draw cut nothing off vertically, so the second texture still starts
            // at its own 0.25 and the quad still ends at y 20.
            EXPECT_FLOAT_EQ(topLeft.tv1, 0.25f);
            EXPECT_FLOAT_EQ(bottomRight.y, 20);
            EXPECT_FLOAT_EQ(topLeft.z, 0.5f);
        }
    }
}

// An image with a 4 x 4 picture on atlas page 0.
void PlaceOnPage(ImageResource& image, std::int64_t version)
{
    // The version doubles as the picture's identity in these tests: a drawn layer carries it in
    // version0 or version1, which tells which frame was chosen.
    image.version = version;
    // Each place gets the same values, so the outcome does not depend on which one the engine
    // looks up.
    for (ImageAtlasPlace& place : image.places) {
        place.width = place.height = 4;
        place.originX = place.originY = 1;
        place.page = 0;
    }
}

// An animated definition together with the images it points to. The definition refers to the still
// and image members by address, so an object of this type has to stay where it was built and must
// outlive the layers drawn from it.
struct Definition {
    // Frames with versions first, first + 1, ... starting at the clock's -start.
    Definition(std::int64_t firstVersion, int frames, bool loop, std::int64_t start)
    {
        // Version 99 lies outside the frame versions used below, so a still shown in place of a
        // frame would be noticed.
        PlaceOnPage(still, 99);
        definition.image = &still;
        definition.drawMode = 1;
        definition.loop = loop ? 1 : 0;
        definition.frameInterval = 100;
        definition.animationStart = start;
        // The vector gets its full size before addresses are taken from it. Growing it inside the
        // loop could move the images and leave earlier frames pointing at freed memory.
        images.resize(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            PlaceOnPage(images[static_cast<size_t>(i)], firstVersion + i);
            definition.AddFrame()->image = &images[static_cast<size_t>(i)];
        }
    }
    ImageResource still;
    std::vector<ImageResource> images;
    ImageDefinition definition;
};

// Gives the layer drawn last, or null when the list or its last entry is empty. The pointer leads
// into the list's own vectors, and a further draw may move their elements, so the tests call this
// again after drawing.
const Layer* LastLayer(OsdEngine& engine)
{
    const DrawList& list = engine.Frame().CurrentDrawList();
    return list.entries.empty() || list.entries.back().layers.empty() ? nullptr : &list.entries.back().layers.back();
}

TEST(DrawServiceTest, DefinitionsShowTheirOwnFramesAndImagesFollowTheirAnchors)
{
    EXPECT_EQ(RunChild([] {
                  DrawingTestEngine frame(osmOverlay, kSide, kSide);
                  if (!frame.started)
                      return Failed(10, "start");
                  OsdEngine& engine = *frame.engine;
                  BOOL textures = FALSE;
                  if (FAILED(engine.Draw().IsTextureOutput(&textures)) || !textures)
                      return Failed(11, "texture output");
                  // Opens the entry that the draws below add their layers to. The layer counts
                  // further down are taken from this one entry.
                  engine.Frame().AddToDrawList(nullptr);
                  // 250 ms into three definitions of two frames every 100 ms: the looping
                  // ones are back on their first frame, the other stays on its last.
                  Definition looping(10, 2, true, -250);
                  // At 250 ms with 100 ms a frame the frame index is 2. Looping over two frames
                  // takes it back to 0, version 10, while the definition that stops is held at
                  // index 1, version 21.
                  Definition stopping(20, 2, false, -250);
                  const DrawImageItem bOnly{nullptr, &looping.definition, 0, 0, 8, 8, 0, 0, 0, 8, 8};
                  if (FAILED(engine.Draw().DrawImageList(&bOnly, 1, FALSE, nullptr)) || !LastLayer(engine))
                      return Failed(12, "b alone");
                  // Without a first picture version0 must be 0, so the second picture's version
                  // may not slip into the first place.
                  if (LastLayer(engine)->version0 != 0 || LastLayer(engine)->version1 != 10)
                      return Failed(13, "b's looping frame");
                  // Both definitions have the same timing and differ in their loop flag, so
                  // versions 21 and 10 in one layer show that each flag is applied to its own
                  // definition.
                  const DrawImageItem both{&stopping.definition, &looping.definition, 0, 0, 8, 8, 0, 0, 0, 8, 8};
                  engine.Draw().DrawImageList(&both, 1, FALSE, nullptr);
                  if (LastLayer(engine)->version0 != 21 || LastLayer(engine)->version1 != 10)
                      return Failed(14, "each definition's own loop flag");
                  // Textures only: nothing outside the Direct3D display.
                  const size_t count = engine.Frame().CurrentDrawList().entries.back().layers.size();
                  engine.Draw().DrawImageList(&both, 1, TRUE, nullptr);
                  if (engine.Frame().CurrentDrawList().entries.back().layers.size() != count)
                      return Failed(15, "textures only");

                  // The left edge 10 pixels left of the right side, the others from their
                  // own sides.
                  DrawImageRect rect;
                  rect.a = &looping.images[0];
                  rect.x = 4;
                  rect.width = 40;
                  rect.height = 20;
                  rect.left = 10;
                  rect.anchors = 1;
                  if (FAILED(engine.Draw().DrawImageInRect(&rect))
                      || engine.Frame().CurrentDrawList().entries.back().layers.size() != count + 1)
                      return Failed(16, "placed image");
                  const std::vector<DrawVertex>& placed = LastLayer(engine)->vertices;
                  // The box spans x 4 to 44. The anchored left edge is 44 - 10 = 34, the right
                  // edge stays at 44 and the bottom at 20. An overlay layer holds just the two
                  // corners, hence the size of 2.
                  if (placed.size() != 2 || placed[0].x != 34 || placed[1].x != 44 || placed[1].y != 20)
                      return Failed(17, "anchored edges");

                  // A world matrix goes into the layer's world where effects apply: with a
                  // stack (raster and output the same size here), and not without one.
                  D3DXMATRIX moved;
                  // The three offsets differ and are not zero, so a lost or swapped component
                  // changes the bytes that memcmp compares below.
                  D3DXMatrixTranslation(&moved, 3, 5, 7);
                  const auto stack = MakeComObject<PassThroughEffectStack>();
                  if (FAILED(engine.Draw().DrawImageTransformed(&looping.definition, nullptr, 0, 0, 8, 8, 0,
                                                                &moved.m[0][0], stack.Get()))
                      || std::memcmp(&LastLayer(engine)->world, &moved, sizeof moved) != 0)
                      return Failed(18, "the world matrix");
                  D3DXMATRIX identity;
                  D3DXMatrixIdentity(&identity);
                  engine.Draw().DrawImageTransformed(&looping.definition, nullptr, 0, 0, 8, 8, 0, &moved.m[0][0],
                                                     nullptr);
                  if (std::memcmp(&LastLayer(engine)->world, &identity, sizeof identity) != 0)
                      return Failed(19, "no stack, no world");
                  // The definitions were declared after the engine frame and so are destroyed
                  // before it. Emptying the list first means that no layer made from their images
                  // is left when they go.
                  engine.Frame().Drawing().currentList->entries.clear();
                  return 0;
              }),
              0);
}

// Writes a side x side PNG of the colour, with the right half transparent when halved.
std::wstring WritePicture(const std::string& path, std::uint32_t argb, int side, bool halved)
{
    std::unique_ptr<Bitmap> picture;
    Bitmap::Create(side, side, PixelFormat32bppARGB, &picture);
    Graphics graphics(picture.get());
    // Clearing to fully transparent first is what leaves the right half of a halved picture empty.
    // With a side of 16 the fill covers columns 0 to 7, and columns 8 to 15 keep alpha 0.
    graphics.Clear(0);
    graphics.FillRectangle(argb, Rect{0, 0, halved ? side / 2 : side, side});
    const std::wstring name = Utf8ToWide(path);
    picture->Save(name, CLSID_PngEncoder);
    return name;
}

TEST(DrawServiceTest, AnImageLayerGivenTheSameNamesKeepsItsSlotsAndUploadsNothing)
{
    EXPECT_EQ(RunChild([] {
                  DrawingTestEngine frame(osmOverlay, kSide, kSide);
                  if (!frame.started)
                      return Failed(10, "start");
                  OsdEngine& engine = *frame.engine;
                  const std::wstring red = WritePicture(frame.root.Path() + "red.png", 0xFFFF0000u, 8, false);
                  const std::wstring blue = WritePicture(frame.root.Path() + "blue.png", 0xFF0000FFu, 8, false);
                  // Constructing the layer is enough to enter it in the service's list, and
                  // destroying it takes it out again, as the last check of this test confirms.
                  auto layer = std::make_unique<ImageLayer>(engine);
                  if (engine.Draw().ImageLayers().size() != 1)
                      return Failed(11, "layer");
                  ImageLayerPlacement placement;
                  placement.parentWidth = placement.parentHeight = 32;
                  // A result of 1 means that the pictures are ready to draw. The asynchronous case
                  // further down polls while the result is 0, and a negative result is a failure.
                  if (layer->SetImages(red, blue, false, false, placement, false) != 1)
                      return Failed(12, "first images");
                  const int slotA = layer->SlotOfA(), slotB = layer->SlotOfB();
                  // These references follow the slots and not the roles. After the names are
                  // swapped, a still means the slot with the red picture, although that slot then
                  // plays the second role.
                  const ImageSlot& a = layer->Slot(slotA);
                  const ImageSlot& b = layer->Slot(slotB);
                  // The surface is 34 pixels wide for a box of 32, two more than the box itself.
                  if (slotA == slotB || !a.surface.Bits || !b.surface.Bits || a.surface.Width != 34)
                      return Failed(13, "slots");
                  // Index 17 * 34 + 17 is row 17, column 17, in the middle of the surface and well
                  // away from its edges, where scaling could blend the colour.
                  if (a.surface.Bits[17 * 34 + 17] != 0xFFFF0000u || b.surface.Bits[17 * 34 + 17] != 0xFF0000FFu)
                      return Failed(14, "pictures");
                  // A slot gets a new version when it is drawn again, so unchanged versions after
                  // a repeated call prove that the pictures were kept and not merely drawn the
                  // same.
                  const std::int64_t versionA = a.raster.version, versionB = b.raster.version;
                  if (layer->SetImages(red, blue, false, false, placement, false) != 1 || layer->SlotOfA() != slotA
                      || layer->SlotOfB() != slotB || a.raster.version != versionA || b.raster.version != versionB)
                      return Failed(15, "kept");
                  // Swapped names keep their references and pictures in the other roles.
                  if (layer->SetImages(blue, red, false, false, placement, false) != 1 || layer->SlotOfA() != slotB
                      || a.raster.version != versionA || b.raster.version != versionB)
                      return Failed(16, "swapped");
                  // The names are the original ones again and only the left edge moves by 2
                  // pixels. The placement is therefore part of what decides whether a picture can
                  // be kept.
                  placement.left = 2;
                  layer->SetImages(red, blue, false, false, placement, false);
                  if (layer->Slot(layer->SlotOfA()).raster.version == versionA)
                      return Failed(17, "new placement");
                  // A new text size lets the pictures go; the same names draw them again.
                  const std::int64_t before = layer->Slot(layer->SlotOfA()).raster.version;
                  // The slots themselves stay in the layer and only their pixels go, which is why
                  // a and b can still be read here and after the next SetImages.
                  engine.SetTextSize(4);
                  if (layer->Ready() || a.surface.Bits || b.surface.Bits)
                      return Failed(20, "released");
                  // The redrawn picture needs a version other than the one before the release.
                  // Layers are compared by version, so a repeated number would hide the redraw
                  // from change detection.
                  if (layer->SetImages(red, blue, false, false, placement, false) != 1 || !a.surface.Bits
                      || layer->Slot(layer->SlotOfA()).raster.version == before)
                      return Failed(21, "drawn again");
                  // Drawn, the layer carries both slots' versions.
                  engine.Frame().AddToDrawList(nullptr);
                  layer->Draw(0, 0, 0, nullptr);
                  const Layer* drawn = LastLayer(engine);
                  if (!drawn || drawn->version0 != layer->Slot(layer->SlotOfA()).raster.version
                      || drawn->source1 != &layer->Slot(layer->SlotOfB()).surface)
                      return Failed(18, "drawn");
                  // The drawn layer points at a surface inside the image layer's slot, so the list
                  // is emptied before that image layer is destroyed. In the opposite order the
                  // list would hold a dangling pointer.
                  engine.Frame().Drawing().currentList->entries.clear();
                  layer.reset();
                  return engine.Draw().ImageLayers().empty() ? 0 : Failed(19, "left the list");
              }),
              0);
}

// A bold 24 unit font and a white theme style around it. The theme points at the font member next
// to it, so an object of this type must not be copied or moved while the theme is in use.
struct TextStyle {
    TextStyle()
    {
        font.faceName = L"Arial";
        font.size = 24;
        font.weight = 700;
        // The font is created last, after the face name, size and weight it is to be made from.
        font.baseFont = font.CreateFont(0);
        theme.style.colour = kWhite;
        theme.font = &font;
    }
    FontHandle font;
    ThemeFont theme;
};

// The columns of a surface holding ink, as [first, last]; {-1, -1} for none.
std::pair<int, int> InkColumns(const DibSurface& surface, int rows)
{
    // Goes through the columns from left to right and leaves a column at its first pixel with
    // alpha above 60, so faint edge pixels do not count. The first column found is kept, while the
    // last one is overwritten by each later hit.
    std::pair<int, int> range{-1, -1};
    for (int x = 0; x < surface.Width; ++x)
        for (int y = 0; y < std::min(rows, surface.Height); ++y)
            if ((surface.Bits[y * surface.Width + x] >> 24) > 60) {
                if (range.first < 0)
                    range.first = x;
                range.second = x;
                break;
            }
    return range;
}

TEST(DrawServiceTest, TextsKeepOnlyTheirMaskAndDrawnOnceLandInTheirBox)
{
    EXPECT_EQ(RunChild([] {
                  // Fontconfig reads this variable when it loads its configuration, so it is set
                  // before the engine starts and before a font is made. The setting ends with the
                  // child process and does not reach other tests.
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  DrawingTestEngine frame(osmOverlay, kSide, kSide);
                  if (!frame.started)
                      return Failed(10, "start");
                  OsdEngine& engine = *frame.engine;
                  // The left 8 of the 16 columns are opaque and the rest transparent. Stretched
                  // over the 64 pixel box, the mask lets text through up to column 32.
                  const std::wstring half = WritePicture(frame.root.Path() + "half.png", 0xFFFFFFFFu, 16, true);
                  ImageResource* image = nullptr;
                  engine.Frame().AcquireImage(half.c_str(), 640, 480, &image);
                  if (!image || FAILED(engine.Frame().SetDevice(nullptr)))
                      return Failed(11, "mask image");
                  ImageDefinition mask;
                  mask.drawMode = 1;
                  mask.image = image;
                  TextStyle style;
                  const std::wstring text = L"WWWWWWWW";

                  // Unmasked the text crosses the middle; masked nothing is left right of it.
                  auto layer = std::make_unique<ImageLayer>(engine);
                  if (FAILED(layer->SetText(text, &style.theme, nullptr, kSide, kSide, 0, 0, 0)))
                      return Failed(12, "text");
                  const std::pair<int, int> whole = InkColumns(layer->Slot(0).surface, kSide + 2);
                  // Only a negative result counts as a failure here, since the result can also be
                  // a positive success value.
                  if (layer->SetText(text, &style.theme, &mask, kSide, kSide, 0, 0, 0) < 0)
                      return Failed(13, "masked text");
                  const std::pair<int, int> masked = InkColumns(layer->Slot(0).surface, kSide + 2);
                  // The unmasked text has to reach at least column 40, or the masked result would
                  // prove nothing. The masked text must still show some ink and may end no later
                  // than column 33, which is the middle at 32 plus one pixel.
                  if (whole.second < kSide / 2 + 8 || masked.first < 0 || masked.second > kSide / 2 + 1) {
                      std::fprintf(stderr, "whole %d-%d masked %d-%d\n", whole.first, whole.second, masked.first,
                                   masked.second);
                      return Failed(14, "mask");
                  }
                  layer.reset();

                  // A text drawn once through the service inside the box (8, 8) to (40, 40).
                  frame.BeginLayers(nullptr);
                  // The box starts at 4 and is 48 wide, and the insets are 4 on the left and top
                  // and 12 on the right and bottom. That leaves 4 + 4 = 8 to 4 + 48 - 12 = 40 in
                  // both directions.
                  TextDrawRequest request;
                  request.text = L"Hi";
                  request.style = &style.theme;
                  request.x = 4;
                  request.y = 4;
                  request.boxWidth = request.boxHeight = 48;
                  request.left = request.top = 4;
                  request.right = request.bottom = 12;
                  // The service makes a text layer for this single draw. No one here holds it but
                  // the draw list, so it should be gone once the lists are emptied.
                  if (FAILED(engine.Draw().DrawText(&request)) || engine.Draw().TextLayers().size() != 1)
                      return Failed(15, "drawn once");
                  engine.Frame().DrawLayers(0, 0, kSide, kSide);
                  // Both the current and the previous list are emptied, because a layer kept in
                  // either of them would keep its text layer alive and fail the next check.
                  engine.Frame().Drawing().overlayList.entries.clear();
                  engine.Frame().Drawing().overlayPrevious.entries.clear();
                  if (!engine.Draw().TextLayers().empty())
                      return Failed(16, "let go with the draw lists");
                  const DibSurface& back = engine.Frame().Drawing().backSurface;
                  if (back.Width != kSide)
                      return Failed(17, "back surface");
                  // The conditional expression in the loop picks which of the two counters to
                  // increment. It tests the lowest byte, blue, which white text raises along with
                  // the other channels.
                  int inside = 0, outside = 0;
                  for (int y = 0; y < kSide; ++y)
                      for (int x = 0; x < kSide; ++x)
                          if ((back.Bits[y * kSide + x] & 0xFF) > 100)
                              ++(x >= 8 && x < 40 && y >= 8 && y < 40 ? inside : outside);
                  // At least 20 bright pixels show that letters were really drawn, and a single
                  // one outside means that the text left its box. Neither check depends on the
                  // exact glyph shapes.
                  if (inside < 20 || outside != 0) {
                      std::fprintf(stderr, "inside %d outside %d\n", inside, outside);
                      return Failed(18, "ink inside the box");
                  }

                  // A range shows only its characters where the whole text lays them out.
                  const auto firstInkColumn = [&](LONG first, LONG count) {
                      // The surface still holds the ink of the previous render, which the column
                      // search would otherwise find first.
                      std::fill_n(engine.Frame().Drawing().backSurface.Bits, kSide * kSide, 0u);
                      frame.BeginLayers(nullptr);
                      request.text = L"HH";
                      request.rangeFirst = first;
                      request.rangeCount = count;
                      engine.Draw().DrawText(&request);
                      engine.Frame().DrawLayers(0, 0, kSide, kSide);
                      engine.Frame().Drawing().overlayList.entries.clear();
                      engine.Frame().Drawing().overlayPrevious.entries.clear();
                      for (int x = 0; x < kSide; ++x)
                          for (int y = 0; y < kSide; ++y)
                              if ((back.Bits[y * kSide + x] & 0xFF) > 100)
                                  return x;
                      return -1;
                  };
                  // A count of -1 asks for the whole text, so this gives the column where the
                  // first H begins.
                  const int wholeText = firstInkColumn(0, -1);
                  const int second = firstInkColumn(1, 1);
                  // Had the second H been laid out on its own, it would begin in the same column
                  // as the whole text. Starting at least 6 columns further right shows that the
                  // first H still takes up its room although it is not drawn.
                  if (wholeText < 0 || second < wholeText + 6) {
                      std::fprintf(stderr, "whole from %d, second letter from %d\n", wholeText, second);
                      return Failed(19, "range");
                  }
                  return 0;
              }),
              0);
}

TEST(DrawServiceTest, LayersAndTextsRenderThroughTheDevice)
{
    EXPECT_EQ(RunChild([] {
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  // Declared before the engine and the layers, so it is destroyed after them and
                  // the device is still there while they release their textures.
                  TestDevice test;
                  if (!MakeTestDevice(kSide, kSide, &test))
                      return Failed(10, "device");
                  IDirect3DDevice9* device = test.device.Get();
                  DrawingTestEngine frame(osmVMR9, kSide, kSide);
                  if (!frame.started || FAILED(frame.engine->Frame().SetDevice(device)))
                      return Failed(11, "set-up");
                  OsdEngine& engine = *frame.engine;
                  const std::wstring red = WritePicture(frame.root.Path() + "red.png", 0xFFFF0000u, 8, false);
                  auto layer = std::make_unique<ImageLayer>(engine);
                  // The right quarter of the output: (48, 0) to (64, 64).
                  ImageLayerPlacement placement;
                  placement.parentWidth = placement.parentHeight = kSide;
                  placement.left = 48;
                  // With an empty second name only one picture is loaded, and it sits in slot 0.
                  // Since a device is set, the slot must have a texture as well.
                  if (layer->SetImages(red, L"", false, false, placement, false) != 1 || !layer->Slot(0).texture)
                      return Failed(12, "image layer");
                  // (40, 0) to (48, 64) asynchronously: a thumbnail job reads the file, then an
                  // image-load job draws and uploads it from the worker.
                  auto loaded = std::make_unique<ImageLayer>(engine);
                  placement.left = 40;
                  placement.right = 16;
                  // The deadline turns a load that does not finish into a failed check, where the
                  // loop would otherwise keep the child process waiting.
                  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                  HRESULT ready = S_OK;
                  // Repeating the same call is how the load is followed: 0 means not ready yet.
                  // Any other value, a failure included, ends the loop and is judged by the check
                  // after it.
                  while ((ready = loaded->SetImages(red, L"", false, true, placement, false)) == 0
                         && std::chrono::steady_clock::now() < limit)
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  if (ready != 1 || !loaded->Slot(0).texture)
                      return Failed(16, "asynchronous image layer");

                  TextStyle style;
                  TextDrawRequest request;
                  request.text = L"Hi";
                  request.style = &style.theme;
                  // The box starts at (0, 0), as no position is set, and ends at 40. With insets
                  // of 8 on the left and top only, the text belongs between 8 and 40 both ways.
                  request.boxWidth = request.boxHeight = 40;
                  request.left = request.top = 8;
                  // The target starts out black, so what the read-back finds in colour was drawn
                  // by the layers below.
                  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
                  frame.BeginLayers(device);
                  if (FAILED(layer->Draw(0, 0, 0, nullptr)) || FAILED(loaded->Draw(0, 0, 0, nullptr))
                      || FAILED(engine.Draw().DrawText(&request)))
                      return Failed(13, "draw");
                  engine.Frame().DrawLayers(0, 0, kSide, kSide);
                  engine.Frame().Drawing().overlayList.entries.clear();
                  engine.Frame().Drawing().overlayPrevious.entries.clear();
                  const std::vector<std::uint32_t> pixels = ReadBackBuffer(device);
                  if (pixels.size() != static_cast<size_t>(kSide * kSide))
                      return Failed(14, "read back");
                  // Only the green channel is counted, because the pure red picture in columns 40
                  // to 47 has none. Bright green therefore means white text, and red pixels do not
                  // count as ink outside the box.
                  int inside = 0, outside = 0;
                  for (int y = 0; y < kSide; ++y)
                      for (int x = 0; x < 48; ++x)
                          if (Channel(pixels[y * kSide + x], 8) > 100)
                              ++(x >= 8 && x < 40 && y >= 8 && y < 40 ? inside : outside);
                  // Half of 64 * 64 is the start of row 32. Column 56 is the middle of the first
                  // picture, which spans 48 to 64, and column 44 the middle of the asynchronous
                  // one, which spans 40 to 48.
                  const std::uint32_t picture = pixels[kSide * kSide / 2 + 56];
                  const std::uint32_t asynchronous = pixels[kSide * kSide / 2 + 44];
                  if (inside < 20 || outside != 0 || !Near(picture, 0xFFFF0000u, 2)
                      || !Near(asynchronous, 0xFFFF0000u, 2)) {
                      std::fprintf(stderr, "inside %d outside %d pictures %08x %08x\n", inside, outside, picture,
                                   asynchronous);
                      return Failed(15, "render");
                  }
                  return 0;
              }),
              0);
}

// The pixels of the back surface whose channel at shift is above 100, inside the
// rectangle and outside it.
std::pair<int, int> InkInside(const DibSurface& back, int shift, RECT box)
{
    // The right and bottom edges are exclusive, so a box from 8 to 40 holds 32 columns. In these
    // pixels a shift of 16 reads red and a shift of 0 reads blue.
    std::pair<int, int> counts{0, 0};
    for (int y = 0; y < back.Height; ++y)
        for (int x = 0; x < back.Width; ++x)
            if (((back.Bits[y * back.Width + x] >> shift) & 0xFF) > 100)
                ++(x >= box.left && x < box.right && y >= box.top && y < box.bottom ? counts.first : counts.second);
    return counts;
}

// Renders what the draw list holds into the back surface, then empties the lists.
void RenderLayers(DrawingTestEngine& frame)
{
    OsdEngine& engine = *frame.engine;
    engine.Frame().DrawLayers(0, 0, kSide, kSide);
    // Text and image objects that were already released live on as long as one of these lists
    // holds their layers. Emptying both lets them go, and the tests check for that right after
    // this call.
    engine.Frame().Drawing().overlayList.entries.clear();
    engine.Frame().Drawing().overlayPrevious.entries.clear();
}

TEST(DrawServiceTest, AServiceTextObjectMeasuresDrawsInItsBoxSlidesAndLeavesTheList)
{
    EXPECT_EQ(RunChild([] {
                  setenv("FONTCONFIG_FILE", LUMARO_FIXTURE_DIR "/fonts/fonts.conf", 1);
                  DrawingTestEngine frame(osmOverlay, kSide, kSide);
                  if (!frame.started)
                      return Failed(10, "start");
                  OsdEngine& engine = *frame.engine;
                  TextStyle style;
                  ComPtr<IOsdTextObject> text;
                  // The layer is entered in the service's list when the object is created, before
                  // it has been given a text.
                  if (FAILED(engine.Draw().CreateTextLayer(&text)) || engine.Draw().TextLayers().size() != 1)
                      return Failed(11, "made");

                  // "Hi" in the box (8, 8) to (40, 40) of a 48 x 48 box drawn at (4, 4).
                  TextObjectLayout layout;
                  layout.text = L"Hi";
                  layout.font = &style.theme;
                  layout.boxWidth = layout.boxHeight = 48;
                  layout.left = layout.top = 4;
                  layout.right = layout.bottom = 12;
                  // The first call only measures, so it can run before BeginLayers. The same
                  // layout is then set again with the flag off to get a picture that can be drawn.
                  layout.measureOnly = TRUE;
                  TextObjectSize size;
                  if (FAILED(text->SetText(&layout, &size)) || size.lineCount != 1 || size.width <= 10
                      || size.height <= 10 || size.ascent <= 0) {
                      std::fprintf(stderr, "lines %d size %g x %g ascent %g\n", static_cast<int>(size.lineCount),
                                   size.width, size.height, size.ascent);
                      return Failed(12, "measured");
                  }
                  layout.measureOnly = FALSE;
                  frame.BeginLayers(nullptr);
                  if (FAILED(text->SetText(&layout, &size)) || FAILED(text->Draw(4, 4, nullptr)))
                      return Failed(13, "drawn");
                  RenderLayers(frame);
                  if (const auto ink = InkInside(engine.Frame().Drawing().backSurface, 0, {8, 8, 40, 40});
                      ink.first < 20 || ink.second != 0) {
                      std::fprintf(stderr, "inside %d outside %d\n", ink.first, ink.second);
                      return Failed(14, "ink inside the box");
                  }

                  // The same layout keeps its picture; a new offset renders it again.
                  TextLayer& layer = *engine.Draw().TextLayers().front();
                  const std::int64_t version = layer.Slot(0).version;
                  text->SetText(&layout, &size);
                  if (layer.Slot(0).version != version)
                      return Failed(15, "kept");

                  // A text wider than its box waits 100 ms, slides left at 1000 pixels a
                  // second until its end shows, holds 100 ms and comes back to 0.
                  layout.text = L"Lumaro media centre";
                  // Without insets the text has the full 48 pixels of the box, the width that the
                  // overflow below is measured against.
                  layout.left = layout.right = layout.top = layout.bottom = 0;
                  text->SetSliding(TRUE, 100, 100, 1000);
                  text->SetText(&layout, &size);
                  // The distance to slide is the part that does not fit. A text 200 pixels wide
                  // would give 152, and its end shows when the offset is -152.
                  const float end = size.width - 48;
                  if (end <= 20)
                      return Failed(16, "wider than its box");
                  float offset = 0;
                  float last = 0;
                  bool reachedEnd = false;
                  int ticks = 0;
                  // The limit of 100 ticks ends the loop even if the slide does not wrap. The
                  // break on wrapping skips the increment, so the wrapping tick itself is not
                  // counted.
                  for (BOOL wrapped = FALSE; !wrapped && ticks < 100; ++ticks) {
                      BOOL changed = FALSE;
                      // At 1000 pixels a second a step of 10 ms moves the text by 10 pixels, and
                      // the waits of 100 ms at each end take 10 steps.
                      text->Tick(10, &wrapped, &offset, &changed);
                      if (wrapped) {
                          if (offset != 0 || !reachedEnd)
                              return Failed(17, "wrapped back");
                          break;
                      }
                      // Until it wraps, the offset may only fall or stay, must not pass the end,
                      // and has to be reported as changed exactly when it differs from the last
                      // one.
                      if (offset > last || offset < -end || (changed != FALSE) != (offset != last))
                          return Failed(18, "slides left");
                      // The exact comparison requires the last step to be cut short. With an end
                      // of 152 the offset goes from -150 to -152 and not to -160.
                      reachedEnd = reachedEnd || offset == -end;
                      // The tick only reports the new offset. It reaches the picture when it is
                      // handed back in the layout with the next SetText.
                      layout.offsetX = offset;
                      const std::int64_t before = layer.Slot(0).version;
                      text->SetText(&layout, &size);
                      // A new version must appear exactly when the offset moved, so the ticks
                      // spent waiting at either end render nothing.
                      if ((layer.Slot(0).version != before) != (offset != last))
                          return Failed(19, "rendered when it moved");
                      last = offset;
                  }
                  // 10 ticks waiting, about end / 10 sliding, 10 holding.
                  if (ticks < 20 + static_cast<int>(end / 10) || ticks > 23 + static_cast<int>(end / 10))
                      return Failed(20, "timing");

                  // Released while the draw list holds its picture, it leaves the list
                  // once the frame has been drawn.
                  frame.BeginLayers(nullptr);
                  text->Draw(0, 0, nullptr);
                  // This drops the test's own reference after the draw and before the render,
                  // which leaves the draw list as the layer's only holder.
                  text = nullptr;
                  if (engine.Draw().TextLayers().size() != 1)
                      return Failed(21, "held by the draw list");
                  RenderLayers(frame);
                  return engine.Draw().TextLayers().empty() ? 0 : Failed(22, "left the list");
              }),
              0);
}

TEST(DrawServiceTest, AServicePictureObjectLoadsAndDrawsItsPicture)
{
    EXPECT_EQ(RunChild([] {
                  DrawingTestEngine frame(osmOverlay, kSide, kSide);
                  if (!frame.started)
                      return Failed(10, "start");
                  OsdEngine& engine = *frame.engine;
                  const std::wstring red = WritePicture(frame.root.Path() + "red.png", 0xFFFF0000u, 8, false);
                  ComPtr<IOsdPictureObject> picture;
                  if (FAILED(engine.Draw().CreateImageLayer(&picture)) || engine.Draw().ImageLayers().size() != 1)
                      return Failed(11, "made");
                  // The picture fills (8, 8) to (40, 40) of a 48 x 48 box drawn at (4, 4).
                  PictureObjectRequest request;
                  request.path = red.c_str();
                  request.width = request.height = 48;
                  // Entries 0 and 2 are the margins on the left and top, 1 and 3 those on the
                  // right and bottom: 4 + 4 = 8 and 4 + 48 - 12 = 40.
                  request.margins[0] = request.margins[2] = 4;
                  request.margins[1] = request.margins[3] = 12;
                  // S_OK from the first call means that the picture is ready at once, with no
                  // polling. The null request is refused with E_POINTER and must leave the loaded
                  // picture intact, since the same object is drawn next.
                  if (picture->Request(&request) != S_OK || picture->Request(nullptr) != E_POINTER)
                      return Failed(12, "ready");
                  frame.BeginLayers(nullptr);
                  if (FAILED(picture->Draw(4, 4, nullptr)))
                      return Failed(13, "drawn");
                  // The object is released before the frame is rendered, so the picture can only
                  // appear if the draw list keeps its layer alive until then.
                  picture = nullptr;
                  RenderLayers(frame);
                  const auto redInk = InkInside(engine.Frame().Drawing().backSurface, 16, {8, 8, 40, 40});
                  const auto blueInk = InkInside(engine.Frame().Drawing().backSurface, 0, {8, 8, 40, 40});
                  // Each of the 32 * 32 = 1024 pixels has to be red, so the picture must fill the
                  // box up to its edges without fading. The blue count rules out white or another
                  // colour that also contains red.
                  if (redInk.first != 32 * 32 || redInk.second != 0 || blueInk.first + blueInk.second != 0) {
                      std::fprintf(stderr, "red inside %d outside %d\n", redInk.first, redInk.second);
                      return Failed(14, "red inside the box");
                  }
                  if (!engine.Draw().ImageLayers().empty())
                      return Failed(15, "left the list");

                  // One mat: the picture and its fallback (the same file) share a slot; a
                  // second mat draws the fallback in a slot of its own.
                  ImageDefinition mat;
                  // Both mats are left at their defaults and hold the same values, so the slot
                  // checks below depend on which object is passed and not on what it contains.
                  ImageDefinition matLeft;
                  request.fallback = red.c_str();
                  request.mat = &mat;
                  if (FAILED(engine.Draw().CreateImageLayer(&picture)) || picture->Request(&request) != S_OK)
                      return Failed(16, "matted");
                  // The picture object made last has its layer at the end of the list. The
                  // reference stays good through the requests below, because they reuse that
                  // object.
                  const ImageLayer& layer = *engine.Draw().ImageLayers().back();
                  if (layer.SlotOfA() != 0 || layer.SlotOfB() != 0)
                      return Failed(17, "one slot for one mat");
                  request.secondMat = &matLeft;
                  // A version other than 0 shows that the second slot was actually drawn and not
                  // just assigned.
                  if (picture->Request(&request) != S_OK || layer.SlotOfA() != 0 || layer.SlotOfB() != 1
                      || layer.Slot(1).raster.version == 0)
                      return Failed(18, "the second mat's own slot");
                  // Passing the first mat again as the second must bring the fallback back to slot
                  // 0, even though the previous request had given it a slot of its own.
                  request.secondMat = &mat;
                  if (picture->Request(&request) != S_OK || layer.SlotOfB() != 0)
                      return Failed(19, "a second mat equal to the mat");
                  return 0;
              }),
              0);
}

// Works on plain option and format values, so it needs neither an engine nor a child process. It
// follows the three flags first into the layer options and then into the trimming of the string
// format.
TEST(DrawServiceTest, ATextObjectsNoBreakTrimsWrappedLinesAtCharacters)
{
    // Each row holds the three flags passed in, the three options expected from them and the
    // trimming that results. No-break counts only for wrapped text and the path ellipsis only for
    // a single line, so each has a row where it is ignored.
    struct Case {
        const char* name;
        BOOL wrap, noBreak, pathEllipsis;
        bool multiLine, characterTrimming, pathShortened;
        StringTrimming trimming;
    } cases[] = {
        {"wrapped", TRUE, FALSE, FALSE, true, false, false, StringTrimmingWord},
        {"wrapped without breaks", TRUE, TRUE, FALSE, true, true, false, StringTrimmingCharacter},
        {"one line ignores no-break", FALSE, TRUE, FALSE, false, false, false, StringTrimmingNone},
        {"a path on one line", FALSE, FALSE, TRUE, false, false, true, StringTrimmingEllipsisPath},
        {"wrapped ignores the path", TRUE, FALSE, TRUE, true, false, false, StringTrimmingWord},
    };
    ThemeFont style;
    for (const Case& c : cases) {
        // The rows share the same checks, so the trace adds the row's name to a failure message.
        SCOPED_TRACE(c.name);
        const TextLayerOptions options = HostTextObject::LayerOptions(c.wrap, c.noBreak, c.pathEllipsis);
        EXPECT_EQ(options.multiLine, c.multiLine);
        EXPECT_EQ(options.characterTrimming, c.characterTrimming);
        EXPECT_EQ(options.pathEllipsis, c.pathShortened);
        EXPECT_FALSE(options.alignWhenFits);
        StringFormat format;
        TextFormat::Apply(format, style, options, TextFit{100, 40, 50, 20}, false);
        // Wrapped text is trimmed at words, or at characters when breaks are off. A single line is
        // not trimmed unless it is a path, which gets its ellipsis inside the path.
        EXPECT_EQ(format.trimming, c.trimming);
    }
}

} // namespace draw_service_test
