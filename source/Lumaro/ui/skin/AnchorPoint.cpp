#include "Lumaro/ui/skin/AnchorPoint.h"

bool AnchorPoint(LONG anchor, LONG left, LONG top, LONG width, LONG height, LONG* x, LONG* y)
{
    // Per anchor: the horizontal and vertical share of the size, in halves.
    static constexpr LONG kHalves[9][2] = {{0, 0}, {2, 0}, {1, 0}, {0, 2}, {2, 2}, {1, 2}, {2, 1}, {0, 1}, {1, 1}};
    *x = left;
    *y = top;
    if (anchor < 0 || anchor > 8)
        return false;
    *x = left + (kHalves[anchor][0] == 2 ? width : kHalves[anchor][0] == 1 ? width / 2 : 0);
    *y = top + (kHalves[anchor][1] == 2 ? height : kHalves[anchor][1] == 1 ? height / 2 : 0);
    return true;
}
