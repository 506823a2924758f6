/*
 * Fills a caller's 32-bit buffer from the frame's TV picture, scaling by integer division, or
 * clears it when no usable picture is returned.
 */
#include "Lumaro/player/engine/XcardFramePainter.h"

#include "idl/FullScreenFrameInterface.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The buffer must hold width * height * 4 bytes.
void XcardFramePainter::Paint(BYTE* buffer, LONG width, LONG height)
{
    if (width <= 0 || height <= 0)
        return;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    DWORD* picture = nullptr;
    LONG pictureWidth = 0;
    LONG pictureHeight = 0;
    if (FAILED(frame_.GetXcardFrame(&picture, &pictureWidth, &pictureHeight)) || picture == nullptr || pictureWidth <= 0
        || pictureHeight <= 0) {
        std::memset(buffer, 0, rowBytes * static_cast<std::size_t>(height));
        return;
    }
    // Scaling 576 rows to 480, row 479 reads row 479 * 576 / 480 = 574, so the index stays below
    // the picture's height. The products are 64-bit because LONG could overflow.
    for (LONG y = 0; y < height; ++y) {
        const DWORD* from =
            picture + static_cast<std::size_t>(static_cast<std::int64_t>(y) * pictureHeight / height) * pictureWidth;
        BYTE* to = buffer + static_cast<std::size_t>(y) * rowBytes;
        if (pictureWidth == width) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (LONG x = 0; x < width; ++x) {
            const DWORD pixel = from[static_cast<std::int64_t>(x) * pictureWidth / width];
            std::memcpy(to + static_cast<std::size_t>(x) * 4, &pixel, 4);
        }
    }
}
