/*
 * Serves byte and bit reads from an IAsyncReader through a single window of buffered bytes. Read
 * refreshes the known lengths, then copies from the window, refills it or goes around it, and
 * ReadBits draws its bytes through Read. Bytes held in the bit buffer already lie behind
 * position_, which BitPosition corrects for. No lock guards this state, so calls must not overlap.
 */
#include "Lumaro/graph/sources/ByteReader.h"

#include <algorithm>
#include <climits>
#include <cstring>

ByteReader::ByteReader(IAsyncReader* reader, HRESULT* hr, LONGLONG bufferSize, bool requireComplete)
        : reader_(reader),
          bufferSize_(std::max<LONGLONG>(bufferSize, 0))
{
    HRESULT ignored = S_OK;
    HRESULT& result = hr ? *hr : ignored;
    if (!reader_) {
        result = E_UNEXPECTED;
        return;
    }
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (FAILED(reader_->Length(&total, &available)) || total < 0) {
        result = E_FAIL;
        return;
    }
    growing_ = total == 0 && available >= 0;
    complete_ = total == available && total > 0;
    total_ = total;
    available_ = growing_ ? available : total;
    if (requireComplete && !complete_) {
        result = E_FAIL;
        return;
    }
    buffer_.resize(static_cast<std::size_t>(bufferSize_));
    result = S_OK;
}

ByteReader::~ByteReader() = default;

void ByteReader::RefreshLengths()
{
    // Once complete, the lengths are final and Length is not asked again.
    if (complete_ || !reader_)
        return;
    LONGLONG total = 0;
    LONGLONG available = 0;
    if (FAILED(reader_->Length(&total, &available)))
        return;
    available_ = std::max<LONGLONG>(available, 0);
    if (total > 0 && total == available) {
        total_ = total;
        complete_ = true;
        growing_ = false;
    }
}

LONGLONG ByteReader::AvailableLength()
{
    RefreshLengths();
    return available_;
}

HRESULT ByteReader::SyncRead(LONGLONG position, LONGLONG length, BYTE* target)
{
    while (length > 0) {
        // IAsyncReader takes a LONG length, so a 3 GiB read is split into 2147483647 bytes and
        // then the other 1073741825.
        const LONG step = static_cast<LONG>(std::min<LONGLONG>(length, LONG_MAX));
        const HRESULT hr = reader_->SyncRead(position, step, target);
        if (hr != S_OK)
            return FAILED(hr) ? hr : S_FALSE;
        position += step;
        target += step;
        length -= step;
    }
    return S_OK;
}

HRESULT ByteReader::Read(void* buffer, LONGLONG length)
{
    if (!reader_)
        return E_NOINTERFACE;
    if (length < 0)
        return E_INVALIDARG;
    RefreshLengths();
    // Subtracting keeps a huge length taken from a file from overflowing, as position_ + length
    // could.
    if (length > available_ - position_)
        return S_FALSE;
    auto* target = static_cast<BYTE*>(buffer);
    if (bufferSize_ == 0) {
        const HRESULT hr = SyncRead(position_, length, target);
        if (hr == S_OK)
            position_ += length;
        return hr;
    }
    // With a 1000-byte buffer holding bytes 0 to 999, reading 300 bytes at 900 copies 100, refills
    // from 1000, then copies the other 200.
    while (length > 0) {
        if (position_ >= windowStart_ && position_ < windowStart_ + windowLength_) {
            const LONGLONG offset = position_ - windowStart_;
            const LONGLONG step = std::min(length, windowLength_ - offset);
            std::memcpy(target, buffer_.data() + offset, static_cast<std::size_t>(step));
            target += step;
            position_ += step;
            length -= step;
            continue;
        }
        // What exceeds the buffer goes straight to the caller; buffer_ is untouched, so the window
        // stays valid.
        if (length > bufferSize_) {
            const HRESULT hr = SyncRead(position_, length, target);
            if (hr != S_OK)
                return hr;
            position_ += length;
            return S_OK;
        }
        const LONGLONG fill = std::min(bufferSize_, available_ - position_);
        if (fill <= 0)
            return S_FALSE;
        // The window is emptied first, since a failed read may leave buffer_ partly overwritten.
        windowLength_ = 0;
        const HRESULT hr = SyncRead(position_, fill, buffer_.data());
        if (hr != S_OK)
            return hr;
        windowStart_ = position_;
        windowLength_ = fill;
    }
    return S_OK;
}

LONGLONG ByteReader::Seek(LONGLONG position)
{
    RefreshLengths();
    position_ = std::clamp<LONGLONG>(position, 0, available_);
    // Bits gathered before the seek belong to the old position.
    bits_ = 0;
    bitCount_ = 0;
    return position_;
}

std::uint64_t ByteReader::ReadBits(int n, bool peek)
{
    if (n <= 0 || n > kMaxBits)
        return 0;
    // At most 55 bits are pending when a byte is added, so the count peaks at 63 and the shifts
    // below stay within 64 bits.
    while (bitCount_ < n) {
        BYTE byte = 0;
        if (Read(&byte, 1) != S_OK)
            return 0;
        bits_ = (bits_ << 8) | byte;
        bitCount_ += 8;
    }
    // For n = 12 over bytes AB CD, 16 bits are held: shifting by 4 gives ABC, and without peek the
    // 4 bits of D remain.
    const std::uint64_t value = (bits_ >> (bitCount_ - n)) & ((std::uint64_t{1} << n) - 1);
    if (!peek) {
        bitCount_ -= n;
        bits_ &= (std::uint64_t{1} << bitCount_) - 1;
    }
    return value;
}

LONGLONG ByteReader::BitPosition() const
{
    // Only whole unread bytes are given back: after peeking 12 bits at 100, position_ is 102 and
    // the answer 100; after consuming them it is 102.
    return position_ - bitCount_ / 8;
}

LONGLONG ByteReader::Remaining()
{
    return std::max<LONGLONG>(AvailableLength() - BitPosition(), 0);
}
