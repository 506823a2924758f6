#include "common/ImageOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "platform/com/Stream.h"
#include "platform/gfx/Bitmap.h"

namespace {

// Source positions in 24-bit fixed point.
constexpr int kFractionBits = 24;
constexpr std::int64_t kOne = std::int64_t{1} << kFractionBits;
// The smallest step of source rows per destination row: 1/256.
constexpr std::int64_t kMinimumStep = kOne / 256;

using Premultiplied = std::array<std::int64_t, 4>;

// Holds a lock and releases it on every path.
class BitsLock {
public:
    explicit BitsLock(Bitmap& bitmap) : bitmap_(bitmap) {}
    ~BitsLock()
    {
        if (locked_)
            bitmap_.UnlockBits(&data_);
    }
    BitsLock(const BitsLock&) = delete;
    BitsLock& operator=(const BitsLock&) = delete;

    HRESULT Lock(int width, int height, unsigned flags)
    {
        const Rect area{0, 0, width, height};
        const HRESULT hr = bitmap_.LockBits(&area, flags, PixelFormat32bppARGB, &data_);
        locked_ = SUCCEEDED(hr);
        return hr;
    }
    std::uint32_t& At(int x, int y)
    {
        return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data_.Scan0)
                                                + static_cast<std::ptrdiff_t>(y) * data_.Stride)[x];
    }

private:
    Bitmap& bitmap_;
    BitmapData data_;
    bool locked_ = false;
};

// n / d rounded down, for 0 <= n and 0 < d whose quotient is small (a channel value):
// the reciprocal gives the quotient within one, which the integer check corrects, so
// the result is the integer division's at the cost of a multiplication.
std::int64_t Quotient(std::int64_t n, std::int64_t d, double reciprocal)
{
    std::int64_t q = static_cast<std::int64_t>(static_cast<double>(n) * reciprocal);
    if (q * d > n)
        --q;
    else if ((q + 1) * d <= n)
        ++q;
    return q;
}

Premultiplied Premultiply(std::uint32_t argb)
{
    const std::int64_t alpha = argb >> 24;
    return {alpha, ((argb >> 16) & 0xFF) * alpha, ((argb >> 8) & 0xFF) * alpha, (argb & 0xFF) * alpha};
}

// The reciprocals a column's spans divide by: its step, and the alpha sum of a span
// that is opaque throughout (255 x step).
struct SpanReciprocals {
    double perStep = 0;
    double perOpaqueSum = 0;
};

// The averaged premultiplied sums (alpha, then colour x alpha) back to straight ARGB. An
// opaque span averages to alpha 255, the rounded quotient of its alpha sum, and its
// colour sums divide by the column's opaque sum, whose reciprocal is made once.
std::uint32_t Unpremultiply(const Premultiplied& sum, std::int64_t weight, const SpanReciprocals& reciprocals)
{
    const bool opaque = sum[0] == 255 * weight;
    const std::int64_t alpha =
        opaque ? 255 : std::clamp<std::int64_t>(Quotient(sum[0] + weight / 2, weight, reciprocals.perStep), 0, 255);
    if (alpha == 0)
        return 0;
    std::uint32_t argb = static_cast<std::uint32_t>(alpha) << 24;
    // The colour is the alpha-weighted mean: the colour sums over the alpha sum.
    const double perAlpha = opaque ? reciprocals.perOpaqueSum : 1.0 / static_cast<double>(sum[0]);
    for (int channel = 1; channel < 4; ++channel) {
        const std::int64_t value =
            std::clamp<std::int64_t>(Quotient(sum[channel] + sum[0] / 2, sum[0], perAlpha), 0, 255);
        argb |= static_cast<std::uint32_t>(value) << (8 * (3 - channel));
    }
    return argb;
}

// The box filter over the source column (straight ARGB) for the destination row whose
// top edge maps to sourceStart (fixed point), covering step source rows. A span of one
// colour that lies wholly inside the column averages to that colour.
std::uint32_t SampleColumn(std::span<const std::uint32_t> column, std::int64_t sourceStart, std::int64_t step,
                           const SpanReciprocals& reciprocals)
{
    const std::int64_t sourceEnd = sourceStart + step;
    const std::int64_t rows = static_cast<std::int64_t>(column.size());
    const std::int64_t first = sourceStart >> kFractionBits;
    const std::int64_t last = (sourceEnd - 1) >> kFractionBits;
    if (first >= 0 && last < rows) {
        const std::uint32_t argb = column[static_cast<size_t>(first)];
        bool uniform = true;
        for (std::int64_t row = first + 1; row <= last && uniform; ++row)
            uniform = column[static_cast<size_t>(row)] == argb;
        if (uniform)
            return argb >> 24 == 0 ? 0 : argb;
    }
    Premultiplied sum{};
    for (std::int64_t row = std::max<std::int64_t>(first, 0); row <= std::min(last, rows - 1); ++row) {
        const std::int64_t overlap =
            std::min(sourceEnd, (row + 1) << kFractionBits) - std::max(sourceStart, row << kFractionBits);
        const Premultiplied pixel = Premultiply(column[static_cast<size_t>(row)]);
        for (int channel = 0; channel < 4; ++channel)
            sum[channel] += pixel[channel] * overlap;
    }
    return Unpremultiply(sum, step, reciprocals);
}

// Reads and writes a bitmap's pixels in place as straight ARGB, converting as a lock of
// the bitmap would, without copying the whole bitmap.
class DirectPixels {
public:
    explicit DirectPixels(const Bitmap& bitmap)
            : surface_(bitmap.Surface()),
              opaque_(bitmap.GetPixelFormat() == PixelFormat24bppRGB)
    {
        cairo_surface_flush(surface_);
        data_ = cairo_image_surface_get_data(surface_);
        stride_ = cairo_image_surface_get_stride(surface_);
    }
    std::uint32_t Read(int x, int y) const { return StraightFromStored(Row(y)[x], opaque_); }
    void Write(int x, int y, std::uint32_t argb) const { Row(y)[x] = StoredFromStraight(argb, opaque_); }
    void MarkDirty(int width, int height) const { cairo_surface_mark_dirty_rectangle(surface_, 0, 0, width, height); }

private:
    std::uint32_t* Row(int y) const
    {
        return reinterpret_cast<std::uint32_t*>(data_ + static_cast<std::ptrdiff_t>(y) * stride_);
    }

    cairo_surface_t* surface_;
    bool opaque_;
    unsigned char* data_ = nullptr;
    int stride_ = 0;
};

// How one column is resampled: the destination rows [first, end) and, in fixed point,
// the source position of the first one's top edge and the source rows per row.
struct ColumnWarp {
    int first = 0;
    int end = 0;
    std::int64_t start = 0;
    std::int64_t step = 0;
    SpanReciprocals reciprocals;
};

ColumnWarp PlanColumn(int x, int height, int firstColumn, int endColumn, double top0, double bottom0, double top1,
                      double bottom1)
{
    ColumnWarp plan;
    const int span = endColumn - firstColumn - 1;
    const double t = span > 0 ? static_cast<double>(x - firstColumn) / span : 0.0;
    const double top = top0 + (top1 - top0) * t;
    const double bottom = bottom0 + (bottom1 - bottom0) * t;
    if (bottom <= top || bottom0 <= top0)
        return plan;
    plan.step = std::max<std::int64_t>(std::llround((bottom0 - top0) / (bottom - top) * static_cast<double>(kOne)),
                                       kMinimumStep);
    plan.reciprocals = {1.0 / static_cast<double>(plan.step), 1.0 / (255.0 * static_cast<double>(plan.step))};
    const double firstRow = std::floor(top);
    const int rows = static_cast<int>(std::ceil(bottom) - firstRow) + 2;
    // Where the top edge of the first row lies in the source, in fixed point.
    plan.start =
        std::llround((top0 + (firstRow - top) * (bottom0 - top0) / (bottom - top)) * static_cast<double>(kOne));
    // Rows above the bitmap are skipped, not moved: the start stays that of firstRow.
    plan.first = static_cast<int>(firstRow);
    plan.end = std::min(plan.first + rows, height);
    return plan;
}

} // namespace

HRESULT ImageOps::WarpColumns(Bitmap& source, Bitmap& destination, int width, int height, int firstColumn,
                              int endColumn, double top0, double bottom0, double top1, double bottom1)
{
    if (width < 1 || height < 1)
        return E_INVALIDARG;
    // The checks a lock of each bitmap for the warp's area would make; the pixels are then
    // read and written in place.
    for (const Bitmap* bitmap : {&source, &destination}) {
        if (width > bitmap->GetWidth() || height > bitmap->GetHeight())
            return E_INVALIDARG;
        if (bitmap->IsLocked())
            return E_FAIL;
    }
    if (&source == &destination)
        return E_FAIL;
    const DirectPixels sourcePixels(source);
    const DirectPixels destinationPixels(destination);
    // Columns go in bands, each read and written row by row: a column at a time would
    // touch a cache line per pixel. A band's columns stay small enough for the first
    // level cache: the premultiplied form of a pixel is made where the filter needs it.
    constexpr int kBand = 16;
    const int begin = std::max(firstColumn, 0);
    const int end = std::min(endColumn, width);
    try {
        std::vector<std::uint32_t> columns(static_cast<size_t>(kBand) * static_cast<size_t>(height));
        std::vector<std::uint32_t> warped(static_cast<size_t>(kBand) * static_cast<size_t>(height));
        ColumnWarp plans[kBand];
        for (int band = begin; band < end; band += kBand) {
            const int count = std::min(kBand, end - band);
            for (int y = 0; y < height; ++y) {
                for (int i = 0; i < count; ++i)
                    columns[static_cast<size_t>(i) * height + y] = sourcePixels.Read(band + i, y);
            }
            for (int i = 0; i < count; ++i) {
                ColumnWarp& plan = plans[i];
                plan = PlanColumn(band + i, height, firstColumn, endColumn, top0, bottom0, top1, bottom1);
                const std::span<const std::uint32_t> column(&columns[static_cast<size_t>(i) * height],
                                                            static_cast<size_t>(height));
                for (int y = std::max(plan.first, 0); y < plan.end; ++y)
                    warped[static_cast<size_t>(i) * height + y] =
                        SampleColumn(column, plan.start + plan.step * (y - plan.first), plan.step, plan.reciprocals);
            }
            for (int y = 0; y < height; ++y) {
                for (int i = 0; i < count; ++i) {
                    if (y >= plans[i].first && y < plans[i].end)
                        destinationPixels.Write(band + i, y, warped[static_cast<size_t>(i) * height + y]);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    destinationPixels.MarkDirty(width, height);
    return S_OK;
}

std::unique_ptr<Bitmap> ImageOps::DecodeBitmap(IStream* stream, const DecodeOptions& options)
{
    if (!stream || FAILED(stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr)))
        return nullptr;
    std::unique_ptr<Bitmap> bitmap;
    if (FAILED(Bitmap::FromStream(stream, &bitmap, options)))
        return nullptr;
    return bitmap;
}

HRESULT ImageOps::LockBits(Bitmap& source, Bitmap& target, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0)
        return S_OK;
    BitsLock from(source);
    HRESULT hr = from.Lock(width, height, ImageLockModeRead);
    if (FAILED(hr))
        return hr;
    BitmapData to{};
    const Rect area{x, y, width, height};
    hr = target.LockBits(&area, ImageLockModeWrite, PixelFormat32bppARGB, &to);
    if (FAILED(hr))
        return hr;
    for (int row = 0; row < height; ++row)
        std::memcpy(static_cast<std::uint8_t*>(to.Scan0) + static_cast<std::ptrdiff_t>(row) * to.Stride,
                    &from.At(0, row), static_cast<size_t>(width) * 4);
    return target.UnlockBits(&to);
}

LONG ImageOps::GetPropertyInt(const Bitmap& image, PROPID id)
{
    unsigned size = 0;
    if (FAILED(image.GetPropertyItemSize(id, &size)) || size < sizeof(PropertyItem))
        return 0;
    std::vector<std::uint8_t> block(size);
    auto* item = reinterpret_cast<PropertyItem*>(block.data());
    if (FAILED(image.GetPropertyItem(id, size, item)) || !item->value)
        return 0;
    const auto* value = static_cast<const std::uint8_t*>(item->value);
    switch (item->type) {
    case 1:
        return item->length >= 1 ? value[0] : 0;
    case PropertyTagTypeShort: {
        std::uint16_t v = 0;
        if (item->length >= sizeof v)
            std::memcpy(&v, value, sizeof v);
        return v;
    }
    case PropertyTagTypeLong:
    case 9: {
        std::int32_t v = 0;
        if (item->length >= sizeof v)
            std::memcpy(&v, value, sizeof v);
        return v;
    }
    default:
        return 0;
    }
}
