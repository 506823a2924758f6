#pragma once
// The variable-length codes of an MPEG-4 Visual I-VOP: the macroblock type with its
// chroma pattern (mcbpc), the luma pattern (cbpy), the intra DC sizes and the intra
// transform coefficient events (last, run, level) with their escape limits.
#include "Lumaro/graph/xcard/Mpeg4BitWriter.h"

#include <cstdint>

struct Mpeg4Code {
    std::uint16_t code = 0;
    std::uint8_t length = 0;
};

namespace mpeg4 {
// The escape that starts every coefficient event without a code of its own.
inline constexpr Mpeg4Code kCoefficientEscape{3, 7};

// mcbpc of an intra macroblock (mb_type 3) with the chroma pattern 0-3 (U bit 1, V bit 0).
Mpeg4Code IntraMcbpc(int chromaPattern);
// cbpy of an intra macroblock: the luma pattern 0-15 (Y0 bit 3 .. Y3 bit 0).
Mpeg4Code Cbpy(int lumaPattern);
// dct_dc_size 0-12 of a luma or chroma block.
Mpeg4Code DcSize(bool chroma, int size);

// The intra code of (last, run, level) for a level of 1 or more, without its sign bit;
// length 0 when the event has no code of its own.
Mpeg4Code IntraCoefficient(int last, int run, int level);
// LMAX: the largest level with a code at this run (0 when the run has none).
int IntraMaxLevel(int last, int run);
// RMAX: the largest run with a code at this level (-1 when the level has none).
int IntraMaxRun(int last, int level);

// Writes one coefficient event (level non-zero, with its sign): its own code, else
// escape mode 1 (level less LMAX), else mode 2 (run less RMAX + 1), else mode 3 (last,
// run and level in fixed lengths).
void WriteIntraEvent(Mpeg4BitWriter& writer, int last, int run, int level);
} // namespace mpeg4
