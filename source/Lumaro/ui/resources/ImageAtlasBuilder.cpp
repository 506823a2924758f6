/*
 * Three counts over one image list drive the work: PackImages moves the loaded and packed counts
 * on, FillPages the processed one. A place's cell bitmap links the stages: loading makes it,
 * packing gives it a page and a position, filling copies it and frees it. FillPages sets its count
 * to the end of the list, so PackImages has to have reached that end first. Restore and Reset set
 * the counts back, and the next steps resume from there.
 */
#include "Lumaro/ui/resources/ImageAtlasBuilder.h"

#include <algorithm>

#include "common/ImageOps.h"

bool IsEmptyPageArea(const RECT& area)
{
    return area.right <= area.left || area.bottom <= area.top;
}

RECT PageAreaBounds(const RECT& a, const RECT& b)
{
    if (IsEmptyPageArea(a))
        return b;
    // Without these two tests an empty {0,0,0,0} would pull the bounds to the page's corner. With
    // both filled, {4,4,10,10} and {12,6,20,8} give {4,4,20,10}.
    if (IsEmptyPageArea(b))
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

HRESULT ImageAtlasBuilder::PackImages(const std::vector<ImageResource*>& images, size_t end, ImageLoadSettings settings,
                                      std::int64_t& loadCounter)
{
    end = std::min(end, images.size());
    settings.pageWidth = atlas_.PageWidth();
    settings.pageHeight = atlas_.PageHeight();
    for (; loadedCount_ < end; ++loadedCount_) {
        settings.version = loadCounter++;
        const HRESULT hr = ImageLoader::Load(*images[loadedCount_], settings);
        // The count has not moved yet, so the next call loads this same image again, under a newer
        // version. Other failures, such as an image without a name, are passed over and counted as
        // loaded.
        if (hr == E_OUTOFMEMORY || hr == E_ABORT)
            return hr;
    }
    std::vector<ImageAtlasPlace*> cells;
    for (size_t index = packedCount_; index < end; ++index)
        for (ImageAtlasPlace& place : images[index]->places)
            if (place.cell)
                cells.push_back(&place);
    atlas_.Pack(std::move(cells));
    packedCount_ = std::max(packedCount_, end);
    return S_OK;
}

HRESULT ImageAtlasBuilder::FillPages(const std::vector<ImageResource*>& images, std::vector<AtlasPageArea>* changed)
{
    std::vector<ImageAtlasPlace*> packed;
    for (size_t index = processedCount_; index < images.size(); ++index)
        for (ImageAtlasPlace& place : images[index]->places)
            if (place.page >= 0 && place.cell)
                packed.push_back(&place);
    // Sorting by page lets the loop below merge areas by looking at the last entry alone; a page
    // that came up twice would otherwise get two entries.
    std::stable_sort(packed.begin(), packed.end(),
                     [](const ImageAtlasPlace* a, const ImageAtlasPlace* b) { return a->page < b->page; });
    HRESULT result = S_OK;
    for (ImageAtlasPlace* place : packed) {
        while (pages_.size() <= static_cast<size_t>(place->page)) {
            auto page = std::make_unique<DibSurface>();
            if (FAILED(page->Create(nullptr, atlas_.PageWidth(), atlas_.PageHeight())))
                return E_OUTOFMEMORY;
            pages_.push_back(std::move(page));
        }
        if (changed) {
            const RECT cell{place->cellX, place->cellY, place->cellX + place->cellWidth,
                            place->cellY + place->cellHeight};
            if (changed->empty() || changed->back().page != place->page)
                changed->push_back({place->page, cell});
            else
                changed->back().area = PageAreaBounds(changed->back().area, cell);
        }
        const HRESULT hr = ImageOps::LockBits(*place->cell, *pages_[place->page]->Bitmap, place->cellX, place->cellY,
                                              place->cellWidth, place->cellHeight);
        // The first copy failure is kept for the caller while the remaining cells are still
        // copied; the failed cell is freed too.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
        place->cell.reset();
    }
    processedCount_ = images.size();
    return result;
}

void ImageAtlasBuilder::Reset()
{
    atlas_.Reset();
    pages_.clear();
    loadedCount_ = packedCount_ = processedCount_ = 0;
}

void ImageAtlasBuilder::Restore(const ImageAtlas::Checkpoint& checkpoint, size_t loaded, size_t packed)
{
    atlas_.Restore(checkpoint);
    if (pages_.size() > static_cast<size_t>(checkpoint.pageCount))
        pages_.resize(static_cast<size_t>(checkpoint.pageCount));
    loadedCount_ = loaded;
    packedCount_ = std::min(loaded, packed);
    // The packed count never passes the loaded one, nor the processed count the packed one: loaded
    // 5 and packed 7, with 9 processed, become 5, 5 and 5.
    processedCount_ = std::min(processedCount_, packedCount_);
}
