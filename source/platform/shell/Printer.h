#pragma once
// The default printer and a device context that prints one document on it. A
// document is drawn with cairo into a PDF whose pages have the device mode's paper
// size and orientation (letter, 8.5 x 11 in, when it gives none) at 600 dots per
// inch; the printable area is the whole paper. EndDoc hands the PDF to the spooler:
// when LUMARO_PRINT_SPOOL_DIR names a folder, the default printer is that folder and
// the document becomes the file "<n>.pdf" there (the first n from 1 that is free);
// otherwise it is CUPS's default destination, which gets the file through
// cupsPrintFile. With neither there is no default printer.
//
// Only what printing a picture needs: one page, pixels in 32-bit top-down rows.
#include "platform/com/HResult.h"
#include "platform/gfx/BitmapInfo.h"
#include "platform/gfx/RasterOps.h"

#include <string>

// Device mode fields and values.
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;
constexpr short DMPAPER_LETTER = 1;
constexpr short DMRES_HIGH = -4;

// The settings of a print: dmFields says which of the others count. Paper width and
// length are in tenths of a millimetre, upright (before the orientation turns them).
struct DEVMODEW {
    DWORD dmFields = 0;
    short dmOrientation = 0;
    short dmPaperSize = 0;
    short dmPaperLength = 0;
    short dmPaperWidth = 0;
    short dmPrintQuality = 0;
};

// GetDeviceCaps indexes.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

constexpr UINT DIB_RGB_COLORS = 0;

struct Printer;
struct PrinterDC;

// The default printer's name; FALSE when there is none.
BOOL GetDefaultPrinterW(std::wstring* name);

// FALSE when no printer has that name.
BOOL OpenPrinterW(const std::wstring& name, Printer** printer);
BOOL ClosePrinter(Printer* printer);

// Level 9 gives the user's own default device mode, level 8 the printer's: FALSE when
// the printer keeps none at that level. CUPS applies the user's lpoptions to the
// destination's defaults itself, so it answers level 8 only, with the paper of its
// "media" default when libcups knows that size; the spool folder keeps neither.
BOOL GetPrinterW(Printer* printer, DWORD level, DEVMODEW* devMode);

// A device context for the named printer with the device mode's paper and
// orientation; null when no printer has that name.
PrinterDC* CreateDCW(const std::wstring& printerName, const DEVMODEW& devMode);
// LOGPIXELSX and LOGPIXELSY (600), HORZRES and VERTRES (the paper in dots); 0 for
// any other index.
int GetDeviceCaps(PrinterDC* dc, int index);
// Takes the device mode's paper and orientation for the pages to come; null (and
// nothing changed) while a page is open.
PrinterDC* ResetDCW(PrinterDC* dc, const DEVMODEW& devMode);

// Each returns a positive number on success and 0 or less when it fails; a document
// that fails or is deleted before EndDoc is never spooled.
int StartDocW(PrinterDC* dc, const std::wstring& documentName);
int StartPage(PrinterDC* dc);
// Draws source rows of 32-bit pixels (0x00RRGGBB, the top byte ignored) scaled onto
// the destination rectangle, in dots. Only top-down bitmaps (negative biHeight) with
// one plane, no compression, DIB_RGB_COLORS and SRCCOPY are taken. The number of
// rows drawn, or 0.
int StretchDIBits(PrinterDC* dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
int EndPage(PrinterDC* dc);
// Finishes the PDF and spools it.
int EndDoc(PrinterDC* dc);
BOOL DeleteDC(PrinterDC* dc);
