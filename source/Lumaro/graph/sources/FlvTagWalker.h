#pragma once
// Follows the FLV tags of a download piece by piece to learn the highest audio or
// video time that has arrived. The file header's size field gives the first tag
// record; each record is a 15-byte window (previous-tag size, type, data size, time
// stamp, extended byte, stream id) followed by its data. Windows and headers may
// straddle pieces. A download that does not start with "FLV" is not walked.
#include <cstddef>
#include <cstdint>

class FlvTagWalker {
public:
    void Feed(const unsigned char* data, std::size_t size);
    // Milliseconds; the extended time-stamp byte is not used.
    std::uint32_t HighestTime() const { return highestTime_; }

private:
    static constexpr std::size_t kFileHeaderSize = 9;
    static constexpr std::size_t kWindowSize = 15;

    void TakeFileHeader();
    void TakeWindow();

    enum class Stage { FileHeader, Skipping, Window, Off };
    Stage stage_ = Stage::FileHeader;
    unsigned char collected_[kWindowSize] = {};
    std::size_t filled_ = 0;
    std::uint64_t toSkip_ = 0;
    std::uint32_t highestTime_ = 0;
};
