// Packing image cells into atlas pages: the order, the free-rectangle rules, new pages,
// cells that are never packed, and returning to a checkpoint.
#include "Lumaro/ui/drawing/ImageAtlas.h"

#include <gtest/gtest.h>

namespace image_atlas_test {

ImageAtlasPlace Cell(LONG width, LONG height)
{
    ImageAtlasPlace place;
    place.cellWidth = width;
    place.cellHeight = height;
    return place;
}

struct Placed {
    LONG page, x, y;
    bool operator==(const Placed&) const = default;
};

Placed Where(const ImageAtlasPlace& place)
{
    return {place.page, place.cellX, place.cellY};
}

TEST(ImageAtlasTest, PacksTallestFirstIntoTheFirstFreeRectangle)
{
    ImageAtlas atlas;
    atlas.SetPageSize(100, 100);
    ImageAtlasPlace small = Cell(20, 10), tall = Cell(30, 40), wide = Cell(50, 40), empty = Cell(2, 2),
                    huge = Cell(101, 10);
    atlas.Pack({&small, &tall, &wide, &empty, &huge});

    // Equal heights, widest first: the two 40-high cells share the first row from the left.
    EXPECT_EQ(Where(wide), (Placed{0, 0, 0}));
    EXPECT_EQ(Where(tall), (Placed{0, 50, 0}));
    EXPECT_EQ(wide.originX, 1);
    EXPECT_EQ(tall.originX, 51);
    EXPECT_EQ(tall.originY, 1);
    // The shorter cell splits the rest of the row: it sits at its left, and the part
    // beside it comes first in the list.
    EXPECT_EQ(Where(small), (Placed{0, 80, 0}));
    // An empty picture and a cell wider than a page are never packed.
    EXPECT_EQ(empty.page, -1);
    EXPECT_EQ(huge.page, -1);
    ASSERT_EQ(atlas.FreeRects().size(), 3u);
    const AtlasFreeRect beside = atlas.FreeRects()[0];
    EXPECT_EQ(beside.x, 100);
    EXPECT_EQ(beside.height, 10);
    EXPECT_EQ(beside.width, 0);
    const AtlasFreeRect under = atlas.FreeRects()[1];
    EXPECT_EQ(under.x, 80);
    EXPECT_EQ(under.y, 10);
    EXPECT_EQ(under.height, 30);
    const AtlasFreeRect below = atlas.FreeRects()[2];
    EXPECT_EQ(below.y, 40);
    EXPECT_EQ(below.height, 60);
}

TEST(ImageAtlasTest, OpensAPageWhenNothingFitsAndReturnsToACheckpoint)
{
    ImageAtlas atlas;
    atlas.SetPageSize(64, 64);
    ImageAtlasPlace first = Cell(60, 60);
    ASSERT_TRUE(atlas.Place(first));
    const ImageAtlas::Checkpoint mark = atlas.Save();
    ImageAtlasPlace second = Cell(30, 30);
    ASSERT_TRUE(atlas.Place(second));
    EXPECT_EQ(Where(second), (Placed{1, 0, 0}));
    EXPECT_EQ(atlas.PageCount(), 2);

    atlas.Restore(mark);
    EXPECT_EQ(atlas.PageCount(), 1);
    ImageAtlasPlace third = Cell(4, 4);
    ASSERT_TRUE(atlas.Place(third));
    EXPECT_EQ(Where(third), (Placed{0, 60, 0}));

    atlas.Reset();
    EXPECT_EQ(atlas.PageCount(), 0);
    EXPECT_TRUE(atlas.FreeRects().empty());
}

} // namespace image_atlas_test
