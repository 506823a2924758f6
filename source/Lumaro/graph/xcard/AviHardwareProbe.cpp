/*
 * Judges by codec and first video chunk whether the hardware decoder can take an AVI file's video,
 * and separately reads out its frame rate. Each entry point opens its own AviProbeFile, so calls
 * share no state. The probe classifies the FOURCC first, and only MPEG-4 Part 2 goes on to a scan
 * of the first chunk's start codes. The audio is examined last and only sets flags in the result,
 * with no say in the verdict.
 */
#include "Lumaro/graph/xcard/AviHardwareProbe.h"

#include "Lumaro/graph/xcard/AviProbeFile.h"
#include "Lumaro/graph/xcard/Mpeg4Headers.h"
#include "platform/dshow/core/Guids.h"

#include <algorithm>
#include <iterator>

namespace {
// The largest first chunk read for a look at its headers.
constexpr DWORD kMaxChunkRead = 16 << 20;
constexpr WORD kMpegLayer3 = 0x55;

enum class VideoCodec { Mpeg4Part2, MsMpeg4, Other };

// Only the listed all-upper and all-lower spellings match; a mixed one such as 'Divx' falls to
// Other.
VideoCodec ClassifyCodec(DWORD compression)
{
    static constexpr DWORD kMpeg4[] = {MakeFourcc("DIVX"), MakeFourcc("divx"), MakeFourcc("DX50"), MakeFourcc("dx50"),
                                       MakeFourcc("DIV4"), MakeFourcc("div4"), MakeFourcc("RMP4"), MakeFourcc("rmp4"),
                                       MakeFourcc("XVID"), MakeFourcc("xvid")};
    static constexpr DWORD kMsMpeg4[] = {MakeFourcc("MP43"), MakeFourcc("mp43"), MakeFourcc("DIV3"),
                                         MakeFourcc("div3")};
    if (std::ranges::find(kMpeg4, compression) != std::end(kMpeg4))
        return VideoCodec::Mpeg4Part2;
    if (std::ranges::find(kMsMpeg4, compression) != std::end(kMsMpeg4))
        return VideoCodec::MsMpeg4;
    return VideoCodec::Other;
}

// The stream must point into this file's Streams(), as FirstStream's result does, since the index
// is a pointer difference. The third stream gives 2, the number FindStreamChunk looks for in ids
// such as '02dc'.
int IndexOf(const AviProbeFile& file, const AviStream* stream)
{
    return static_cast<int>(stream - file.Streams().data());
}

DWORD ChunkCapacity(const AviStream& stream)
{
    return std::min(stream.header.dwSuggestedBufferSize, kMaxChunkRead);
}

// The first video chunk's headers; false when they rule the hardware out.
bool ExamineMpeg4Video(AviProbeFile& file, const AviStream& video, AviHardwareProbeResult* result)
{
    if (video.header.dwLength == 0)
        return true;
    std::vector<BYTE> chunk;
    DWORD read = 0;
    const HRESULT found =
        file.FindStreamChunk(IndexOf(file, &video), 0, file.FileSize(), chunk, ChunkCapacity(video), &read);
    if (FAILED(found))
        return false;
    // A start code takes four bytes, so three or fewer hold nothing to judge and the video passes
    // unexamined.
    if (found == 0 || read <= 3)
        return true;
    Mpeg4ScanResult scan = ScanMpeg4StartCodes(std::span<const BYTE>(chunk.data(), read));
    if (!scan.header.empty()) {
        result->header = std::move(scan.header);
        result->interlaced = scan.interlaced;
    }
    return scan.suitable;
}

void ExamineAudio(AviProbeFile& file, AviHardwareProbeResult* result)
{
    const AviStream* audio = file.FirstStream(MakeFourcc("auds"));
    if (!audio || ReadField<WORD>(audio->format, 0) != kMpegLayer3)
        return;
    result->mp3Audio = true;
    if (audio->header.dwLength == 0)
        return;
    std::vector<BYTE> chunk;
    DWORD read = 0;
    const DWORD capacity = ChunkCapacity(*audio);
    const HRESULT found = file.FindStreamChunk(IndexOf(file, audio), 0, file.FileSize(), chunk, capacity, &read);
    // With a capacity of 1152, a first chunk of 417 bytes sets the flag; one of 1152 bytes or more
    // is read as 1152 and does not.
    if (found == 1 && read != capacity)
        result->vbrMp3 = true;
}
}

bool ProbeAviForHardware(std::wstring_view path, AviHardwareProbeResult* result)
{
    AviProbeFile file;
    if (FAILED(file.Open(path)))
        return false;
    const AviStream* video = file.FirstStream(MakeFourcc("vids"));
    if (!video || video->format.empty())
        return false;
    bool suitable = false;
    // Offset 16 of the BITMAPINFOHEADER is biCompression, the codec's FOURCC.
    switch (ClassifyCodec(ReadField<DWORD>(video->format, 16))) {
    case VideoCodec::Mpeg4Part2:
        suitable = ExamineMpeg4Video(file, *video, result);
        break;
    case VideoCodec::MsMpeg4:
        suitable = true;
        break;
    case VideoCodec::Other:
        break;
    }
    ExamineAudio(file, result);
    return suitable;
}

// A pair such as 30000 and 1001 means 29.97 frames a second; both outputs stay unwritten on
// failure.
HRESULT GetAviVideoRate(std::wstring_view path, DWORD* rate, DWORD* scale)
{
    AviProbeFile file;
    const HRESULT hr = file.Open(path);
    if (FAILED(hr))
        return hr;
    const AviStream* video = file.FirstStream(MakeFourcc("vids"));
    if (!video)
        return E_FAIL;
    *rate = video->header.dwRate;
    *scale = video->header.dwScale;
    return S_OK;
}
