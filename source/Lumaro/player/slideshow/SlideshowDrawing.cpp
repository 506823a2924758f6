/*
 * Computes where a slideshow picture goes in the output, as plain arithmetic without shared state.
 * Margins first cut the output down to an area, the picture is then fitted and centred in it, and
 * the fitted box can finally be moved and scaled for the pan-zoom.
 */
#include "Lumaro/player/slideshow/SlideshowDrawing.h"

#include <algorithm>

OutputArea AreaInsideMargins(long outputWidth, long outputHeight, float left, float right, float top, float bottom)
{
    OutputArea area;
    area.left = static_cast<int>(outputWidth * left);
    area.top = static_cast<int>(outputHeight * top);
    // Margins are fractions of the output: 800 wide with 0.25 on both sides gives left 200, width
    // 400. The minimum of 1 keeps FitPicture from dividing by zero.
    area.width = std::max(1, static_cast<int>(outputWidth - area.left - static_cast<int>(outputWidth * right)));
    area.height = std::max(1, static_cast<int>(outputHeight - area.top - static_cast<int>(outputHeight * bottom)));
    return area;
}

PictureBox FitPicture(const OutputArea& area, float width, float height, float pixelAspect, bool wholePixels)
{
    const float pictureAspect = (width / height) / pixelAspect;
    const float available = static_cast<float>(area.width);
    const float availableHeight = static_cast<float>(area.height);
    PictureBox box;
    // An area wider than the picture makes height the limit, otherwise width; enlargement stops at
    // double size. With square pixels, 400x300 in 1920x1080 becomes 800x600 at 560,240.
    if (available / availableHeight > pictureAspect) {
        box.height = std::min(availableHeight, 2.0f * (wholePixels ? static_cast<int>(height) : height));
        box.width = box.height * pictureAspect;
    } else {
        box.width = std::min(available, 2.0f * (wholePixels ? static_cast<int>(width) : width));
        box.height = box.width / pictureAspect;
    }
    if (wholePixels) {
        box.width = static_cast<float>(static_cast<int>(box.width));
        box.height = static_cast<float>(static_cast<int>(box.height));
        box.x = static_cast<float>(area.left + (area.width - static_cast<int>(box.width)) / 2);
        box.y = static_cast<float>(area.top + (area.height - static_cast<int>(box.height)) / 2);
    } else {
        box.x = area.left + (available - box.width) / 2.0f;
        box.y = area.top + (availableHeight - box.height) / 2.0f;
    }
    return box;
}

PictureBox PanZoomBox(const PictureBox& fitted, int pattern, int remaining, int duration)
{
    const PanZoomPattern& row = PanZoomPatterns[pattern];
    float zoomProgress = 1.0f;
    float panProgress = 1.0f;
    // A zero duration skips the division and leaves both progresses at 1, the end position.
    if (duration != 0) {
        const float t = 1.0f - static_cast<float>(remaining) / static_cast<float>(duration);
        zoomProgress = Ease(kMotionCurve, t);
        panProgress = Ease(kMotionCurve, t);
    }
    const float zoom = row.zoomOut != 0 ? 1.2f - kZoomSpan * zoomProgress : 1.05f + kZoomSpan * zoomProgress;
    const float w = fitted.width;
    const float h = fitted.height;
    // Pan offsets are fractions of the fitted size. Subtracting half the growth zooms about the
    // centre: width 800 at zoom 1.2 becomes 960, shifted left by 80.
    return {fitted.x + w * (row.startX + (row.endX - row.startX) * panProgress) - w * (zoom - 1.0f) / 2.0f,
            fitted.y + h * (row.startY + (row.endY - row.startY) * panProgress) - h * (zoom - 1.0f) / 2.0f, w * zoom,
            h * zoom};
}
