/*
 * Keeps a region as a flag for the whole plane and a list of rectangles, which may overlap since
 * nothing merges them.
 */
#include "platform/gfx/Region.h"

#include <algorithm>

void Region::MakeInfinite()
{
    infinite_ = true;
    rectangles_.clear();
}

void Region::MakeEmpty()
{
    infinite_ = false;
    rectangles_.clear();
}

void Region::Union(const RectF& rectangle)
{
    // An infinite region already covers the rectangle, and its list has to stay empty for
    // GetBounds.
    if (infinite_ || rectangle.Width <= 0 || rectangle.Height <= 0)
        return;
    rectangles_.push_back(rectangle);
}

RectF Region::GetBounds() const
{
    // Infinite regions also end here.
    if (rectangles_.empty())
        return {};
    float left = rectangles_.front().X;
    float top = rectangles_.front().Y;
    float right = left + rectangles_.front().Width;
    float bottom = top + rectangles_.front().Height;
    for (const RectF& r : rectangles_) {
        left = std::min(left, r.X);
        top = std::min(top, r.Y);
        right = std::max(right, r.X + r.Width);
        bottom = std::max(bottom, r.Y + r.Height);
    }
    return RectF{left, top, right - left, bottom - top};
}
