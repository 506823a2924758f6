// The one layout of planar 4:2:0 pictures: the decoder's (rows at the picture's odd
// width, U or V first) and a surface's (a wider pitch) from the same arithmetic.
#include "platform/gfx/PlanarLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(PlanarLayoutTest, ChromaPlanesFollowTheLumaRowsAtHalfThePitch)
{
    struct Row {
        PlanarFormat format;
        UINT pitch, width, height;
        UINT chromaWidth, chromaHeight, chromaPitch;
        size_t uOffset, vOffset, bytes;
    };
    const Row rows[] = {
        {PlanarFormat::Yv12, 5, 5, 3, 3, 2, 3, 21, 15, 27},
        {PlanarFormat::Iyuv, 5, 5, 3, 3, 2, 3, 15, 21, 27},
        {PlanarFormat::Nv12, 5, 5, 3, 3, 2, 6, 15, 15, 27},
        {PlanarFormat::Yv12, 16, 5, 3, 3, 2, 8, 64, 48, 80},
        {PlanarFormat::Nv12, 1920, 1920, 1080, 960, 540, 1920, 2073600, 2073600, 3110400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.format));
        SCOPED_TRACE(row.pitch);
        const PlanarLayout layout = PlanarLayoutOf(row.format, row.pitch, row.width, row.height);
        EXPECT_EQ(layout.pitch, row.pitch);
        EXPECT_EQ(layout.chromaWidth, row.chromaWidth);
        EXPECT_EQ(layout.chromaHeight, row.chromaHeight);
        EXPECT_EQ(layout.chromaPitch, row.chromaPitch);
        EXPECT_EQ(layout.uOffset, row.uOffset);
        EXPECT_EQ(layout.vOffset, row.vOffset);
        EXPECT_EQ(layout.bytes, row.bytes);
        EXPECT_EQ(layout.interleaved, row.format == PlanarFormat::Nv12);
    }
}

} // namespace
