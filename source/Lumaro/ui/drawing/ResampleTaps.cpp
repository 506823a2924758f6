/*
 * Counts halvings of a size and builds a three-tap area filter for each destination index, each
 * weight being the share of the span that falls on a source pixel, in units of 1/256.
 */
#include "Lumaro/ui/drawing/ResampleTaps.h"

#include <cmath>

int ReductionCount(int sourceSize, int destinationSize)
{
    int count = 0;
    // From 1000 to 200 the size goes 500, 250 and stops, as 125 is too small: the count is 2. What
    // remains is under twice the destination, so a span touches at most three pixels.
    // destinationSize must be at least 1 for the loop to end.
    while (sourceSize / 2 >= destinationSize) {
        sourceSize /= 2;
        ++count;
    }
    return count;
}

namespace {

std::uint16_t RoundedWeight(double part, double inverseScale)
{
    return static_cast<std::uint16_t>(std::trunc(part * inverseScale * 256 + 0.5));
}

} // namespace

// The span [l, r) of destination index i covers source pixels m = floor(l) to
// o = floor(r); the first and last pixels weigh by the part of them the span covers.
void BuildResampleTaps(int sourceSize, int destinationSize, int step, std::vector<ResampleTap>* taps)
{
    const double scale = static_cast<double>(sourceSize) / static_cast<double>(destinationSize);
    const double inverseScale = 1.0 / scale;
    taps->resize(static_cast<std::size_t>(destinationSize));
    for (int i = 0; i < destinationSize; ++i) {
        const double l = i * scale;
        const double r = (i + 1) * scale;
        int m = static_cast<int>(std::floor(l));
        const int o = static_cast<int>(std::floor(r));
        std::uint16_t w0 = 256;
        std::uint16_t w1 = 0;
        std::uint16_t w2 = 0;
        if (m != o) {
            // For 5 to 3 pixels, index 1 spans 1.67 to 3.33: w0 and w2 are 51, and w1 takes the
            // remaining 154, rounding error included.
            w0 = RoundedWeight(1 - (l - m), inverseScale);
            w2 = m + 1 < o ? RoundedWeight(r - o, inverseScale) : 0;
            w1 = static_cast<std::uint16_t>(256 - w0 - w2);
        }
        std::uint16_t weights[3] = {w0, w1, w2};
        // Three taps from here would read past the source, so the start moves back and the leading
        // taps weigh 0.
        if (m == sourceSize - 1) {
            m -= 2;
            weights[0] = 0;
            weights[1] = 0;
            weights[2] = w0;
        } else if (m == sourceSize - 2) {
            m -= 1;
            weights[0] = 0;
            weights[1] = w0;
            weights[2] = w1;
        }
        ResampleTap& tap = (*taps)[static_cast<std::size_t>(i)];
        tap.offset = m * step;
        for (int k = 0; k < 3; ++k)
            for (int channel = 0; channel < 4; ++channel)
                tap.weights[k][channel] = weights[k];
    }
}
