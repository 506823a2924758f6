#pragma once
// The geometry of a Text control's content, from its measured runs: the heights of the
// multiline layouts, the lines of the multilinelink layout, the scroll bar's thumb and
// the link nearest to a point.
#include "LumaroControls/ControlNotify.h"
#include "LumaroControls/text/TextRun.h"

#include <vector>

struct TextContentHeight {
    float content = 0;
    float averageLine = 0;
};

// Multiline: the runs' heights (a separator counts sepHeight); a separator and each line
// of a run count as lines for the average; an empty paragraph then adds one average line.
TextContentHeight MultilineHeight(const std::vector<TextRun>& runs, LONG sepHeight);

// A run's height in the multiline layout.
float MultilineRunHeight(const TextRun& run, LONG sepHeight, float averageLine);

// Multilinelink: flows the runs into lines at most width wide (a run wider than that
// stands alone), setting each run's x, y and lineStart.
TextContentHeight BuildLinkLines(std::vector<TextRun>& runs, LONG width);

// The index of the first run of the line that holds run index.
std::size_t LineStartOf(const std::vector<TextRun>& runs, std::size_t index);

struct ScrollThumb {
    LONG y = 0;
    LONG height = 0;
};

// The thumb on a track of trackLength from trackTop for a view of viewHeight over the
// content: at least 16 and at most the view high, placed by the scroll position.
ScrollThumb ThumbOf(LONG trackTop, LONG trackLength, LONG viewHeight, float contentHeight, float scrollPos);

// The run's box in the multilinelink layout for the control at (x0, y0) scrolled to pos.
ControlRect LinkBox(const TextRun& run, LONG x0, LONG y0, float pos);

// The squared distance from the point to the nearest of the box's corners and centre.
long long PointToBoxDistance(const ControlRect& box, LONG x, LONG y);
