/*
 * Walks the first chunk from start code to start code and decides whether the stream may go to the
 * decoder. Each header parser consumes its fields through one shared Mpeg4BitReader, whose overrun
 * mark stays set once raised. The layer parser leaves the shape, the time and quantiser widths and
 * the interlacing in Mpeg4HeaderState; the plane parser needs them to find its own fields, so the
 * layer has to come first in the chunk. Only the start code of a video object plane makes the
 * result suitable.
 */
#include "Lumaro/graph/xcard/Mpeg4Headers.h"

namespace {
constexpr std::uint32_t kVisualObjectSequence = 0x1B0;
constexpr std::uint32_t kGroupOfVop = 0x1B3;
constexpr std::uint32_t kVisualObject = 0x1B5;
constexpr std::uint32_t kVideoObjectPlane = 0x1B6;
constexpr std::uint32_t kFirstLayer = 0x120;
constexpr std::uint32_t kLastLayer = 0x12F;

constexpr int kShapeRectangular = 0;
constexpr int kShapeBinaryOnly = 2;
constexpr int kShapeGrayscale = 3;
constexpr int kSpriteStatic = 1;
constexpr int kSpriteGmc = 2;
constexpr int kVopP = 1;
constexpr int kVopB = 2;
constexpr int kVopI = 0;
// 720 x 576: the largest picture the decoder takes.
constexpr std::uint32_t kMaxPixels = 414720;

bool SuitableObjectType(std::uint32_t type)
{
    return type <= 3 || type == 17 || type == 18;
}

// The width that holds 0 to resolution - 1, and at least 1. A resolution of 25 gives 24, binary
// 11000, so 5 bits; 0 and 1 both give 1 bit.
int BitsFor(unsigned resolution)
{
    int bits = 0;
    for (unsigned value = resolution > 0 ? resolution - 1 : 0; value != 0; value >>= 1)
        ++bits;
    return bits < 1 ? 1 : bits;
}

// 8-bit values until a 0 or 64 of them.
void SkipQuantMatrix(Mpeg4BitReader& bits)
{
    // The ending 0 is consumed too, so the reader stands on the field after the matrix.
    for (int i = 0; i < 64 && !bits.Overrun(); ++i)
        if (bits.Read(8) == 0)
            break;
}

void SkipVisualObject(Mpeg4BitReader& bits, bool& suitable)
{
    if (bits.Read(1))
        bits.Skip(7); // verid, priority
    // Type 1 is video; the fields below exist in this form only for it.
    if (bits.Read(4) != 1) {
        suitable = false;
        return;
    }
    if (bits.Read(1)) {
        bits.Skip(4); // video_format, video_range
        // An optional colour description of three 8-bit fields.
        if (bits.Read(1))
            bits.Skip(24);
    }
}
}

std::uint32_t Mpeg4BitReader::Peek(int count) const
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t bit = position_ + static_cast<std::size_t>(i);
        const std::size_t byte = bit / 8;
        // Bit 0 is the top bit of the first byte. Bits beyond the buffer read as 0 without marking
        // an overrun, which only Read does.
        const std::uint32_t next = byte < bytes_.size() ? (bytes_[byte] >> (7 - bit % 8)) & 1U : 0U;
        value = (value << 1) | next;
    }
    return value;
}

std::uint32_t Mpeg4BitReader::Read(int count)
{
    const std::uint32_t value = Peek(count);
    // A read that crosses the end still returns its zero-padded value, then parks the position at
    // the end so that BitsLeft cannot wrap below zero.
    if (static_cast<std::size_t>(count) > BitsLeft()) {
        overrun_ = true;
        position_ = bytes_.size() * 8;
    } else {
        position_ += static_cast<std::size_t>(count);
    }
    return value;
}

void Mpeg4BitReader::AlignToByte()
{
    const std::size_t rest = position_ % 8;
    if (rest != 0)
        Skip(static_cast<int>(8 - rest));
}

std::size_t Mpeg4BitReader::BitsLeft() const
{
    return bytes_.size() * 8 - position_;
}

// Reads the fields strictly in order, since most positions depend on earlier flags. The first
// broken rule returns at once and leaves the state half updated, so the caller has to drop it. A
// field absent from the header keeps its former value, at first the default.
bool ParseVideoObjectLayer(Mpeg4BitReader& bits, Mpeg4HeaderState& state)
{
    bits.Skip(1); // random_accessible_vol
    if (!SuitableObjectType(bits.Read(8)))
        return false;
    if (bits.Read(1)) {
        // Kept because values other than 1 add fields further down and widen the sprite field.
        state.verid = static_cast<int>(bits.Read(4));
        bits.Skip(3);
    }
    if (bits.Read(4) == 15)
        bits.Skip(16); // par_width, par_height
    if (bits.Read(1)) {
        bits.Skip(3); // chroma_format, low_delay
        // The VBV parameters with their marker bits take 79 bits.
        if (bits.Read(1))
            bits.Skip(79);
    }
    state.shape = static_cast<int>(bits.Read(2));
    if (state.shape == kShapeGrayscale)
        return false;
    bits.Skip(1);
    state.timeIncrementResolution = bits.Read(16);
    // The plane header skips a time increment of this width, so a wrong value would shift all its
    // later fields.
    state.timeIncrementBits = BitsFor(state.timeIncrementResolution);
    bits.Skip(1);
    if (bits.Read(1))
        bits.Skip(state.timeIncrementBits);
    // A binary-only layer has no picture size or texture fields, so the parse ends here and the
    // size limit does not apply.
    if (state.shape == kShapeBinaryOnly) {
        if (state.verid == 1)
            return !bits.Overrun();
        if (bits.Read(1) != 0)
            return false;
        bits.Skip(1);
        return !bits.Overrun();
    }
    if (state.shape == kShapeRectangular) {
        bits.Skip(1);
        const std::uint32_t width = bits.Read(13);
        bits.Skip(1);
        const std::uint32_t height = bits.Read(13);
        bits.Skip(1);
        // The limit is on the area, not on each side: 1024 x 400 gives 409,600 and passes, 720 x
        // 577 gives 415,440 and fails. Two 13-bit sides cannot overflow 32 bits.
        if (width * height > kMaxPixels)
            return false;
    }
    state.interlaced = bits.Read(1) != 0;
    if (bits.Read(1) != 1) // obmc_disable
        return false;
    // With verid 1 the field is one bit, so the value kSpriteGmc can only come from the wider
    // form.
    const std::uint32_t sprite = bits.Read(state.verid == 1 ? 1 : 2);
    if (sprite == kSpriteStatic)
        for (int field = 0; field < 4; ++field)
            bits.Skip(14);
    if (sprite == kSpriteStatic || sprite == kSpriteGmc) {
        bits.Skip(9); // warping points, accuracy, brightness change
        if (sprite == kSpriteStatic)
            bits.Skip(1);
    }
    if (state.verid != 1 && state.shape != kShapeRectangular)
        bits.Skip(1); // sadct_disable
    if (bits.Read(1)) {
        // Replaces the default of 5 bits; the plane parser skips its quantiser by this width.
        state.quantPrecision = static_cast<int>(bits.Read(4));
        bits.Skip(4);
    }
    state.quantType = static_cast<int>(bits.Read(1));
    if (state.quantType) {
        if (bits.Read(1))
            SkipQuantMatrix(bits);
        if (bits.Read(1))
            SkipQuantMatrix(bits);
    }
    if (state.verid != 1) {
        state.quarterSample = bits.Read(1) != 0;
        // Quarter-sample motion is refused as soon as it is seen.
        if (state.quarterSample)
            return false;
    }
    bits.Skip(1); // complexity_estimation_disable
    if (bits.Read(1) != 1) // resync_marker_disable
        return false;
    if (bits.Read(1) != 0) // data_partitioned
        return false;
    if (state.verid != 1) {
        if (bits.Read(1))
            bits.Skip(3); // newpred
        if (bits.Read(1) != 0) // reduced_resolution_vop_enable
            return false;
    }
    if (bits.Read(1) != 0) // scalability
        return false;
    // Zero bits from past the end satisfy the checks just above, so a truncated header may be
    // caught only here.
    return !bits.Overrun();
}

void ParseVideoObjectPlane(Mpeg4BitReader& bits, Mpeg4HeaderState& state)
{
    state.vopCodingType = static_cast<int>(bits.Read(2));
    // Counts whole seconds as a run of 1 bits closed by a 0. Past the end the reader gives 0, so
    // the loop ends there as well.
    while (bits.Read(1) != 0 && !bits.Overrun()) {
    }
    bits.Skip(1);
    bits.Skip(state.timeIncrementBits);
    bits.Skip(1);
    if (bits.Read(1) == 0) {
        // An uncoded plane has no further fields, and its coding type is replaced so that it is
        // not taken for a picture type.
        state.vopCodingType = Mpeg4HeaderState::kNotCoded;
        return;
    }
    if (state.vopCodingType == kVopP)
        bits.Skip(1); // vop_rounding_type
    if (state.shape != kShapeRectangular) {
        for (int field = 0; field < 4; ++field)
            bits.Skip(14);
        bits.Skip(1); // change_conv_ratio_disable
        if (bits.Read(1))
            bits.Skip(8);
    }
    if (state.shape != kShapeBinaryOnly) {
        bits.Skip(3); // intra_dc_vlc_thr
        if (state.interlaced)
            bits.Skip(2);
    }
    bits.Skip(state.quantPrecision);
    if (state.vopCodingType != kVopI)
        bits.Skip(3);
    if (state.vopCodingType == kVopB)
        bits.Skip(3);
}

Mpeg4ScanResult ScanMpeg4StartCodes(std::span<const std::uint8_t> chunk)
{
    Mpeg4ScanResult result;
    Mpeg4HeaderState state;
    Mpeg4BitReader bits(chunk);
    while (bits.BitsLeft() >= 32) {
        const std::uint32_t code = bits.Peek(32);
        // A start code is the bytes 00 00 01 and a code byte, so 00 00 01 B6 reads as 0x1B6.
        // Anything else moves on by one byte, which keeps the position byte-aligned.
        if (code < 0x100 || code > 0x1FF) {
            bits.Skip(8);
            continue;
        }
        bits.Skip(32);
        bool suitable = true;
        if (code == kVisualObjectSequence) {
            bits.Skip(8);
        } else if (code == kVisualObject) {
            SkipVisualObject(bits, suitable);
        } else if (code == kGroupOfVop) {
            // An 18-bit time code and two flags.
            bits.Skip(20);
        } else if (code >= kFirstLayer && code <= kLastLayer) {
            suitable = ParseVideoObjectLayer(bits, state);
            if (suitable) {
                // A header that ends at bit 150 takes (150 + 7) / 8 = 19 bytes. The copy starts at
                // the front of the chunk, so a later layer replaces it with a longer prefix that
                // includes the earlier headers.
                const std::size_t end = (bits.BitPosition() + 7) / 8;
                result.header.assign(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(end));
                result.interlaced = state.interlaced;
            }
        } else if (code == kVideoObjectPlane) {
            ParseVideoObjectPlane(bits, state);
            result.suitable = true;
            return result;
        }
        // After a refusal or an overrun, a header kept from an earlier layer must not survive.
        if (!suitable || bits.Overrun()) {
            result.header.clear();
            return result;
        }
        // A header may end inside a byte, and the search in 8-bit steps finds only codes that
        // start on a byte.
        bits.AlignToByte();
    }
    // The chunk ended before any plane, so it stays unsuitable and gives no header.
    result.header.clear();
    return result;
}
