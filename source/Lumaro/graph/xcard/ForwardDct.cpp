#include "Lumaro/graph/xcard/ForwardDct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {
// The column pass's constants: tan(pi/16), tan(2 pi/16) and tan(3 pi/16) - 1 as
// fractions of 65,536, cos(pi/4) as a fraction of 32,768.
constexpr std::int16_t kTan1 = 13036;
constexpr std::int16_t kTan2 = 27146;
constexpr std::int16_t kTan3Minus1 = -21746;
constexpr std::int16_t kCos4 = 23170;
// Inputs are scaled by 8 before the column pass.
constexpr int kColumnShift = 3;
// The row pass's sums carry 20 fraction bits.
constexpr int kRowShift = 20;
constexpr std::int64_t kRowRounding = std::int64_t{1} << (kRowShift - 1);

std::int16_t Saturate(int value)
{
    return static_cast<std::int16_t>(std::clamp(value, -32768, 32767));
}

std::int16_t Add(std::int16_t a, std::int16_t b)
{
    return Saturate(a + b);
}
std::int16_t Sub(std::int16_t a, std::int16_t b)
{
    return Saturate(a - b);
}
// The 16-bit shift left wraps, as the packed shift does.
std::int16_t Shl(std::int16_t a, int bits)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(a) << bits));
}
// The high half of the 32-bit product.
std::int16_t MulHigh(std::int16_t a, std::int16_t b)
{
    return static_cast<std::int16_t>((static_cast<std::int32_t>(a) * b) >> 16);
}
// Rounding correction of the outputs whose products lose half a unit.
std::int16_t Round(std::int16_t a)
{
    return static_cast<std::int16_t>(a | 1);
}

// One column, stride 8: outputs row k scaled by 8 g(k), with g(0) = g(4) = sqrt 8,
// g(2) = g(6) = 2 / cos(2 pi/16), g(1) = g(7) = 2 / cos(pi/16), g(3) = g(5) = 2 / cos(3 pi/16).
void ColumnPass(std::int16_t* column)
{
    auto at = [column](int row) { return column[row * 8]; };
    const std::int16_t t0 = Shl(Add(at(0), at(7)), kColumnShift);
    const std::int16_t t1 = Shl(Add(at(1), at(6)), kColumnShift);
    const std::int16_t t2 = Shl(Add(at(2), at(5)), kColumnShift);
    const std::int16_t t3 = Shl(Add(at(3), at(4)), kColumnShift);
    const std::int16_t t4 = Shl(Sub(at(3), at(4)), kColumnShift);
    const std::int16_t t5 = Shl(Sub(at(2), at(5)), kColumnShift + 1);
    const std::int16_t t6 = Shl(Sub(at(1), at(6)), kColumnShift + 1);
    const std::int16_t t7 = Shl(Sub(at(0), at(7)), kColumnShift);

    const std::int16_t tp03 = Add(t0, t3);
    const std::int16_t tm03 = Sub(t0, t3);
    const std::int16_t tp12 = Add(t1, t2);
    const std::int16_t tm12 = Sub(t1, t2);
    column[0] = Add(tp03, tp12);
    column[32] = Sub(tp03, tp12);
    column[16] = Round(Add(tm03, MulHigh(tm12, kTan2)));
    column[48] = Round(Sub(MulHigh(tm03, kTan2), tm12));

    const std::int16_t tp65 = Round(MulHigh(Add(t6, t5), kCos4));
    const std::int16_t tm65 = MulHigh(Sub(t6, t5), kCos4);
    const std::int16_t tp465 = Add(t4, tm65);
    const std::int16_t tm465 = Sub(t4, tm65);
    const std::int16_t tp765 = Add(t7, tp65);
    const std::int16_t tm765 = Sub(t7, tp65);
    column[8] = Round(Add(tp765, MulHigh(tp465, kTan1)));
    column[56] = Sub(MulHigh(tp765, kTan1), tp465);
    // (tan(3 pi/16) - 1) x + x gives tan(3 pi/16) x within 16 bits.
    column[24] = Sub(tm765, Add(MulHigh(tm465, kTan3Minus1), tm465));
    column[40] = Add(Add(MulHigh(tm765, kTan3Minus1), tm765), tm465);
}

// The row pass's table: for the column pass's row k, output j and input n, the DCT
// basis value a(j) cos((2n + 1) j pi/16) divided by g(k), in 17 fraction bits.
using RowTable = std::array<std::array<std::array<std::int32_t, 8>, 8>, 8>;

RowTable MakeRowTable()
{
    const double pi = std::numbers::pi;
    const double columnGain[8] = {
        std::sqrt(8.0), 2 / std::cos(pi / 16),     2 / std::cos(2 * pi / 16), 2 / std::cos(3 * pi / 16),
        std::sqrt(8.0), 2 / std::cos(3 * pi / 16), 2 / std::cos(2 * pi / 16), 2 / std::cos(pi / 16)};
    RowTable table{};
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 8; ++j) {
            const double scale = j == 0 ? std::sqrt(1.0 / 8) : 0.5;
            for (int n = 0; n < 8; ++n) {
                const double basis = scale * std::cos((2 * n + 1) * j * pi / 16);
                table[k][j][n] = static_cast<std::int32_t>(std::lround(131072.0 * basis / columnGain[k]));
            }
        }
    }
    return table;
}

void RowPass(std::int16_t* row, const std::array<std::array<std::int32_t, 8>, 8>& coefficients)
{
    std::int16_t out[8];
    for (int j = 0; j < 8; ++j) {
        std::int64_t sum = kRowRounding;
        for (int n = 0; n < 8; ++n)
            sum += static_cast<std::int64_t>(row[n]) * coefficients[j][n];
        out[j] = static_cast<std::int16_t>(std::clamp<std::int64_t>(sum >> kRowShift, -32768, 32767));
    }
    std::copy(out, out + 8, row);
}
} // namespace

void ForwardDct8x8(std::int16_t* block)
{
    static const RowTable kRowTable = MakeRowTable();
    for (int column = 0; column < 8; ++column)
        ColumnPass(block + column);
    for (int row = 0; row < 8; ++row)
        RowPass(block + row * 8, kRowTable[row]);
}
