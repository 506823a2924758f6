#pragma once
// Pictures for the imaging tests, made at test time: the source picture, its files
// in every format through ffmpeg, JPEG variants through libjpeg, and reference
// pixels decoded by ffmpeg.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/gfx/Bitmap.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

namespace gfxtest {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

using test_support::ReadBytes;
using test_support::TemporaryFolder;
using test_support::WriteBytes;

// The source picture as straight 0xAARRGGBB words: four solid blocks (red, green,
// blue, white) over a gradient; opaque unless withAlpha, which makes pixel (1,1)
// half-transparent red and pixel (2,1) fully transparent.
std::vector<std::uint32_t> SourcePixels(bool withAlpha = false);
inline std::uint32_t At(const std::vector<std::uint32_t>& pixels, int x, int y, int width = kWidth)
{
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

using test_support::RunFfmpeg;
// Converts the source picture into a file through ffmpeg; the output arguments
// come before the output path ("-pix_fmt pal8").
bool MakeWithFfmpeg(const TemporaryFolder& folder, bool withAlpha, const std::string& outputArguments,
                    const std::string& path);
// The file's pixels as ffmpeg decodes them, as 0xAARRGGBB words.
std::vector<std::uint32_t> FfmpegPixels(const TemporaryFolder& folder, const std::string& path);

enum class JpegKind { Baseline, Progressive, Gray, Cmyk, AdobeInvertedCmyk };
std::vector<std::uint8_t> EncodeJpegWithLibjpeg(const std::vector<std::uint32_t>& pixels, int width, int height,
                                                JpegKind kind);

// The whole picture locked for reading, row by row.
std::vector<std::uint32_t> LockedPixels(Bitmap& bitmap);

ComPtr<IStream> StreamOver(const std::vector<std::uint8_t>& bytes);

// The CRC-32 of PNG chunks.
std::uint32_t Crc32(const std::uint8_t* data, size_t size);

// Largest difference of one colour channel (alpha included); pixels of alpha 0
// compare equal whatever their colour.
int ChannelDistance(std::uint32_t a, std::uint32_t b);

using test_support::StderrCapture;

} // namespace gfxtest
