/*
 * Prints pages of bitmaps by drawing them into a PDF held in memory and handing it over when the
 * document ends. A PrinterDC made by CreateDCW goes through StartDocW, then StartPage,
 * StretchDIBits and EndPage for each page, then EndDoc; calls out of that order are refused, as
 * the open surface and page context show the state. EndDoc puts the finished PDF into the spool
 * folder as a numbered file or sends it to a CUPS destination. Callers work in dots at a fixed
 * resolution, while cairo's pages are measured in points.
 */
#include "platform/shell/Printer.h"

#include "platform/fs/WriteAll.h"
#include "platform/text/Utf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Used both for the sizes GetDeviceCaps reports and for the scale StartPage sets, which must
// agree. The scale is 72 / 600 = 0.12, so the 5100 dots across a letter page become 612 points.
constexpr int kDotsPerInch = 600;
constexpr double kPointsPerInch = 72.0;
constexpr double kLetterWidthInches = 8.5;
constexpr double kLetterLengthInches = 11.0;
constexpr double kTenthsOfMmPerInch = 254.0;
// The default printer while LUMARO_PRINT_SPOOL_DIR names a folder.
constexpr wchar_t kSpoolPrinterName[] = L"Spool folder";

// The folder LUMARO_PRINT_SPOOL_DIR names, or empty when it names none.
std::string SpoolFolder()
{
    const char* folder = std::getenv("LUMARO_PRINT_SPOOL_DIR");
    struct stat status {};
    // A name that is no existing folder counts as unset, so printing then goes to CUPS.
    if (folder == nullptr || *folder == '\0' || ::stat(folder, &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    return folder;
}

// Owns the list of destinations. What cupsGetDest returns points into that list, so it must not be
// used after this object is gone.
struct CupsDests {
    CupsDests() { count = cupsGetDests(&dests); }
    ~CupsDests() { cupsFreeDests(count, dests); }
    CupsDests(const CupsDests&) = delete;
    CupsDests& operator=(const CupsDests&) = delete;

    int count = 0;
    cups_dest_t* dests = nullptr;
};

// The paper of the destination's "media" default when libcups knows its size.
bool CupsPaper(const cups_dest_t& dest, DEVMODEW* devMode)
{
    const char* media = cupsGetOption("media", dest.num_options, dest.options);
    if (media == nullptr)
        return false;
    // The default may be written as a PWG, a legacy or a PPD name, so the three lookups are tried
    // in turn.
    pwg_media_t* size = pwgMediaForPWG(media);
    if (size == nullptr)
        size = pwgMediaForLegacy(media);
    if (size == nullptr)
        size = pwgMediaForPPD(media);
    // PWG sizes are in hundredths of a millimetre.
    if (size == nullptr || size->width <= 0 || size->length <= 0 || size->width / 10 > SHRT_MAX
        || size->length / 10 > SHRT_MAX)
        return false;
    *devMode = {};
    // Tenths of a millimetre in a short: a 21000 by 29700 PWG size becomes 2100 by 2970. Sizes
    // beyond SHRT_MAX were refused above because the cast would change them.
    devMode->dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
    devMode->dmPaperWidth = static_cast<short>(size->width / 10);
    devMode->dmPaperLength = static_cast<short>(size->length / 10);
    return true;
}

// Appends what cairo writes to the document's bytes.
cairo_status_t AppendPdf(void* closure, const unsigned char* data, unsigned int length)
{
    auto* pdf = static_cast<std::vector<unsigned char>*>(closure);
    // An exception must not pass through cairo's C code, so running out of memory becomes a write
    // error, which EndDoc finds in the surface's status.
    try {
        pdf->insert(pdf->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

// Writes the bytes to a new temporary file in the folder; its path, or empty.
std::string WriteTemporary(const std::string& folder, const std::vector<unsigned char>& bytes)
{
    std::string path = folder + "/.print-XXXXXX";
    // mkstemp replaces the X's in place, so from here on path holds the real name.
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        return {};
    const bool written = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is closed even when writing
    // failed. An error from either removes the file.
    if (::close(fd) != 0 || !written) {
        ::unlink(path.c_str());
        return {};
    }
    return path;
}

// The document becomes "<n>.pdf" in the folder, whole or not at all: it is written
// under a temporary name and linked to the first free number.
bool SpoolToFolder(const std::string& folder, const std::vector<unsigned char>& pdf)
{
    // Written in the target folder itself, because a hard link cannot cross file systems.
    const std::string temporary = WriteTemporary(folder, pdf);
    if (temporary.empty())
        return false;
    bool linked = false;
    // link fails with EEXIST instead of replacing a file, so two processes cannot take the same
    // number. With 1.pdf and 2.pdf present the document becomes 3.pdf. Another error ends the
    // search, as does n wrapping to 0.
    for (unsigned n = 1; n != 0 && !linked; ++n) {
        const std::string target = folder + "/" + std::to_string(n) + ".pdf";
        if (::link(temporary.c_str(), target.c_str()) == 0)
            linked = true;
        else if (errno != EEXIST)
            break;
    }
    ::unlink(temporary.c_str());
    return linked;
}

bool SpoolToCups(const std::string& destination, const std::string& title, const std::vector<unsigned char>& pdf)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string temporary = WriteTemporary(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", pdf);
    if (temporary.empty())
        return false;
    // The result is the job's id, or 0 on failure. The file's contents have been sent by the time
    // the call returns, so the temporary file can go.
    const int job = cupsPrintFile(destination.c_str(), temporary.c_str(), title.c_str(), 0, nullptr);
    ::unlink(temporary.c_str());
    return job > 0;
}

} // namespace

// Made by OpenPrinterW and owned by its caller until ClosePrinter.
struct Printer {
    std::wstring name;
    // The folder that takes the documents; empty for a CUPS destination.
    std::string spoolFolder;
    // Meaningful only while hasDefaults is true.
    DEVMODEW defaults;
    bool hasDefaults = false;
};

// A set surface means that a document is open, and a set pageContext that a page is open; the
// functions below test these two for the right order of calls.
struct PrinterDC {
    // The paper in inches, as the orientation turns it.
    struct Page {
        double width = kLetterWidthInches;
        double length = kLetterLengthInches;
    };
    struct SurfaceRelease {
        void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    };
    struct ContextRelease {
        void operator()(cairo_t* context) const { cairo_destroy(context); }
    };

    std::string spoolFolder;
    // The CUPS destination when there is no spool folder.
    std::string destination;
    Page page;
    std::string title;
    // Declared before surface and so destroyed after it: releasing an unfinished surface can still
    // write here through AppendPdf.
    std::vector<unsigned char> pdf;
    std::unique_ptr<cairo_surface_t, SurfaceRelease> surface;
    std::unique_ptr<cairo_t, ContextRelease> pageContext;
};

namespace {

PrinterDC::Page PageOf(const DEVMODEW& devMode)
{
    PrinterDC::Page page;
    // A width without a length, or a value of zero or less, leaves letter paper. 2100 by 2970
    // tenths of a millimetre give about 8.27 by 11.69 inches.
    if ((devMode.dmFields & DM_PAPERWIDTH) && (devMode.dmFields & DM_PAPERLENGTH) && devMode.dmPaperWidth > 0
        && devMode.dmPaperLength > 0) {
        page.width = devMode.dmPaperWidth / kTenthsOfMmPerInch;
        page.length = devMode.dmPaperLength / kTenthsOfMmPerInch;
    }
    // Applied last, so it turns letter paper as well as a given size: 8.5 by 11 becomes 11 by 8.5.
    if ((devMode.dmFields & DM_ORIENTATION) && devMode.dmOrientation == DMORIENT_LANDSCAPE)
        std::swap(page.width, page.length);
    return page;
}

} // namespace

BOOL GetDefaultPrinterW(std::wstring* name)
{
    if (name == nullptr)
        return FALSE;
    // A usable spool folder takes precedence over the default destination of CUPS.
    if (!SpoolFolder().empty()) {
        *name = kSpoolPrinterName;
        return TRUE;
    }
    const CupsDests cups;
    const cups_dest_t* dest = cupsGetDest(nullptr, nullptr, cups.count, cups.dests);
    if (dest == nullptr)
        return FALSE;
    *name = Utf8ToWide(dest->name);
    return TRUE;
}

BOOL OpenPrinterW(const std::wstring& name, Printer** printer)
{
    if (printer == nullptr)
        return FALSE;
    *printer = nullptr;
    auto opened = std::make_unique<Printer>();
    opened->name = name;
    // If the variable no longer names a folder, spoolFolder stays empty and the name is looked up
    // in CUPS like another.
    if (name == kSpoolPrinterName)
        opened->spoolFolder = SpoolFolder();
    if (opened->spoolFolder.empty()) {
        const CupsDests cups;
        const cups_dest_t* dest = cupsGetDest(WideToUtf8(name).c_str(), nullptr, cups.count, cups.dests);
        if (dest == nullptr)
            return FALSE;
        // Runs only for CUPS destinations, so GetPrinterW has no defaults to give for the spool
        // folder.
        opened->hasDefaults = CupsPaper(*dest, &opened->defaults);
    }
    *printer = opened.release();
    return TRUE;
}

BOOL ClosePrinter(Printer* printer)
{
    if (printer == nullptr)
        return FALSE;
    delete printer;
    return TRUE;
}

BOOL GetPrinterW(Printer* printer, DWORD level, DEVMODEW* devMode)
{
    // Only level 8 is answered, and only when CupsPaper found a size.
    if (printer == nullptr || devMode == nullptr || level != 8 || !printer->hasDefaults)
        return FALSE;
    *devMode = printer->defaults;
    return TRUE;
}

PrinterDC* CreateDCW(const std::wstring& printerName, const DEVMODEW& devMode)
{
    Printer* printer = nullptr;
    if (!OpenPrinterW(printerName, &printer))
        return nullptr;
    auto dc = new PrinterDC;
    // The context copies what it needs, so the printer can be closed before returning. The caller
    // frees the context with DeleteDC.
    dc->spoolFolder = printer->spoolFolder;
    dc->destination = WideToUtf8(printer->name);
    dc->page = PageOf(devMode);
    ClosePrinter(printer);
    return dc;
}

int GetDeviceCaps(PrinterDC* dc, int index)
{
    if (dc == nullptr)
        return 0;
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return kDotsPerInch;
    case HORZRES:
        // Letter paper gives 8.5 * 600 = 5100 dots across and, below, 11 * 600 = 6600 dots down.
        return static_cast<int>(std::lround(dc->page.width * kDotsPerInch));
    case VERTRES:
        return static_cast<int>(std::lround(dc->page.length * kDotsPerInch));
    default:
        return 0;
    }
}

PrinterDC* ResetDCW(PrinterDC* dc, const DEVMODEW& devMode)
{
    // Allowed before a document and between its pages, but not during a page; StartPage applies
    // the new size.
    if (dc == nullptr || dc->pageContext)
        return nullptr;
    dc->page = PageOf(devMode);
    return dc;
}

int StartDocW(PrinterDC* dc, const std::wstring& documentName)
{
    if (dc == nullptr || dc->surface)
        return 0;
    dc->pdf.clear();
    dc->title = WideToUtf8(documentName);
    // The surface keeps the address of dc->pdf, so the context must stay where it is until the
    // surface is released.
    dc->surface.reset(cairo_pdf_surface_create_for_stream(AppendPdf, &dc->pdf, dc->page.width * kPointsPerInch,
                                                          dc->page.length * kPointsPerInch));
    // cairo returns a surface in an error state instead of null, so its status has to be asked.
    if (cairo_surface_status(dc->surface.get()) != CAIRO_STATUS_SUCCESS) {
        dc->surface.reset();
        return 0;
    }
    cairo_pdf_surface_set_metadata(dc->surface.get(), CAIRO_PDF_METADATA_TITLE, dc->title.c_str());
    return 1;
}

int StartPage(PrinterDC* dc)
{
    if (dc == nullptr || !dc->surface || dc->pageContext)
        return 0;
    // Set before anything is drawn on the page, as cairo requires, and for each page, so that
    // pages of one document can differ after ResetDCW.
    cairo_pdf_surface_set_size(dc->surface.get(), dc->page.width * kPointsPerInch, dc->page.length * kPointsPerInch);
    dc->pageContext.reset(cairo_create(dc->surface.get()));
    if (cairo_status(dc->pageContext.get()) != CAIRO_STATUS_SUCCESS) {
        dc->pageContext.reset();
        return 0;
    }
    // Drawing is in dots.
    cairo_scale(dc->pageContext.get(), kPointsPerInch / kDotsPerInch, kPointsPerInch / kDotsPerInch);
    return 1;
}

int StretchDIBits(PrinterDC* dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (dc == nullptr || !dc->pageContext || bits == nullptr || info == nullptr || usage != DIB_RGB_COLORS
        || rop != SRCCOPY)
        return 0;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // Only uncompressed 32-bit pictures stored top row first, which a negative height denotes, are
    // taken. INT32_MIN is refused because negating it would overflow.
    if (header.biPlanes != 1 || header.biBitCount != 32 || header.biCompression != BI_RGB || header.biWidth <= 0
        || header.biHeight >= 0 || header.biHeight == INT32_MIN)
        return 0;
    const int width = header.biWidth;
    const int height = -header.biHeight;
    // Subtracting avoids the overflow that xSrc + srcWidth could have: for a width of 100 and xSrc
    // 90, a srcWidth of 11 exceeds the 10 that are left. A destination size of zero or less is
    // refused, so pictures are not mirrored.
    if (destWidth <= 0 || destHeight <= 0 || xSrc < 0 || ySrc < 0 || srcWidth <= 0 || srcHeight <= 0
        || srcWidth > width - xSrc || srcHeight > height - ySrc)
        return 0;

    std::unique_ptr<cairo_surface_t, PrinterDC::SurfaceRelease> source(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, srcWidth, srcHeight));
    if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS)
        return 0;
    // Both formats hold one pixel in 32 bits with the top byte unused, so rows can be copied as
    // they are.
    const auto* rows = static_cast<const std::uint32_t*>(bits);
    unsigned char* target = cairo_image_surface_get_data(source.get());
    const int targetStride = cairo_image_surface_get_stride(source.get());
    for (int y = 0; y < srcHeight; ++y) {
        // Source rows are as wide as the whole picture: with width 100, xSrc 5 and ySrc 2, row y =
        // 1 starts at pixel 3 * 100 + 5 = 305. cairo's rows are spaced by its own stride, which
        // may include padding.
        const std::uint32_t* row = rows + static_cast<size_t>(ySrc + y) * static_cast<size_t>(width) + xSrc;
        std::memcpy(target + static_cast<ptrdiff_t>(y) * targetStride, row, static_cast<size_t>(srcWidth) * 4);
    }
    // cairo has to be told that the pixels were changed behind its back.
    cairo_surface_mark_dirty(source.get());

    // The picture is opaque, so painting it over the page is a plain copy.
    cairo_t* page = dc->pageContext.get();
    cairo_save(page);
    // The rectangle is set before the translation and scale, so it is in the page's dots.
    cairo_rectangle(page, xDest, yDest, destWidth, destHeight);
    cairo_clip(page);
    cairo_translate(page, xDest, yDest);
    cairo_scale(page, static_cast<double>(destWidth) / srcWidth, static_cast<double>(destHeight) / srcHeight);
    // Must follow the scale, since cairo places the source by the matrix in force at this call.
    // One source pixel then covers destWidth / srcWidth dots, such as 6 for 100 pixels over 600
    // dots.
    cairo_set_source_surface(page, source.get(), 0, 0);
    cairo_paint(page);
    cairo_restore(page);
    // cairo keeps the first error in the context, so an earlier failure on this page also gives 0
    // here.
    return cairo_status(page) == CAIRO_STATUS_SUCCESS ? srcHeight : 0;
}

int EndPage(PrinterDC* dc)
{
    if (dc == nullptr || !dc->pageContext)
        return 0;
    cairo_show_page(dc->pageContext.get());
    const bool shown = cairo_status(dc->pageContext.get()) == CAIRO_STATUS_SUCCESS;
    // Released even after an error, so that EndDoc can still close the document; the status had to
    // be read before.
    dc->pageContext.reset();
    return shown ? 1 : 0;
}

int EndDoc(PrinterDC* dc)
{
    if (dc == nullptr || !dc->surface || dc->pageContext)
        return 0;
    // Finishing makes cairo write the rest of the PDF, so the bytes are complete only after this
    // call, and the status below covers writes that failed along the way.
    cairo_surface_finish(dc->surface.get());
    const bool finished = cairo_surface_status(dc->surface.get()) == CAIRO_STATUS_SUCCESS;
    // The document ends here whatever the outcome, so StartDocW can begin another on the same
    // context.
    dc->surface.reset();
    if (!finished)
        return 0;
    if (!dc->spoolFolder.empty())
        return SpoolToFolder(dc->spoolFolder, dc->pdf) ? 1 : 0;
    return SpoolToCups(dc->destination, dc->title, dc->pdf) ? 1 : 0;
}

BOOL DeleteDC(PrinterDC* dc)
{
    if (dc == nullptr)
        return FALSE;
    // A document still open is dropped without being printed, since only EndDoc spools.
    delete dc;
    return TRUE;
}
