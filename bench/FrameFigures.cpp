/*
 * Times a list or grid while the Down key moves it, and prints millisecond figures beside their
 * goals. ScrollRowByRow collects the raw times, and PrintScrolledFrames reduces them through
 * Percentile and hands the result to PrintFigure. A negative value stands for a failed measure
 * along that whole path, so a real time must not be below zero.
 */
#include "FrameFigures.h"

#include "idl/Vmsg.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

constexpr double kFrameGoal = 16.7;

}

double Milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    // Adding 0.5 before the cut rounds to the nearest rank, with no interpolation: 100 values at
    // 0.95 give 94.05 + 0.5, so index 94, the 95th smallest.
    const std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

void PrintFigure(const char* name, double value, const char* goal, bool met)
{
    if (value < 0)
        std::printf("  %-44s failed (goal %s)\n", name, goal);
    else
        std::printf("  %-44s %8.1f ms  (goal %s: %s)\n", name, value, goal, met ? "met" : "NOT met");
}

void PrintTime(const char* name, double value)
{
    if (value < 0)
        std::printf("  %-44s failed\n", name);
    else
        std::printf("  %-44s %8.1f ms\n", name, value);
}

ScrolledFrames ScrollRowByRow(InterfaceFrame& ui, const wchar_t* id, int count)
{
    using Clock = InterfaceFrame::Clock;
    ScrolledFrames scrolled;
    scrolled.topBefore = ui.ControlTopRow(id);
    std::vector<Clock::time_point> ends;
    Clock::time_point keyStart = Clock::now();
    // The first key goes out before the loop, so the first tick already has a key time to pair
    // with.
    ui.Key(vmsgDown);
    double keyTime = Milliseconds(Clock::now() - keyStart);
    ui.Run([&] { return scrolled.frames.size() >= static_cast<std::size_t>(count); }, std::chrono::milliseconds(120000),
           [&](double tick, Clock::time_point end) {
               // Stored before the next key overwrites keyTime: a key of 2 ms and its tick of 9 ms
               // make a frame of 11 ms. The key sent after the last tick gets no entry.
               scrolled.frames.push_back(keyTime + tick);
               scrolled.keys.push_back(keyTime);
               ends.push_back(end);
               keyStart = Clock::now();
               ui.Key(vmsgDown);
               keyTime = Milliseconds(Clock::now() - keyStart);
           });
    scrolled.topAfter = ui.ControlTopRow(id);
    if (ends.size() > 1)
        scrolled.period = Milliseconds(ends.back() - ends.front()) / double(ends.size() - 1);
    return scrolled;
}

void PrintScrolledFrames(const ScrolledFrames& scrolled, int rows, int count)
{
    const std::vector<double>& frames = scrolled.frames;
    std::printf("  %zu frames of %d rows, top row %ld -> %ld, one frame every %.1f ms (%.1f frames/s)\n", frames.size(),
                rows, static_cast<long>(scrolled.topBefore), static_cast<long>(scrolled.topAfter), scrolled.period,
                scrolled.period > 0 ? 1000 / scrolled.period : 0);
    std::printf("  %-44s %8.1f ms, max %.1f ms (the key's handling: median %.1f ms, 95th percentile %.1f ms)\n",
                "frame time median", Percentile(frames, 0.5),
                frames.empty() ? -1 : *std::max_element(frames.begin(), frames.end()), Percentile(scrolled.keys, 0.5),
                Percentile(scrolled.keys, 0.95));
    // A run cut short by the time limit gives -1, which prints as failed whatever its frames took.
    const double p95 = frames.size() == static_cast<std::size_t>(count) ? Percentile(frames, 0.95) : -1;
    PrintFigure("scrolling frame time, 95th percentile", p95, "<= 16.7 ms", p95 >= 0 && p95 <= kFrameGoal);
}

}
