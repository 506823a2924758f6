/*
 * Shrinks a size into a box by trying the full box width first, then the full box height when that
 * comes out too tall.
 */
#include "platform/gfx/ImageGeometry.h"

#include <algorithm>
#include <cstdint>

ImageSize FitWithin(int width, int height, int boxWidth, int boxHeight)
{
    if (width <= boxWidth && height <= boxHeight)
        return {width, height};
    std::int64_t newWidth = boxWidth;
    std::int64_t newHeight = std::int64_t{height} * boxWidth / width;
    // 400 x 300 into 100 x 50 first gives 100 x 75, too tall, so it becomes 66 x 50.
    if (newHeight > boxHeight) {
        newHeight = boxHeight;
        newWidth = std::int64_t{width} * boxHeight / height;
    }
    return {static_cast<int>(std::max<std::int64_t>(newWidth, 1)),
            static_cast<int>(std::max<std::int64_t>(newHeight, 1))};
}
