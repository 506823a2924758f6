#pragma once
// The frames of a GIF: a table of every frame read without decoding pixels, and
// frames composed lazily on a canvas of the logical screen, with the disposal methods
// (none, keep, restore to background, restore to previous) honoured between frames.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/Surface.h"

struct GifFrameInfo {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // Hundredths of a second, as the file gives them (0 stays 0).
    unsigned delay = 0;
    int disposal = 0;
    int transparentIndex = -1;
};

class GifAnimation {
public:
    // Reads the header and the frame table; E_FAIL for a damaged file or one without
    // frames, E_OUTOFMEMORY for a screen or a frame beyond the size limits. The bytes
    // are copied.
    static HRESULT Open(std::span<const std::uint8_t> bytes, std::unique_ptr<GifAnimation>* animation);

    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }
    const std::vector<GifFrameInfo>& Frames() const { return frames_; }
    // The NETSCAPE2.0 loop count (0 loops for ever); 1 for a file without it.
    unsigned LoopCount() const { return loopCount_; }
    // Whether the first frame covers the screen without transparency: then it needs no
    // alpha channel.
    bool FirstFrameIsOpaque() const;

    // Composes the frame on the canvas, a cleared surface of the screen's size that
    // only this object draws on: from the frame composed last when it lies before,
    // else from the first. E_INVALIDARG for an index outside the table.
    HRESULT Compose(int index, cairo_surface_t* canvas);

private:
    GifAnimation() = default;
    HRESULT ReadTable();

    std::vector<std::uint8_t> bytes_;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    unsigned loopCount_ = 1;
    std::vector<GifFrameInfo> frames_;
    // The frame on the canvas (-1 none) and, for a frame restored to the previous
    // picture, the canvas rows its rectangle covered before it was drawn.
    int composed_ = -1;
    std::vector<std::uint32_t> beforeComposed_;
};

// The first frame on a canvas of the screen's size (with alpha unless it is a single
// frame covering the screen without transparency), and the animation that composes the
// others onto it.
HRESULT DecodeGifFrames(std::span<const std::uint8_t> bytes, SurfacePtr* surface,
                        std::unique_ptr<GifAnimation>* animation);
