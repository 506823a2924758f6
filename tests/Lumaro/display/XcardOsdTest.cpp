// The Xcard OSD against the simulated board. The board enters the class table once a
// process, so each case runs in a child process of its own.
#include "Lumaro/display/XcardOsd.h"
#include "Lumaro/settings/MainSettings.h"
#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>

namespace {
using d3d_test::Failed;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// An OSD of the size on the simulated board.
struct OsdRig {
    XcardOsd osd;
    ComPtr<XcardBoard> board;

    HRESULT Start(int width = kWidth, int height = kHeight)
    {
        setenv("LUMARO_XCARD_SIMULATION", "1", 1);
        RegisterXcardBoardSimulation();
        Settings::MainProcessRecord().antiflickerOverride = 1;
        const HRESULT hr = osd.SetFrameSize(width, height);
        board = XcardBoard::Latest();
        return hr;
    }
    std::vector<BYTE> Pixels() { return std::vector<BYTE>(osd.Buffer() + 1032, osd.Buffer() + osd.BufferLength()); }
};

int InterfaceAlphaOf(const std::vector<BYTE>& palette, int entry)
{
    return palette[4 * size_t(entry)];
}

TEST(XcardOsdTest, WithoutTheSimulationThereIsNoBoard)
{
    EXPECT_EQ(RunChild([] {
                  unsetenv("LUMARO_XCARD_SIMULATION");
                  if (RegisterXcardBoardSimulation())
                      return Failed(10, "registered");
                  XcardOsd osd;
                  return SUCCEEDED(osd.SetFrameSize(720, 480)) ? Failed(11, "sized without a board") : 0;
              }),
              0);
}

TEST(XcardOsdTest, BufferLayoutAndBoardCalls)
{
    EXPECT_EQ(RunChild([] {
                  OsdRig rig;
                  if (FAILED(rig.Start(720, 480)) || !rig.board || !rig.board->Started())
                      return Failed(10, "size");
                  if (rig.osd.BufferLength() != 346632)
                      return Failed(11, "length");
                  const BYTE header[8] = {0x3E, 0x05, 0x4A, 0x08, 0x02, 0xD0, 0x01, 0xE0};
                  if (!std::equal(std::begin(header), std::end(header), rig.osd.Buffer()))
                      return Failed(12, "header");
                  if (rig.osd.SetFrameSize(720, 480) != E_FAIL)
                      return Failed(13, "second sizing");
                  if (FAILED(rig.osd.Blank()))
                      return Failed(14, "blank");
                  rig.osd.WaitIdle();
                  const std::vector<BYTE> upload = rig.board->LastUpload();
                  const std::vector<BYTE> destination = rig.board->Property(XcardPropertyDestination);
                  const std::vector<BYTE> on = rig.board->Property(XcardPropertyOsdOn);
                  if (rig.board->UploadCount() != 1 || upload.size() != 346632 || upload[1032] != 1
                      || upload[346631] != 1 || destination.size() != 16 || destination[8] != 0xD0
                      || destination[9] != 0x02 || on.size() != 4 || on[0] != 1)
                      return Failed(15, "blank upload");
                  return 0;
              }),
              0);
}

TEST(XcardOsdTest, QuantisationRules)
{
    EXPECT_EQ(RunChild([] {
                  OsdRig rig;
                  if (FAILED(rig.Start()))
                      return Failed(10, "size");
                  const size_t count = size_t(kWidth) * kHeight;

                  // The fixed entries convert with the integer formula.
                  for (int entry = 1; entry < XcardFixedEntries; ++entry) {
                      const std::uint32_t c = XcardFixedColours[size_t(entry)];
                      const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
                      std::vector<std::uint32_t> one(count, c);
                      rig.osd.Update(1, one.data(), nullptr, nullptr);
                      const OsdEntry got = rig.osd.InterfacePlane().OsdPalette()[entry];
                      if (got.alpha != 255 || got.y != ((25 * b + 129 * g + 66 * r) >> 8) + 16
                          || got.cb != ((112 * b - 74 * g - 38 * r) >> 8) + 128
                          || got.cr != ((-18 * b - 94 * g + 112 * r) >> 8) + 128)
                          return Failed(11, "fixed entry conversion");
                  }

                  // Exactly the fixed colours: no adaptive entry.
                  std::vector<std::uint32_t> fixed(count);
                  for (size_t i = 0; i < count; ++i)
                      fixed[i] = XcardFixedColours[1 + i % (XcardFixedEntries - 1)];
                  rig.osd.Update(1, fixed.data(), nullptr, nullptr);
                  if (rig.osd.InterfacePlane().EntriesInUse() != XcardFixedEntries)
                      return Failed(13, "fixed colours took adaptive entries");

                  // A transparent interface leaves plane A at 0: the OSD shows plane B.
                  std::vector<std::uint32_t> clear(count, 0);
                  std::vector<std::uint32_t> grey(count, 0xFF808080);
                  rig.osd.Update(1, clear.data(), nullptr, grey.data());
                  for (BYTE index : rig.osd.InterfacePlane().Indices()) {
                      if (index != 0)
                          return Failed(14, "transparent interface");
                  }
                  if (rig.Pixels()[0] != 180 + 8)
                      return Failed(15, "plane B under a transparent interface");
                  // Without video, the frame buffer shows (0x01000000 is its transparent).
                  std::vector<std::uint32_t> frameBuffer(count, 0x01000000);
                  frameBuffer[0] = 0x00FF0000; // opaque red once 0x01000000 is taken off
                  rig.osd.Update(1, nullptr, frameBuffer.data(), clear.data());
                  if (rig.Pixels()[size_t(kHeight - 1) * kWidth] != 180 + 19 || rig.Pixels()[0] != 180)
                      return Failed(16, "frame buffer under clear planes");

                  // Twenty translucent colours, each in a cell of its own and more
                  // frequent than the next: the sixteen most frequent keep their alpha.
                  std::vector<std::uint32_t> translucent(count, 0xFF000000);
                  size_t at = 0;
                  for (int colour = 0; colour < 20; ++colour) {
                      const std::uint32_t pixel = 0x80000000u | std::uint32_t(colour % 16 * 16) << 16
                          | std::uint32_t(0x40 + colour / 16 * 16) << 8;
                      for (int n = 0; n < 600 - colour * 10; ++n)
                          translucent[at++] = pixel;
                  }
                  rig.osd.Update(1, translucent.data(), nullptr, nullptr);
                  int keptAlpha = 0;
                  for (int entry = 0; entry < 256; ++entry) {
                      const int alpha = rig.osd.InterfacePlane().OsdPalette()[entry].alpha;
                      keptAlpha += alpha > 0 && alpha < 255;
                  }
                  if (keptAlpha != 16)
                      return Failed(17, "sixteen translucent colours");
                  // The least frequent colour, written last, is drawn opaque; the input's
                  // rows are bottom-up.
                  const size_t row = (at - 1) / kWidth, column = (at - 1) % kWidth;
                  const BYTE rare = rig.osd.InterfacePlane().Indices()[(kHeight - 1 - row) * kWidth + column];
                  if (rig.osd.InterfacePlane().OsdPalette()[rare].alpha != 255)
                      return Failed(18, "rare translucent colour kept its alpha");
                  return 0;
              }),
              0);
}

TEST(XcardOsdTest, FadesScaleTheInterfaceEntries)
{
    EXPECT_EQ(RunChild([] {
                  OsdRig rig;
                  if (FAILED(rig.Start()))
                      return Failed(10, "size");
                  std::vector<std::uint32_t> red(size_t(kWidth) * kHeight, 0xFFFF0000);
                  const struct {
                      int kind;
                      int uploads;
                      int lastAlpha;
                      bool grey;
                  } steps[] = {
                      {XcardOsd::FadeIn, 5, 255, false},       {XcardOsd::FadeOut, 5, 0, false},
                      {XcardOsd::FadeToGrey, 5, 255, true},    {XcardOsd::Refresh, 1, 255, true},
                      {XcardOsd::FadeToColour, 5, 255, false},
                  };
                  for (const auto& step : steps) {
                      const int before = rig.board->UploadCount();
                      rig.osd.Update(step.kind, red.data(), nullptr, nullptr);
                      rig.osd.WaitIdle();
                      const std::vector<std::vector<BYTE>> log = rig.board->PaletteLog();
                      if (int(log.size()) - before != step.uploads)
                          return Failed(11 + step.kind, "uploads");
                      const std::vector<BYTE>& last = log.back();
                      const bool grey = last[4 * 19 + 2] == 128 && last[4 * 19 + 3] == 128;
                      if (InterfaceAlphaOf(last, 19) != step.lastAlpha || grey != step.grey)
                          return Failed(21 + step.kind, "final palette");
                      if (step.kind == XcardOsd::FadeIn) {
                          for (int i = 0; i < 5; ++i) {
                              if (InterfaceAlphaOf(log[size_t(before + i)], 19) != i * 255 / 4)
                                  return Failed(30 + i, "fade-in step");
                          }
                      }
                  }
                  return 0;
              }),
              0);
}

// The decoded upload is close to the photograph, and the file the board publishes its
// uploads in decodes to the same picture; a cut upload decodes to nothing.
TEST(XcardOsdTest, PhotographSurvivesTheRoundTripAndIsPublished)
{
    const test_support::TemporaryFolder folder("lumaro-xcard");
    const std::string raw = folder.File("photo.bgra");
    const std::string published = folder.File("upload");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc2=size=720x480 -frames:v 1 -f rawvideo -pix_fmt bgra '"
                                        + raw + "'"));
    const std::vector<unsigned char> bytes = test_support::ReadBytes(raw);
    ASSERT_EQ(bytes.size(), 720u * 480 * 4);
    std::vector<std::uint32_t> photo(720 * 480);
    // The OSD takes its pictures bottom-up.
    for (int row = 0; row < 480; ++row)
        std::memcpy(&photo[size_t(479 - row) * 720], &bytes[size_t(row) * 720 * 4], 720 * 4);

    EXPECT_EQ(RunChild([&photo, &published] {
                  setenv("LUMARO_XCARD_UPLOAD_FILE", published.c_str(), 1);
                  OsdRig rig;
                  if (FAILED(rig.Start(720, 480)))
                      return Failed(10, "size");
                  rig.osd.Update(1, photo.data(), nullptr, nullptr);
                  rig.osd.WaitIdle();
                  int width = 0, height = 0;
                  const std::vector<std::uint32_t> decoded = rig.board->DecodeLastUpload(&width, &height);
                  if (width != 720 || height != 480)
                      return Failed(11, "decoded size");
                  double total = 0;
                  for (int y = 0; y < 480; ++y) {
                      for (int x = 0; x < 720; ++x) {
                          const std::uint32_t a = photo[size_t(479 - y) * 720 + size_t(x)];
                          const std::uint32_t b = decoded[size_t(y) * 720 + size_t(x)];
                          for (int shift = 0; shift < 24; shift += 8)
                              total += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
                      }
                  }
                  const double mean = total / (720.0 * 480 * 3);
                  std::fprintf(stderr, "mean error per channel after quantising and decoding: %.2f\n", mean);
                  if (mean >= 8)
                      return Failed(12, "mean error");
                  std::vector<BYTE> upload = test_support::ReadBytes(published);
                  int fileWidth = 0, fileHeight = 0;
                  if (DecodeXcardUpload(upload, &fileWidth, &fileHeight) != decoded || fileWidth != 720
                      || fileHeight != 480 || std::filesystem::exists(published + ".new"))
                      return Failed(13, "the published upload");
                  upload.pop_back();
                  if (!DecodeXcardUpload(upload, &fileWidth, &fileHeight).empty() || fileWidth != 0 || fileHeight != 0)
                      return Failed(14, "a cut upload");
                  return 0;
              }),
              0);
}
}
