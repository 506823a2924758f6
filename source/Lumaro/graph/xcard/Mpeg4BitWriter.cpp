/*
 * Packs fields of any width up to 32 bits into the buffer given to Reset, holding fewer than 32
 * pending bits between calls. Put hands complete words to StoreWord; Finish pads the tail and
 * stores its one to three bytes singly, so the output need not be a multiple of four bytes.
 */
#include "Lumaro/graph/xcard/Mpeg4BitWriter.h"

void Mpeg4BitWriter::Reset(std::uint8_t* buffer, std::size_t capacity)
{
    buffer_ = buffer;
    // A null buffer gets no capacity, so the first store overflows instead of writing.
    capacity_ = buffer ? capacity : 0;
    position_ = 0;
    accumulator_ = 0;
    bitCount_ = 0;
    overflowed_ = false;
}

void Mpeg4BitWriter::StoreWord(std::uint32_t word)
{
    // position_ never exceeds capacity_, so the unsigned subtraction cannot wrap.
    if (overflowed_ || capacity_ - position_ < 4) {
        overflowed_ = true;
        return;
    }
    buffer_[position_] = static_cast<std::uint8_t>(word >> 24);
    buffer_[position_ + 1] = static_cast<std::uint8_t>(word >> 16);
    buffer_[position_ + 2] = static_cast<std::uint8_t>(word >> 8);
    buffer_[position_ + 3] = static_cast<std::uint8_t>(word);
    position_ += 4;
}

void Mpeg4BitWriter::Put(std::uint32_t value, int count)
{
    if (count < 32)
        value &= (1u << count) - 1;
    const int room = 32 - bitCount_;
    if (count < room) {
        accumulator_ |= value << (room - count);
        bitCount_ += count;
        return;
    }
    // The word completes: its last bits are the top of value, the rest starts the next.
    const int rest = count - room;
    // With 30 bits held, the five bits 10110 split: 10 fills the word and 110 starts the next one.
    StoreWord(accumulator_ | static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> rest));
    // A rest of 0 needs its own case, as shifting a 32-bit value by 32 is undefined.
    accumulator_ = rest == 0 ? 0 : value << (32 - rest);
    bitCount_ = rest;
}

void Mpeg4BitWriter::AlignToByte()
{
    const int pad = (8 - bitCount_ % 8) % 8;
    if (pad != 0)
        Put(0, pad);
}

std::size_t Mpeg4BitWriter::Finish()
{
    AlignToByte();
    for (int shift = 24; bitCount_ > 0; shift -= 8, bitCount_ -= 8) {
        if (overflowed_ || position_ == capacity_) {
            overflowed_ = true;
            break;
        }
        buffer_[position_++] = static_cast<std::uint8_t>(accumulator_ >> shift);
    }
    accumulator_ = 0;
    bitCount_ = 0;
    return overflowed_ ? 0 : position_;
}
