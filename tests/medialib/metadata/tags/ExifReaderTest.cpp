/*
 * Checks how Exif text in a JPEG becomes a description and a date. The fixture makes one small
 * JPEG with ffmpeg, and each case adds a TIFF block to it or changes its bytes, writes the result
 * to a temporary folder and reads it back. The first test calls ExifReader directly for the raw
 * strings, the second goes through TagReader::ReadByExtension for the converted fields of
 * MediaInfo.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagFormatHelpers.h"
#include "medialib/metadata/TagReader.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/metadata/tags/ExifReader.h"
#include "platform/fs/IsolatedFolders.h"

using namespace tag_test;

namespace {

constexpr std::uint16_t kAscii = 2;

ExifEntry AsciiEntry(std::uint16_t tag, const std::string& text)
{
    // The count includes the terminating NUL, so "Beach" is stored as 6 bytes.
    return ExifEntry{tag, kAscii, static_cast<std::uint32_t>(text.size() + 1), text + '\0'};
}

class ExifReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string jpeg = File("plain.jpg");
        ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=32x24 -frames:v 1 " + jpeg));
        jpeg_ = ReadFile(jpeg);
        // A fatal failure in SetUp keeps the test body from running, so the cases can rely on a
        // real JPEG start marker.
        ASSERT_TRUE(jpeg_.starts_with("\xFF\xD8"));
    }

    std::string File(const std::string& name) const { return folder_.Path() + name; }

    std::string Jpeg(const std::string& tiff) const { return WithApp1(jpeg_, ExifSegment(tiff)); }

    // The reader's texts for the file's bytes.
    std::pair<std::string, std::string> Read(const std::string& bytes)
    {
        WriteFile(File("photo.jpg"), bytes);
        ExifReader reader;
        int busy = 0;
        // True is expected even for a file without Exif or one that is not a JPEG; the result
        // tells that the file could be read, and missing tags show up as empty strings.
        EXPECT_TRUE(reader.ReadFile(Utf8ToWide(File("photo.jpg")), &busy));
        EXPECT_EQ(busy, 0);
        return {reader.DateTime(), reader.Description()};
    }

    folder_test::TemporaryFolder folder_;
    std::string jpeg_;
};

TEST_F(ExifReaderTest, ReadsDescriptionAndShootingDate)
{
    const ExifEntry date = AsciiEntry(0x9003, "2005:12:31 23:59:59");
    std::string wrongOffset = ExifTiff(false, {AsciiEntry(0x010E, "Beach")}, {});
    // Byte 4 is the low byte of the first directory's offset in a little-endian TIFF header, so
    // the offset becomes 20, above the accepted 16.
    wrongOffset[4] = 20;
    struct ExifCase {
        const char* name;
        std::string bytes;
        std::string dateTime;
        std::string description;
    };
    // An overlong description is cut to 199 characters. The segment brings its own 0xFF, so 5
    // extra bytes make the accepted six and 6 make the refused seven. An entry of format 13 also
    // hides the valid description behind it.
    const std::vector<ExifCase> cases = {
        {"little-endian", Jpeg(ExifTiff(false, {AsciiEntry(0x010E, "Beach")}, {date})), "2005:12:31 23:59:59", "Beach"},
        {"big-endian", Jpeg(ExifTiff(true, {AsciiEntry(0x010E, "Beach")}, {date})), "2005:12:31 23:59:59", "Beach"},
        {"trailing blanks", Jpeg(ExifTiff(false, {AsciiEntry(0x010E, "Beach   ")}, {})), "", "Beach"},
        {"long description", Jpeg(ExifTiff(true, {AsciiEntry(0x010E, std::string(300, 'd'))}, {})), "",
         std::string(199, 'd')},
        {"only the modification date", Jpeg(ExifTiff(false, {AsciiEntry(0x0132, "2001:01:01 00:00:00")}, {})), "", ""},
        {"six fill bytes", WithApp1(jpeg_, std::string(5, '\xFF') + ExifSegment(ExifTiff(false, {}, {date}))),
         "2005:12:31 23:59:59", ""},
        {"seven fill bytes", WithApp1(jpeg_, std::string(6, '\xFF') + ExifSegment(ExifTiff(false, {}, {date}))), "",
         ""},
        {"first directory beyond 16", Jpeg(wrongOffset), "", ""},
        {"format above 12", Jpeg(ExifTiff(false, {ExifEntry{0x0100, 13, 1, ""}, AsciiEntry(0x010E, "Late")}, {})), "",
         ""},
        {"Exif after the image data", jpeg_ + ExifSegment(ExifTiff(false, {}, {date})), "", ""},
        {"no Exif", jpeg_, "", ""},
        {"not a JPEG", "GIF89a", "", ""},
    };
    for (const ExifCase& test : cases) {
        SCOPED_TRACE(test.name);
        const auto [dateTime, description] = Read(test.bytes);
        EXPECT_EQ(dateTime, test.dateTime);
        EXPECT_EQ(description, test.description);
    }

    ExifReader reader;
    int busy = 0;
    // Only a file that cannot be opened makes ReadFile return false, and a missing one does not
    // count as busy.
    EXPECT_FALSE(reader.ReadFile(Utf8ToWide(File("missing.jpg")), &busy));
    EXPECT_EQ(busy, 0);
}

TEST_F(ExifReaderTest, TheDispatcherMakesDatesAndWideTexts)
{
    struct PictureCase {
        const char* name;
        std::string description;
        std::wstring expected;
    };
    // A lone 0xE9 is not valid UTF-8 and is taken as Windows-1252, so both spellings end in the
    // same wide text.
    const std::vector<PictureCase> cases = {
        {"UTF-8", "Caf\xC3\xA9", L"Caf\u00E9"},
        {"Windows-1252", "Caf\xE9", L"Caf\u00E9"},
        {"ASCII", "Cafe", L"Cafe"},
    };
    for (const PictureCase& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = File("photo.jpg");
        WriteFile(
            path,
            Jpeg(ExifTiff(true, {AsciiEntry(0x010E, test.description)}, {AsciiEntry(0x9003, "2005:12:31 23:59:59")})));
        MediaInfo info;
        EXPECT_EQ(TagReader::ReadByExtension(Utf8ToWide(path), 0, 5, nullptr, &info, L""), 1);
        EXPECT_EQ(info.date, L"2005-12-31 23:59:59");
        EXPECT_EQ(info.description, test.expected);
        // The Exif data holds no title, so the title comes from photo.jpg without its extension.
        EXPECT_EQ(info.title, L"photo");
    }
}

} // namespace
