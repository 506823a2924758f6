// CD access over libcdio with cue/bin images of known PCM.
#include "platform/devices/cd/CdAccess.h"
#include "platform/devices/cd/CdToc.h"
#include "support/CdImages.h"

#include <cddb/cddb.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using test_support::CdImage;
using test_support::MakeCdImage;
using test_support::TemporaryFolder;

// The image's table of contents as a drive answers READ TOC in MSF form.
std::vector<BYTE> ExpectedToc(const CdImage& image)
{
    // The whole vector is compared later, so every byte past the last descriptor has to be zero,
    // just as the read is expected to leave it.
    std::vector<BYTE> toc(kCdTocSize, 0);
    const int count = static_cast<int>(image.starts.size());
    // The length field does not count its own two bytes: 2 for the first and last track numbers
    // plus 8 per descriptor, the lead-out included. Three tracks give 2 + 8 * 4 = 34.
    const int length = 2 + 8 * (count + 1);
    toc[0] = static_cast<BYTE>(length >> 8);
    toc[1] = static_cast<BYTE>(length);
    toc[2] = 1;
    toc[3] = static_cast<BYTE>(count);
    for (int index = 0; index <= count; ++index) {
        const bool leadOut = index == count;
        // The lead-out has no entry in starts or data, so both lookups are made only for index <
        // count. MSF addresses count from the start of the lead-in, which is why kCdLeadInFrames
        // is added.
        const int address = (leadOut ? image.LeadOut() : image.starts[index]) + kCdLeadInFrames;
        BYTE* descriptor = toc.data() + 4 + 8 * index;
        // The high nibble is the ADR value 1, the low nibble holds the control bits, where 0x04
        // marks a data track.
        descriptor[1] = static_cast<BYTE>(0x10 | (!leadOut && image.data[index] ? 0x04 : 0));
        descriptor[2] = leadOut ? kCdLeadOutTrack : static_cast<BYTE>(index + 1);
        // 75 frames make a second and 4500 a minute: address 330 becomes 0 minutes, 4 seconds and
        // 30 frames.
        descriptor[5] = static_cast<BYTE>(address / 4500);
        descriptor[6] = static_cast<BYTE>(address / 75 % 60);
        descriptor[7] = static_cast<BYTE>(address % 75);
    }
    return toc;
}

// Gives each test a fresh three-track audio image and a started CD layer. A failed assertion in
// SetUp skips the test body, but TearDown still runs and shuts the layer down.
class CdAccessImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        image_ = MakeCdImage(folder_.Path(), "disc", {180, 240, 150});
        ASSERT_FALSE(image_.cuePath.empty());
        ASSERT_EQ(CdAccessStartup(), 1);
        ASSERT_EQ(CdAccessProvider(), cdpLibcdio);
    }
    void TearDown() override { CdAccessShutdown(); }

    // Declared before image_ and destroyed only after TearDown, so the folder object is still
    // there while the CD layer shuts down.
    TemporaryFolder folder_{"cd-access"};
    CdImage image_;
};

TEST_F(CdAccessImageTest, ReadsTheTableOfContentsAndTheFramesOfTheImage)
{
    // A track path opens the whole drive; the track number in it does not limit what the handle
    // can read.
    const int handle = OpenCDROM(image_.TrackPath(2));
    ASSERT_GE(handle, 1);
    // Parameter '$' set to 1 switches ReadTOC to MSF addresses, the form ExpectedToc builds.
    ASSERT_EQ(ModifyCdParameter(handle, '$', 1), 1);
    // Filled with 0xFF so that the comparison also proves that ReadTOC writes the zero tail and
    // does not leave it as it was.
    std::vector<BYTE> toc(kCdTocSize, 0xFF);
    ASSERT_EQ(ReadTOC(handle, toc.data()), 1);
    EXPECT_EQ(toc, ExpectedToc(image_));

    // Three frames from 10 frames into track 2, and the last frame of the disc.
    for (const auto& [track, offset, count] : {std::tuple{1, 10, 3}, std::tuple{2, 149, 1}, std::tuple{0, 0, 2}}) {
        std::vector<BYTE> data(static_cast<std::size_t>(count) * kCdFrameSize);
        CdReadRequest request;
        // Read addresses are plain block numbers without the lead-in, unlike the MSF addresses in
        // the table. Track indexes here are zero-based, so {2, 149, 1} is frame 149 of the 150 in
        // the third track.
        request.startAddress = image_.starts[track] + offset;
        request.frameCount = count;
        request.bufferSize = static_cast<int>(data.size());
        request.data = data.data();
        ASSERT_EQ(ReadCDAudioLBA(handle, request), 1) << track;
        EXPECT_EQ(request.bytesRead, count * kCdFrameSize);
        EXPECT_EQ(request.status, 1);
        const auto& pcm = image_.bytes[track];
        // Comparing with the PCM at offset frames into the track catches a read that is shifted by
        // even one sample.
        EXPECT_TRUE(std::equal(data.begin(), data.end(), pcm.begin() + offset * kCdFrameSize)) << track;
    }
    EXPECT_EQ(CloseCDROM(handle), 1);
    // The first close gave the handle up, so the same number is now refused as invalid and not
    // closed twice.
    EXPECT_EQ(CloseCDROM(handle), 0);
    EXPECT_EQ(CdAccessLastError(), kCdErrorInvalidHandle);
}

TEST_F(CdAccessImageTest, AnOpenThatWaitsGetsTheDriveOnceItsHolderClosesIt)
{
    const int holder = OpenCDROM(image_.cuePath);
    ASSERT_GE(holder, 1);
    std::thread closer([holder] {
        // The pause lets the main thread reach OpenCDROMWhenFree while the drive is still held;
        // without it the open could succeed at once and no waiting would be tested.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        CloseCDROM(holder);
    });
    const int waited = OpenCDROMWhenFree(image_.TrackPath(1));
    // Joined before any ASSERT can return from the test, since destroying a joinable std::thread
    // terminates the process.
    closer.join();
    ASSERT_GE(waited, 1);
    BYTE toc[kCdTocSize];
    EXPECT_EQ(ReadTOC(waited, toc), kCdSuccess);
    EXPECT_EQ(CloseCDROM(waited), 1);
}

TEST_F(CdAccessImageTest, RefusesWhatTheHandleTableCannotServe)
{
    const int handle = OpenCDROM(image_.cuePath);
    ASSERT_GE(handle, 1);
    CdList list;
    ASSERT_EQ(GetCdList(list), 1);
    // An image becomes a listed drive by being opened, under the path of its cue sheet.
    ASSERT_EQ(list.entries.size(), 1u);
    EXPECT_EQ(list.entries[0].drivePath, image_.cuePath);

    // A track path leads to the same drive as the cue sheet, so this counts as a second open of a
    // drive already held.
    EXPECT_EQ(OpenCDROM(image_.TrackPath(1)), 0);
    EXPECT_EQ(CdAccessLastError(), kCdErrorAlreadyOpen);

    // Neither a file that is no disc image nor a missing one is a drive.
    std::ofstream(folder_.File("notes.txt")) << "not a disc";
    for (const char* name : {"notes.txt", "missing.cue"}) {
        EXPECT_EQ(OpenCDROM(folder_.File(name)), 0) << name;
        EXPECT_EQ(CdAccessLastError(), kCdErrorNoCdRom) << name;
    }

    BYTE toc[kCdTocSize];
    // Handles run from 1 to 16, so these are the values just outside both ends.
    for (const int bad : {0, 17}) {
        EXPECT_EQ(ReadTOC(bad, toc), kCdFailure);
        EXPECT_EQ(CdAccessLastError(), kCdErrorInvalidHandle);
    }

    std::vector<BYTE> data(2 * kCdFrameSize);
    CdReadRequest request;
    request.frameCount = 2;
    // One byte less than two frames need: the size check has to compare bytes exactly, not whole
    // frames.
    request.bufferSize = 2 * kCdFrameSize - 1;
    request.data = data.data();
    EXPECT_EQ(ReadCDAudioLBA(handle, request), kCdFailure);
    EXPECT_EQ(CdAccessLastError(), kCdErrorBufferTooSmall);

    // Sixteen more drives (cue sheets with links to the same bin) fill the table.
    std::vector<int> handles = {handle};
    const std::string cue = test_support::ReadText(image_.cuePath);
    // The handle opened above takes one of the 16 places, so copies 0 to 14 fill the rest and copy
    // 15 is the one refused. Each copy needs a path of its own because a drive can be open only
    // once.
    for (int index = 0; index < 16; ++index) {
        const std::string path = folder_.File("copy" + std::to_string(index) + ".cue");
        // The temporary stream is closed at the end of the statement, so the sheet is complete on
        // disk before OpenCDROM reads it.
        std::ofstream(path) << cue;
        std::filesystem::create_symlink(folder_.File("disc.bin"),
                                        folder_.File("copy" + std::to_string(index) + ".bin"));
        const int opened = OpenCDROM(path);
        if (index < 15) {
            EXPECT_GE(opened, 1) << index;
            handles.push_back(opened);
        } else {
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(CdAccessLastError(), kCdErrorNoFreeHandle);
        }
    }
    // Each close returning 1 also shows that the handles were distinct, as a repeated one would
    // give 0 the second time.
    for (const int open : handles)
        EXPECT_EQ(CloseCDROM(open), 1);
}

TEST_F(CdAccessImageTest, SummaryMatchesTheCdDatabaseDiscId)
{
    const int handle = OpenCDROM(image_.cuePath);
    ASSERT_GE(handle, 1);
    CddbSummary summary;
    // With no table passed in, the summary has to be worked out from the disc behind the handle.
    ASSERT_EQ(ComputeCddbSummary(handle, nullptr, summary), 1);

    // libcddb computes the disc id independently from the same offsets and length, so the expected
    // value does not repeat the code under test. Offsets and length must be set before
    // cddb_disc_calc_discid.
    cddb_disc_t* disc = cddb_disc_new();
    for (const int start : image_.starts) {
        cddb_track_t* track = cddb_track_new();
        cddb_track_set_frame_offset(track, start + kCdLeadInFrames);
        cddb_disc_add_track(disc, track);
    }
    // The length is in whole seconds, rounded down: a lead-out at frame 720 counts as 9 seconds,
    // not 9.6.
    cddb_disc_set_length(disc, static_cast<unsigned>((image_.LeadOut() + kCdLeadInFrames) / 75));
    ASSERT_EQ(cddb_disc_calc_discid(disc), 1);
    EXPECT_EQ(static_cast<unsigned>(summary.values[0]), cddb_disc_get_discid(disc));
    // Destroying the disc also frees the tracks added to it.
    cddb_disc_destroy(disc);

    EXPECT_EQ(summary.values[1], 3);
    // The values hold the id, the track count, one start per track and then the total seconds,
    // which for three tracks land at 2 + 3 = 5. The lengths begin at the fixed kLengthsAt.
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(summary.values[2 + index], image_.starts[index] + kCdLeadInFrames);
        EXPECT_EQ(summary.values[CddbSummary::kLengthsAt + index], image_.frames[index]);
    }
    EXPECT_EQ(summary.values[5], (image_.LeadOut() + kCdLeadInFrames) / 75);

    // A table whose addresses fall back is refused, not used.
    std::vector<BYTE> toc = ExpectedToc(image_);
    // Clears the seconds of the third track. The disc is shorter than a minute, so its address
    // drops below 75 frames and thus before the second track.
    toc[4 + 8 * 2 + 6] = 0;
    EXPECT_EQ(ComputeCddbSummary(handle, toc.data(), summary), kCdFailure);
    EXPECT_EQ(CdAccessLastError(), kCdErrorRequestFailed);
    EXPECT_EQ(CloseCDROM(handle), 1);
}

// Uses no fixture, because it needs an image whose first track is data; startup and shutdown are
// therefore its own job.
TEST(CdAccessMixedModeTest, MarksTheDataTrackInTheTable)
{
    TemporaryFolder folder("cd-access-mixed");
    const CdImage image = MakeCdImage(folder.Path(), "mixed", {300, 120, 90}, true);
    ASSERT_FALSE(image.cuePath.empty());
    ASSERT_EQ(CdAccessStartup(), 1);
    const int handle = OpenCDROM(image.cuePath);
    ASSERT_GE(handle, 1);
    ModifyCdParameter(handle, '$', 1);
    std::vector<BYTE> toc(kCdTocSize);
    ASSERT_EQ(ReadTOC(handle, toc.data()), 1);
    EXPECT_EQ(toc, ExpectedToc(image));
    // The mask keeps the low control bits, where 4 means data and 0 audio, and drops the ADR
    // nibble.
    EXPECT_EQ(CdTocDescriptor(toc.data(), 0)[1] & 0x07, 4);
    EXPECT_EQ(CdTocDescriptor(toc.data(), 1)[1] & 0x07, 0);
    CloseCDROM(handle);
    CdAccessShutdown();
}

TEST(CdPathTest, SplitsDriveAndTrack)
{
    // These functions only take the text apart, so the paths need not exist and no startup is
    // needed.
    EXPECT_EQ(CdDrivePath("/dev/sr0/Track03.cda"), "/dev/sr0");
    EXPECT_EQ(CdTrackNumber("/dev/sr0/Track03.cda"), 3);
    // The track file's name matches in either letter case, and an image path can stand in the
    // drive's place.
    EXPECT_EQ(CdDrivePath("/media/disc.cue/track12.CDA"), "/media/disc.cue");
    EXPECT_EQ(CdTrackNumber("/media/disc.cue/track12.CDA"), 12);
    EXPECT_EQ(CdDrivePath("/dev/sr1/"), "/dev/sr1");
    EXPECT_EQ(CdTrackNumber("/dev/sr1"), 0);
    // One digit is not enough: the accepted names above carry two, and this one yields 0, the
    // answer for no track.
    EXPECT_EQ(CdTrackNumber("/music/Track1.cda"), 0);
}

} // namespace

// An image that libcdio refuses with an error (a bin file without its cue sheet, or a
// sheet gone while it is read at an eject) is no drive, and the library's error does not
// end the process as its own message handler would.
TEST_F(CdAccessImageTest, AnImageTheLibraryRefusesIsNoDrive)
{
    const std::string lonely = folder_.Path() + "/lonely.bin";
    // The copy has the same audio data but no sheet under its own name, which is what makes the
    // library refuse it.
    std::filesystem::copy_file(folder_.Path() + "/disc.bin", lonely);
    EXPECT_EQ(OpenCDROM(lonely), 0);
    // Opening a good image afterwards shows that the refusal left the library usable.
    const int handle = OpenCDROM(image_.cuePath);
    EXPECT_GE(handle, 1);
    CloseCDROM(handle);
}
