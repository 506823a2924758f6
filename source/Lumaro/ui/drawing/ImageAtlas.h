#pragma once
// The free space of the image atlas: pages of one size into which the cells of the
// engine's images are packed, tallest first, each into the first free rectangle that
// holds it. A page is opened when none does.
#include "platform/com/HResult.h"
#include "platform/gfx/Bitmap.h"

#include <memory>
#include <vector>

// One size variant of an image and its cell in the atlas: the picture at its drawn size
// one pixel inside a cell of that size plus 2, with a transparent border.
struct ImageAtlasPlace {
    LONG width = 0;
    LONG height = 0;
    // Where the picture starts on its page: the cell's corner plus 1.
    LONG originX = 0;
    LONG originY = 0;
    LONG cellWidth = 0;
    LONG cellHeight = 0;
    LONG cellX = 0;
    LONG cellY = 0;
    // The atlas page the picture was packed into; -1 while it is in none.
    LONG page = -1;
    // The cell's pixels until they are copied into their page.
    std::unique_ptr<Bitmap> cell;
};

struct AtlasFreeRect {
    LONG x = 0;
    LONG y = 0;
    LONG width = 0;
    LONG height = 0;
    LONG page = 0;
    bool operator==(const AtlasFreeRect&) const = default;
};

class ImageAtlas {
public:
    // The free rectangles and the pages opened, which a page on the stack keeps to
    // return the atlas to when it goes.
    struct Checkpoint {
        std::vector<AtlasFreeRect> freeRects;
        LONG pageCount = 0;
        bool operator==(const Checkpoint&) const = default;
    };

    void SetPageSize(LONG width, LONG height);
    LONG PageWidth() const { return pageWidth_; }
    LONG PageHeight() const { return pageHeight_; }
    LONG PageCount() const { return pageCount_; }
    const std::vector<AtlasFreeRect>& FreeRects() const { return freeRects_; }

    // Sorts the places tallest first (equal heights widest first) and places each cell
    // that is larger than 2 x 2 and fits a page; the others stay on page -1.
    void Pack(std::vector<ImageAtlasPlace*> places);
    // Places one cell; false when it is outside the size bounds.
    bool Place(ImageAtlasPlace& place);

    // Forgets every page and free rectangle.
    void Reset();
    Checkpoint Save() const { return {freeRects_, pageCount_}; }
    void Restore(const Checkpoint& checkpoint);

private:
    LONG pageWidth_ = 1024;
    LONG pageHeight_ = 1024;
    LONG pageCount_ = 0;
    std::vector<AtlasFreeRect> freeRects_;
};
