#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gfx/ImageDecoder.h"

// The first frame of a GIF, placed in its logical screen and clipped to it. The rest
// of the screen and the transparent colour stay transparent.
namespace {

struct GifSource {
    std::span<const std::uint8_t> bytes;
    size_t position = 0;
};

int ReadGifBytes(GifFileType* gif, GifByteType* buffer, int count)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    const size_t available = source->bytes.size() - source->position;
    const size_t taken = std::min(available, static_cast<size_t>(std::max(count, 0)));
    std::memcpy(buffer, source->bytes.data() + source->position, taken);
    source->position += taken;
    return static_cast<int>(taken);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

constexpr int kNoTransparency = -1;

// LZW codes are at least 3 bits wide and none stands for more than 4,096 pixels, so
// the bytes after the image descriptor can fill no more pixels than this. A header
// that claims a larger screen is refused before its canvas is allocated.
std::int64_t MostPixelsFrom(size_t remainingBytes)
{
    constexpr std::int64_t kLongestCode = 4096;
    return (static_cast<std::int64_t>(remainingBytes) * 8 / 3 + 1) * kLongestCode;
}

// Reads records up to the first image descriptor; the transparent index comes from
// a graphic control extension before it.
HRESULT ReadToFirstImage(GifFileType* gif, int* transparentIndex)
{
    *transparentIndex = kNoTransparency;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK)
            return E_FAIL;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return DGifGetImageDesc(gif) == GIF_OK ? S_OK : E_FAIL;
        if (type != EXTENSION_RECORD_TYPE)
            return E_FAIL;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK)
            return E_FAIL;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            *transparentIndex = (block[1] & 0x01) ? block[4] : kNoTransparency;
        while (block) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK)
                return E_FAIL;
        }
    }
}

// Row order of an interlaced frame: four passes.
std::vector<int> FrameRowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
        return rows;
    }
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    return rows;
}

} // namespace

HRESULT DecodeGif(std::span<const std::uint8_t> bytes, SurfacePtr* surface)
{
    surface->reset();
    GifSource source{bytes};
    int error = 0;
    GifPtr gif(DGifOpen(&source, ReadGifBytes, &error));
    if (!gif)
        return E_FAIL;
    const int screenWidth = gif->SWidth;
    const int screenHeight = gif->SHeight;
    if (screenWidth < 1 || screenHeight < 1)
        return E_FAIL;
    if (!IsAllowedImageSize(screenWidth, screenHeight))
        return E_OUTOFMEMORY;
    int transparentIndex = kNoTransparency;
    if (HRESULT result = ReadToFirstImage(gif.get(), &transparentIndex); FAILED(result))
        return result;

    const GifImageDesc& frame = gif->Image;
    if (frame.Width < 1 || frame.Height < 1)
        return E_FAIL;
    if (!IsAllowedImageSize(frame.Width, frame.Height))
        return E_OUTOFMEMORY;
    const int left = std::max(frame.Left, 0);
    const int top = std::max(frame.Top, 0);
    const int right = std::min(frame.Left + frame.Width, screenWidth);
    const int bottom = std::min(frame.Top + frame.Height, screenHeight);
    if (left >= right || top >= bottom)
        return E_FAIL;
    const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colors || !colors->Colors)
        return E_FAIL;

    if (std::int64_t{screenWidth} * screenHeight > MostPixelsFrom(bytes.size() - source.position))
        return E_FAIL;

    const bool coversScreen = left == 0 && top == 0 && right == screenWidth && bottom == screenHeight;
    const bool withAlpha = transparentIndex != kNoTransparency || !coversScreen;
    SurfacePtr decoded;
    if (HRESULT result = CreateSurface(screenWidth, screenHeight, withAlpha, &decoded); FAILED(result))
        return result;

    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
    for (int frameRow : FrameRowOrder(frame.Height, frame.Interlace)) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK)
            return E_FAIL;
        const int y = frame.Top + frameRow;
        if (y < top || y >= bottom)
            continue;
        std::uint32_t* row = SurfaceRow(decoded.get(), y);
        for (int x = left; x < right; ++x) {
            const int index = line[static_cast<size_t>(x - frame.Left)];
            if (index == transparentIndex) {
                row[x] = 0;
            } else if (index < colors->ColorCount) {
                const GifColorType& color = colors->Colors[index];
                row[x] =
                    0xFF000000u | (std::uint32_t{color.Red} << 16) | (std::uint32_t{color.Green} << 8) | color.Blue;
            } else {
                row[x] = 0xFF000000u;
            }
        }
    }
    cairo_surface_mark_dirty(decoded.get());
    *surface = std::move(decoded);
    return S_OK;
}
