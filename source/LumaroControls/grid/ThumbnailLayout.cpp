/*
 * Turns a site's size into a cell grid: GridArea() gives the usable area, and LayOutThumbnails()
 * settles counts and cell sizes first, then shares out what is left as gaps and offsets.
 */
#include "LumaroControls/grid/ThumbnailLayout.h"

#include <algorithm>

namespace {

// A divisor from skin values: below 1 it counts as 1.
LONG Divisor(LONG value)
{
    return std::max(value, LONG{1});
}

} // namespace

void GridArea(const ThumbnailSizes& sizes, LONG siteWidth, LONG siteHeight, LONG* width, LONG* height)
{
    *width = siteWidth - sizes.scrollWidth - sizes.margin.left - sizes.margin.right;
    *height = siteHeight - sizes.margin.top - sizes.margin.bottom;
}

ThumbnailLayout LayOutThumbnails(const ThumbnailSizes& sizes, LONG width, LONG height)
{
    ThumbnailLayout layout;
    layout.width = width;
    layout.height = height;
    const LONG padX = sizes.cellPadXMin;
    const LONG padY = sizes.cellPadYMin;
    const LONG columnsMin = Divisor(sizes.columnsMin);
    const LONG rowsMin = Divisor(sizes.rowsMin);

    // A row of n cells has n - 1 gaps, so one pad is added to the width: (430 + 10) / 110 gives 4
    // columns.
    layout.columns = std::max((width + padX) / Divisor(Divisor(sizes.cellWidth) + padX), LONG{1});
    layout.cellWidth = Divisor(sizes.cellWidth);
    if (layout.columns < columnsMin) {
        layout.columns = columnsMin;
        // Four forced columns in width 320 with pad 10 get cells of 330 / 4 - 10 = 72.
        layout.cellWidth = (width + padX) / columnsMin - padX;
    }
    // Unlike columns, every row carries its own gap, so no pad is added to the height.
    layout.rows = height / Divisor(Divisor(sizes.cellHeight) + padY);
    layout.cellHeight = Divisor(sizes.cellHeight);
    if (layout.rows < rowsMin) {
        layout.rows = rowsMin;
        layout.cellHeight = height / rowsMin - padY;
    }
    layout.groupRows = sizes.groupRowHeight > 0 ? height / sizes.groupRowHeight : 0;
    layout.cellWidth = std::max(layout.cellWidth, LONG{1});
    layout.cellHeight = std::max(layout.cellHeight, LONG{1});

    const LONG spareWidth =
        std::max((width - padX * (layout.columns - 1) - layout.columns * layout.cellWidth) / layout.columns, LONG{0});
    layout.columnGap = padX + spareWidth;
    layout.xOffset = spareWidth / 2;

    const LONG spareHeight =
        std::max((height - layout.rows * layout.cellHeight - layout.rows * padY) / layout.rows, LONG{0});
    layout.rowGap = padY + spareHeight;
    // A negative pad can cancel the cell height, and a row pitch of 0 would leave the view no
    // height.
    if (layout.cellHeight + layout.rowGap == 0)
        ++layout.rowGap;
    layout.yOffset = spareHeight / 8;
    layout.gridWidth = layout.columns * (layout.cellWidth + layout.columnGap);
    return layout;
}
