#pragma once
// The pan-and-zoom patterns and ease curves the slideshow draws its pictures with.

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
