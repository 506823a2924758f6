#pragma once
// The bit writer of the MPEG-4 encoder: bits gather in a 32-bit accumulator from its
// most significant end, and each complete word is stored big-endian. The writer never
// writes past the buffer it was given: a word that does not fit marks it overflowed and
// drops every later bit, so the owner drops the picture.
#include <cstddef>
#include <cstdint>

class Mpeg4BitWriter {
public:
    void Reset(std::uint8_t* buffer, std::size_t capacity);

    // 1 to 32 bits of value, most significant first; bits above count are ignored.
    void Put(std::uint32_t value, int count);
    // Zero bits up to the next byte boundary.
    void AlignToByte();
    // Aligns, stores the bytes still held in the accumulator and gives the bytes written.
    std::size_t Finish();

    bool Overflowed() const { return overflowed_; }

private:
    void StoreWord(std::uint32_t word);

    std::uint8_t* buffer_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t position_ = 0;
    std::uint32_t accumulator_ = 0;
    int bitCount_ = 0;
    bool overflowed_ = false;
};
