#pragma once
// The pan-and-zoom patterns and ease curves the slideshow draws its pictures with, and
// the layout both drawing paths share: the output left inside the overscan margins, a
// picture fitted into it, and the box its pattern moves and zooms it to.

struct PanZoomPattern {
    int zoomOut;
    float startX;
    float startY;
    float endX;
    float endY;
};

inline constexpr PanZoomPattern PanZoomPatterns[16] = {
    {1, -0.05f, 0.0f, 0.025f, 0.0f},     {1, 0.05f, 0.0f, -0.025f, 0.0f},     {1, 0.0f, -0.05f, 0.0f, 0.025f},
    {1, 0.0f, 0.05f, 0.0f, -0.025f},     {1, -0.05f, -0.05f, 0.025f, 0.025f}, {1, -0.05f, 0.05f, 0.025f, -0.025f},
    {1, 0.05f, -0.05f, -0.025f, 0.025f}, {1, 0.05f, 0.05f, -0.025f, -0.025f}, {0, 0.025f, 0.0f, -0.05f, 0.0f},
    {0, -0.025f, 0.0f, 0.05f, 0.0f},     {0, 0.0f, 0.025f, 0.0f, -0.05f},     {0, 0.0f, -0.025f, 0.0f, 0.05f},
    {0, 0.025f, 0.025f, -0.05f, -0.05f}, {0, 0.025f, -0.025f, -0.05f, 0.05f}, {0, -0.025f, 0.025f, 0.05f, -0.05f},
    {0, -0.025f, -0.025f, 0.05f, 0.05f},
};

struct EaseCurve {
    float c3;
    float c2;
    float c1;
};

inline constexpr EaseCurve kMotionCurve{0.25f, -1.35f, 2.1f};
inline constexpr EaseCurve kFadeCurve{1.0f, -2.7f, 2.7f};
inline constexpr float kZoomSpan = 0.15000001f;

inline float Ease(const EaseCurve& curve, float t)
{
    return t * (t * (t * curve.c3 + curve.c2) + curve.c1);
}

// The opacity of the incoming picture with that many milliseconds of fade left.
inline float FadeAt(int remaining)
{
    return remaining > 0 ? Ease(kFadeCurve, 1.0f - static_cast<float>(remaining) * 0.001f) : 1.0f;
}

// The zoom a pattern ends at, which is the size its bitmap is rendered at.
inline float FinalZoom(int pattern)
{
    return PanZoomPatterns[pattern].zoomOut != 0 ? 1.05f : 1.2f;
}

// The part of the output inside the overscan margins, in whole pixels, each side at
// least 1 (an output of 0 x 0 still gives a 1 x 1 area, never a division by zero).
struct OutputArea {
    int left = 0;
    int top = 0;
    int width = 1;
    int height = 1;
};

OutputArea AreaInsideMargins(long outputWidth, long outputHeight, float left, float right, float top, float bottom);

// A place on the output in pixels.
struct PictureBox {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// A width x height picture fitted into the area at the output's pixel aspect, centred,
// never enlarged beyond twice its size. With wholePixels the sizes and the centring
// offsets are truncated to whole pixels, as the painted bitmaps are sized.
PictureBox FitPicture(const OutputArea& area, float width, float height, float pixelAspect, bool wholePixels);

// Where a fitted picture lies now: moved by its pattern's eased offsets and zoomed about
// its centre, with that many of the pan-zoom's milliseconds left (a duration of 0 is
// the end of the pattern).
PictureBox PanZoomBox(const PictureBox& fitted, int pattern, int remaining, int duration);
