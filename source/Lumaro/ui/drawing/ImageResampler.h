#pragma once
// Scales 32-bit ARGB pictures once to the size they are drawn at: repeated halving by
// box averaging, then an area filter of three taps per axis in 8.8 fixed point. A
// source pixel with alpha 0 counts as zero in every channel, so transparent pixels
// never tint their neighbours. One instance serves the process; its tables are shared
// under its lock.
#include "Lumaro/ui/drawing/ResampleTaps.h"
#include "platform/gfx/Bitmap.h"

#include <cstdint>
#include <mutex>
#include <vector>

class ImageResampler {
public:
    static ImageResampler& Instance();

    // The whole source into the destination rectangle. Destinations (or sources) less
    // than 3 pixels wide or high are drawn by Graphics (bilinear, source copy); a zero
    // size does nothing. Nothing is drawn when a lock fails, whose error is returned.
    HRESULT ScaleBitmap(Bitmap* destination, int x, int y, int width, int height, Bitmap* source);

    // Strides in bytes. Does nothing when a size is 0, when the destination or the
    // source is less than 3 pixels wide or high, or when the source spans more than
    // 2 GB.
    void Resample(const std::uint32_t* source, int sourceWidth, int sourceHeight, int sourceStride,
                  std::uint32_t* destination, int destinationWidth, int destinationHeight, int destinationStride);

private:
    ImageResampler() = default;
    void Filter(const std::uint8_t* source, int sourceWidth, int sourceHeight, int sourceStride,
                std::uint8_t* destination, int destinationWidth, int destinationHeight, int destinationStride);

    std::mutex lock_;
    std::vector<ResampleTap> columns_;
    std::vector<ResampleTap> rows_;
    std::vector<std::uint8_t> filteredRows_;
};
