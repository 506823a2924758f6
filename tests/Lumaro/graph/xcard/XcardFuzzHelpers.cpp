/*
 * Runs raw bytes through the MPEG-4 header parsers or the program-stream scanners. The results are
 * dropped: the calls only have to return.
 */
#include "XcardFuzzHelpers.h"

#include "Lumaro/graph/xcard/Mpeg4Headers.h"
#include "Lumaro/graph/xcard/PesFileScans.h"
#include "PesTestStreams.h"

namespace fuzz_input {

void ScanMpeg4Headers(std::span<const std::uint8_t> input)
{
    // One state serves both parsers: the plane is read only after a layer has parsed into it, by a
    // second reader that starts again at the first byte.
    Mpeg4HeaderState state;
    Mpeg4BitReader layer(input);
    if (ParseVideoObjectLayer(layer, state)) {
        Mpeg4BitReader plane(input);
        ParseVideoObjectPlane(plane, state);
    }
    ScanMpeg4StartCodes(input);
}

void ScanProgramStream(std::span<const std::uint8_t> input)
{
    ScanPesHeaders(input, PesScanOptions{.privateAsAudio = true}, [](const PesHeader& header) {
        FindSequenceHeader(header.payload);
        FindMpegAudioSampleRate(header.payload);
        return true;
    });
    xcard_test::MemoryByteSource file(xcard_test::Bytes(input.begin(), input.end()));
    const FirstPtsScan first = ScanFirstPts(file, 0);
    FindLastPts(file, first.sawVideo);
    GrowthWait noWait;
    // With zero polls, a short input is not waited on to grow.
    noWait.polls = 0;
    ReadStreamParameters(file, noWait);
}

} // namespace fuzz_input
