#pragma once
// An area of the drawing plane in world coordinates, as a union of rectangles: what
// clipping and the measuring of character ranges share. A new region is infinite.
#include <vector>

#include "platform/gfx/ImagingTypes.h"

class Region {
public:
    Region() = default;
    explicit Region(const RectF& rectangle) : infinite_(false), rectangles_{rectangle} {}

    void MakeInfinite();
    void MakeEmpty();
    // Adds a rectangle; one without area adds nothing.
    void Union(const RectF& rectangle);

    bool IsInfinite() const { return infinite_; }
    bool IsEmpty() const { return !infinite_ && rectangles_.empty(); }
    // The smallest rectangle holding the region; all zero for an empty or infinite one.
    RectF GetBounds() const;
    const std::vector<RectF>& Rectangles() const { return rectangles_; }

private:
    bool infinite_ = true;
    std::vector<RectF> rectangles_;
};
