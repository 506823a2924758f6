/*
 * Does the arithmetic of placing pictures: cutting rectangles, shifting vertices, building
 * matrices and rounding to pixels. The functions keep no state between calls. ClipToViewport and
 * AlignVerticesToPixels overwrite what the caller passes in.
 */
#include "Lumaro/ui/drawing/DrawingGeometry.h"

#include <algorithm>
#include <cmath>

#include "idl/OSDScreenMode.h"

int IntersectRectF(RectF* out, const RectF& a, const RectF& b)
{
    constexpr float kEmpty = 1.0f / (1 << 23);
    const float left = std::max(a.X, b.X);
    const float top = std::max(a.Y, b.Y);
    const float right = std::min(a.X + a.Width, b.X + b.Width);
    const float bottom = std::min(a.Y + a.Height, b.Y + b.Height);
    *out = RectF{left, top, right - left, bottom - top};
    // The result is written even when empty and may then have a negative size: spans 0 to 10 and
    // 20 to 30 give left 20 and width -10.
    return out->Width <= kEmpty || out->Height <= kEmpty ? 0 : 1;
}

void ClipToViewport(const RECT& viewport, LONG& x, LONG& y, LONG& width, LONG& height)
{
    const LONG left = std::max(x, viewport.left);
    const LONG top = std::max(y, viewport.top);
    // Right and bottom need the old origin, so all edges are found before x and y change.
    const LONG right = std::min(x + width, viewport.right);
    const LONG bottom = std::min(y + height, viewport.bottom);
    x = left;
    y = top;
    width = right - left;
    height = bottom - top;
}

void AlignVerticesToPixels(LONG displayMode, DrawVertex* vertices, size_t count)
{
    if (displayMode != osmVMR9)
        return;
    for (size_t i = 0; i < count; ++i) {
        vertices[i].x -= 0.5f;
        vertices[i].y -= 0.5f;
    }
}

RectTransform SetRectTransform(const D3DXMATRIX& parent, float x, float y, float width, float height, LONG outputWidth,
                               LONG outputHeight)
{
    RectTransform transform{};
    D3DXMATRIX scaling, translation;
    // The output size must not be zero; width 320 of 1280 scales by 0.25.
    D3DXMatrixScaling(&scaling, width / static_cast<float>(outputWidth), height / static_cast<float>(outputHeight),
                      0.0015625f);
    D3DXMatrixTranslation(&translation, x, y, 0);
    D3DXMatrixMultiply(&transform.world, &scaling, &translation);
    // Row-vector order: scale, move, then parent.
    D3DXMatrixMultiply(&transform.world, &transform.world, &parent);
    const D3DXVECTOR3 eye{0, 0, -1}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&transform.view, &eye, &at, &up);
    D3DXMatrixPerspectiveLH(&transform.projection, 0.2f, 0.2f, 0.1f, 10000.0f);
    return transform;
}

LONG NearestPixel(float value)
{
    return static_cast<LONG>(std::lround(value));
}
