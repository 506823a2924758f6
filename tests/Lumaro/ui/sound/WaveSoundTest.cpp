// Loading WAVE sounds: ffmpeg's tone from a file and from a stream, a non-PCM format
// kept whole, chunks found after others, and malformed or oversized files that fail
// before anything is allocated for their samples.
#include "Lumaro/ui/sound/WaveSound.h"

#include "SoundTestHelpers.h"
#include "platform/com/ComPtr.h"
#include "platform/text/Utf.h"
#include "support/AllocationWatch.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

using sound_test::Chunk;
using sound_test::ChunkClaiming;
using sound_test::PcmFormat;
using sound_test::RiffWave;

// The payload of the file's "data" chunk, found by its name.
std::vector<unsigned char> DataPayload(const std::vector<unsigned char>& file)
{
    const unsigned char name[] = {'d', 'a', 't', 'a'};
    const auto at = std::search(file.begin(), file.end(), std::begin(name), std::end(name));
    std::uint32_t size = 0;
    // A chunk is a four-byte name, a four-byte little-endian size and then the payload, hence the
    // offsets 4 and 8. The first "data" in the file is taken, so the file must hold one and must
    // not spell that word earlier.
    std::memcpy(&size, &*(at + 4), 4);
    return {at + 8, at + 8 + size};
}

TEST(WaveSoundTest, LoadsTheToneFromAFileAndFromAStream)
{
    test_support::TemporaryFolder folder;
    const std::string path = sound_test::MakeTone(folder);
    ASSERT_FALSE(path.empty());
    const std::vector<unsigned char> expected = DataPayload(test_support::ReadBytes(path));

    WaveSound fromFile;
    ASSERT_EQ(fromFile.LoadWaveFile(Utf8ToWide(path)), S_OK);
    ComPtr<IStream> stream;
    ASSERT_EQ(SHCreateStreamOnFileW(Utf8ToWide(path).c_str(), STGM_READ, &stream), S_OK);
    WaveSound fromStream;
    ASSERT_EQ(fromStream.LoadWaveStream(stream.Get()), S_OK);

    for (const WaveSound* sound : {&fromFile, &fromStream}) {
        // 18 bytes is a whole WAVEFORMATEX including cbSize, so the cbSize read below lies inside
        // the bytes that were kept.
        ASSERT_EQ(sound->FormatBytes().size(), 18u);
        EXPECT_EQ(sound->Format()->wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(sound->Format()->nChannels, 2);
        EXPECT_EQ(sound->Format()->nSamplesPerSec, 48000u);
        EXPECT_EQ(sound->Format()->wBitsPerSample, 16);
        EXPECT_EQ(sound->Format()->cbSize, 0);
        // 48000 * 3 / 10 is 14400 frames, and a frame is two channels of two bytes, which gives
        // 57600 bytes.
        EXPECT_EQ(sound->SampleBytes(), 48000u * 3 / 10 * 4);
        EXPECT_TRUE(sound->Samples() == expected);
    }
}

TEST(WaveSoundTest, AnAdpcmFileKeepsItsWholeFormat)
{
    test_support::TemporaryFolder folder;
    const std::string path = sound_test::MakeAdpcmTone(folder);
    ASSERT_FALSE(path.empty());
    WaveSound sound;
    ASSERT_EQ(sound.LoadWaveFile(Utf8ToWide(path)), S_OK);
    // The 18 bytes of WAVEFORMATEX and the 32 extra bytes that cbSize counts make 50. A loader
    // that kept only the fixed part would fail here.
    ASSERT_EQ(sound.FormatBytes().size(), 50u);
    EXPECT_EQ(sound.Format()->wFormatTag, WAVE_FORMAT_ADPCM);
    EXPECT_EQ(sound.Format()->cbSize, 32);
    EXPECT_GT(sound.SampleBytes(), 0u);
}

// "fmt " after another chunk of odd size (padded), and "data" found from the start of
// the form again although it comes before "fmt ".
TEST(WaveSoundTest, FindsChunksInAnyOrder)
{
    const std::vector<unsigned char> samples = {1, 2, 3, 4, 5, 6};
    test_support::TemporaryFolder folder;
    const std::string path = folder.File("order.wav");
    // LIST holds 5 bytes, so a pad byte follows and the next header starts 6 bytes after the
    // payload's start. A reader that skipped only 5 would take the pad for the first letter of the
    // next name.
    test_support::WriteBytes(path,
                             RiffWave({Chunk("LIST", {'I', 'N', 'F', 'O', 'x'}), Chunk("data", samples),
                                       Chunk("fmt ", PcmFormat(1, 8000, 16))}));
    WaveSound sound;
    ASSERT_EQ(sound.LoadWaveFile(Utf8ToWide(path)), S_OK);
    EXPECT_EQ(sound.Format()->nSamplesPerSec, 8000u);
    EXPECT_TRUE(sound.Samples() == samples);
}

TEST(WaveSoundTest, MalformedFilesFailWithoutAllocatingWhatTheyClaim)
{
    std::vector<unsigned char> adpcmFormat = PcmFormat(1, 8000, 4);
    // Both format tags fit in one byte, so replacing the low byte of wFormatTag is enough.
    adpcmFormat[0] = WAVE_FORMAT_ADPCM;
    std::vector<unsigned char> overlongExtra = adpcmFormat;
    // These bytes read as a cbSize of 40 with only two bytes behind it, so the extra part would
    // run past the end of the chunk.
    overlongExtra.insert(overlongExtra.end(), {40, 0, 1, 2});
    const std::vector<unsigned char> samples(16, 0);
    const std::vector<unsigned char> pcmFormat = PcmFormat(1, 8000, 16);
    const std::vector<unsigned char> fmt = Chunk("fmt ", pcmFormat);
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"not a WAVE form", Chunk("RIFX", {'W', 'A', 'V', 'E'})},
        {"fmt of 14 bytes",
         RiffWave({Chunk("fmt ", std::vector<unsigned char>(pcmFormat.begin(), pcmFormat.begin() + 14)),
                   Chunk("data", samples)})},
        {"no cbSize in a non-PCM fmt", RiffWave({Chunk("fmt ", adpcmFormat), Chunk("data", samples)})},
        {"cbSize past the fmt chunk", RiffWave({Chunk("fmt ", overlongExtra), Chunk("data", samples)})},
        {"no data chunk", RiffWave({fmt})},
        {"data claiming 4 GB", RiffWave({fmt, ChunkClaiming("data", 0xFFFFFFF0u, samples)})},
        {"fmt past the RIFF chunk",
         [&] {
             std::vector<unsigned char> bytes = RiffWave({fmt, Chunk("data", samples)});
             // The RIFF size becomes 12, which covers "WAVE" (4) and the header of "fmt " (8). The
             // fmt payload then lies outside the form although the file still contains it.
             bytes[4] = 12;
             bytes[5] = bytes[6] = bytes[7] = 0;
             return bytes;
         }()},
        {"RIFF past the file",
         [&] {
             std::vector<unsigned char> bytes = RiffWave({fmt, Chunk("data", samples)});
             // The sizes in the headers stay as they were: "data" still states 16 bytes while only
             // 12 are left.
             bytes.resize(bytes.size() - 4);
             return bytes;
         }()},
    };
    test_support::TemporaryFolder folder;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = folder.File("bad.wav");
        test_support::WriteBytes(path, test.bytes);
        // The watch is created after the file is written, so that its buffers are not taken for
        // the loader's.
        test_support::AllocationWatch watch;
        WaveSound sound;
        EXPECT_EQ(sound.LoadWaveFile(Utf8ToWide(path)), E_FAIL);
        EXPECT_EQ(sound.SampleBytes(), 0u);
        // In the "no data chunk" case the fmt chunk is valid, so this also checks that a format
        // read before the failure is not left in the object.
        EXPECT_TRUE(sound.FormatBytes().empty());
        if (test_support::AllocationWatch::Available()) {
            // One mebibyte leaves room for small working buffers and is far below the nearly 4 GB
            // one case claims.
            EXPECT_LT(watch.Largest(), 1u << 20);
        }
    }
}

// A well-formed file on disk (sparse) whose samples exceed the cap.
TEST(WaveSoundTest, SamplesBeyondTheCapAreOutOfMemoryBeforeAllocating)
{
    // Two bytes are one 16-bit mono frame, so the size goes past the cap by a single sample.
    const std::uint32_t dataSize = kMaxWaveSampleBytes + 2;
    std::vector<unsigned char> header = RiffWave({Chunk("fmt ", PcmFormat(1, 8000, 16))});
    const std::vector<unsigned char> dataHeader = ChunkClaiming("data", dataSize, {});
    header.insert(header.end(), dataHeader.begin(), dataHeader.end());
    // RiffWave counted only the fmt chunk, so the size must be set again once the data header is
    // appended. It leaves out the eight bytes of the RIFF name and size themselves.
    const std::uint32_t riffSize = static_cast<std::uint32_t>(header.size() - 8 + dataSize);
    std::memcpy(header.data() + 4, &riffSize, 4);
    test_support::TemporaryFolder folder;
    const std::string path = folder.File("huge.wav");
    test_support::WriteBytes(path, header);
    // Growing the file makes its real length agree with both headers, so the load cannot fail for
    // truncation and the cap alone decides. The cast comes before the addition so that the sum is
    // made in off_t.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(header.size()) + dataSize), 0);

    test_support::AllocationWatch watch;
    WaveSound sound;
    // The code differs from the E_FAIL of malformed files, so a caller can tell a file that is too
    // large from a broken one.
    EXPECT_EQ(sound.LoadWaveFile(Utf8ToWide(path)), E_OUTOFMEMORY);
    if (test_support::AllocationWatch::Available()) {
        EXPECT_LT(watch.Largest(), 1u << 20);
    }
}

} // namespace
