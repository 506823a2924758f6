/*
 * Reads GIF data from memory through giflib, first as a table of frames and then as pixels drawn
 * on a shared canvas. ReadTable walks the file once, skipping the compressed data. Compose reopens
 * the same bytes, passes over the frames already on the canvas and draws the rest in order,
 * applying each frame's disposal just before the next is drawn. The canvas, composed_ and
 * beforeComposed_ describe one state together, so an animation must be given the same canvas on
 * every call.
 */
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/gfx/GifAnimation.h"
#include "platform/gfx/ImageDecoder.h"

namespace {

struct GifSource {
    std::span<const std::uint8_t> bytes;
    size_t position = 0;
};

// Copies what is left when giflib asks for more than remains. The short count is how giflib learns
// that the data has ended.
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
constexpr int kDisposeBackground = 2;
constexpr int kDisposePrevious = 3;

// LZW codes are at least 3 bits wide and none stands for more than 4,096 pixels, so
// the bytes after the image descriptor can fill no more pixels than this. A header
// that claims a larger screen is refused before its canvas is allocated.
std::int64_t MostPixelsFrom(size_t remainingBytes)
{
    constexpr std::int64_t kLongestCode = 4096;
    // The added code makes up for the division rounding down: 10 bytes hold 80 bits, so 26 + 1
    // codes and at most 110,592 pixels.
    return (static_cast<std::int64_t>(remainingBytes) * 8 / 3 + 1) * kLongestCode;
}

// giflib keeps a copy of every image descriptor (with its colour table) it reads; the
// frame table replaces them, so a file of many small frames costs only its table.
void ForgetSavedImages(GifFileType* gif)
{
    GifFreeSavedImages(gif);
    // The count goes back to zero with the freed array, since giflib uses it as the index at which
    // to store the next descriptor.
    gif->ImageCount = 0;
}

// Walks the records to the next image descriptor and reads it, noting what the
// extensions before it say; *found stays false at the end of the file. E_FAIL for a
// damaged record.
HRESULT NextImage(GifFileType* gif, GifFrameInfo* frame, unsigned* loopCount, bool* found)
{
    *found = false;
    *frame = GifFrameInfo{};
    bool netscapeBlock = false;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK)
            return E_FAIL;
        if (type == TERMINATE_RECORD_TYPE)
            return S_OK;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK)
                return E_FAIL;
            *found = true;
            return S_OK;
        }
        if (type != EXTENSION_RECORD_TYPE)
            return E_FAIL;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) != GIF_OK)
            return E_FAIL;
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            // block[0] is the block's length, so the data starts at block[1]. A flags byte of 0x09
            // gives disposal 2 and a transparent index, and delay bytes 0A 00 give 10.
            frame->disposal = (block[1] >> 2) & 0x07;
            frame->delay = static_cast<unsigned>(block[2] | (block[3] << 8));
            frame->transparentIndex = (block[1] & 0x01) ? block[4] : kNoTransparency;
        }
        // Set anew for each extension, so only the sub-blocks directly behind the NETSCAPE name
        // can change the loop count.
        netscapeBlock = code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11
            && std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0;
        // Reads on until giflib returns a null block, even when the contents are of no interest:
        // the next record type can only be read once the extension is used up.
        while (block) {
            if (DGifGetExtensionNext(gif, &block) != GIF_OK)
                return E_FAIL;
            // The loop sub-block holds at least three bytes: the number 1, then the count with its
            // low byte first, so 05 00 means 5. Clearing the flag makes the first such block
            // count.
            if (netscapeBlock && block && block[0] >= 3 && block[1] == 1) {
                *loopCount = static_cast<unsigned>(block[2] | (block[3] << 8));
                netscapeBlock = false;
            }
        }
    }
}

// Passes over the compressed blocks without unpacking them. It must follow NextImage directly, and
// leaves the reader at the next record.
HRESULT SkipImageData(GifFileType* gif)
{
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) != GIF_OK)
        return E_FAIL;
    while (block) {
        if (DGifGetCodeNext(gif, &block) != GIF_OK)
            return E_FAIL;
    }
    return S_OK;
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
    // Entry n of the result is the frame row that the n-th decoded line belongs to. For height 10
    // the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    constexpr int kStart[] = {0, 4, 2, 1};
    constexpr int kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < height; y += kStep[pass])
            rows.push_back(y);
    return rows;
}

// Right and bottom are exclusive, so right - left is the width.
struct ScreenArea {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool IsEmpty() const { return left >= right || top >= bottom; }
};

// Cuts the frame to the screen: left 90 and width 20 on a screen 100 wide give columns 90 to 99. A
// frame wholly outside gives an area for which IsEmpty is true.
ScreenArea VisibleArea(const GifFrameInfo& frame, int screenWidth, int screenHeight)
{
    return ScreenArea{std::max(frame.left, 0), std::max(frame.top, 0), std::min(frame.left + frame.width, screenWidth),
                      std::min(frame.top + frame.height, screenHeight)};
}

// Decodes the frame whose descriptor giflib has just read onto the canvas; its
// transparent pixels leave the canvas as it is.
HRESULT DrawFrame(GifFileType* gif, const GifFrameInfo& frame, cairo_surface_t* canvas)
{
    const ScreenArea area =
        VisibleArea(frame, cairo_image_surface_get_width(canvas), cairo_image_surface_get_height(canvas));
    // A frame's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* colors = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (!colors || !colors->Colors)
        return E_FAIL;
    std::vector<GifPixelType> line(static_cast<size_t>(frame.width));
    for (int frameRow : FrameRowOrder(frame.height, gif->Image.Interlace)) {
        // Lines outside the screen are decoded too, because the compressed data is one continuous
        // stream and the next record starts only after its end.
        if (DGifGetLine(gif, line.data(), frame.width) != GIF_OK)
            return E_FAIL;
        const int y = frame.top + frameRow;
        if (y < area.top || y >= area.bottom)
            continue;
        std::uint32_t* row = SurfaceRow(canvas, y);
        for (int x = area.left; x < area.right; ++x) {
            const int index = line[static_cast<size_t>(x - frame.left)];
            // Without transparency the index is -1, which no decoded byte can equal.
            if (index == frame.transparentIndex)
                continue;
            if (index < colors->ColorCount) {
                const GifColorType& color = colors->Colors[index];
                // Alpha is full, so the colour needs no premultiplying to suit cairo's format. An
                // index beyond the table becomes opaque black below.
                row[x] =
                    0xFF000000u | (std::uint32_t{color.Red} << 16) | (std::uint32_t{color.Green} << 8) | color.Blue;
            } else {
                row[x] = 0xFF000000u;
            }
        }
    }
    return S_OK;
}

// Packs the rows without stride padding, in the layout FillArea expects back for the same area.
std::vector<std::uint32_t> CopyArea(cairo_surface_t* canvas, const ScreenArea& area)
{
    std::vector<std::uint32_t> pixels;
    if (area.IsEmpty())
        return pixels;
    pixels.reserve(static_cast<size_t>(area.right - area.left) * static_cast<size_t>(area.bottom - area.top));
    for (int y = area.top; y < area.bottom; ++y) {
        const std::uint32_t* row = SurfaceRow(canvas, y);
        pixels.insert(pixels.end(), row + area.left, row + area.right);
    }
    return pixels;
}

// Puts saved pixels back, or clears the area to zero when pixels is null. Saved pixels must have
// been copied from an area of the same size, as the copy reads width times rows of them.
void FillArea(cairo_surface_t* canvas, const ScreenArea& area, const std::vector<std::uint32_t>* pixels)
{
    if (area.IsEmpty())
        return;
    const size_t width = static_cast<size_t>(area.right - area.left);
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint32_t* row = SurfaceRow(canvas, y) + area.left;
        if (pixels)
            std::copy_n(pixels->data() + static_cast<size_t>(y - area.top) * width, width, row);
        else
            std::fill_n(row, width, 0u);
    }
}

} // namespace

HRESULT GifAnimation::Open(std::span<const std::uint8_t> bytes, std::unique_ptr<GifAnimation>* animation)
{
    animation->reset();
    try {
        std::unique_ptr<GifAnimation> opened(new GifAnimation());
        // The animation keeps its own copy because Compose parses the file again long after the
        // caller's bytes may be gone.
        opened->bytes_.assign(bytes.begin(), bytes.end());
        if (HRESULT result = opened->ReadTable(); FAILED(result))
            return result;
        *animation = std::move(opened);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT GifAnimation::ReadTable()
{
    GifSource source{bytes_};
    int error = 0;
    GifPtr gif(DGifOpen(&source, ReadGifBytes, &error));
    if (!gif)
        return E_FAIL;
    screenWidth_ = gif->SWidth;
    screenHeight_ = gif->SHeight;
    if (screenWidth_ < 1 || screenHeight_ < 1)
        return E_FAIL;
    if (!IsAllowedImageSize(screenWidth_, screenHeight_))
        return E_OUTOFMEMORY;
    for (;;) {
        GifFrameInfo frame;
        bool found = false;
        // A bad record after at least one good frame still counts as success, and the table ends
        // there.
        if (HRESULT result = NextImage(gif.get(), &frame, &loopCount_, &found); FAILED(result))
            return frames_.empty() ? result : S_OK;
        if (!found)
            break;
        frame.left = gif->Image.Left;
        frame.top = gif->Image.Top;
        frame.width = gif->Image.Width;
        frame.height = gif->Image.Height;
        const bool hasColours = gif->Image.ColorMap || gif->SColorMap;
        ForgetSavedImages(gif.get());
        if (frame.width < 1 || frame.height < 1 || !hasColours)
            return E_FAIL;
        if (!IsAllowedImageSize(frame.width, frame.height))
            return E_OUTOFMEMORY;
        if (frames_.empty()) {
            // The first frame is what a still picture shows: it must appear on the
            // screen, and the file must hold enough data to fill the canvas.
            if (VisibleArea(frame, screenWidth_, screenHeight_).IsEmpty())
                return E_FAIL;
            // The reading position is now just behind the first descriptor, so the rest of the
            // file is the most that can hold pixels. The product is made in 64 bits to avoid
            // overflow.
            if (std::int64_t{screenWidth_} * screenHeight_ > MostPixelsFrom(bytes_.size() - source.position))
                return E_FAIL;
        }
        // A damaged later frame ends the animation; the frames before it stay.
        if (FAILED(SkipImageData(gif.get()))) {
            if (frames_.empty())
                return E_FAIL;
            break;
        }
        // Added only once its data has been walked to the end, so a frame cut short never enters
        // the table.
        frames_.push_back(frame);
    }
    return frames_.empty() ? E_FAIL : S_OK;
}

bool GifAnimation::FirstFrameIsOpaque() const
{
    // Needs at least one frame, which Open guarantees for every animation it hands out.
    const GifFrameInfo& first = frames_.front();
    return first.transparentIndex == kNoTransparency && first.left <= 0 && first.top <= 0
        && first.left + first.width >= screenWidth_ && first.top + first.height >= screenHeight_;
}

HRESULT GifAnimation::Compose(int index, cairo_surface_t* canvas)
{
    if (index < 0 || index >= static_cast<int>(frames_.size()))
        return E_INVALIDARG;
    if (index == composed_)
        return S_OK;
    cairo_surface_flush(canvas);
    // Later frames have painted over earlier ones, so going back means clearing the canvas and
    // starting from frame 0. The same happens on the first call and after a failed drawing.
    if (index < composed_ || composed_ < 0) {
        FillArea(canvas, ScreenArea{0, 0, screenWidth_, screenHeight_}, nullptr);
        composed_ = -1;
    }
    // giflib reads forwards only, so each call starts at the first byte. With frame 2 on the
    // canvas and index 4, frames 0 to 2 are skipped and 3 and 4 are drawn.
    GifSource source{bytes_};
    int error = 0;
    GifPtr gif(DGifOpen(&source, ReadGifBytes, &error));
    if (!gif)
        return E_FAIL;
    // Receives the loop count again only because NextImage writes one; loopCount_ keeps the value
    // from the table.
    unsigned loopCount = 0;
    try {
        for (int frameIndex = 0; frameIndex <= index; ++frameIndex) {
            GifFrameInfo ignored;
            bool found = false;
            if (FAILED(NextImage(gif.get(), &ignored, &loopCount, &found)) || !found)
                return E_FAIL;
            ForgetSavedImages(gif.get());
            if (frameIndex <= composed_) {
                if (FAILED(SkipImageData(gif.get())))
                    return E_FAIL;
                continue;
            }
            if (frameIndex > 0) {
                // Disposal waits until the next frame is due, so the canvas goes on showing the
                // previous one between calls. beforeComposed_ is a member for the same reason: the
                // frame to undo may have been drawn in an earlier call.
                const GifFrameInfo& previous = frames_[static_cast<size_t>(frameIndex - 1)];
                const ScreenArea area = VisibleArea(previous, screenWidth_, screenHeight_);
                if (previous.disposal == kDisposeBackground)
                    FillArea(canvas, area, nullptr);
                else if (previous.disposal == kDisposePrevious)
                    FillArea(canvas, area, &beforeComposed_);
            }
            const GifFrameInfo& frame = frames_[static_cast<size_t>(frameIndex)];
            // Taken after the previous frame's disposal and before this one is drawn, which is
            // exactly the picture to return to. Other disposals drop the copy and free its memory.
            beforeComposed_ = frame.disposal == kDisposePrevious
                ? CopyArea(canvas, VisibleArea(frame, screenWidth_, screenHeight_))
                : std::vector<std::uint32_t>{};
            if (HRESULT result = DrawFrame(gif.get(), frame, canvas); FAILED(result)) {
                // The canvas may hold half a frame now, so it is marked as holding none and the
                // next call clears it.
                composed_ = -1;
                return result;
            }
            composed_ = frameIndex;
        }
    } catch (const std::bad_alloc&) {
        composed_ = -1;
        return E_OUTOFMEMORY;
    }
    // Tells cairo that the pixels were changed behind its back.
    cairo_surface_mark_dirty(canvas);
    return S_OK;
}

HRESULT DecodeGifFrames(std::span<const std::uint8_t> bytes, SurfacePtr* surface,
                        std::unique_ptr<GifAnimation>* animation)
{
    surface->reset();
    if (HRESULT result = GifAnimation::Open(bytes, animation); FAILED(result))
        return result;
    const GifAnimation& opened = **animation;
    // Several frames always get alpha, since disposal can clear parts of the canvas to
    // transparent.
    const bool withAlpha = opened.Frames().size() > 1 || !opened.FirstFrameIsOpaque();
    SurfacePtr decoded;
    if (HRESULT result = CreateSurface(opened.ScreenWidth(), opened.ScreenHeight(), withAlpha, &decoded);
        FAILED(result))
        return result;
    // Further frames must be composed on this same surface, because the animation now counts frame
    // 0 as drawn there.
    if (HRESULT result = (*animation)->Compose(0, decoded.get()); FAILED(result))
        return result;
    *surface = std::move(decoded);
    return S_OK;
}

HRESULT DecodeGif(std::span<const std::uint8_t> bytes, SurfacePtr* surface)
{
    // The animation is dropped on return; the surface has its own pixels and outlives it.
    std::unique_ptr<GifAnimation> animation;
    return DecodeGifFrames(bytes, surface, &animation);
}
