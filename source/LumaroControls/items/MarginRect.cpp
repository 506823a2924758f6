/*
 * Finds the near edges first, because width and height are then measured from them to the far
 * edges.
 */
#include "LumaroControls/items/MarginRect.h"

ControlRect InsideMargin(const ControlRect& outer, const SkinMargin& margin)
{
    ControlRect inner;
    inner.x =
        (margin.relativeSides & kMarginLeftRelative) ? outer.x + outer.width - margin.left : outer.x + margin.left;
    // With outer x 10, width 100, left 5 and a relative right of 60, x is 15 and width 70 - 15 =
    // 55.
    inner.width = (margin.relativeSides & kMarginRightRelative) ? outer.x + margin.right - inner.x
                                                                : outer.x + outer.width - margin.right - inner.x;
    inner.y = (margin.relativeSides & kMarginTopRelative) ? outer.y + outer.height - margin.top : outer.y + margin.top;
    inner.height = (margin.relativeSides & kMarginBottomRelative) ? outer.y + margin.bottom - inner.y
                                                                  : outer.y + outer.height - margin.bottom - inner.y;
    return inner;
}
