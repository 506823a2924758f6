/*
 * Packs image cells into fixed-size pages by keeping an ordered list of free rectangles and
 * cutting each cell from the first one that fits. Save and Restore swap that list and the page
 * count as a pair, since each free rectangle names its page by number.
 */
#include "Lumaro/ui/drawing/ImageAtlas.h"

#include <algorithm>

void ImageAtlas::SetPageSize(LONG width, LONG height)
{
    pageWidth_ = width;
    pageHeight_ = height;
}

void ImageAtlas::Pack(std::vector<ImageAtlasPlace*> places)
{
    // A stable sort keeps cells of equal size in the caller's order, so the same input packs the
    // same way.
    std::stable_sort(places.begin(), places.end(), [](const ImageAtlasPlace* a, const ImageAtlasPlace* b) {
        if (a->cellHeight != b->cellHeight)
            return a->cellHeight > b->cellHeight;
        return a->cellWidth > b->cellWidth;
    });
    for (ImageAtlasPlace* place : places)
        Place(*place);
}

bool ImageAtlas::Place(ImageAtlasPlace& place)
{
    const LONG w = place.cellWidth;
    const LONG h = place.cellHeight;
    // This check also ends the loop below: a cell that passes it fits a fresh page.
    if (w <= 2 || h <= 2 || w > pageWidth_ || h > pageHeight_)
        return false;
    for (;;) {
        auto free = std::find_if(freeRects_.begin(), freeRects_.end(),
                                 [&](const AtlasFreeRect& r) { return r.width >= w && r.height >= h; });
        if (free == freeRects_.end()) {
            freeRects_.push_back({0, 0, pageWidth_, pageHeight_, pageCount_});
            ++pageCount_;
            continue;
        }
        place.page = free->page;
        place.cellX = free->x;
        place.cellY = free->y;
        place.originX = free->x + 1;
        place.originY = free->y + 1;
        if (free->height == h) {
            free->x += w;
            free->width -= w;
        } else {
            // A 100 x 50 cell on an empty 1024 x 1024 page leaves 924 x 50 to its right and 1024 x
            // 974 below. The right part goes first in the list, so the row fills before the space
            // under it.
            const AtlasFreeRect right{free->x + w, free->y, free->width - w, h, free->page};
            free->y += h;
            free->height -= h;
            freeRects_.insert(free, right);
        }
        return true;
    }
}

void ImageAtlas::Reset()
{
    freeRects_.clear();
    pageCount_ = 0;
}

void ImageAtlas::Restore(const Checkpoint& checkpoint)
{
    freeRects_ = checkpoint.freeRects;
    pageCount_ = checkpoint.pageCount;
}
