// The print job into a spool folder: orientation, size and margins of the printed
// picture read back from the PDF, a picture fetched over HTTP through the queue,
// pictures that end the job, and a machine with no printer at all.
#include "Lumaro/ui/PrintQueue.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageEncoder.h"
#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A PNG of the size in one dark colour.
std::string PngPicture(int width, int height)
{
    std::unique_ptr<Bitmap> bitmap;
    std::vector<std::uint8_t> bytes;
    // Failure gives an empty string, which then fails in the test that tries to print it.
    if (FAILED(Bitmap::Create(width, height, PixelFormat24bppRGB, &bitmap)))
        return {};
    cairo_t* paint = cairo_create(bitmap->Surface());
    cairo_set_source_rgb(paint, 0.1, 0.2, 0.4);
    cairo_paint(paint);
    // This drops only the context's own reference; the bitmap still holds the surface for the
    // encoder.
    cairo_destroy(paint);
    return SUCCEEDED(EncodePng(bitmap->Surface(), &bytes)) ? std::string(bytes.begin(), bytes.end()) : std::string();
}

// A bitmap file that says it is 0 pixels wide and 4 high.
std::vector<unsigned char> ZeroWidthBmp()
{
    // 14 bytes of file header and 40 of info header, with no pixel data after them, which agrees
    // with a picture of 0 x 4 pixels.
    std::vector<unsigned char> bytes(54, 0);
    // BMP fields are little-endian: put32(2, 54) writes 54 to byte 2 and 0 to bytes 3 to 5.
    auto put32 = [&bytes](size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 0);
    put32(22, 4);
    bytes[26] = 1;
    bytes[28] = 32;
    return bytes;
}

// What the PDF's first page shows: its size in points and, at 20 dots per inch, the
// box of its non-white pixels (right and bottom exclusive).
struct PrintedPage {
    // A page without a dark pixel keeps -1 in all four edges of the box, and a size that could not
    // be read stays 0.
    double widthPoints = 0;
    double heightPoints = 0;
    std::string title;
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
};

constexpr int kReadBackDotsPerInch = 20;

// Runs pdfinfo for size and title, then pdftoppm for a raster whose pixels are scanned. Failures
// are reported with EXPECT, so the function still returns, and the caller's own checks run on
// whatever was filled in.
PrintedPage ReadPrintedPage(const std::string& pdf)
{
    PrintedPage page;
    const test_support::ProgramOutput info = test_support::RunProgram("/usr/bin/pdfinfo", {pdf});
    EXPECT_EQ(info.exitStatus, 0) << info.errors;
    std::istringstream lines(info.output);
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 is a prefix test. From "Page size: 792 x 612 pts" the text after
        // the 10 prefix characters gives 792, the "x" taken by the string, and 612.
        if (line.rfind("Page size:", 0) == 0) {
            std::istringstream size(line.substr(10));
            std::string by;
            size >> page.widthPoints >> by >> page.heightPoints;
        }
        // Title text is padded with blanks after the colon, so the search for its start begins at
        // index 6, just past "Title:".
        if (line.rfind("Title:", 0) == 0)
            page.title = line.substr(line.find_first_not_of(' ', 6));
    }

    const test_support::TemporaryFolder raster("lumaro-print-raster");
    // With -singlefile only the first page is drawn and no page number is added to the name, so
    // the output is exactly page.ppm.
    const test_support::ProgramOutput drawn = test_support::RunProgram(
        "/usr/bin/pdftoppm", {"-r", std::to_string(kReadBackDotsPerInch), "-singlefile", pdf, raster.File("page")});
    EXPECT_EQ(drawn.exitStatus, 0) << drawn.errors;
    std::istringstream ppm(test_support::ReadText(raster.File("page.ppm")));
    std::string magic;
    int width = 0;
    int height = 0;
    int maximum = 0;
    ppm >> magic >> width >> height >> maximum;
    // Exactly one whitespace byte parts the header from the binary pixels. Skipping more could
    // swallow pixel bytes that happen to look like blanks and shift the whole picture.
    ppm.get();
    EXPECT_EQ(magic, "P6");
    // Three bytes a pixel: an 11 x 8.5 inch page at 20 dots is 220 x 170 pixels, or 112200 bytes.
    std::vector<char> pixels(static_cast<size_t>(width) * height * 3);
    ppm.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Plain char may be signed, and a white 255 would then read as -1 and count as ink.
            const unsigned char* pixel = reinterpret_cast<const unsigned char*>(&pixels[(y * width + x) * 3]);
            // The margin below 255 lets faintly tinted edge pixels pass as paper.
            if (pixel[0] > 240 && pixel[1] > 240 && pixel[2] > 240)
                continue;
            if (page.left < 0 || x < page.left)
                page.left = x;
            // Rows come from top to bottom, so the first inked row is the top and the last one
            // seen sets the bottom; left and right must be compared on every row.
            if (page.top < 0)
                page.top = y;
            page.right = std::max(page.right, x + 1);
            page.bottom = y + 1;
        }
    }
    return page;
}

// Gives each test its own spool folder through the environment and points CUPS at a socket path
// inside the test folder. Tests print either directly with Print or through a queue, then look at
// the files in the spool.
class PrintQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing prints without a
        // spool folder of the test's own.
        ASSERT_FALSE(folder_.Path().empty());
        spool_ = folder_.File("spool");
        ASSERT_EQ(::mkdir(spool_.c_str(), 0700), 0);
        ::setenv("LUMARO_PRINT_SPOOL_DIR", spool_.c_str(), 1);
        // No print service of the machine is ever asked.
        ::setenv("CUPS_SERVER", folder_.File("cups.sock").c_str(), 1);
    }

    void TearDown() override
    {
        ::unsetenv("LUMARO_PRINT_SPOOL_DIR");
        ::unsetenv("CUPS_SERVER");
    }

    std::string WritePicture(const std::string& name, const std::string& bytes)
    {
        test_support::WriteText(folder_.File(name), bytes);
        return folder_.File(name);
    }

    std::vector<std::string> Spooled() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(spool_))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order; sorting makes the list comparable with a
        // literal.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs the job on the calling thread, without a queue, so its result and its file can be
    // checked as soon as it returns.
    static HRESULT Print(const std::string& path, const std::wstring& title = L"Picture")
    {
        PrintJob job;
        // Each byte becomes one wide character, which keeps the path intact only while it is
        // ASCII.
        job.picturePath = std::wstring(path.begin(), path.end());
        job.documentTitle = title;
        return PrintPictureNow(job);
    }

    test_support::TemporaryFolder folder_{"lumaro-print"};
    std::string spool_;
};

// A handler that tells the test each time a job has ended.
class SignallingPrintHandler : public PrintJobHandler {
public:
    // The base class does the real work first; the result is stored and announced under a lock of
    // the handler's own, apart from the queue's.
    HRESULT RunJob(PrintJob& job, std::mutex& queueLock) override
    {
        const HRESULT hr = PrintJobHandler::RunJob(job, queueLock);
        std::lock_guard hold(lock_);
        results_.push_back(hr);
        ended_.notify_all();
        return hr;
    }

    std::vector<HRESULT> WaitForJobs(size_t count)
    {
        std::unique_lock hold(lock_);
        // The predicate covers a job that ended before the wait began. After 60 seconds the
        // results so far are returned, so a stuck job fails the comparison instead of hanging the
        // test.
        ended_.wait_for(hold, std::chrono::seconds(60), [&] { return results_.size() >= count; });
        return results_;
    }

private:
    std::mutex lock_;
    std::condition_variable ended_;
    std::vector<HRESULT> results_;
};

// Expected sizes follow from 96 pixels to the inch: 960 x 600 gives 10 x 6.25 inches. 1920 x 1200
// would be 20 inches wide, so it shrinks to 11, and its height to 11 * 1200 / 1920 = 6.875.
struct PrintCase {
    int pictureWidth;
    int pictureHeight;
    // The page in inches, as pdfinfo reports it.
    double pageWidth;
    double pageHeight;
    // The printed picture in inches, centred.
    double printedWidth;
    double printedHeight;
};

const PrintCase kPrintCases[] = {
    // Landscape at the natural size: 10 in wide, half an inch to each side.
    {960, 600, 11, 8.5, 10, 6.25},
    // Taller than wide: portrait.
    {600, 960, 8.5, 11, 6.25, 10},
    // Larger than the page: as wide as the page.
    {1920, 1200, 11, 8.5, 11, 6.875},
    // Square is not wider than high: portrait.
    {480, 480, 8.5, 11, 5, 5},
    // Taller than the portrait page: as high as the page.
    {960, 1920, 8.5, 11, 5.5, 11},
};

TEST_F(PrintQueueTest, PrintsCentredAtMostAtNaturalSizeInTheOrientationOfThePicture)
{
    for (const PrintCase& c : kPrintCases) {
        SCOPED_TRACE(std::to_string(c.pictureWidth) + " x " + std::to_string(c.pictureHeight));
        // A fresh spool for each case keeps the number at 1; in a shared folder the second case
        // would write 2.pdf.
        const test_support::TemporaryFolder spool("lumaro-print-case");
        ::setenv("LUMARO_PRINT_SPOOL_DIR", spool.Path().c_str(), 1);
        ASSERT_EQ(Print(WritePicture("picture.png", PngPicture(c.pictureWidth, c.pictureHeight)), L"Holiday"), S_OK);
        ASSERT_TRUE(std::filesystem::exists(spool.File("1.pdf")));

        const PrintedPage page = ReadPrintedPage(spool.File("1.pdf"));
        EXPECT_EQ(page.title, "Holiday");
        EXPECT_NEAR(page.widthPoints, c.pageWidth * 72, 0.5);
        EXPECT_NEAR(page.heightPoints, c.pageHeight * 72, 0.5);
        const double dpi = kReadBackDotsPerInch;
        // For the first case left is (11 - 10) / 2 * 20 = 10 and top is (8.5 - 6.25) / 2 * 20 =
        // 22.5. Such half dots are why the edges may be off by one.
        const double left = (c.pageWidth - c.printedWidth) / 2 * dpi;
        const double top = (c.pageHeight - c.printedHeight) / 2 * dpi;
        EXPECT_NEAR(page.left, left, 1);
        EXPECT_NEAR(page.top, top, 1);
        EXPECT_NEAR(page.right, left + c.printedWidth * dpi, 1);
        EXPECT_NEAR(page.bottom, top + c.printedHeight * dpi, 1);
    }
}

TEST_F(PrintQueueTest, EachDocumentTakesTheNextFreeNumber)
{
    const std::string picture = WritePicture("picture.png", PngPicture(96, 48));
    // The foreign file holds number 2, so the two jobs must take 1 and 3 and leave its text alone.
    test_support::WriteText(spool_ + "/2.pdf", "not ours");
    ASSERT_EQ(Print(picture), S_OK);
    ASSERT_EQ(Print(picture), S_OK);
    EXPECT_EQ(Spooled(), (std::vector<std::string>{"1.pdf", "2.pdf", "3.pdf"}));
    EXPECT_EQ(test_support::ReadText(spool_ + "/2.pdf"), "not ours");
}

TEST_F(PrintQueueTest, APictureFromAnHttpAddressIsFetchedAndPrintedByTheQueue)
{
    test_support::TestHttpServer server;
    ASSERT_NE(server.Port(), 0);
    server.Add(test_support::HttpReply::Ok(PngPicture(960, 600), "image/png"));
    // The scheme in any case.
    const std::string address = "HTTP" + server.Url("/pictures/beach.png").substr(4);

    // Declared before the queue, which is built on it, so that it is destroyed after the queue.
    SignallingPrintHandler handler;
    PrintQueue queue(handler);
    ASSERT_EQ(queue.Start(), S_OK);
    const std::wstring wideAddress(address.begin(), address.end());
    ASSERT_EQ(PrintPicture(queue, L"Beach", wideAddress.c_str()), S_OK);
    EXPECT_EQ(handler.WaitForJobs(1), std::vector<HRESULT>{S_OK});
    queue.Stop();

    // One request only: the picture is not fetched a second time for the same job.
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].requestLine, "GET /pictures/beach.png HTTP/1.0");
    ASSERT_EQ(Spooled(), std::vector<std::string>{"1.pdf"});
    const PrintedPage page = ReadPrintedPage(spool_ + "/1.pdf");
    EXPECT_EQ(page.title, "Beach");
    EXPECT_NEAR(page.widthPoints, 11 * 72, 0.5);
    // The same 960 x 600 picture as in the table, so 10 inches or 200 dots wide.
    EXPECT_NEAR(page.right - page.left, 10 * kReadBackDotsPerInch, 1);
}

TEST_F(PrintQueueTest, APictureThatCannotBeOpenedOrHasNoWidthPrintsNothing)
{
    test_support::TestHttpServer server;
    ASSERT_NE(server.Port(), 0);
    test_support::WriteBytes(folder_.File("zero-width.bmp"), ZeroWidthBmp());
    // The damaged file keeps 40 bytes: the 8-byte signature, the 25-byte header chunk and 7 bytes
    // of what follows. Its size can still be read, but there are no pixels to decode.
    const std::string cases[] = {
        folder_.File("missing.png"),
        folder_.File("zero-width.bmp"),
        WritePicture("damaged.png", PngPicture(64, 64).substr(0, 40)),
        // The server answers 404.
        server.Url("/missing.png"),
    };
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        // S_FALSE, not an error code: the job ends early without counting as failed.
        EXPECT_EQ(Print(path), S_FALSE);
    }
    EXPECT_TRUE(Spooled().empty());
}

TEST_F(PrintQueueTest, WithoutSpoolFolderOrPrintServiceTheJobEndsSilently)
{
    const std::string picture = WritePicture("picture.png", PngPicture(96, 48));
    // A spool folder that is not there, then none at all; CUPS has no server.
    ::setenv("LUMARO_PRINT_SPOOL_DIR", folder_.File("not-there").c_str(), 1);
    EXPECT_EQ(Print(picture), S_FALSE);
    ::unsetenv("LUMARO_PRINT_SPOOL_DIR");
    EXPECT_EQ(Print(picture), S_FALSE);
    EXPECT_TRUE(Spooled().empty());
    // A missing spool folder is not created by the job.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("not-there")));
}

} // namespace
