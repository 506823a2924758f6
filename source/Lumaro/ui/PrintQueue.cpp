/*
 * Prints one picture on one page of the default printer. PrintPicture packs title and path into a
 * job for the queue, and RunJob passes a job to PrintPictureNow, which opens the picture and the
 * printer, picks the orientation, fits the picture and draws it. Sizes are kept in inches until
 * the drawing call, because a printer's resolution may differ across and down. When one of its
 * steps fails, PrintPictureNow answers S_FALSE, not a failure code.
 */
#include "Lumaro/ui/PrintQueue.h"

#include "common/TraceLog.h"
#include "common/UrlScheme.h"
#include "common/http/HttpClient.h"
#include "platform/com/ComPtr.h"
#include "platform/gfx/Bitmap.h"
#include "platform/shell/Printer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

// Pictures are meant to be seen at this many pixels an inch.
constexpr double kPictureDotsPerInch = 96.0;

HRESULT OpenPicture(const std::wstring& path, std::unique_ptr<Bitmap>* picture)
{
    if (!HasHttpScheme(path))
        return Bitmap::FromFile(path, picture);
    ComPtr<IStream> stream;
    const HRESULT hr =
        HttpGetStream(path.c_str(), false, nullptr, 0, nullptr, nullptr, nullptr, nullptr, &stream, nullptr, nullptr);
    return FAILED(hr) ? hr : Bitmap::FromStream(stream.Get(), picture);
}

struct PrinterClose {
    void operator()(Printer* printer) const { ClosePrinter(printer); }
};
struct DcDelete {
    void operator()(PrinterDC* dc) const { DeleteDC(dc); }
};

// The printable page: dots per inch and its size in inches.
struct PageMeasures {
    double dotsPerInchX = 0;
    double dotsPerInchY = 0;
    double width = 0;
    double height = 0;
};

PageMeasures Measure(PrinterDC* dc)
{
    PageMeasures page;
    page.dotsPerInchX = GetDeviceCaps(dc, LOGPIXELSX);
    page.dotsPerInchY = GetDeviceCaps(dc, LOGPIXELSY);
    // A resolution of 0 would be a division by zero. The size then stays 0 by 0, which
    // PrintPictureNow turns down before it lays out the picture. Otherwise 6600 dots at 600 an
    // inch give 11 inches.
    if (page.dotsPerInchX > 0 && page.dotsPerInchY > 0) {
        page.width = GetDeviceCaps(dc, HORZRES) / page.dotsPerInchX;
        page.height = GetDeviceCaps(dc, VERTRES) / page.dotsPerInchY;
    }
    return page;
}

// The device mode the job prints with, in landscape at high quality: the user's
// default of the printer, else the printer's own, else letter paper.
DEVMODEW LandscapeDevMode(Printer* printer)
{
    DEVMODEW devMode;
    if (GetPrinterW(printer, 9, &devMode) || GetPrinterW(printer, 8, &devMode)) {
        // A driver heeds only the members whose bits are in dmFields. Adding the two bits keeps
        // those the printer's settings already had.
        devMode.dmFields |= DM_ORIENTATION | DM_PRINTQUALITY;
    } else {
        // devMode was declared without values, so it is cleared before the few members are filled
        // in.
        devMode = {};
        devMode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY;
        devMode.dmPaperSize = DMPAPER_LETTER;
    }
    devMode.dmOrientation = DMORIENT_LANDSCAPE;
    devMode.dmPrintQuality = DMRES_HIGH;
    return devMode;
}

// Draws the picture's pixels onto the rectangle, in dots.
bool DrawPicture(PrinterDC* dc, Bitmap& picture, int left, int top, int width, int height)
{
    BitmapData pixels;
    if (FAILED(picture.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &pixels)))
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(pixels.Width);
    // A negative height marks the rows as running from top to bottom, as LockBits delivers them; a
    // positive one would print the picture upside down.
    info.bmiHeader.biHeight = -static_cast<LONG>(pixels.Height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // With 32-bit BI_RGB the fourth byte of a pixel is ignored, so the picture's alpha has no
    // effect on paper.
    info.bmiHeader.biCompression = BI_RGB;
    const int rows = StretchDIBits(dc, left, top, width, height, 0, 0, static_cast<int>(pixels.Width),
                                   static_cast<int>(pixels.Height), pixels.Scan0, &info, DIB_RGB_COLORS, SRCCOPY);
    // The row count is held back so that the pixels are unlocked whether or not the drawing
    // worked.
    picture.UnlockBits(&pixels);
    return rows > 0;
}

} // namespace

HRESULT PrintPictureNow(const PrintJob& job)
{
    std::unique_ptr<Bitmap> picture;
    const HRESULT hr = OpenPicture(job.picturePath, &picture);
    if (FAILED(hr)) {
        GetTraceLog().Error1(hr, L"Print picture not opened", job.picturePath.c_str());
        return S_FALSE;
    }
    const int pictureWidth = picture->GetWidth();
    const int pictureHeight = picture->GetHeight();
    // Both sides are divisors later, directly or through the ratio, so neither may be 0.
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return S_FALSE;

    std::wstring printerName;
    Printer* opened = nullptr;
    if (!GetDefaultPrinterW(&printerName) || !OpenPrinterW(printerName, &opened)) {
        GetTraceLog().Error(E_FAIL, L"Print picture: no default printer");
        return S_FALSE;
    }
    const std::unique_ptr<Printer, PrinterClose> printer(opened);

    DEVMODEW devMode = LandscapeDevMode(printer.get());
    // Declared after the printer, so it is destroyed first: the device context goes before the
    // printer is closed.
    const std::unique_ptr<PrinterDC, DcDelete> dc(CreateDCW(printerName, devMode));
    if (!dc)
        return S_FALSE;
    PageMeasures page = Measure(dc.get());
    // Landscape stays only if both page and picture are wider than tall: 800 by 600 keeps it, 600
    // by 600 goes to portrait. The page must be measured again after the reset, since its sides
    // change.
    if (page.width <= page.height || pictureWidth <= pictureHeight) {
        devMode.dmOrientation = DMORIENT_PORTRAIT;
        if (ResetDCW(dc.get(), devMode) == nullptr)
            return S_FALSE;
        page = Measure(dc.get());
    }
    if (page.width <= 0 || page.height <= 0)
        return S_FALSE;

    // Centred, no larger than the page nor than the picture at 96 dots per inch.
    const double pictureRatio = static_cast<double>(pictureWidth) / pictureHeight;
    double width = 0;
    double height = 0;
    // Limits the side that meets the page edge first, so the other fits too. On a page of 10.5 by
    // 8 inches, 1920 by 1080 pixels become 10.5 by about 5.9 inches, while 480 by 360 stay at 5 by
    // 3.75.
    if (pictureRatio < page.width / page.height) {
        height = std::min(page.height, pictureHeight / kPictureDotsPerInch);
        width = height * pictureRatio;
    } else {
        width = std::min(page.width, pictureWidth / kPictureDotsPerInch);
        height = width / pictureRatio;
    }
    const double left = (page.width - width) / 2;
    const double top = (page.height - height) / 2;

    // A document not ended is dropped with its device context, never spooled.
    const bool printed = StartDocW(dc.get(), job.documentTitle) > 0 && StartPage(dc.get()) > 0
        && DrawPicture(dc.get(), *picture, static_cast<int>(std::lround(left * page.dotsPerInchX)),
                       static_cast<int>(std::lround(top * page.dotsPerInchY)),
                       static_cast<int>(std::lround(width * page.dotsPerInchX)),
                       static_cast<int>(std::lround(height * page.dotsPerInchY)))
        && EndPage(dc.get()) > 0 && EndDoc(dc.get()) > 0;
    if (!printed) {
        GetTraceLog().Error1(E_FAIL, L"Print picture failed", printerName.c_str());
        return S_FALSE;
    }
    return S_OK;
}

HRESULT PrintJobHandler::RunJob(PrintJob& job, std::mutex&)
{
    // The job is only read here, and the mutex goes unused.
    return PrintPictureNow(job);
}

HRESULT PrintPicture(PrintQueue& queue, const wchar_t* title, const wchar_t* path)
{
    std::unique_ptr<PrintJob> job;
    // Creating the job and copying the texts can throw; the exception is turned into a result code
    // here.
    try {
        job = std::make_unique<PrintJob>();
        // A null pointer must not be assigned to a std::wstring, so null becomes the empty text.
        job->picturePath = path != nullptr ? path : L"";
        job->documentTitle = title != nullptr ? title : L"";
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return queue.Add(std::move(job));
}
