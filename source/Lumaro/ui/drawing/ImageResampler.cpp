/*
 * Brings a 32-bit picture to a new size in up to two steps. ScaleBitmap sorts out the sizes, locks
 * both bitmaps and hands their raw pixels to Resample, which first averages blocks when
 * ReductionCount asks for it and then passes the picture to Filter. Filter works across the rows
 * and then down the columns, using a row buffer and tap tables that stay allocated in the instance
 * between calls. Those shared members are why Resample holds the lock for its whole run; Filter
 * takes no lock itself and has to be called under it.
 */
#include "Lumaro/ui/drawing/ImageResampler.h"

#include "platform/gfx/Graphics.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

// CombineTaps reads three neighbouring pixels whatever their weights are, so a source side below 3
// would send it past the end of the row or the picture.
constexpr int kSmallestFilteredSide = 3;

bool Transparent(const std::uint8_t* pixel)
{
    return pixel[3] == 0;
}

// The mean of each 2^kx × 2^ky block, channel by channel, truncated.
void BoxReduce(const std::uint32_t* source, int sourceStride, int kx, int ky, std::uint32_t* reduced, int width,
               int height)
{
    const int blockWidth = 1 << kx;
    const int blockHeight = 1 << ky;
    for (int by = 0; by < height; ++by) {
        for (int bx = 0; bx < width; ++bx) {
            std::uint64_t sums[4] = {};
            for (int yy = 0; yy < blockHeight; ++yy) {
                const auto* row = reinterpret_cast<const std::uint8_t*>(source)
                    + static_cast<std::ptrdiff_t>(by * blockHeight + yy) * sourceStride;
                const std::uint8_t* pixel = row + static_cast<std::ptrdiff_t>(bx) * blockWidth * 4;
                for (int xx = 0; xx < blockWidth; ++xx, pixel += 4) {
                    // A skipped pixel still counts in the divisor below. In a 2 × 2 block with one
                    // opaque white pixel each channel sums to 255 and becomes 255 >> 2 = 63, so
                    // colour fades together with alpha at the edge of a shape.
                    if (Transparent(pixel))
                        continue;
                    for (int c = 0; c < 4; ++c)
                        sums[c] += pixel[c];
                }
            }
            auto* out = reinterpret_cast<std::uint8_t*>(reduced + static_cast<std::ptrdiff_t>(by) * width + bx);
            for (int c = 0; c < 4; ++c)
                out[c] = static_cast<std::uint8_t>(sums[c] >> (kx + ky));
        }
    }
}

// w0·p0 + w1·p1 + w2·p2 with 16-bit saturating sums, shifted right by 8.
void CombineTaps(const std::uint8_t* first, std::ptrdiff_t step, const ResampleTap& tap, bool skipTransparent,
                 std::uint8_t* out)
{
    // Weights are 8.8 fixed point, 256 standing for 1: three pixels of value 200 under weights 64,
    // 128 and 64 give 51200, and 51200 >> 8 is 200 again. The sum stops at 0xFFFF, which shifts
    // down to 255, so weights adding up to more than 256 give full brightness instead of wrapping
    // to a dark value.
    unsigned sums[4] = {};
    for (int k = 0; k < 3; ++k) {
        const std::uint8_t* pixel = first + k * step;
        if (skipTransparent && Transparent(pixel))
            continue;
        for (int c = 0; c < 4; ++c)
            sums[c] = std::min(sums[c] + unsigned{tap.weights[k][c]} * pixel[c], 0xFFFFu);
    }
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<std::uint8_t>(std::min(sums[c] >> 8, 0xFFu));
}

} // namespace

ImageResampler& ImageResampler::Instance()
{
    static ImageResampler resampler;
    return resampler;
}

HRESULT ImageResampler::ScaleBitmap(Bitmap* destination, int x, int y, int width, int height, Bitmap* source)
{
    if (!destination || !source)
        return E_POINTER;
    const int sourceWidth = source->GetWidth();
    const int sourceHeight = source->GetHeight();
    if (sourceWidth == 0 || sourceHeight == 0 || width == 0 || height == 0)
        return S_OK;
    // These sizes never reach the taps. The branch draws straight through Graphics without the
    // resampler's lock, and source copy replaces the destination pixels, alpha included, as the
    // filter does.
    if (width < kSmallestFilteredSide || height < kSmallestFilteredSide || sourceWidth < kSmallestFilteredSide
        || sourceHeight < kSmallestFilteredSide) {
        Graphics graphics(destination);
        graphics.SetInterpolationMode(InterpolationModeBilinear);
        graphics.SetCompositingMode(CompositingModeSourceCopy);
        graphics.ResetTransform();
        return graphics.DrawImage(*source, Rect{x, y, width, height});
    }
    BitmapData sourceData;
    HRESULT hr = source->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &sourceData);
    if (FAILED(hr))
        return hr;
    BitmapData destinationData;
    // Only the target rectangle is locked, so Scan0 is its first pixel and Resample needs no x or
    // y. The stride is still the bitmap's and may be wider than the rectangle.
    const Rect area{x, y, width, height};
    hr = destination->LockBits(&area, ImageLockModeWrite, PixelFormat32bppARGB, &destinationData);
    if (SUCCEEDED(hr)) {
        Resample(static_cast<const std::uint32_t*>(sourceData.Scan0), sourceWidth, sourceHeight, sourceData.Stride,
                 static_cast<std::uint32_t*>(destinationData.Scan0), width, height, destinationData.Stride);
        hr = destination->UnlockBits(&destinationData);
    }
    // The source is unlocked also when the destination could not be locked; hr then still carries
    // that lock's error.
    source->UnlockBits(&sourceData);
    return hr;
}

void ImageResampler::Resample(const std::uint32_t* source, int sourceWidth, int sourceHeight, int sourceStride,
                              std::uint32_t* destination, int destinationWidth, int destinationHeight,
                              int destinationStride)
{
    std::lock_guard hold(lock_);
    // The span is worked out in 64 bits because the product of height and stride could overflow an
    // int before it was compared.
    if (sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0
        || destinationWidth < kSmallestFilteredSide || destinationHeight < kSmallestFilteredSide
        || sourceWidth < kSmallestFilteredSide || sourceHeight < kSmallestFilteredSide
        || std::int64_t{sourceHeight} * sourceStride > INT_MAX)
        return;
    const int kx = ReductionCount(sourceWidth, destinationWidth);
    const int ky = ReductionCount(sourceHeight, destinationHeight);
    const auto* filterSource = reinterpret_cast<const std::uint8_t*>(source);
    int filterWidth = sourceWidth;
    int filterHeight = sourceHeight;
    int filterStride = sourceStride;
    std::vector<std::uint32_t> reduced;
    if (kx > 0 || ky > 0) {
        // The shift drops a remainder: 1001 columns halved once give 500, and the last source
        // column is not read. The halved sides must still be at least 3 for the taps.
        filterWidth = sourceWidth >> kx;
        filterHeight = sourceHeight >> ky;
        filterStride = filterWidth * 4;
        try {
            reduced.resize(static_cast<std::size_t>(filterWidth) * static_cast<std::size_t>(filterHeight));
        } catch (const std::bad_alloc&) {
            return;
        }
        BoxReduce(source, sourceStride, kx, ky, reduced.data(), filterWidth, filterHeight);
        filterSource = reinterpret_cast<const std::uint8_t*>(reduced.data());
    }
    Filter(filterSource, filterWidth, filterHeight, filterStride, reinterpret_cast<std::uint8_t*>(destination),
           destinationWidth, destinationHeight, destinationStride);
}

// Each source row is filtered across once into filteredRows_ (one byte per channel, as
// the shift by 8 leaves it), then the destination rows combine three of those rows.
void ImageResampler::Filter(const std::uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride,
                            std::uint8_t* destination, int destinationWidth, int destinationHeight,
                            int destinationStride)
{
    const int filteredStride = destinationWidth * 4;
    // Checked before the resize, as the row offsets in the tap table are byte offsets into this
    // buffer.
    if (std::int64_t{filteredStride} * sourceHeight > INT_MAX)
        return;
    try {
        filteredRows_.resize(static_cast<std::size_t>(filteredStride) * static_cast<std::size_t>(sourceHeight));
        BuildResampleTaps(sourceWidth, destinationWidth, 4, &columns_);
        // The row taps step by whole filtered rows. With a destination 100 pixels wide a row takes
        // 400 bytes, so a tap starting at row 5 has offset 2000 and reads rows 5, 6 and 7.
        BuildResampleTaps(sourceHeight, destinationHeight, filteredStride, &rows_);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int y = 0; y < sourceHeight; ++y) {
        const std::uint8_t* row = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        std::uint8_t* out = filteredRows_.data() + static_cast<std::ptrdiff_t>(y) * filteredStride;
        for (int x = 0; x < destinationWidth; ++x)
            CombineTaps(row + columns_[static_cast<std::size_t>(x)].offset, 4, columns_[static_cast<std::size_t>(x)],
                        true, out + x * 4);
    }
    // Transparent pixels are skipped only in the pass across. Here they have already added nothing
    // to the filtered rows, so those are combined as they stand.
    for (int y = 0; y < destinationHeight; ++y) {
        const ResampleTap& tap = rows_[static_cast<std::size_t>(y)];
        const std::uint8_t* first = filteredRows_.data() + tap.offset;
        std::uint8_t* out = destination + static_cast<std::ptrdiff_t>(y) * destinationStride;
        for (int x = 0; x < destinationWidth; ++x)
            CombineTaps(first + x * 4, filteredStride, tap, false, out + x * 4);
    }
}
