/*
 * Looks up the prefix codes of intra macroblocks and writes coefficient events with them. All
 * coefficient codes lie in one flat table; the level counts per run bound each lookup and are
 * summed at compile time into the run starts that index it. A code of length 0 means that there is
 * none, and WriteIntraEvent relies on this to move from the plain code through the escape modes to
 * the fixed-length form, which takes whatever is left.
 */
#include "Lumaro/graph/xcard/Mpeg4IntraCodes.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {
// Levels with a code of their own, per run: last 0 runs 0-14, last 1 runs 0-20.
constexpr std::array<std::uint8_t, 15> kLevelsNotLast{27, 10, 5, 4, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 1};
// Both count tables have to match the grouping of kIntraCoefficients: one changed count shifts the
// codes of every later run.
constexpr std::array<std::uint8_t, 21> kLevelsLast{8, 3, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The intra coefficient codes, by last, then run, then level from 1.
constexpr Mpeg4Code kIntraCoefficients[] = {
    // last 0, run 0, levels 1-27
    {0x2, 2},
    {0x6, 3},
    {0xf, 4},
    {0xd, 5},
    {0xc, 5},
    {0x15, 6},
    {0x13, 6},
    {0x12, 6},
    {0x17, 7},
    {0x1f, 8},
    {0x1e, 8},
    {0x1d, 8},
    {0x25, 9},
    {0x24, 9},
    {0x23, 9},
    {0x21, 9},
    {0x21, 10},
    {0x20, 10},
    {0xf, 10},
    {0xe, 10},
    {0x7, 11},
    {0x6, 11},
    {0x20, 11},
    {0x21, 11},
    {0x50, 12},
    {0x51, 12},
    {0x52, 12},
    // run 1, levels 1-10
    {0xe, 4},
    {0x14, 6},
    {0x16, 7},
    {0x1c, 8},
    {0x20, 9},
    {0x1f, 9},
    {0xd, 10},
    {0x22, 11},
    {0x53, 12},
    {0x55, 12},
    // run 2, levels 1-5
    {0xb, 5},
    {0x15, 7},
    {0x1e, 9},
    {0xc, 10},
    {0x56, 12},
    // run 3, levels 1-4
    {0x11, 6},
    {0x1b, 8},
    {0x1d, 9},
    {0xb, 10},
    // runs 4-7, levels 1-3
    {0x10, 6},
    {0x22, 9},
    {0xa, 10},
    {0xd, 6},
    {0x1c, 9},
    {0x8, 10},
    {0x12, 7},
    {0x1b, 9},
    {0x54, 12},
    {0x14, 7},
    {0x1a, 9},
    {0x57, 12},
    // runs 8-9, levels 1-2
    {0x19, 8},
    {0x9, 10},
    {0x18, 8},
    {0x23, 11},
    // runs 10-14, level 1
    {0x17, 8},
    {0x19, 9},
    {0x18, 9},
    {0x7, 10},
    {0x58, 12},
    // last 1, run 0, levels 1-8
    {0x7, 4},
    {0xc, 6},
    {0x16, 8},
    {0x17, 9},
    {0x6, 10},
    {0x5, 11},
    {0x4, 11},
    {0x59, 12},
    // run 1, levels 1-3
    {0xf, 6},
    {0x16, 9},
    {0x5, 10},
    // runs 2-6, levels 1-2
    {0xe, 6},
    {0x4, 10},
    {0x11, 7},
    {0x24, 11},
    {0x10, 7},
    {0x25, 11},
    {0x13, 7},
    {0x5a, 12},
    {0x15, 8},
    {0x5b, 12},
    // runs 7-20, level 1
    {0x14, 8},
    {0x13, 8},
    {0x1a, 8},
    {0x15, 9},
    {0x14, 9},
    {0x13, 9},
    {0x12, 9},
    {0x11, 9},
    {0x26, 11},
    {0x27, 11},
    {0x5c, 12},
    {0x5d, 12},
    {0x5e, 12},
    {0x5f, 12},
};

// Index of each run's first code in kIntraCoefficients, last 0 then last 1.
struct RunStarts {
    std::array<std::uint16_t, 15> notLast{};
    std::array<std::uint16_t, 21> last{};
};

// A running sum of the level counts. For last 0 the runs start at 0, 27, 37 and so on; those 15
// runs hold 67 codes, so last 1 starts at 67 and its run 1 at 75.
constexpr RunStarts MakeRunStarts()
{
    RunStarts starts;
    std::uint16_t next = 0;
    for (std::size_t run = 0; run < kLevelsNotLast.size(); ++run) {
        starts.notLast[run] = next;
        next = static_cast<std::uint16_t>(next + kLevelsNotLast[run]);
    }
    for (std::size_t run = 0; run < kLevelsLast.size(); ++run) {
        starts.last[run] = next;
        next = static_cast<std::uint16_t>(next + kLevelsLast[run]);
    }
    return starts;
}

constexpr RunStarts kRunStarts = MakeRunStarts();
// Two's-complement levels of escape mode 3 are 12 bits; -2048 is forbidden.
constexpr int kMaxEscapeLevel = 2047;
// Catches a code added or removed without its count. A code moved from one run to another keeps
// the total and goes unnoticed.
static_assert(kRunStarts.last.back() + kLevelsLast.back() == std::size(kIntraCoefficients));
} // namespace

namespace mpeg4 {
Mpeg4Code IntraMcbpc(int chromaPattern)
{
    static constexpr Mpeg4Code kCodes[4] = {{1, 1}, {1, 3}, {2, 3}, {3, 3}};
    // The mask keeps the index inside the table, so a larger pattern uses its low two bits.
    return kCodes[chromaPattern & 3];
}

Mpeg4Code Cbpy(int lumaPattern)
{
    static constexpr Mpeg4Code kCodes[16] = {{3, 4}, {5, 5}, {4, 5}, {9, 4},  {3, 5}, {7, 4}, {2, 6}, {11, 4},
                                             {2, 5}, {3, 6}, {5, 4}, {10, 4}, {4, 4}, {8, 4}, {6, 4}, {3, 2}};
    // Pattern 15, with all four luma blocks coded, has the shortest code, the two bits 11; pattern
    // 0 takes the four bits 0011.
    return kCodes[lumaPattern & 15];
}

Mpeg4Code DcSize(bool chroma, int size)
{
    static constexpr Mpeg4Code kLuma[13] = {{3, 3}, {3, 2}, {2, 2}, {2, 3}, {1, 3},  {1, 4}, {1, 5},
                                            {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}, {1, 11}};
    static constexpr Mpeg4Code kChroma[13] = {{3, 2}, {2, 2}, {1, 2}, {1, 3},  {1, 4},  {1, 5}, {1, 6},
                                              {1, 7}, {1, 8}, {1, 9}, {1, 10}, {1, 11}, {1, 12}};
    // A size beyond the tables gives length 0, which the caller has to check before writing. Luma
    // size 3 gives {2, 3}, the bits 010.
    if (size < 0 || size > 12)
        return {};
    return chroma ? kChroma[size] : kLuma[size];
}

Mpeg4Code IntraCoefficient(int last, int run, int level)
{
    // This also rejects runs outside the tables, whose largest level is 0, so the indexing below
    // stays in range.
    if (level < 1 || level > IntraMaxLevel(last, run))
        return {};
    const std::uint16_t start = last ? kRunStarts.last[run] : kRunStarts.notLast[run];
    // Levels count from 1. Last 0, run 1, level 2 gives 27 + 2 - 1 = 28, the entry {0x14, 6}.
    return kIntraCoefficients[start + level - 1];
}

int IntraMaxLevel(int last, int run)
{
    if (run < 0)
        return 0;
    if (last) {
        return run < static_cast<int>(kLevelsLast.size()) ? kLevelsLast[run] : 0;
    }
    return run < static_cast<int>(kLevelsNotLast.size()) ? kLevelsNotLast[run] : 0;
}

// Scans all runs and keeps the last that reaches the level. For last 0 and level 2 that is run 9;
// level 28 is beyond every run and gives -1.
int IntraMaxRun(int last, int level)
{
    int maxRun = -1;
    const int runs = last ? static_cast<int>(kLevelsLast.size()) : static_cast<int>(kLevelsNotLast.size());
    for (int run = 0; run < runs; ++run) {
        if (IntraMaxLevel(last, run) >= level)
            maxRun = run;
    }
    return maxRun;
}

// Expects last as 0 or 1, a run that fits 6 bits and a non-zero level. The codes describe
// magnitudes, so the sign follows as one bit, except in mode 3, where the level carries it.
void WriteIntraEvent(Mpeg4BitWriter& writer, int last, int run, int level)
{
    const int magnitude = std::abs(level);
    const std::uint32_t sign = level < 0 ? 1 : 0;
    Mpeg4Code code = IntraCoefficient(last, run, magnitude);
    if (code.length != 0) {
        writer.Put(code.code, code.length);
        writer.Put(sign, 1);
        return;
    }
    // Escape mode 1: the level less the run's largest coded level.
    code = IntraCoefficient(last, run, magnitude - IntraMaxLevel(last, run));
    // Last 0, run 0, level 30 has no code, but 30 - 27 = 3 has: the escape, a 0 bit and the code
    // of level 3 are written, and the decoder adds the 27 back. For this run the mode covers
    // levels 28 to 54.
    if (IntraMaxLevel(last, run) != 0 && code.length != 0) {
        writer.Put(kCoefficientEscape.code, kCoefficientEscape.length);
        writer.Put(0, 1);
        writer.Put(code.code, code.length);
        writer.Put(sign, 1);
        return;
    }
    // Escape mode 2: the run less the level's largest coded run and one.
    const int maxRun = IntraMaxRun(last, magnitude);
    // Last 0, run 15, level 1 becomes run 15 - 14 - 1 = 0, which has a code. The test of maxRun
    // keeps a level without any run from being looked up under a made-up one.
    code = maxRun < 0 ? Mpeg4Code{} : IntraCoefficient(last, run - maxRun - 1, magnitude);
    if (code.length != 0) {
        writer.Put(kCoefficientEscape.code, kCoefficientEscape.length);
        // The mode bits form a prefix of their own: 0 for mode 1, 10 for mode 2 and 11 for mode 3.
        writer.Put(2, 2);
        writer.Put(code.code, code.length);
        writer.Put(sign, 1);
        return;
    }
    // Escape mode 3: last, run and the level in fixed lengths.
    const int clamped = std::clamp(level, -kMaxEscapeLevel, kMaxEscapeLevel);
    // The event takes 7 + 2 + 1 + 6 + 1 + 12 + 1 = 30 bits whatever its values. A level beyond the
    // 12-bit range was limited first, so 3000 goes out as 2047.
    writer.Put(kCoefficientEscape.code, kCoefficientEscape.length);
    writer.Put(3, 2);
    writer.Put(static_cast<std::uint32_t>(last), 1);
    writer.Put(static_cast<std::uint32_t>(run), 6);
    // A marker bit of 1 stands on each side of the level.
    writer.Put(1, 1);
    // The mask leaves the two's complement in 12 bits: -5 becomes 0xFFB.
    writer.Put(static_cast<std::uint32_t>(clamped) & 0xFFF, 12);
    writer.Put(1, 1);
}
} // namespace mpeg4
