/*
 * Checks the timing of a scrolling text layer without drawing anything. Set gives the mode, the
 * two delays and the speed, and SetLayout the box and text sizes. Advance then takes elapsed
 * milliseconds through phase 0 (waiting at the start), 1 (moving) and 2 (waiting at the end) and
 * back to 0. The offset it reports goes back in through SetOffset before the next step, so each
 * step depends on those before it.
 */
#include "Lumaro/ui/drawing/TextLayerScroll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Step {
    DWORD elapsed;
    LONG phase;
    float offset;
    BOOL wrapped;
};

// Advances through the steps, handing each offset back as the layer's preparation does.
void RunSteps(TextLayerScroll& scroll, const std::vector<Step>& steps)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // -1 is neither TRUE nor FALSE, so an output that Advance leaves unwritten fails the
        // comparisons below.
        BOOL wrapped = -1;
        BOOL changed = -1;
        float offset = -1;
        scroll.Advance(steps[i].elapsed, &wrapped, &offset, &changed);
        EXPECT_EQ(scroll.Phase(), steps[i].phase) << "step " << i;
        EXPECT_FLOAT_EQ(offset, steps[i].offset) << "step " << i;
        EXPECT_EQ(wrapped, steps[i].wrapped) << "step " << i;
        // Compared before SetOffset, while the scroll still holds the previous offset.
        EXPECT_EQ(changed, offset != scroll.OffsetX()) << "step " << i;
        scroll.SetOffset(offset, 0);
    }
}

TEST(TextLayerScroll, SetClampsItsValuesAndRestarts)
{
    TextLayerScroll scroll;
    // With mode 0 before and after, new delays and speed alone do not count as a change.
    EXPECT_FALSE(scroll.Set(0, 10, 10, 10));
    EXPECT_TRUE(scroll.Set(1, -5, -1, 0));
    EXPECT_EQ(scroll.StartDelay(), 0);
    EXPECT_EQ(scroll.EndDelay(), 0);
    EXPECT_EQ(scroll.Speed(), 1);
    // Setting a non-zero mode again redoes the preparation; going back to 0 changes it
    // too, and the offset starts over.
    EXPECT_TRUE(scroll.Set(1, 0, 0, 5));
    scroll.SetOffset(12, 0);
    EXPECT_TRUE(scroll.Set(0, 0, 0, 5));
    EXPECT_EQ(scroll.OffsetX(), 0);
    EXPECT_FALSE(scroll.Set(0, 0, 0, 5));
}

TEST(TextLayerScroll, AFittingTextWaitsBothDelaysAndWrapsWithoutMoving)
{
    TextLayerScroll scroll;
    scroll.Set(1, 100, 50, 40);
    scroll.SetLayout(200, 20, 150, 20, false, false);
    // The start delay ends at 60 + 40 = 100. The 150 wide text fits in 200, so phase 1 passes at
    // the next step, whose 10 ms do not count towards the end delay: 49 + 1 = 50 wraps.
    RunSteps(scroll, {{60, 0, 0, FALSE}, {40, 1, 0, FALSE}, {10, 2, 0, FALSE}, {49, 2, 0, FALSE}, {1, 0, 0, TRUE}});
}

TEST(TextLayerScroll, AnOverflowingTextMovesAtItsSpeedAndStopsAtItsEnd)
{
    TextLayerScroll scroll;
    scroll.Set(1, 100, 50, 40);
    scroll.SetLayout(100, 20, 130, 20, false, false);
    // At 40 a second, 500 ms move the text by 20. The next 500 would reach 40 but stop at the
    // overflow, 130 - 100 = 30, and the end delay of 50 then wraps to 0.
    RunSteps(scroll,
             {{100, 1, 0, FALSE}, {500, 1, 20, FALSE}, {500, 2, 30, FALSE}, {50, 0, 0, TRUE}, {100, 1, 0, FALSE}});
    // A layer that must not scroll only waits; a vertical one stays.
    scroll.Set(1, 10, 10, 40);
    scroll.SetLayout(100, 20, 130, 20, false, true);
    RunSteps(scroll, {{10, 2, 0, FALSE}, {10, 0, 0, TRUE}});
    scroll.Set(1, 0, 0, 40);
    scroll.SetLayout(100, 20, 130, 20, true, false);
    RunSteps(scroll, {{1000, 0, 0, FALSE}});
}

TEST(TextLayerScroll, FlagsShowWhereTextIsHidden)
{
    const struct {
        float textWidth;
        float textHeight;
        float offsetX;
        bool vertical;
        LONG kind;
        std::vector<BOOL> flags;
    } cases[] = {
        {150, 20, 0, false, 0, {FALSE, TRUE, FALSE, FALSE}}, {150, 20, 10, false, 0, {TRUE, TRUE, FALSE, FALSE}},
        {50, 20, 0, false, 3, {FALSE, FALSE, TRUE, TRUE}},   {50, 20, 0, false, 1, {FALSE, FALSE, TRUE, FALSE}},
        {50, 40, 0, true, 0, {FALSE, FALSE, FALSE, TRUE}},
    };
    // With 150 of text in a box of 100, offset 0 hides text on the right only, and offset 10 on
    // both sides, as 140 still remains.
    for (const auto& row : cases) {
        TextLayerScroll scroll;
        scroll.SetLayout(100, 20, row.textWidth, row.textHeight, row.vertical, false);
        scroll.SetOffset(row.offsetX, 0);
        std::vector<BOOL> flags(4, -1);
        scroll.GetFlags(row.kind, &flags[0], &flags[1], &flags[2], &flags[3]);
        EXPECT_EQ(flags, row.flags) << row.textWidth << " " << row.kind;
    }
}

} // namespace
