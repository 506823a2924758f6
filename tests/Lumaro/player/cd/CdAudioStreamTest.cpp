// The CD audio stream and the CD source filter on a cue/bin image.
#include "Lumaro/player/cd/CdAudioStream.h"
#include "Lumaro/player/cd/CdSourceFilter.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Guids.h"
#include "platform/text/Utf.h"
#include "support/CdImages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using test_support::CdImage;
using test_support::MakeCdImage;
using test_support::TemporaryFolder;

// Reads tracks of a cue/bin image through CdAudioStream and compares them with the image's own
// bytes, then loads a track into the CD source filter. The fixture writes a new image and starts
// CD access before each test, and shuts it down afterwards. The stream shows a track as a wave
// file: 44 header bytes, then the track's frames. Track 1 holds data, so the tests that want sound
// use tracks 2 to 4.
class CdAudioStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = MakeCdImage(folder_.Path(), "stream", {300, 60, 1000, 75}, true);
        ASSERT_FALSE(image_.cuePath.empty());
        ASSERT_EQ(CdAccessStartup(), 1);
    }
    void TearDown() override { CdAccessShutdown(); }

    // Reads a little-endian number by starting at its last byte: 44 AC 00 00 gives 0xAC44, which
    // is 44100. A DWORD has room for at most four bytes.
    static DWORD Little(const BYTE* at, int bytes)
    {
        DWORD value = 0;
        for (int index = bytes - 1; index >= 0; --index)
            value = value << 8 | at[index];
        return value;
    }

    TemporaryFolder folder_{"cd-stream"};
    CdImage image_;
};

TEST_F(CdAudioStreamTest, BeginsWithTheWaveHeaderAndGoesOnWithTheTrack)
{
    CdAudioStream stream;
    ASSERT_TRUE(stream.Open(image_.TrackPath(2)));
    // 60 frames of 2352 bytes make 141120, so the stream is 141164 bytes long with its header.
    const LONGLONG data = 60LL * kCdFrameSize;
    EXPECT_EQ(stream.Size(), data + 44);

    ASSERT_EQ(stream.SetPointer(0), S_OK);
    BYTE bytes[100] = {};
    DWORD read = 0;
    ASSERT_EQ(stream.Read(bytes, sizeof bytes, FALSE, &read), S_OK);
    ASSERT_EQ(read, 100u);
    EXPECT_EQ(std::memcmp(bytes, "RIFF", 4), 0);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data.
    EXPECT_EQ(Little(bytes + 4, 4), data + 36);
    EXPECT_EQ(std::memcmp(bytes + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Little(bytes + 16, 4), 16u);
    EXPECT_EQ(Little(bytes + 20, 2), 1u);
    EXPECT_EQ(Little(bytes + 22, 2), 2u);
    EXPECT_EQ(Little(bytes + 24, 4), 44100u);
    // 44100 samples × 2 channels × 2 bytes = 176400 bytes a second; the 4 below is one sample of
    // both channels.
    EXPECT_EQ(Little(bytes + 28, 4), 176400u);
    EXPECT_EQ(Little(bytes + 32, 2), 4u);
    EXPECT_EQ(Little(bytes + 34, 2), 16u);
    EXPECT_EQ(std::memcmp(bytes + 36, "data", 4), 0);
    EXPECT_EQ(Little(bytes + 40, 4), data);
    // The one read of 100 bytes passes from the header into the track: 100 - 44 = 56 bytes of
    // sound. The image's bytes are indexed from zero, so entry 1 is track 2.
    EXPECT_EQ(std::memcmp(bytes + 44, image_.bytes[1].data(), 56), 0);

    // A read across a frame boundary, and the last bytes of the track.
    std::vector<BYTE> across(3000);
    // Track bytes 2000 to 4999 touch three frames, as the boundaries lie at 2352 and 4704.
    ASSERT_EQ(stream.SetPointer(44 + 2000), S_OK);
    ASSERT_EQ(stream.Read(across.data(), 3000, FALSE, &read), S_OK);
    EXPECT_EQ(read, 3000u);
    EXPECT_EQ(std::memcmp(across.data(), image_.bytes[1].data() + 2000, 3000), 0);
    ASSERT_EQ(stream.SetPointer(stream.Size() - 10), S_OK);
    ASSERT_EQ(stream.Read(across.data(), 3000, FALSE, &read), S_OK);
    // A read that asks for more than is left succeeds with a short count.
    EXPECT_EQ(read, 10u);
    EXPECT_EQ(std::memcmp(across.data(), image_.bytes[1].data() + data - 10, 10), 0);

    // At the end nothing is read, and that is no failure; past it the position is refused.
    ASSERT_EQ(stream.Read(across.data(), 3000, FALSE, &read), S_OK);
    EXPECT_EQ(read, 0u);
    // S_FALSE passes SUCCEEDED, so a caller has to compare with S_OK to notice the refusal.
    EXPECT_EQ(stream.SetPointer(stream.Size() + 1), S_FALSE);
    EXPECT_EQ(stream.SetPointer(-1), S_FALSE);
}

TEST_F(CdAudioStreamTest, SizeOfAThousandFrameTrack)
{
    CdAudioStream stream;
    ASSERT_TRUE(stream.Open(image_.TrackPath(3)));
    // 1000 × 2352 + 44.
    EXPECT_EQ(stream.Size(), 2352044);
}

TEST_F(CdAudioStreamTest, RefusesTheDataTrackAndTracksOffTheDisc)
{
    // The disc has tracks 1 to 4: 1 is the data track, 0 and 5 lie just outside the range.
    for (const int track : {1, 0, 5, 99}) {
        CdAudioStream stream;
        EXPECT_FALSE(stream.Open(image_.TrackPath(track))) << track;
    }
    CdAudioStream stream;
    EXPECT_FALSE(stream.Open(folder_.File("missing.cue/Track01.cda")));
}

TEST_F(CdAudioStreamTest, SourceFilterOffersTheTrackAsWave)
{
    HRESULT hr = E_FAIL;
    ComPtr<CdSourceFilter> filter = CreateCdSourceFilter(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    ComPtr<IFileSourceFilter> source;
    ASSERT_EQ(filter.As(&source), S_OK);
    // The data track is refused, and the same filter must still take track 4 afterwards.
    EXPECT_EQ(source->Load(Utf8ToWide(image_.TrackPath(1)).c_str(), nullptr), E_FAIL);
    const std::wstring path = Utf8ToWide(image_.TrackPath(4));
    ASSERT_EQ(source->Load(path.c_str(), nullptr), S_OK);
    LPWSTR loaded = nullptr;
    ASSERT_EQ(source->GetCurFile(&loaded, nullptr), S_OK);
    EXPECT_EQ(std::wstring(loaded), path);
    // GetCurFile returns a string from the COM task allocator, which the caller frees.
    CoTaskMemFree(loaded);
    const CMediaType type = filter->MediaType();
    EXPECT_EQ(type.majortype, MEDIATYPE_Stream);
    EXPECT_EQ(type.subtype, MEDIASUBTYPE_WAVE);
    ASSERT_EQ(filter->GetPinCount(), 1);

    // Any non-null outer object will do here; the filter merely serves as one.
    CreateCdSourceFilter(reinterpret_cast<IUnknown*>(filter.Get()), &hr);
    EXPECT_EQ(hr, CLASS_E_NOAGGREGATION);
}

} // namespace
