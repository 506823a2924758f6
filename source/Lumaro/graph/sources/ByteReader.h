#pragma once
// A buffered reader over an upstream IAsyncReader, shared by the splitters: byte reads
// at a current position, a bit reader for big-endian header fields, and the lengths of
// a file that may still be arriving (growing: the source reports a total of 0; complete:
// total and available lengths are equal).
//
// Read succeeds (S_OK) only when every asked byte was read; a read reaching past the
// available bytes answers S_FALSE and reads nothing, so a size taken from a file never
// reads past its end. SyncRead failures are passed back unchanged.
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/SampleInterfaces.h"

#include <cstdint>
#include <vector>

class ByteReader {
public:
    // bufferSize 0 reads unbuffered. E_UNEXPECTED without a reader; E_FAIL when Length
    // fails, the total is negative, or requireComplete and the file is not complete.
    ByteReader(IAsyncReader* reader, HRESULT* hr, LONGLONG bufferSize, bool requireComplete);
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;
    ~ByteReader();

    HRESULT Read(void* buffer, LONGLONG length);
    // Clamps the position to [0, available length]; empties the bit buffer.
    LONGLONG Seek(LONGLONG position);

    static constexpr int kMaxBits = 56;
    // The top n (1 to kMaxBits) bits at the bit position; 0 when a read fails.
    std::uint64_t ReadBits(int n, bool peek = false);
    LONGLONG BitPosition() const;
    // Available bytes after the bit position (0 when none).
    LONGLONG Remaining();

    LONGLONG TotalLength() const { return total_; }
    LONGLONG AvailableLength();
    bool IsGrowing() const { return growing_; }
    bool IsComplete() const { return complete_; }
    IAsyncReader* Reader() const { return reader_.Get(); }

private:
    void RefreshLengths();
    HRESULT SyncRead(LONGLONG position, LONGLONG length, BYTE* target);

    ComPtr<IAsyncReader> reader_;
    std::vector<BYTE> buffer_;
    LONGLONG windowStart_ = 0;
    LONGLONG windowLength_ = 0;
    LONGLONG bufferSize_ = 0;
    bool growing_ = false;
    bool complete_ = false;
    LONGLONG position_ = 0;
    LONGLONG total_ = 0;
    LONGLONG available_ = 0;
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
};
