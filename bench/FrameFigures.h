#pragma once
// What the interface benches measure and print alike: milliseconds of a duration,
// percentiles, a figure beside its goal, and the frames of a list or grid of the
// interface scrolled down one row a display tick.
#include "InterfaceFrame.h"

#include <chrono>
#include <vector>

namespace bench {

double Milliseconds(std::chrono::steady_clock::duration duration);
// The value at the fraction of the sorted values (0.95: the 95th percentile); -1 for none.
double Percentile(std::vector<double> values, double fraction);
// A time in milliseconds beside its goal and whether it meets it; a negative value is a
// measure that failed.
void PrintFigure(const char* name, double value, const char* goal, bool met);
void PrintTime(const char* name, double value);

struct ScrolledFrames {
    // Each frame's time: the Down key's handling and the display tick that follows it.
    std::vector<double> frames;
    // The key's handling alone.
    std::vector<double> keys;
    // The mean time from one tick's end to the next; -1 with fewer than two.
    double period = -1;
    LONG topBefore = -1;
    LONG topAfter = -1;
};

// Down once a display tick for `count` ticks over the current page's list or grid (by
// id), which has the focus.
ScrolledFrames ScrollRowByRow(InterfaceFrame& ui, const wchar_t* id, int count);
// The frames (`rows` in the control) and their 95th percentile beside the goal of
// 16.7 ms (60 frames/s); a run of fewer than `count` frames fails it.
void PrintScrolledFrames(const ScrolledFrames& scrolled, int rows, int count);

}
