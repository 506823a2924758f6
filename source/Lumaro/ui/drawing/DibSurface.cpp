/*
 * Makes and frees 32-bit bitmaps selected into a memory context, and converts HIMETRIC sizes to
 * pixels. DibSurface::Create builds the context and the bitmap in locals and moves them into the
 * members only when both exist, so a failure leaves the record as Destroy emptied it.
 */
#include "Lumaro/ui/drawing/DibSurface.h"

#include <cstdlib>

namespace {

constexpr std::int64_t kPixelsPerInch = 96;
constexpr std::int64_t kHimetricPerInch = 2540;

// value x numerator / denominator, rounded half away from zero.
LONG MulDiv(std::int64_t value, std::int64_t numerator, std::int64_t denominator)
{
    const std::int64_t product = value * numerator;
    // Half the denominator is added to the absolute value because integer division cuts towards
    // zero. For 1000 units, (96000 + 1270) / 2540 gives 38, and -1000 gives -38.
    const std::int64_t rounded = (std::llabs(product) + denominator / 2) / denominator;
    return static_cast<LONG>(product < 0 ? -rounded : rounded);
}

} // namespace

HRESULT CreateDib32(DeviceContext* dc, int width, int height, std::unique_ptr<::Bitmap>* dib, std::uint32_t** bits)
{
    if (!dib || !bits)
        return E_POINTER;
    // Both outputs are cleared before the remaining checks, so a later failure leaves no old
    // bitmap or pointer behind.
    dib->reset();
    *bits = nullptr;
    if (!dc)
        return E_INVALIDARG;
    if (HRESULT result = ::Bitmap::Create(width, height, PixelFormat32bppARGB, dib); FAILED(result))
        return result;
    *bits = SurfaceRow((*dib)->Surface(), 0);
    return S_OK;
}

SIZE HimetricToPixels(const SIZE& himetric)
{
    return SIZE{MulDiv(himetric.cx, kPixelsPerInch, kHimetricPerInch),
                MulDiv(himetric.cy, kPixelsPerInch, kHimetricPerInch)};
}

HRESULT DibSurface::Create(HWND, int width, int height)
{
    Destroy();
    std::unique_ptr<DeviceContext> dc;
    if (HRESULT result = DeviceContext::Create(&dc); FAILED(result))
        return result;
    std::unique_ptr<::Bitmap> dib;
    std::uint32_t* bits = nullptr;
    if (HRESULT result = CreateDib32(dc.get(), width, height, &dib, &bits); FAILED(result))
        return result;
    PreviousBitmap = dc->SelectBitmap(dib.get());
    Dc = std::move(dc);
    Bitmap = std::move(dib);
    Bits = bits;
    Width = width;
    Height = height;
    Owned = 1;
    return S_OK;
}

void DibSurface::Destroy()
{
    // The bitmap has to leave the context before it is freed. An empty record skips this step, so
    // calling Destroy again does no harm.
    if (Dc)
        Dc->SelectBitmap(PreviousBitmap);
    Bitmap.reset();
    Dc.reset();
    PreviousBitmap = nullptr;
    Bits = nullptr;
    Width = 0;
    Height = 0;
    Owned = 0;
}
