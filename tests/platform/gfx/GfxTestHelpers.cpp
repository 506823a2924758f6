/*
 * Makes pictures with known pixels, has ffmpeg or libjpeg encode or decode them, and reads bitmaps
 * back for comparison, so the platform's own codecs are measured against independent ones. Pixels
 * travel as 0xAARRGGBB words in row order, and are turned into byte order only at the border to a
 * file or library. The same source picture underlies the ffmpeg files and the expected values, so
 * a change to it shifts the constants that tests check. A failed ffmpeg run or lock is reported as
 * false or an empty result.
 */
#include "GfxTestHelpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/com/MemoryStream.h"

#include <jpeglib.h>

namespace gfxtest {

// The top half holds four plain blocks 16 pixels wide, the bottom half a gradient in which each
// pixel tells its place: x = 10, y = 30 gives red 40 and green 150, or 0xFF289680. kWidth may be
// at most 64, or x / 16 runs past the four blocks, and y * 5 must stay below 256, or green spills
// into red.
std::vector<std::uint32_t> SourcePixels(bool withAlpha)
{
    constexpr std::uint32_t kBlocks[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (y < kHeight / 2)
                pixels.push_back(kBlocks[x / 16]);
            else
                pixels.push_back(0xFF000000u | (std::uint32_t(x * 4) << 16) | (std::uint32_t(y * 5) << 8) | 0x80u);
        }
    }
    if (withAlpha) {
        // kWidth + 1 is column 1 of row 1, so the half transparent and the invisible pixel both
        // lie inside the red block.
        pixels[kWidth + 1] = 0x80FF0000u;
        pixels[kWidth + 2] = 0x00000000u;
    }
    return pixels;
}

bool MakeWithFfmpeg(const TemporaryFolder& folder, bool withAlpha, const std::string& outputArguments,
                    const std::string& path)
{
    // The raw file has no header, so the pixel format and size must be given before -i and must
    // match the bytes written here: four a pixel with alpha, three without.
    const std::string raw = folder.File(withAlpha ? "source.rgba" : "source.rgb");
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t pixel : SourcePixels(withAlpha)) {
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 16));
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
        bytes.push_back(static_cast<std::uint8_t>(pixel));
        if (withAlpha)
            bytes.push_back(static_cast<std::uint8_t>(pixel >> 24));
    }
    WriteBytes(raw, bytes);
    return RunFfmpeg("-f rawvideo -pix_fmt " + std::string(withAlpha ? "rgba" : "rgb24") + " -s "
                     + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -i " + raw + " " + outputArguments
                     + " " + path);
}

std::vector<std::uint32_t> FfmpegPixels(const TemporaryFolder& folder, const std::string& path)
{
    const std::string raw = folder.File("reference.rgba");
    if (!RunFfmpeg("-i " + path + " -f rawvideo -pix_fmt rgba " + raw))
        return {};
    const std::vector<std::uint8_t> bytes = ReadBytes(raw);
    std::vector<std::uint32_t> pixels;
    // Bytes come as red, green, blue, alpha and are repacked, so FF 00 00 80 becomes 0x80FF0000.
    // An incomplete last pixel is dropped.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        pixels.push_back((std::uint32_t(bytes[i + 3]) << 24) | (std::uint32_t(bytes[i]) << 16)
                         | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2]);
    return pixels;
}

std::vector<std::uint8_t> EncodeJpegWithLibjpeg(const std::vector<std::uint32_t>& pixels, int width, int height,
                                                JpegKind kind)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler must be in place before the compressor is created. The standard one ends
    // the process on a fatal error instead of returning.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* output = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and replaces it as the data grows, so the pointer and size are
    // final only after jpeg_finish_compress. The caller frees it.
    jpeg_mem_dest(&info, &output, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    const bool cmyk = kind == JpegKind::Cmyk || kind == JpegKind::AdobeInvertedCmyk;
    info.input_components = kind == JpegKind::Gray ? 1 : cmyk ? 4 : 3;
    info.in_color_space = kind == JpegKind::Gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also overwrite the other
    // settings, so quality, progression and the Adobe marker have to come after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (kind == JpegKind::Progressive)
        jpeg_simple_progression(&info);
    // libjpeg marks every CMYK file as Adobe's; a plain CMYK file has no marker.
    if (kind == JpegKind::Cmyk)
        info.write_Adobe_marker = FALSE;
    jpeg_start_compress(&info, TRUE);
    // Four bytes a pixel is enough for the widest case, CMYK; the other kinds use less of the row.
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        unsigned char* out = row.data();
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = At(pixels, x, y, width);
            const unsigned r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            if (kind == JpegKind::Gray) {
                *out++ = static_cast<unsigned char>((r + g + b) / 3);
            } else if (cmyk) {
                // Inks without black; Adobe's files store every ink inverted.
                const bool inverted = kind == JpegKind::AdobeInvertedCmyk;
                // Red gives the inks 0, 255, 255, 0, and inverted 255, 0, 0, 255.
                for (unsigned ink : {255 - r, 255 - g, 255 - b, 0u})
                    *out++ = static_cast<unsigned char>(inverted ? 255 - ink : ink);
            } else {
                *out++ = static_cast<unsigned char>(r);
                *out++ = static_cast<unsigned char>(g);
                *out++ = static_cast<unsigned char>(b);
            }
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    // Finishing requires that all image_height rows have been written, and it flushes the last
    // bytes, so the copy below has to follow it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(output, output + size);
    std::free(output);
    return bytes;
}

std::vector<std::uint32_t> LockedPixels(Bitmap& bitmap)
{
    BitmapData data;
    // An empty result never equals a picture with pixels, so a failed lock shows up in the
    // caller's comparison.
    if (FAILED(bitmap.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data)))
        return {};
    std::vector<std::uint32_t> pixels;
    for (unsigned y = 0; y < data.Height; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(data.Scan0) + y * data.Stride);
        pixels.insert(pixels.end(), row, row + data.Width);
    }
    // Without this the bitmap would stay locked and refuse the next LockBits.
    bitmap.UnlockBits(&data);
    return pixels;
}

ComPtr<IStream> StreamOver(const std::vector<std::uint8_t>& bytes)
{
    ComPtr<IStream> stream;
    MemoryStream::Create(std::span<const BYTE>(bytes), &stream);
    return stream;
}

// The common CRC-32 as PNG chunks use it, lowest bit first, worked out bit by bit without a table.
// Empty input gives 0.
std::uint32_t Crc32(const std::uint8_t* data, size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Gives the largest difference in a single channel, alpha included, not the sum: 0xFFFF7F7F and
// 0xFFFF8080 are 1 apart. Two invisible pixels count as equal whatever their colour.
int ChannelDistance(std::uint32_t a, std::uint32_t b)
{
    if ((a >> 24) == 0 && (b >> 24) == 0)
        return 0;
    int distance = 0;
    // The channels become int before the subtraction, since an unsigned difference would wrap when
    // b is the larger.
    for (int shift = 0; shift < 32; shift += 8)
        distance = std::max(distance, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return distance;
}

} // namespace gfxtest
