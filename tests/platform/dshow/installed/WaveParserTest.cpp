// The Wave Parser over a stream source: WAVE files made by ffmpeg come out with the
// file's format as their media type and the data chunk's bytes as their samples;
// hostile headers fail the connection without a read past the end of the file.
#include "platform/dshow/installed/WaveParser.h"

#include "AudioTestHelpers.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"
#include "support/MediaTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace audio_test;

namespace {

// The chunk's payload, found by walking the file's chunks.
std::vector<BYTE> ChunkPayload(const std::vector<BYTE>& file, const char* id)
{
    // The first chunk starts at 12, after "RIFF", the size and "WAVE". The loop goes on only while
    // a whole 8-byte chunk header is left, so the id and size can be read.
    for (std::size_t position = 12; position + 8 <= file.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, file.data() + position + 4, 4);
        if (std::memcmp(file.data() + position, id, 4) == 0)
            return {file.begin() + static_cast<std::ptrdiff_t>(position + 8),
                    file.begin()
                        + static_cast<std::ptrdiff_t>(std::min<std::size_t>(position + 8 + size, file.size()))};
        // Chunks are padded to an even length, and the pad byte is not counted in the size: a
        // chunk of 5 bytes takes 8 + 5 + 1 = 14.
        position += 8 + size + (size & 1);
    }
    // A chunk that is not there looks the same to the caller as an empty one.
    return {};
}

// The size written is separate from the payload, so that a test can claim more than it supplies.
// The pad byte follows the payload's real length, not the claim.
std::vector<BYTE> Chunk(const char* id, std::uint32_t claimedSize, const std::vector<BYTE>& payload)
{
    std::vector<BYTE> chunk(id, id + 4);
    // The size is written lowest byte first: 400 becomes 90 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        chunk.push_back(static_cast<BYTE>(claimedSize >> shift));
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    if (payload.size() % 2)
        chunk.push_back(0);
    return chunk;
}

// The honest form, whose claimed size is the payload's own.
std::vector<BYTE> Chunk(const char* id, const std::vector<BYTE>& payload)
{
    return Chunk(id, static_cast<std::uint32_t>(payload.size()), payload);
}

std::vector<BYTE> Riff(const std::vector<std::vector<BYTE>>& chunks)
{
    // "WAVE" is part of the RIFF chunk's payload, so the outer size counts its 4 bytes along with
    // the chunks.
    std::vector<BYTE> body = {'W', 'A', 'V', 'E'};
    for (const auto& chunk : chunks)
        body.insert(body.end(), chunk.begin(), chunk.end());
    return Chunk("RIFF", body);
}

std::vector<BYTE> PcmFormat(WORD channels, DWORD rate, WORD bits, WORD blockAlign)
{
    // This is the 16-byte format without a cbSize field. The byte rate is derived from the
    // arguments: 44100 * 4 = 176400. Zero values pass through unchecked, which the hostile cases
    // rely on.
    PCMWAVEFORMAT format{{WAVE_FORMAT_PCM, channels, rate, rate * blockAlign, blockAlign}, bits};
    std::vector<BYTE> bytes(sizeof format);
    std::memcpy(bytes.data(), &format, sizeof format);
    return bytes;
}

// The outcome of one Parse. When the connection failed, type and samples keep their empty initial
// values.
struct Parsed {
    HRESULT connected;
    CMediaType type;
    std::vector<BYTE> samples;
    bool readPastEnd;
};

// Connects the parser behind a stream of the bytes and, when that worked, plays its
// output into a capture.
Parsed Parse(const std::vector<BYTE>& file)
{
    Parsed parsed{};
    auto source = MakeComObject<MemoryStreamSource>(file);
    auto parser = MakeComObject<WaveParser>();
    // The parser has to read the headers to connect its input, so a file it refuses shows up here
    // as a failed connection.
    parsed.connected = ConnectPins(source.Get(), L"Output", parser.Get(), L"input pin");
    if (SUCCEEDED(parsed.connected)) {
        auto capture = MakeComObject<AudioCapture>();
        EXPECT_EQ(ConnectPins(parser.Get(), L"output", capture.Get(), L"In"), S_OK);
        parsed.type = capture->Input().CurrentMediaType();
        RunFilters({capture.Get(), parser.Get(), source.Get()});
        EXPECT_TRUE(capture->WaitForEnd());
        StopFilters({capture.Get(), parser.Get(), source.Get()});
        parsed.samples = capture->Bytes();
    }
    DisconnectFilters({parser.Get(), source.Get()});
    // Asked last and on both paths, so that the reads of a failed connection count as well.
    parsed.readPastEnd = source->ReadPastEnd();
    return parsed;
}

// The layout as read straight from the bytes, with every read checked against them.
HRESULT LayoutOf(const std::vector<BYTE>& file, bool& readPastEnd)
{
    readPastEnd = false;
    RiffWaveLayout layout;
    const auto size = static_cast<LONGLONG>(file.size());
    return ReadRiffWaveLayout(
        [&](LONGLONG position, LONG length, BYTE* buffer) {
            // An out-of-range read is refused and also noted in the flag. The reader would fail on
            // the refusal either way; the flag shows whether it checked the sizes before reading.
            // The sum is a LONGLONG, so a large 32-bit length cannot overflow it.
            if (position < 0 || length < 0 || position + length > size) {
                readPastEnd = true;
                return E_FAIL;
            }
            std::memcpy(buffer, file.data() + position, static_cast<std::size_t>(length));
            return S_OK;
        },
        size, layout);
}

TEST(WaveParserTest, FfmpegFilesComeOutWithTheirFormatAndSamples)
{
    test_support::TemporaryFolder folder;
    const struct {
        const char* codec;
        GUID subtype;
    } cases[] = {
        {"pcm_s16le", MEDIASUBTYPE_PCM},
        {"pcm_u8", MEDIASUBTYPE_PCM},
        {"adpcm_ms", SubtypeFromCode(WAVE_FORMAT_ADPCM)},
    };
    // The expected format and samples are taken from the file ffmpeg wrote, by ChunkPayload's own
    // walk, so the parser is not compared with itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string path = folder.File(std::string(c.codec) + ".wav");
        ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i sine=frequency=1000:duration=0.7:sample_rate=44100 -ac 2 -c:a "
                                            + std::string(c.codec) + " '" + path + "'"));
        const std::vector<BYTE> file = test_support::ReadBytes(path);
        const Parsed parsed = Parse(file);
        ASSERT_EQ(parsed.connected, S_OK);
        EXPECT_EQ(parsed.type.majortype, MEDIATYPE_Audio);
        EXPECT_EQ(parsed.type.subtype, c.subtype);
        EXPECT_EQ(parsed.type.formattype, FORMAT_WaveFormatEx);
        const WAVEFORMATEX* format = WaveFormatOf(parsed.type);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->nChannels, 2);
        EXPECT_EQ(format->nSamplesPerSec, 44100u);
        // The format block is the "fmt " chunk (with cbSize 0 added to a 16-byte one).
        std::vector<BYTE> fmt = ChunkPayload(file, "fmt ");
        if (fmt.size() == 16)
            fmt.insert(fmt.end(), {0, 0});
        // A PCM format is compared as a bare WAVEFORMATEX of 18 bytes; the ADPCM one keeps the
        // extra bytes that follow its cbSize.
        if (c.subtype == MEDIASUBTYPE_PCM)
            fmt.resize(18);
        EXPECT_EQ(std::vector<BYTE>(parsed.type.Format(), parsed.type.Format() + parsed.type.FormatLength()), fmt);
        std::vector<BYTE> data = ChunkPayload(file, "data");
        // The parser delivers whole blocks only, so a partial block at the end is cut from the
        // expected bytes too.
        data.resize(data.size() - data.size() % format->nBlockAlign);
        EXPECT_EQ(parsed.samples, data);
        EXPECT_FALSE(parsed.readPastEnd);
    }
}

TEST(WaveParserTest, HostileHeadersFailCleanly)
{
    const std::vector<BYTE> format = PcmFormat(2, 44100, 16, 4);
    const std::vector<BYTE> samples(400, 0x11);
    const std::vector<BYTE> good = Riff({Chunk("fmt ", format), Chunk("data", samples)});
    std::vector<BYTE> extraTooLong = format;
    extraTooLong[0] = 2; // ADPCM, which reads its cbSize
    // Read lowest byte first this is a cbSize of 0x7FFF, or 32767 extra bytes, in a chunk that
    // ends right after the field.
    extraTooLong.insert(extraTooLong.end(), {0xFF, 0x7F});
    // In the good file the format begins at 12 + 8 = 20. Cut at 20 it has a chunk header and no
    // format; cut at 30 it has 10 of the 16 format bytes.
    const struct {
        const char* what;
        std::vector<BYTE> file;
    } cases[] = {
        {"empty", {}},
        {"two bytes", {'R', 'I'}},
        {"truncated in the header", std::vector<BYTE>(good.begin(), good.begin() + 20)},
        {"truncated in the format", std::vector<BYTE>(good.begin(), good.begin() + 30)},
        {"not RIFF", std::vector<BYTE>(12, 'x')},
        {"huge format chunk", Riff({Chunk("fmt ", 0xFFFFFFF0u, format), Chunk("data", samples)})},
        {"format chunk past 64 KiB", Riff({Chunk("fmt ", std::vector<BYTE>(70000, 1)), Chunk("data", samples)})},
        {"short format chunk", Riff({Chunk("fmt ", std::vector<BYTE>(format.begin(), format.begin() + 14))})},
        {"extra bytes past the chunk", Riff({Chunk("fmt ", extraTooLong), Chunk("data", samples)})},
        {"huge chunk before the data",
         Riff({Chunk("fmt ", format), Chunk("LIST", 0xFFFFFFF0u, {1, 2, 3, 4}), Chunk("data", samples)})},
        {"zero block align", Riff({Chunk("fmt ", PcmFormat(2, 44100, 16, 0)), Chunk("data", samples)})},
        {"no channels", Riff({Chunk("fmt ", PcmFormat(0, 44100, 16, 4)), Chunk("data", samples)})},
        {"zero rate", Riff({Chunk("fmt ", PcmFormat(2, 0, 16, 4)), Chunk("data", samples)})},
        {"no data chunk", Riff({Chunk("fmt ", format)})},
        {"no format chunk", Riff({Chunk("data", samples)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true, so the check below passes only if LayoutOf has cleared it.
        bool readPastEnd = true;
        // The layout reader must give this exact code. For the connection below any failure will
        // do, since the pins may answer with a code of their own.
        EXPECT_EQ(LayoutOf(c.file, readPastEnd), VFW_E_INVALID_FILE_FORMAT);
        EXPECT_FALSE(readPastEnd);
        const Parsed parsed = Parse(c.file);
        EXPECT_TRUE(FAILED(parsed.connected));
        EXPECT_FALSE(parsed.readPastEnd);
    }
    // The unspoiled file must still connect and play, or the failures above could come from the
    // way the test builds its files.
    const Parsed parsed = Parse(good);
    EXPECT_EQ(parsed.connected, S_OK);
    EXPECT_EQ(parsed.samples, samples);
}

TEST(WaveParserTest, DataLongerThanTheFileIsCutToWholeBlocks)
{
    // The data chunk claims 0xFFFFFFFF bytes but only 402 are there. The parser stops at the end
    // of the file, and 402 % 4 = 2 bytes of an unfinished block are dropped, which leaves 400.
    const std::vector<BYTE> samples(402, 0x22);
    const std::vector<BYTE> file =
        Riff({Chunk("fmt ", PcmFormat(2, 44100, 16, 4)), Chunk("data", 0xFFFFFFFFu, samples)});
    const Parsed parsed = Parse(file);
    ASSERT_EQ(parsed.connected, S_OK);
    EXPECT_EQ(parsed.samples, std::vector<BYTE>(400, 0x22));
    EXPECT_FALSE(parsed.readPastEnd);
}

} // namespace
