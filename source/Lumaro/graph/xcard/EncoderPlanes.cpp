/*
 * Turns one input picture into the planar 4:2:0 planes the encoder reads. Allocate fixes the
 * strides and sizes, and Convert and Flip then work inside those planes without bounds checks, so
 * Allocate has to succeed first and the picture must fit in its macroblocks. Convert copies planar
 * input, splits and averages packed 4:2:2, or computes luma and chroma from RGB. Flip is a
 * separate step on the converted planes.
 */
#include "Lumaro/graph/xcard/EncoderPlanes.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Byte offsets inside the 4-byte group that holds two pixels: their two luma samples and the U and
// V they share.
struct PackedOffsets {
    int y0;
    int y1;
    int u;
    int v;
};

PackedOffsets OffsetsOf(EncoderInputLayout layout)
{
    switch (layout) {
    case EncoderInputLayout::Uyvy:
        return {1, 3, 0, 2};
    case EncoderInputLayout::Yvyu:
        return {0, 2, 3, 1};
    default:
        return {0, 2, 1, 3};
    }
}

// Source rows are packed at width bytes while plane rows lie stride bytes apart, so stride must be
// at least width. Bytes from width to stride keep their old values.
void CopyPlane(const std::uint8_t* source, int width, int rows, std::uint8_t* plane, int stride)
{
    for (int row = 0; row < rows; ++row)
        std::memcpy(plane + static_cast<std::size_t>(row) * stride, source + static_cast<std::size_t>(row) * width,
                    static_cast<std::size_t>(width));
}

// Swaps whole rows, padding columns included, from the outside in. With an odd count the middle
// row stays: of 5 rows, 0 trades with 4 and 1 with 3.
void FlipRows(std::uint8_t* plane, int stride, int rows)
{
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(plane + static_cast<std::size_t>(top) * stride,
                         plane + static_cast<std::size_t>(top) * stride + stride,
                         plane + static_cast<std::size_t>(bottom) * stride);
}
} // namespace

// For example, 45 x 36 macroblocks give a 720 x 576 luma plane and 360 x 288 chroma planes. The
// strides and row counts are set before memory is requested, so they hold the new values after a
// failure too.
bool EncoderPlanes::Allocate(int mbWidth, int mbHeight)
{
    lumaStride = 16 * mbWidth;
    lumaRows = 16 * mbHeight;
    chromaStride = 8 * mbWidth;
    chromaRows = 8 * mbHeight;
    try {
        y.assign(static_cast<std::size_t>(lumaStride) * lumaRows, 0);
        u.assign(static_cast<std::size_t>(chromaStride) * chromaRows, 0);
        v.assign(static_cast<std::size_t>(chromaStride) * chromaRows, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void EncoderPlanes::Free()
{
    y = {};
    u = {};
    v = {};
}

std::size_t EncoderPlanes::PictureBytes(EncoderInputLayout layout, int width, int height)
{
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    switch (layout) {
    case EncoderInputLayout::Yv12:
    case EncoderInputLayout::I420:
        // Chroma sizes round up: 5 x 5 pixels take 25 + 2 * 3 * 3 = 43 bytes.
        return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    case EncoderInputLayout::Rgb32:
        return w * h * 4;
    case EncoderInputLayout::Rgb24:
        // Rows round up to a multiple of 4 bytes: 5 pixels are 15 bytes, stored as 16.
        return ((w * 3 + 3) & ~std::size_t{3}) * h;
    default:
        return w * h * 2;
    }
}

void EncoderPlanes::Convert(const std::uint8_t* picture, EncoderInputLayout layout, int width, int height)
{
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    switch (layout) {
    case EncoderInputLayout::Yv12:
    case EncoderInputLayout::I420: {
        const std::uint8_t* first = picture + static_cast<std::size_t>(width) * height;
        const std::uint8_t* second = first + static_cast<std::size_t>(chromaWidth) * chromaHeight;
        const bool vFirst = layout == EncoderInputLayout::Yv12;
        CopyPlane(picture, width, height, y.data(), lumaStride);
        CopyPlane(vFirst ? second : first, chromaWidth, chromaHeight, u.data(), chromaStride);
        CopyPlane(vFirst ? first : second, chromaWidth, chromaHeight, v.data(), chromaStride);
        return;
    }
    case EncoderInputLayout::Yuy2:
    case EncoderInputLayout::Uyvy:
    case EncoderInputLayout::Yvyu: {
        // Each chroma sample is the truncating average of two consecutive lines.
        const PackedOffsets at = OffsetsOf(layout);
        const std::size_t pitch = static_cast<std::size_t>(width) * 2;
        for (int row = 0; row < height; row += 2) {
            const std::uint8_t* upper = picture + row * pitch;
            // The last line of an odd height pairs with itself, so its chroma passes unchanged and
            // nothing is read past the picture.
            const std::uint8_t* lower = row + 1 < height ? upper + pitch : upper;
            std::uint8_t* lumaUpper = y.data() + static_cast<std::size_t>(row) * lumaStride;
            std::uint8_t* lumaLower = lumaUpper + lumaStride;
            std::uint8_t* uRow = u.data() + static_cast<std::size_t>(row / 2) * chromaStride;
            std::uint8_t* vRow = v.data() + static_cast<std::size_t>(row / 2) * chromaStride;
            for (int pair = 0; pair < width / 2; ++pair) {
                const std::uint8_t* a = upper + pair * 4;
                const std::uint8_t* b = lower + pair * 4;
                lumaUpper[2 * pair] = a[at.y0];
                lumaUpper[2 * pair + 1] = a[at.y1];
                if (row + 1 < height) {
                    lumaLower[2 * pair] = b[at.y0];
                    lumaLower[2 * pair + 1] = b[at.y1];
                }
                uRow[pair] = static_cast<std::uint8_t>((a[at.u] + b[at.u]) >> 1);
                vRow[pair] = static_cast<std::uint8_t>((a[at.v] + b[at.v]) >> 1);
            }
        }
        return;
    }
    case EncoderInputLayout::Rgb32:
    case EncoderInputLayout::Rgb24: {
        const int bytes = layout == EncoderInputLayout::Rgb32 ? 4 : 3;
        const std::size_t pitch = (static_cast<std::size_t>(width) * bytes + 3) & ~std::size_t{3};
        // Picture row r is stored at row height - 1 - r.
        auto pixel = [&](int x, int row) {
            return picture + static_cast<std::size_t>(height - 1 - row) * pitch + static_cast<std::size_t>(x) * bytes;
        };
        for (int row = 0; row < height; row += 2) {
            for (int x = 0; x < width; x += 2) {
                int uSum = 0;
                int vSum = 0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        // A picture of odd size repeats its last column or row.
                        const int px = std::min(x + dx, width - 1);
                        const int py = std::min(row + dy, height - 1);
                        const std::uint8_t* p = pixel(px, py);
                        const int b = p[0], g = p[1], r = p[2];
                        // White gives (56,100 >> 8) + 16 = 235 and black gives 16. On an odd edge
                        // the repeated pixel writes the same value again.
                        y[static_cast<std::size_t>(py) * lumaStride + px] =
                            static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b) >> 8) + 16);
                        // The weights of each sum cancel out for grey, which therefore ends at
                        // 128.
                        uSum += 112 * b - 74 * g - 38 * r;
                        vSum += 112 * r - 94 * g - 18 * b;
                    }
                }
                const std::size_t chroma = static_cast<std::size_t>(row / 2) * chromaStride + x / 2;
                // Four pixels with weights in 1/256 make the divisor 4 * 256 = 1,024. Pure blue
                // sums to 114,240, giving U = 128 + 111 = 239.
                u[chroma] = static_cast<std::uint8_t>(128 + (uSum >> 10));
                v[chroma] = static_cast<std::uint8_t>(128 + (vSum >> 10));
            }
        }
        return;
    }
    }
}

// Takes the picture height, not lumaRows: only the picture's rows trade places, and padding rows
// below them stay at the bottom.
void EncoderPlanes::Flip(int height)
{
    FlipRows(y.data(), lumaStride, height);
    FlipRows(u.data(), chromaStride, (height + 1) / 2);
    FlipRows(v.data(), chromaStride, (height + 1) / 2);
}
