/*
 * Feeds the tag readers files whose sizes, counts and offsets contradict the bytes that are there.
 * Each case pairs a file image with a Reader, a closure that reduces a reader's own interface to a
 * common Outcome. ReadWatched writes the image, runs the closure and checks the limits shared by
 * all cases: a result of 0 or 1 and no huge allocation. The first test then checks which fields
 * survive next to the damage, and the second cuts intact files at regular steps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagFormatHelpers.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/metadata/tags/ApeTagReader.h"
#include "medialib/metadata/tags/DvrMsTagReader.h"
#include "medialib/metadata/tags/ExifReader.h"
#include "medialib/metadata/tags/FlacTagReader.h"
#include "medialib/metadata/tags/OggTagReader.h"
#include "medialib/metadata/tags/WmaTagReader.h"
#include "platform/fs/IsolatedFolders.h"

using namespace tag_test;

namespace {

// Both GUID texts have 36 characters, which with the terminating NUL fit the char[37] parameter of
// AsfObjectOfSize.
constexpr char kExtendedContentDescription[] = "D2D0A440-E307-11D2-97F0-00A0C95EA850";
constexpr char kContentDescription[] = "75B22633-668E-11CF-A6D9-00AA0062CE6C";

// What a read gave: its result and the fields the cases look at.
struct Outcome {
    int result = 0;
    // RecordReader fills title and art while Exif fills description. The other fields keep their
    // defaults, so a check has to look at what its own reader sets.
    std::wstring title;
    std::string description;
    bool art = false;
};

using Reader = std::function<Outcome(const std::wstring& path)>;

// Adapts a callable that takes path, record and busy flag. Each call starts with a fresh
// MediaInfo, so nothing is carried from one file to the next.
template <class Read>
Reader RecordReader(Read read)
{
    // The callable is captured by value because the returned function outlives this call's
    // parameter.
    return [read](const std::wstring& path) {
        MediaInfo info;
        int busy = 0;
        Outcome outcome;
        outcome.result = read(path, &info, &busy);
        outcome.title = info.title;
        // Only the presence of a picture stream is kept, since the record that holds the stream
        // ends with this call.
        outcome.art = static_cast<bool>(info.artResource.pictureStream);
        return outcome;
    };
}

Reader WindowsMedia()
{
    // Read is called on a WmaTagReader object, so it needs this lambda, whereas the DVR-MS, APE,
    // FLAC and Ogg functions are passed directly. A new object per call starts without state from
    // an earlier file.
    return RecordReader([](const std::wstring& path, MediaInfo* info, int* busy) {
        WmaTagReader reader;
        return reader.Read(path, info, busy);
    });
}

Reader Exif()
{
    return [](const std::wstring& path) {
        ExifReader reader;
        int busy = 0;
        Outcome outcome;
        // The bool becomes 1 or 0 so that the result check in ReadWatched fits this reader too.
        outcome.result = reader.ReadFile(path, &busy) ? 1 : 0;
        outcome.description = reader.Description();
        return outcome;
    };
}

// Writes the given size unchecked, which lets a case lie about it. An honest size counts the
// 16-byte GUID, the 8-byte size field and the payload, so 40 payload bytes would need 64.
std::string AsfObjectOfSize(const char (&guid)[37], std::uint64_t size, std::string_view payload)
{
    return AsfGuid(guid) + LittleEndian64(size) + std::string(payload);
}

// A little-endian TIFF directory entry whose value is a 32-bit number.
std::string TiffEntry(std::uint16_t tag, std::uint16_t format, std::uint32_t count, std::uint32_t value)
{
    // An entry takes 2 + 2 + 4 + 4 = 12 bytes; the offsets written by hand in the cases depend on
    // that.
    return LittleEndian16(tag) + LittleEndian16(format) + LittleEndian32(count) + LittleEndian32(value);
}

std::string Tiff(std::string_view directories)
{
    // The header is 2 + 2 + 4 = 8 bytes long, so the first byte of the directories lies at offset
    // 8, as the header says.
    return "II" + LittleEndian16(42) + LittleEndian32(8) + std::string(directories);
}

class HostileTagInputTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return folder_.Path() + name; }

    Outcome ReadWatched(const Reader& read, const std::string& name, const std::string& bytes)
    {
        WriteFile(File(name), bytes);
        // The watch starts after the file is written, so that building and writing the bytes does
        // not count as the reader's memory.
        AllocationWatch watch;
        const Outcome outcome = read(Utf8ToWide(File(name)));
        if (AllocationWatch::Available()) {
            // The limit is 1 MiB for a single allocation. A reader that reserved memory for a
            // stated size of 0xFFFFFFF0, almost 4 GiB, would break it. The check is left out where
            // allocations cannot be watched.
            EXPECT_LT(watch.Largest(), 1u << 20);
        }
        EXPECT_TRUE(outcome.result == 0 || outcome.result == 1);
        return outcome;
    }

    folder_test::TemporaryFolder folder_;
};

TEST_F(HostileTagInputTest, MalformedSizesStayInsideTheirContainers)
{
    const std::string title = AsfContentDescription(L"Before", L"");
    std::string longPicture = AsfPicture(3, Picture(4, 4, false));
    // Byte 0 holds the picture type and bytes 1 to 4 the length of the data, so only the length is
    // changed and the real picture still follows.
    longPicture.replace(1, 4, LittleEndian32(0xFFFFFFF0));
    // The value 0x00006948 is stored as the bytes 48 69 00 00, so the 3-byte text "Hi" lies inside
    // its entry. The second entry gives offset 8, where this same directory starts; the reader has
    // to stop there and still keep the text.
    const std::string ifd0 =
        LittleEndian16(2) + TiffEntry(0x010E, 2, 3, 0x00006948) + TiffEntry(0x8769, 4, 1, 8) + LittleEndian32(0);
    // IFD0 at 8 points at A (26), A at B (56), B back at A.
    const std::string crossed = LittleEndian16(1) + TiffEntry(0x8769, 4, 1, 26) + LittleEndian32(0) + LittleEndian16(2)
        + TiffEntry(0x010E, 2, 2, 0x41) + TiffEntry(0x8769, 4, 1, 56) + LittleEndian32(0) + LittleEndian16(1)
        + TiffEntry(0xA005, 4, 1, 26) + LittleEndian32(0);
    // 0x40000001 longs are 4 bytes in 32 bits.
    const std::string wrapping = LittleEndian16(1) + TiffEntry(0x010E, 4, 0x40000001, 0x00006948) + LittleEndian32(0);
    // The 0xFFE0 segment has a length of 4, which counts its own two bytes and "ab". The literal
    // is split because "\x04ab" would be read as one long hex escape, and the explicit 6 keeps the
    // NUL byte inside it.
    const std::string jpeg = "\xFF\xD8"
        + std::string("\xFF\xE0\x00\x04"
                      "ab",
                      6);
    auto exifJpeg = [&jpeg](const std::string& tiff) { return WithApp1(jpeg, ExifSegment(tiff)) + "\xFF\xD9"; };

    struct HostileCase {
        const char* name;
        const char* file;
        Reader read;
        std::string bytes;
        // Runs after the shared checks of ReadWatched and looks only at what matters for this
        // case.
        std::function<void(const Outcome&)> check;
    };
    // Where a good title stands before the damage, it must survive: "Before" is kept, while
    // "After" behind the object of size 0 must not replace it. The Vorbis counts claim 0xFFFFFFFF
    // comments, but the single real one is still delivered. In the wrapping case a size cut to 32
    // bits would look like 4 bytes held in the entry itself, and the empty description shows that
    // it was refused.
    const std::vector<HostileCase> cases = {
        {"ASF object of size 0", "a.wma", WindowsMedia(),
         AsfFile(title + AsfObjectOfSize(kContentDescription, 0, std::string(40, '\0'))
                 + AsfContentDescription(L"After", L"")),
         [](const Outcome& outcome) { EXPECT_EQ(outcome.title, L"Before"); }},
        {"ASF object of 2^63 bytes", "a.wma", WindowsMedia(),
         AsfFile(title + AsfObjectOfSize(kExtendedContentDescription, 1ull << 63, std::string(40, '\0'))),
         [](const Outcome& outcome) { EXPECT_EQ(outcome.title, L"Before"); }},
        {"ASF header of 2^63 bytes", "a.wma", WindowsMedia(),
         AsfGuid("75B22630-668E-11CF-A6D9-00AA0062CE6C") + LittleEndian64(1ull << 63) + std::string(6, '\0') + title,
         [](const Outcome& outcome) { EXPECT_EQ(outcome.result, 0); }},
        {"ASF descriptor longer than its object", "a.wma", WindowsMedia(),
         AsfFile(title
                 + AsfObject(kExtendedContentDescription,
                             LittleEndian16(1) + LittleEndian16(4) + "T\0\0\0" + LittleEndian16(0)
                                 + LittleEndian16(0xFFFF) + "x")),
         [](const Outcome& outcome) { EXPECT_EQ(outcome.title, L"Before"); }},
        {"ASF picture longer than its value", "a.wma", WindowsMedia(),
         AsfFile(AsfExtendedContentDescription({AsfAttribute{L"WM/Picture", 1, longPicture}})),
         [](const Outcome& outcome) { EXPECT_FALSE(outcome.art); }},
        {"ASF library record longer than its object", "a.dvr-ms", RecordReader(DvrMsTagReader::Read),
         AsfFile(title + AsfMetadataLibrary({AsfAttribute{L"WM/SubTitle", 0, AsfString(L"S")}}).substr(0, 100)),
         [](const Outcome& outcome) { EXPECT_EQ(outcome.title, L"Before"); }},
        {"APE footer of 0xFFFFFFF0 bytes", "a.ape", RecordReader(ApeTagReader::Read),
         AudioBytes() + "APETAGEX" + LittleEndian32(2000) + LittleEndian32(0xFFFFFFF0) + LittleEndian32(1)
             + std::string(12, '\0'),
         [](const Outcome& outcome) { EXPECT_EQ(outcome.result, 0); }},
        {"APE item past the tag", "a.ape", RecordReader(ApeTagReader::Read),
         AudioBytes()
             + ApeTagBytes(ApeItem("Title", "T") + LittleEndian32(0x7FFFFFFF) + LittleEndian32(0) + "Album", 3),
         [](const Outcome& outcome) {
             // The item that runs past the tag ends the reading but does not undo the item before
             // it.
             EXPECT_EQ(outcome.result, 1);
             EXPECT_EQ(outcome.title, L"T");
         }},
        {"Vorbis count of 0xFFFFFFFF in FLAC", "a.flac", RecordReader(FlacTagReader::Read),
         FlacFile(
             FlacBlock(4, true, LittleEndian32(1) + "v" + LittleEndian32(0xFFFFFFFF) + LittleEndian32(7) + "TITLE=T")),
         [](const Outcome& outcome) { EXPECT_EQ(outcome.title, L"T"); }},
        {"Vorbis count of 0xFFFFFFFF in Ogg", "a.ogg", RecordReader(OggTagReader::Read),
         OggPage("\x03vorbis" + LittleEndian32(1) + "v" + LittleEndian32(0xFFFFFFFF) + LittleEndian32(7) + "TITLE=T",
                 0),
         [](const Outcome& outcome) { EXPECT_EQ(outcome.title, L"T"); }},
        {"Vorbis comment longer than the file", "a.ogg", RecordReader(OggTagReader::Read),
         OggPage("\x03vorbis" + LittleEndian32(0xFFFFFFF0) + "v", 0),
         [](const Outcome& outcome) { EXPECT_EQ(outcome.result, 1); }},
        {"Exif directory pointing at itself", "a.jpg", Exif(), exifJpeg(Tiff(ifd0)),
         [](const Outcome& outcome) { EXPECT_EQ(outcome.description, "Hi"); }},
        {"Exif sub-directories pointing at each other", "a.jpg", Exif(), exifJpeg(Tiff(crossed)),
         [](const Outcome& outcome) { EXPECT_EQ(outcome.description, "A"); }},
        {"Exif count wrapping 32 bits", "a.jpg", Exif(), exifJpeg(Tiff(wrapping)),
         [](const Outcome& outcome) { EXPECT_EQ(outcome.description, ""); }},
    };
    for (const HostileCase& test : cases) {
        SCOPED_TRACE(test.name);
        test.check(ReadWatched(test.read, test.file, test.bytes));
    }
}

TEST_F(HostileTagInputTest, TruncatedFilesNeverFault)
{
    ASSERT_TRUE(
        RunFfmpeg("-f lavfi -i sine=duration=0.3 -c:a wmav2 -metadata title=T -metadata artist=A " + File("w.wma")));
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i sine=duration=0.3 -c:a libvorbis -metadata title=T " + File("o.ogg")));
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i sine=duration=0.3 -metadata title=T " + File("f.flac")));
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=16x16 -frames:v 1 " + File("p.jpg")));
    // The explicit lengths 6 and 20 keep the trailing NUL in the strings, matching the counts in
    // the entries: 5 + 1 and 19 + 1.
    const std::string exif =
        ExifSegment(ExifTiff(true, {ExifEntry{0x010E, 2, 6, std::string("Title\0", 6)}},
                             {ExifEntry{0x9003, 2, 20, std::string("2005:12:31 23:59:59\0", 20)}}));
    // The WMA, Ogg, FLAC and JPEG files come from ffmpeg, the DVR-MS and APE ones are put together
    // from the helpers. Each name is written again for every cut.
    const std::vector<std::tuple<const char*, Reader, std::string>> files = {
        {"t.wma", WindowsMedia(), ReadFile(File("w.wma"))},
        {"t.dvr-ms", RecordReader(DvrMsTagReader::Read),
         AsfFile(AsfContentDescription(L"News", L"")
                 + AsfMetadataLibrary({AsfAttribute{L"WM/SubTitle", 0, AsfString(L"Weather")}})
                 + AsfFileProperties(10000000, 0, 1000))},
        {"t.ogg", RecordReader(OggTagReader::Read), ReadFile(File("o.ogg"))},
        {"t.flac", RecordReader(FlacTagReader::Read), ReadFile(File("f.flac"))},
        {"t.ape", RecordReader(ApeTagReader::Read),
         AudioBytes() + ApeTagBytes(ApeItem("Title", "T") + ApeItem("Year", "1999"), 2)},
        {"t.jpg", Exif(), WithApp1(ReadFile(File("p.jpg")), exif)},
    };
    for (const auto& [name, read, whole] : files) {
        // An empty file would skip the loop below and let the test pass without a single read.
        ASSERT_FALSE(whole.empty()) << name;
        // A step of 97 keeps the number of reads low while the cuts fall at changing places in the
        // structures: 0, 97, 194 and so on, always short of the whole file.
        for (std::size_t length = 0; length < whole.size(); length += 97) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(length));
            // The outcome is ignored because a cut may or may not leave a complete tag; what
            // counts are the checks inside ReadWatched.
            ReadWatched(read, name, whole.substr(0, length));
        }
    }
}

} // namespace
