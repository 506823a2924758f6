#include "common/ImageOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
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

Premultiplied Premultiply(std::uint32_t argb)
{
    const std::int64_t alpha = argb >> 24;
    return {alpha, ((argb >> 16) & 0xFF) * alpha, ((argb >> 8) & 0xFF) * alpha, (argb & 0xFF) * alpha};
}

// The averaged premultiplied sums (alpha, then colour x alpha) back to straight ARGB.
std::uint32_t Unpremultiply(const Premultiplied& sum, std::int64_t weight)
{
    const std::int64_t alpha = std::clamp<std::int64_t>((sum[0] + weight / 2) / weight, 0, 255);
    if (alpha == 0)
        return 0;
    std::uint32_t argb = static_cast<std::uint32_t>(alpha) << 24;
    // The colour is the alpha-weighted mean: the colour sums over the alpha sum.
    for (int channel = 1; channel < 4; ++channel) {
        const std::int64_t value = std::clamp<std::int64_t>((sum[channel] + sum[0] / 2) / sum[0], 0, 255);
        argb |= static_cast<std::uint32_t>(value) << (8 * (3 - channel));
    }
    return argb;
}

// The box filter over the source column for the destination row whose top edge maps to
// sourceStart (fixed point), covering step source rows.
std::uint32_t SampleColumn(const std::vector<Premultiplied>& column, std::int64_t sourceStart, std::int64_t step)
{
    const std::int64_t sourceEnd = sourceStart + step;
    const std::int64_t rows = static_cast<std::int64_t>(column.size());
    Premultiplied sum{};
    const std::int64_t first = sourceStart >> kFractionBits;
    const std::int64_t last = (sourceEnd - 1) >> kFractionBits;
    for (std::int64_t row = std::max<std::int64_t>(first, 0); row <= std::min(last, rows - 1); ++row) {
        const std::int64_t overlap =
            std::min(sourceEnd, (row + 1) << kFractionBits) - std::max(sourceStart, row << kFractionBits);
        for (int channel = 0; channel < 4; ++channel)
            sum[channel] += column[static_cast<size_t>(row)][channel] * overlap;
    }
    return Unpremultiply(sum, step);
}

} // namespace

HRESULT ImageOps::WarpColumns(Bitmap& source, Bitmap& destination, int width, int height, int firstColumn,
                              int endColumn, double top0, double bottom0, double top1, double bottom1)
{
    if (width < 1 || height < 1)
        return E_INVALIDARG;
    BitsLock sourceBits(source);
    HRESULT hr = sourceBits.Lock(width, height, ImageLockModeRead);
    if (FAILED(hr))
        return hr;
    BitsLock destinationBits(destination);
    if (FAILED(hr = destinationBits.Lock(width, height, ImageLockModeRead | ImageLockModeWrite)))
        return hr;
    try {
        std::vector<Premultiplied> column(static_cast<size_t>(height));
        const int span = endColumn - firstColumn - 1;
        for (int x = std::max(firstColumn, 0); x < std::min(endColumn, width); ++x) {
            const double t = span > 0 ? static_cast<double>(x - firstColumn) / span : 0.0;
            const double top = top0 + (top1 - top0) * t;
            const double bottom = bottom0 + (bottom1 - bottom0) * t;
            if (bottom <= top || bottom0 <= top0)
                continue;
            const std::int64_t step = std::max<std::int64_t>(
                std::llround((bottom0 - top0) / (bottom - top) * static_cast<double>(kOne)), kMinimumStep);
            for (int y = 0; y < height; ++y)
                column[static_cast<size_t>(y)] = Premultiply(sourceBits.At(x, y));
            const double firstRow = std::floor(top);
            const int rows = static_cast<int>(std::ceil(bottom) - firstRow) + 2;
            // Where the top edge of the first row lies in the source, in fixed point.
            const std::int64_t start =
                std::llround((top0 + (firstRow - top) * (bottom0 - top0) / (bottom - top)) * static_cast<double>(kOne));
            for (int i = 0; i < rows; ++i) {
                const int y = static_cast<int>(firstRow) + i;
                if (y < 0)
                    continue;
                if (y >= height)
                    break;
                destinationBits.At(x, y) = SampleColumn(column, start + step * i, step);
            }
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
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
