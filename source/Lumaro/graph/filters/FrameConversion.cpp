/*
 * Turns the format block and raw bytes of a video sample into packed pixels and a display size.
 * GeometryOf reads size and aspect from the format block, ConvertYv12 uses that size to find the
 * planes and write pixels, IsBlankFrame judges such pixels, and SizeForAspect turns the aspect
 * into a target size. Between calls nothing is kept except one constant table set, built on first
 * use.
 */
#include "Lumaro/graph/filters/FrameConversion.h"

#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {
struct ConversionTables {
    std::array<int, 256> luma;
    std::array<int, 256> blueFromU;
    std::array<int, 256> greenFromU;
    std::array<int, 256> greenFromV;
    std::array<int, 256> redFromV;
};

const ConversionTables& Yv12Tables()
{
    static const ConversionTables tables = [] {
        ConversionTables t{};
        for (int i = 0; i < 256; ++i) {
            // Luma 16 is black and gives 0; luma 235 gives 298 * 219 = 65262, which ClampToByte
            // shifts down to 254.
            t.luma[i] = 298 * (i - 16);
            t.blueFromU[i] = 517 * (i - 128);
            t.greenFromU[i] = 100 * (i - 128);
            t.greenFromV[i] = 208 * (i - 128);
            t.redFromV[i] = 409 * (i - 128);
        }
        return t;
    }();
    return tables;
}

BYTE ClampToByte(int value)
{
    // The shift removes the tables' scale of 256, and the clamp is needed because sums leave the
    // byte range: luma 255 with neutral chroma gives 71222 >> 8 = 278, stored as 255.
    return static_cast<BYTE>(std::clamp(value >> 8, 0, 255));
}

void GeometryFromRect(const RECT& rect, const BITMAPINFOHEADER& header, FrameGeometry* geometry)
{
    const LONG rectWidth = rect.right - rect.left;
    const LONG rectHeight = rect.bottom - rect.top;
    if (rectWidth != 0 && rectHeight != 0) {
        geometry->width = rectWidth;
        geometry->height = rectHeight;
    } else {
        geometry->width = header.biWidth;
        geometry->height = header.biHeight;
    }
}
}

FrameGeometry GeometryOf(const AM_MEDIA_TYPE& type)
{
    FrameGeometry geometry;
    if (type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_MPEGVideo) {
        // An MPEG-1 format block begins with a VIDEOINFOHEADER, so the cast holds for it once the
        // block is known to be that large.
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        if (type.formattype == FORMAT_VideoInfo)
            info = VideoInfoOf(type);
        else if (!type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER))
            info = nullptr;
        if (!info)
            return {};
        GeometryFromRect(info->rcSource, info->bmiHeader, &geometry);
        const LONG rectWidth = info->rcSource.right - info->rcSource.left;
        const LONG rectHeight = info->rcSource.bottom - info->rcSource.top;
        float ratio = rectHeight != 0 ? std::abs(static_cast<float>(rectWidth) / static_cast<float>(rectHeight)) : 0;
        if (ratio == 0 && info->bmiHeader.biHeight != 0)
            ratio =
                std::abs(static_cast<float>(info->bmiHeader.biWidth) / static_cast<float>(info->bmiHeader.biHeight));
        geometry.aspect = ratio;
        return geometry;
    }
    if (type.formattype == FORMAT_VideoInfo2 || type.formattype == FORMAT_MPEG2Video) {
        const VIDEOINFOHEADER2* info = nullptr;
        if (type.formattype == FORMAT_VideoInfo2) {
            info = VideoInfo2Of(type);
        } else if (const MPEG2VIDEOINFO* mpeg2 = Mpeg2VideoInfoOf(type)) {
            info = &mpeg2->hdr;
        }
        if (!info)
            return {};
        GeometryFromRect(info->rcSource, info->bmiHeader, &geometry);
        // With a zero denominator the aspect stays 0, for which SizeForAspect leaves the size as
        // it is.
        if (info->dwPictAspectRatioY != 0)
            geometry.aspect =
                static_cast<float>(info->dwPictAspectRatioX) / static_cast<float>(info->dwPictAspectRatioY);
        return geometry;
    }
    return {};
}

bool ConvertYv12(std::span<const BYTE> frame, LONG width, LONG height, std::vector<BYTE>* pixels)
{
    if (width <= 0 || height == 0)
        return false;
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(std::abs(height));
    const size_t chromaWidth = (w + 1) / 2;
    const size_t chromaHeight = (h + 1) / 2;
    const size_t lumaSize = w * h;
    const size_t chromaSize = chromaWidth * chromaHeight;
    // The planes are taken as packed without row padding: 5 by 3 needs 15 luma bytes and two
    // chroma planes of 3 * 2, so 27 in total.
    if (frame.size() < lumaSize + 2 * chromaSize)
        return false;
    const BYTE* yPlane = frame.data();
    const BYTE* vPlane = yPlane + lumaSize;
    const BYTE* uPlane = vPlane + chromaSize;
    // The buffer grows but never shrinks, so after a smaller frame its size says nothing about the
    // picture; callers must count width * height * 4 bytes.
    if (pixels->size() < w * h * 4)
        pixels->resize(w * h * 4);
    const ConversionTables& t = Yv12Tables();
    for (size_t row = 0; row < h; ++row) {
        const size_t sourceRow = height > 0 ? row : h - 1 - row;
        const BYTE* yRow = yPlane + sourceRow * w;
        const BYTE* uRow = uPlane + (sourceRow / 2) * chromaWidth;
        const BYTE* vRow = vPlane + (sourceRow / 2) * chromaWidth;
        BYTE* out = pixels->data() + row * w * 4;
        for (size_t column = 0; column < w; ++column) {
            const int c = t.luma[yRow[column]];
            const BYTE u = uRow[column / 2];
            const BYTE v = vRow[column / 2];
            out[column * 4 + 0] = ClampToByte(c + t.blueFromU[u]);
            out[column * 4 + 1] = ClampToByte(c - t.greenFromU[u] - t.greenFromV[v]);
            out[column * 4 + 2] = ClampToByte(c + t.redFromV[v]);
            out[column * 4 + 3] = 0;
        }
    }
    return true;
}

bool IsBlankFrame(std::span<const BYTE> pixels)
{
    const size_t count = pixels.size() / 4;
    if (count == 0)
        return true;
    double sum[3] = {};
    double squares[3] = {};
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double value = pixels[i * 4 + c];
            sum[c] += value;
            squares[c] += value * value;
        }
    }
    double meanSquares = 0;
    double deviations = 0;
    for (int c = 0; c < 3; ++c) {
        const double mean = sum[c] / static_cast<double>(count);
        meanSquares += mean * mean;
        // Variance as the mean of the squares minus the square of the mean, which needs one pass
        // over the pixels.
        deviations += squares[c] / static_cast<double>(count) - mean * mean;
    }
    // A uniform grey of 7 gives 3 * 49 = 147 and counts as blank; a uniform grey of 8 gives 192
    // and does not.
    return meanSquares <= 180 && deviations <= 2000;
}

PictureSize SizeForAspect(int width, int height, float aspect)
{
    if (aspect <= 0)
        return {width, height};
    int targetWidth = width;
    // The width is kept if the matching height fits: 720 by 576 at 16:9 becomes 720 by 405. At
    // aspect 1 the height would be 720, so the height is kept instead and the result is 576 by
    // 576.
    auto targetHeight = static_cast<int>(std::lround(width / aspect));
    if (targetHeight > height) {
        targetHeight = height;
        targetWidth = static_cast<int>(std::lround(height * aspect));
    }
    return {targetWidth, targetHeight};
}
