#pragma once
// The AVI file as the AVI splitter plays it: the chunk tree read once when the input
// connects (main header, stream headers, formats, names, the OpenDML super indexes and
// 'idx1'), and one index per stream built from the OpenDML indexes when every stream
// has one, else from 'idx1'. Delivery then follows the index only.
//
// The file is hostile: every chunk and list must lie inside its parent and the file
// (else the open fails); 'strf', 'strn' and 'indx' are taken only when they fit;
// standard indexes must lie inside the file with every entry they count (else no
// index is built and the file plays nothing). Entries that point outside the file are
// left to delivery, which skips them.
#include "Lumaro/graph/sources/ByteReader.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A little-endian field of a chunk's bytes; 0 when the bytes end before it.
template <class T>
T ReadField(const std::vector<BYTE>& bytes, std::size_t offset)
{
    T value{};
    if (offset <= bytes.size() && sizeof(T) <= bytes.size() - offset)
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

struct AviMainHeader {
    DWORD dwMicroSecPerFrame;
    DWORD dwMaxBytesPerSec;
    DWORD dwPaddingGranularity;
    DWORD dwFlags;
    DWORD dwTotalFrames;
    DWORD dwInitialFrames;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwReserved[4];
};
static_assert(sizeof(AviMainHeader) == 56);

struct AviStreamHeader {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwInitialFrames;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    short rcFrame[4];
};
static_assert(sizeof(AviStreamHeader) == 56);

struct AviIndexEntry {
    static constexpr std::uint64_t kKeyBit = 1;
    static constexpr std::uint64_t kHeaderBit = 2;

    std::uint64_t Position() const { return positionAndFlags >> 2; }
    bool IsKey() const { return (positionAndFlags & kKeyBit) != 0; }
    // The offset names the chunk's 8-byte header, which is checked before the data.
    bool HasHeader() const { return (positionAndFlags & kHeaderBit) != 0; }

    std::uint64_t positionAndFlags = 0;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
};

struct AviStream {
    bool IsAudio() const;
    // nBlockAlign of an audio format, 0 when absent.
    WORD BlockAlign() const;
    // The size rounded up to whole audio blocks (unchanged for other streams).
    std::uint64_t Rounded(std::uint32_t size) const;
    // The start time of entry n; n equal to the entry count gives the stream's end.
    REFERENCE_TIME EntryTime(std::size_t n) const;
    // The entry that plays at the time (limited to the last one); 0 without entries.
    std::size_t EntryAt(REFERENCE_TIME time) const;

    AviStreamHeader header{};
    std::vector<BYTE> format;
    std::string name;
    std::vector<BYTE> superIndex;
    std::vector<AviIndexEntry> index;
    std::uint64_t length = 0;
};

// MPEG layer 3 audio marked as variable-bit-rate (nBlockAlign 1,152, dwScale 1, a rate
// other than the sample rate) gets the frame as its scale and the sample rate as its rate.
void CorrectVariableBitRate(AviStream& stream);

class RiffParser : public ByteReader {
public:
    // Reads the chunk tree and builds the index; hr is E_FAIL for a file that is not
    // complete, not RIFF 'AVI '/'AVIX', damaged in its tree, without 'movi', or with a
    // stream count that disagrees with the main header.
    RiffParser(IAsyncReader* reader, HRESULT* hr);

    // A chunk identifier's stream number: its two first characters as hexadecimal digits
    // when either is a letter a-f, else as decimal; -1 when they are no digits.
    static int StreamNumberOf(DWORD chunkId);

    const std::vector<std::unique_ptr<AviStream>>& Streams() const { return streams_; }
    bool HasIndex() const;
    // Whether the index came from the OpenDML indexes.
    bool UsedOpenDml() const { return usedOpenDml_; }
    REFERENCE_TIME Duration() const;

private:
    HRESULT ParseChunk(LONGLONG end);
    HRESULT ReadBody(LONGLONG size, std::vector<BYTE>& target);
    bool BuildOpenDmlIndex();
    bool BuildIdx1Index();

    AviMainHeader main_{};
    std::vector<std::unique_ptr<AviStream>> streams_;
    std::vector<BYTE> idx1_;
    std::vector<LONGLONG> moviLists_;
    bool usedOpenDml_ = false;
};
