#pragma once
// The start of an MPEG-4 Part 2 video stream checked against the Xcard hardware
// decoder's limits: the start codes of the first video chunk (visual object sequence,
// visual object, group of VOP, video object layer, first video object plane) with the
// layer header's rules. The bytes are untrusted: every field read past the end of the
// chunk makes the video unsuitable.
#include <cstdint>
#include <span>
#include <vector>

// What the header walk has learnt so far.
struct Mpeg4HeaderState {
    // The coding type of a VOP whose vop_coded bit is 0.
    static constexpr int kNotCoded = 4;

    int verid = 1;
    int shape = 0;
    bool interlaced = false;
    int quantPrecision = 5;
    int quantType = 0;
    bool quarterSample = false;
    unsigned timeIncrementResolution = 0;
    int timeIncrementBits = 1;
    int vopCodingType = -1;
};

// Big-endian bit fields of a byte buffer. Reading past the end yields zero bits and
// marks the reader overrun.
class Mpeg4BitReader {
public:
    explicit Mpeg4BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // 0 to 32 bits.
    std::uint32_t Read(int count);
    std::uint32_t Peek(int count) const;
    void Skip(int count) { Read(count); }
    void AlignToByte();
    std::size_t BitPosition() const { return position_; }
    std::size_t BitsLeft() const;
    bool Overrun() const { return overrun_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool overrun_ = false;
};

// Reads a video object layer header after its start code; false when a rule of the
// hardware decoder fails.
bool ParseVideoObjectLayer(Mpeg4BitReader& bits, Mpeg4HeaderState& state);
// Reads a video object plane header after its start code; it never refuses a stream.
void ParseVideoObjectPlane(Mpeg4BitReader& bits, Mpeg4HeaderState& state);

struct Mpeg4ScanResult {
    bool suitable = false;
    // The chunk's bytes up to the end of the last video object layer header (whole
    // bytes); empty when no layer header was read.
    std::vector<std::uint8_t> header;
    bool interlaced = false;
};

// Walks the start codes of a first video chunk up to the first VOP header.
Mpeg4ScanResult ScanMpeg4StartCodes(std::span<const std::uint8_t> chunk);
