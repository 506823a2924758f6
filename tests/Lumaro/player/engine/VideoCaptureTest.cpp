// The frame capture: the next free file name, the bitmap file made from a renderer's
// packed bitmap (and refused when the block is short), the aspect correction, the
// JPEG written, and command 1 on a clip played to its end.
#include "Lumaro/player/engine/VideoCapture.h"
#include "Lumaro/graph/GraphLibrary.h"
#include "Lumaro/graph/TestGraphHost.h"
#include "Lumaro/player/engine/EngineCommandsTestParts.h"
#include "Lumaro/shell/RecordingParts.h"
#include "platform/com/Bstr.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BitmapInfo.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// A packed bottom-up bitmap of one colour with the given depth and colour count.
std::vector<BYTE> PackedBitmap(int width, int height, WORD bits, DWORD colours, DWORD argb = 0)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biClrUsed = colours;
    DWORD palette = colours;
    // A colour count of 0 stands for the full palette of the depth, 256 entries for 8 bits and 16
    // for 4. Depths of 24 and 32 bits have no palette unless a count is given.
    if (palette == 0 && bits != 24 && bits != 32)
        palette = 1u << bits;
    // Rows are padded to a multiple of 4 bytes: 6 pixels of 24 bits are 144 bits, (144 + 31) / 32
    // gives 5, so a row takes 20 bytes for 18 bytes of colour.
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    std::vector<BYTE> block(sizeof(header) + palette * 4 + stride * height, 0);
    std::memcpy(block.data(), &header, sizeof(header));
    // Other depths keep their zeros, since those tests look at sizes alone. The fill starts right
    // after the header, where the pixels of a 32-bit block without palette begin.
    if (bits == 32) {
        for (size_t i = sizeof(header); i + 4 <= block.size(); i += 4)
            std::memcpy(block.data() + i, &argb, 4);
    }
    return block;
}

DWORD Dword(const std::vector<BYTE>& bytes, size_t at)
{
    DWORD value = 0;
    // Copied byte by byte because the fields of a bitmap file header lie at offsets such as 2, 6
    // and 10, which are not aligned for a DWORD.
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The colour at the picture's centre as 0xRRGGBB.
DWORD CentreColour(const std::wstring& path, int* width, int* height)
{
    std::unique_ptr<Bitmap> picture;
    EXPECT_EQ(Bitmap::FromFile(path, &picture), S_OK);
    if (!picture)
        return 0;
    *width = picture->GetWidth();
    *height = picture->GetHeight();
    // A single pixel in the middle lies far from the edges, where scaling and JPEG could blur the
    // colour.
    const Rect centre{*width / 2, *height / 2, 1, 1};
    BitmapData data{};
    EXPECT_EQ(picture->LockBits(&centre, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    // The mask drops the alpha byte, leaving red, green and blue in the order of the expected
    // constants.
    const DWORD pixel = *static_cast<const DWORD*>(data.Scan0) & 0xFFFFFF;
    picture->UnlockBits(&data);
    return pixel;
}

bool Near(DWORD colour, DWORD expected)
{
    // Compares blue, green and red in turn and allows each to be off by 24, because JPEG and video
    // coding do not keep colours exactly.
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((colour >> shift) & 0xFF);
        const int b = static_cast<int>((expected >> shift) & 0xFF);
        if (a - b > 24 || b - a > 24)
            return false;
    }
    return true;
}

class VideoCaptureTest : public testing::Test {
protected:
    std::wstring Path(const char* name) { return Utf8ToWide(fixtures_.File(name)); }

    test_support::TemporaryFolder fixtures_{"lumaro-video-capture"};
};

TEST_F(VideoCaptureTest, TheNextFreeNumberNamesTheFile)
{
    const std::wstring base = Path("Holiday");
    EXPECT_EQ(NextCaptureFileName(base), base + L" #1.jpg");
    std::ofstream(fixtures_.File("Holiday #1.jpg")) << "x";
    std::ofstream(fixtures_.File("Holiday #2.jpg")) << "x";
    // The search goes on past both names that exist and gives the first free one, number 3.
    EXPECT_EQ(NextCaptureFileName(base), base + L" #3.jpg");
}

TEST_F(VideoCaptureTest, BitmapFileHeaderCountsThePaletteAndShortBlocksAreRefused)
{
    // The pixels start after 14 bytes of file header, 40 of info header and 4 for each palette
    // entry: 8 bits with count 0 gives 1078, with 16 colours 118.
    const struct {
        WORD bits;
        DWORD colours;
        DWORD pixelOffset;
    } rows[] = {
        {8, 0, 14 + 40 + 256 * 4}, {8, 16, 14 + 40 + 16 * 4}, {4, 0, 14 + 40 + 16 * 4}, {24, 0, 54}, {32, 0, 54}};
    for (const auto& row : rows) {
        const std::vector<BYTE> packed = PackedBitmap(6, 3, row.bits, row.colours);
        std::vector<BYTE> file;
        ASSERT_TRUE(BuildBitmapFile(packed, &file)) << row.bits;
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        // Offset 2 holds the size of the whole file, offset 6 two reserved words that must be 0,
        // and offset 10 the place where the pixels start.
        EXPECT_EQ(Dword(file, 2), packed.size() + 14);
        EXPECT_EQ(Dword(file, 6), 0u);
        EXPECT_EQ(Dword(file, 10), row.pixelOffset) << row.bits << " " << row.colours;
        EXPECT_EQ(file.size(), packed.size() + 14);
    }

    std::vector<BYTE> file;
    std::vector<BYTE> packed = PackedBitmap(6, 3, 8, 0);
    // One byte less than the header promises must be enough for a refusal.
    packed.resize(packed.size() - 1);
    EXPECT_FALSE(BuildBitmapFile(packed, &file));
    // One byte short of the 40-byte header, so its fields may not be read at all.
    EXPECT_FALSE(BuildBitmapFile(std::span<const BYTE>(packed.data(), 39), &file));
    packed = PackedBitmap(6, 3, 32, 0);
    // Four bytes for each of these entries come to 2^32, which wraps to 0 in 32 bits. A size
    // worked out in a DWORD would pass as if there were no palette.
    reinterpret_cast<BITMAPINFOHEADER*>(packed.data())->biClrUsed = 0x40000000;
    EXPECT_FALSE(BuildBitmapFile(packed, &file));
    packed = PackedBitmap(6, 3, 32, 0);
    reinterpret_cast<BITMAPINFOHEADER*>(packed.data())->biBitCount = 7;
    EXPECT_FALSE(BuildBitmapFile(packed, &file));
    EXPECT_FALSE(BuildBitmapFile({}, &file));
}

TEST_F(VideoCaptureTest, AspectCorrectionShrinksOneSideToTheNearestPixel)
{
    // A picture too tall for the aspect loses height, 720 / 1.7777778 = 405, and one too wide
    // loses width: 300 * 1.3333334 = 400. An aspect of 0 means no correction.
    const struct {
        int width;
        int height;
        float aspect;
        int expectedWidth;
        int expectedHeight;
    } rows[] = {{720, 576, 1.7777778f, 720, 405},
                {720, 576, 1.3333334f, 720, 540},
                {720, 300, 1.3333334f, 400, 300},
                {720, 540, 1.3333334f, 720, 540},
                {720, 576, 0.0f, 720, 576}};
    for (const auto& row : rows) {
        int width = 0;
        int height = 0;
        CorrectCaptureSize(row.width, row.height, row.aspect, &width, &height);
        EXPECT_EQ(width, row.expectedWidth) << row.width << "x" << row.height << " " << row.aspect;
        EXPECT_EQ(height, row.expectedHeight) << row.width << "x" << row.height << " " << row.aspect;
    }
}

TEST_F(VideoCaptureTest, SavedJpegHasTheAspectAndTheColour)
{
    std::vector<BYTE> file;
    // The height must shrink from 576 to 405 for this aspect, while the colour stays within the
    // tolerance of Near.
    ASSERT_TRUE(BuildBitmapFile(PackedBitmap(720, 576, 32, 0, 0xFF2060C0), &file));
    const std::wstring path = Path("frame.jpg");
    ASSERT_EQ(SaveCapture(std::move(file), 1.7777778f, path), S_OK);
    int width = 0;
    int height = 0;
    EXPECT_TRUE(Near(CentreColour(path, &width, &height), 0x2060C0));
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 405);

    // These bytes lack the BM mark of a bitmap file, so the save must fail without leaving a file
    // behind.
    std::vector<BYTE> garbage(100, 0x55);
    EXPECT_FALSE(SUCCEEDED(SaveCapture(std::move(garbage), 1.0f, Path("bad.jpg"))));
    EXPECT_FALSE(std::filesystem::exists(fixtures_.File("bad.jpg")));
}

class CaptureCommandTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(RegisterGraphLibrary(), S_OK);
    }
    void SetUp() override
    {
        engine_.Attach(&frame_, nullptr);
        ASSERT_EQ(engine_.Start(osmOverlay, L"", L""), S_OK);
    }
    void TearDown() override
    {
        probe_.Reset();
        engine_.StopThreads();
    }

    folder_test::IsolatedFolders folders_;
    test_support::TemporaryFolder fixtures_{"lumaro-capture-command"};
    // Needs the path from fixtures_, so it must be declared after it; likewise probe_ refers to
    // engine_, which points to player_.
    folder_test::ScopedEnvironment recordVariable_{"LUMARO_TEST_RECORD", fixtures_.File("record.txt")};
    graph_test::TestGraphHost host_{0};
    shell_test::RecordingFrame frame_{nullptr};
    engine_test::FakeEnginePlayer player_;
    PlaybackEngine engine_{&player_};
    EngineCommandsProbe probe_{engine_};
};

TEST_F(CaptureCommandTest, ClipPictureIsSavedAtTheUsersAspect)
{
    const std::string clip = fixtures_.File("red.mkv");
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=red:s=720x576:d=2 -c:v mpeg4 -r 10 '" + clip + "'"));
    const std::wstring base = Utf8ToWide(fixtures_.File("Holiday"));
    // Starts as null so that a capture that saves nothing can be told from one that hands back a
    // name. The command gets the addresses of this and of the base name as integers, so both must
    // outlive the call.
    BSTR written = nullptr;
    // Nothing plays: no file.
    engine_.SendCommand(ecCaptureVideo, reinterpret_cast<LONG_PTR>(base.c_str()), reinterpret_cast<LONG_PTR>(&written));
    EXPECT_EQ(written, nullptr);

    MediaGraph& graph = probe_.Graph(&host_);
    ASSERT_EQ(graph.Open(Utf8ToWide(clip).c_str(), L"", 0), S_OK);
    // Played to its end, the renderer holds the last picture; the capture pauses the
    // running graph to read it.
    LONG code = 0;
    // The limit of 20,000 ms is ample for a clip of 2 s and keeps a graph that does not end from
    // hanging the test.
    ASSERT_EQ(graph.Events()->WaitForCompletion(20000, &code), S_OK);
    // The graph was opened directly and not through StartPlay, so the probe puts the engine into
    // the state of playing a file before the capture.
    probe_.Playing(emkFile);
    player_.userAspect = 1.7777778f;
    engine_.SendCommand(ecCaptureVideo, reinterpret_cast<LONG_PTR>(base.c_str()), reinterpret_cast<LONG_PTR>(&written));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(std::wstring(BstrView(written)), base + L" #1.jpg");
    // The name is a BSTR that the caller owns, so the test frees it once it has been compared.
    SysFreeString(written);
    int width = 0;
    int height = 0;
    // The colour has gone through MPEG-4 and JPEG, so it is compared with a nearly full red within
    // the tolerance.
    EXPECT_TRUE(Near(CentreColour(base + L" #1.jpg", &width, &height), 0xFE0000));
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 405);
}

} // namespace
