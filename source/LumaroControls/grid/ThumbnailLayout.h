#pragma once
// How the thumbnail grid fits its site: columns and rows of cells from the wanted cell
// size and the least gaps, cells shrunk to honour the least column and row counts, and
// the spare space spread into the gaps (a half of it before the first column, an eighth
// above the first row). Pure arithmetic over the skin's sizes.
#include "idl/SkinAttributes.h"

// The skin sizes the layout reads; counts and cell sizes below 1 count as 1.
struct ThumbnailSizes {
    LONG scrollWidth = 0;
    SkinMargin margin{};
    LONG cellWidth = 1;
    LONG cellHeight = 1;
    LONG cellPadXMin = 0;
    LONG cellPadYMin = 0;
    LONG columnsMin = 1;
    LONG rowsMin = 1;
    LONG groupRowHeight = 0;
};

struct ThumbnailLayout {
    // The grid area the layout was made for.
    LONG width = -10000;
    LONG height = -10000;
    LONG columns = 1;
    LONG rows = 1;
    // Group header rows that fit (0 without a header height).
    LONG groupRows = 0;
    LONG cellWidth = 1;
    LONG cellHeight = 1;
    LONG columnGap = 0;
    LONG rowGap = 0;
    LONG xOffset = 0;
    LONG yOffset = 0;
    LONG gridWidth = 0;

    LONG RowPitch() const { return cellHeight + rowGap; }
    LONG ViewHeight() const { return rows * RowPitch(); }
};

// The grid area of a site: its size less the scroll strip and the margins.
void GridArea(const ThumbnailSizes& sizes, LONG siteWidth, LONG siteHeight, LONG* width, LONG* height);

// The layout of a grid area of width × height.
ThumbnailLayout LayOutThumbnails(const ThumbnailSizes& sizes, LONG width, LONG height);
