#pragma once
// Filling the image atlas: the engine's images are loaded in acquisition order, each
// with the next value of the load counter as its version, their cells packed into the
// atlas, and the packed cells copied into the 32-bit page surfaces that the device
// pages are uploaded from. Every step is incremental: it starts where the last one
// ended.
#include "Lumaro/ui/drawing/DibSurface.h"
#include "Lumaro/ui/drawing/ImageAtlas.h"
#include "Lumaro/ui/resources/ImageLoader.h"

#include <memory>
#include <vector>

// The part of an atlas page that a fill wrote: the bounds of its new cells.
struct AtlasPageArea {
    LONG page = 0;
    RECT area{};
};

// Whether a part of a page holds no pixel.
bool IsEmptyPageArea(const RECT& area);
// The smallest rectangle that holds both parts of a page; an empty part adds nothing.
RECT PageAreaBounds(const RECT& a, const RECT& b);

class ImageAtlasBuilder {
public:
    // Loads the images from the loaded count up to end and packs the cells made since
    // the packed count; both counts become end. A load that fails for memory or was
    // cancelled ends the step with its result, the counts of what was done kept.
    HRESULT PackImages(const std::vector<ImageResource*>& images, size_t end, ImageLoadSettings settings,
                       std::int64_t& loadCounter);
    // Copies the packed cells of the images from the processed count on into their page
    // surfaces (made as needed) and frees the cells; the processed count becomes the
    // image count. changed receives each page written with the part written, in
    // ascending order of the pages.
    HRESULT FillPages(const std::vector<ImageResource*>& images, std::vector<AtlasPageArea>* changed);

    // Forgets the atlas, the page surfaces and every count (a viewport rebuild).
    void Reset();
    // Returns to a page's checkpoint: its free rectangles, the page surfaces it had, the
    // loaded count and the packed count (no more than the loaded one); the processed
    // count is lowered to the packed one.
    void Restore(const ImageAtlas::Checkpoint& checkpoint, size_t loaded, size_t packed);
    // The images up to count were loaded elsewhere (with their page): only packing is due.
    void MarkLoaded(size_t count) { loadedCount_ = count; }
    // The device's pages must be uploaded again: every image is processed anew.
    void ForgetProcessed() { processedCount_ = 0; }

    ImageAtlas& Atlas() { return atlas_; }
    const ImageAtlas& Atlas() const { return atlas_; }
    size_t LoadedCount() const { return loadedCount_; }
    size_t PackedCount() const { return packedCount_; }
    size_t ProcessedCount() const { return processedCount_; }
    size_t PageCount() const { return pages_.size(); }
    DibSurface* Page(size_t index) { return index < pages_.size() ? pages_[index].get() : nullptr; }

private:
    ImageAtlas atlas_;
    std::vector<std::unique_ptr<DibSurface>> pages_;
    size_t loadedCount_ = 0;
    size_t packedCount_ = 0;
    size_t processedCount_ = 0;
};
