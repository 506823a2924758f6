/*
 * Works out where a Text control's measured runs, its links and its scroll thumb lie, without
 * keeping state of its own. BuildLinkLines writes x, y and lineStart into the runs, and
 * LineStartOf and LinkBox read them back, so it has to run first and again after each new
 * measurement. The sizes of the runs must already be measured when the heights are taken.
 */
#include "LumaroControls/text/TextContent.h"

#include <algorithm>
#include <cmath>

TextContentHeight MultilineHeight(const std::vector<TextRun>& runs, LONG sepHeight)
{
    TextContentHeight height;
    LONG lines = 0;
    for (const TextRun& run : runs) {
        if (run.IsSeparator()) {
            height.content += static_cast<float>(sepHeight);
            ++lines;
        } else {
            height.content += run.height;
            lines += run.lineCount;
        }
    }
    height.averageLine = lines > 0 ? height.content / static_cast<float>(lines) : 0;
    // Needs a second pass, as the average is known only after the first. A two-line run 50 high
    // and a separator of 10 make 60 over 3 lines, so an empty paragraph measured at 0 adds 20.
    for (const TextRun& run : runs) {
        if (!run.IsSeparator() && run.text.empty())
            height.content += height.averageLine;
    }
    return height;
}

float MultilineRunHeight(const TextRun& run, LONG sepHeight, float averageLine)
{
    if (run.IsSeparator())
        return static_cast<float>(sepHeight);
    return run.text.empty() ? averageLine : run.height;
}

TextContentHeight BuildLinkLines(std::vector<TextRun>& runs, LONG width)
{
    TextContentHeight height;
    LONG lineCount = 0;
    LONG lineTop = 0;
    std::size_t first = 0;
    while (first < runs.size()) {
        std::size_t end = first;
        LONG used = 0;
        // Takes at least one run, so the loop always moves on. With a width of 100, runs of 40, 50
        // and 30 add up to 120, and the third is handed back to the next line.
        do
            used += static_cast<LONG>(runs[end++].width);
        while (end < runs.size() && used <= width);
        if (used > width && end - first >= 2)
            --end;
        LONG lineHeight = 0;
        LONG lineAscent = 0;
        for (std::size_t i = first; i < end; ++i) {
            lineHeight = std::max(lineHeight, static_cast<LONG>(runs[i].height));
            lineAscent = std::max(lineAscent, static_cast<LONG>(std::lround(runs[i].ascent)));
        }
        LONG x = 0;
        for (std::size_t i = first; i < end; ++i) {
            TextRun& run = runs[i];
            const LONG ascent = static_cast<LONG>(std::lround(run.ascent));
            run.x = static_cast<float>(x);
            // Lines up the baselines: a run with ascent 12 in a line with ascent 16 starts 4
            // lower. A run without an ascent sits at the line's top.
            run.y = ascent < 1 ? lineTop : lineTop + lineAscent - ascent;
            // The line's height on its first run and 0 on the others also marks where lines begin.
            run.lineStart = i == first ? lineHeight : 0;
            x += static_cast<LONG>(run.width);
        }
        lineTop += lineHeight;
        ++lineCount;
        first = end;
    }
    height.content = static_cast<float>(lineTop);
    height.averageLine = lineCount > 0 ? height.content / static_cast<float>(lineCount) : 0;
    return height;
}

std::size_t LineStartOf(const std::vector<TextRun>& runs, std::size_t index)
{
    while (index > 0 && runs[index].lineStart == 0)
        --index;
    return index;
}

ScrollThumb ThumbOf(LONG trackTop, LONG trackLength, LONG viewHeight, float contentHeight, float scrollPos)
{
    ScrollThumb thumb;
    if (contentHeight <= 0) {
        thumb.height = 16;
    } else {
        const float proportional =
            std::trunc(static_cast<float>(trackLength) * static_cast<float>(viewHeight) / contentHeight);
        // The minimum is applied before the view's limit, so in a view lower than 16 the view
        // wins.
        thumb.height = std::max<LONG>(16, static_cast<LONG>(proportional));
    }
    thumb.height = std::min(thumb.height, viewHeight);
    thumb.y = trackTop;
    const float scrollRange = contentHeight - static_cast<float>(viewHeight);
    // Scales the free part of the track. Track and view 200, content 800 and position 300 give a
    // thumb of 50, placed 150 * 300 / 600 = 75 down.
    if (scrollRange > 0)
        thumb.y += static_cast<LONG>(static_cast<float>(trackLength - thumb.height) * scrollPos / scrollRange);
    return thumb;
}

ControlRect LinkBox(const TextRun& run, LONG x0, LONG y0, float pos)
{
    // The position is truncated just as DrawMultilineLink does it, so the box and the text shift
    // by the same whole pixels.
    return ControlRect{x0 + static_cast<LONG>(run.x), y0 + run.y - static_cast<LONG>(std::trunc(pos)),
                       static_cast<LONG>(run.width), static_cast<LONG>(run.height)};
}

long long PointToBoxDistance(const ControlRect& box, LONG x, LONG y)
{
    const LONG xs[] = {box.x, box.x + box.width, box.x, box.x + box.width, box.x + box.width / 2};
    const LONG ys[] = {box.y, box.y, box.y + box.height, box.y + box.height, box.y + box.height / 2};
    long long nearest = -1;
    for (int i = 0; i < 5; ++i) {
        const long long dx = xs[i] - x;
        const long long dy = ys[i] - y;
        // Squares are taken in 64 bits, since a distance of 50000 already gives 2.5 billion, more
        // than a LONG holds.
        const long long distance = dx * dx + dy * dy;
        if (nearest < 0 || distance < nearest)
            nearest = distance;
    }
    return nearest;
}
