/*
 * Finds a program-stream file's first and last time stamps and its stream parameters by reading
 * 64-KB blocks through PesByteSource and handing them to ScanPesHeaders, whose callbacks collect
 * the results. The time-stamp scans work with the size the file has when they ask, while
 * ReadStreamParameters waits for its bytes through WaitForFileSize. FindLastPts runs ScanLastPts
 * from ever earlier offsets. No state is kept between calls.
 */
#include "Lumaro/graph/xcard/PesFileScans.h"

#include <thread>
#include <vector>

namespace {
constexpr LONGLONG kFirstPtsLimit = 524288;
constexpr LONGLONG kSmallFile = 131072;
constexpr LONGLONG kParameterLimit = 0xA00000;
constexpr LONGLONG kMinimumFile = 1024;

// Reads one block at the position (shorter at the end of the file).
std::span<const BYTE> ReadBlock(PesByteSource& file, LONGLONG position, std::vector<BYTE>& block)
{
    // The span returned points into block, so it holds until the next read into the same vector. A
    // failed read (-1) gives an empty span.
    block.resize(kPesBlockSize);
    const LONGLONG read = file.ReadAt(position, block.data(), kPesBlockSize);
    return std::span<const BYTE>(block.data(), read > 0 ? static_cast<std::size_t>(read) : 0);
}
}

FirstPtsScan ScanFirstPts(PesByteSource& file, LONGLONG offset)
{
    FirstPtsScan scan;
    const LONGLONG size = file.Size();
    const LONGLONG limit = size > kSmallFile ? kFirstPtsLimit : size;
    std::optional<std::int64_t> video;
    std::optional<std::int64_t> audio;
    std::vector<BYTE> block;
    // From offset 0 a 1-MB file gives 8 blocks (524288 / 65536). A rest shorter than a block
    // before the limit is not read.
    for (LONGLONG position = offset; limit - position >= kPesBlockSize; position += kPesBlockSize) {
        ScanPesHeaders(ReadBlock(file, position, block), PesScanOptions{}, [&](const PesHeader& header) {
            if (header.kind == PesKind::Video) {
                scan.sawVideo = true;
                if (!video && header.pts)
                    video = header.pts;
            } else {
                scan.sawAudio = true;
                if (!audio && header.pts)
                    audio = header.pts;
            }
            // Going on after both stamps are known lets the two saw flags cover the whole range.
            return true;
        });
    }
    scan.pts = video ? video : audio;
    return scan;
}

std::optional<std::int64_t> ScanLastPts(PesByteSource& file, LONGLONG offset, bool preferVideo)
{
    std::optional<std::int64_t> video;
    std::optional<std::int64_t> audio;
    std::vector<BYTE> block;
    const LONGLONG size = file.Size();
    // Blocks overlap by the scan margin, so that no header is lost at a block's end.
    for (LONGLONG position = offset; position < size;) {
        const std::span<const BYTE> bytes = ReadBlock(file, position, block);
        if (bytes.empty())
            break;
        ScanPesHeaders(bytes, PesScanOptions{.privateAsAudio = true}, [&](const PesHeader& header) {
            // Later headers overwrite earlier ones, so the last non-zero PTS in file order
            // remains.
            if (header.pts && *header.pts != 0)
                (header.kind == PesKind::Video ? video : audio) = header.pts;
            return true;
        });
        // With 32 bytes or fewer the step below would be zero or negative and the loop would not
        // end. A full block moves on by 65536 - 32 = 65504.
        if (bytes.size() <= kPesScanMargin)
            break;
        position += static_cast<LONGLONG>(bytes.size() - kPesScanMargin);
    }
    return preferVideo ? video : audio;
}

std::optional<std::int64_t> FindLastPts(PesByteSource& file, bool preferVideo)
{
    // For 300000 bytes the offsets tried are 168928, 37856 and 0, and each scan runs to the end of
    // the file again.
    LONGLONG offset = std::max<LONGLONG>(file.Size() - kLastPtsStep, 0);
    for (;;) {
        if (std::optional<std::int64_t> pts = ScanLastPts(file, offset, preferVideo))
            return pts;
        if (offset == 0)
            return std::nullopt;
        offset = std::max<LONGLONG>(offset - kLastPtsStep, 0);
    }
}

bool WaitForFileSize(PesByteSource& file, LONGLONG size, const GrowthWait& wait)
{
    // The size is tested before the abort, so a file that is already large enough succeeds at
    // once. The default wait is 500 polls of 20 ms, about 10 seconds.
    for (int poll = 0; file.Size() < size; ++poll) {
        if (poll >= wait.polls || (wait.abort && wait.abort()))
            return false;
        std::this_thread::sleep_for(wait.interval);
    }
    return true;
}

StreamParameters ReadStreamParameters(PesByteSource& file, const GrowthWait& wait)
{
    StreamParameters parameters;
    if (!WaitForFileSize(file, kMinimumFile, wait))
        return parameters;
    std::vector<BYTE> block;
    for (LONGLONG position = 0; !(parameters.videoFound && parameters.audioFound) && position <= kParameterLimit;
         position += kPesBlockSize) {
        // Whole blocks are needed here: when the wait for one gives up, whatever was found by then
        // is returned.
        if (!WaitForFileSize(file, position + kPesBlockSize, wait))
            break;
        ScanPesHeaders(ReadBlock(file, position, block), PesScanOptions{}, [&](const PesHeader& header) {
            if (!header.mpeg2)
                return true;
            if (header.kind == PesKind::Video && !parameters.videoFound) {
                if (std::optional<SequenceHeader> sequence = FindSequenceHeader(header.payload)) {
                    parameters.width = sequence->width;
                    parameters.height = sequence->height;
                    parameters.aspectRatioCode = sequence->aspectRatioCode;
                    parameters.videoFound = true;
                }
            } else if (header.kind == PesKind::Audio && !parameters.audioFound) {
                if (std::optional<int> rate = FindMpegAudioSampleRate(header.payload)) {
                    parameters.sampleRate = *rate;
                    parameters.audioFound = true;
                }
            }
            return !(parameters.videoFound && parameters.audioFound);
        });
    }
    return parameters;
}
