// ".mmd" side-car files read into a media record and the decoder and aspect values.
#include <gtest/gtest.h>

#include "LumaroMediaScan/SideCarFile.h"
#include "medialib/metadata/MediaInfo.h"
#include "platform/text/Utf.h"
#include "support/DecimalCommaLocale.h"
#include "support/TemporaryFolder.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using test_support::TemporaryFolder;

// Each Read starts from the same "Tag" record and an empty SideCarValues, so one test can read
// several side-cars in turn without the fields or flags of an earlier one showing through.
class SideCarFileTest : public ::testing::Test {
protected:
    // Writes the side-car of "film.avi" and reads it into a record whose tags gave
    // "Tag" texts.
    void Read(const std::string& xml)
    {
        // The stream is a temporary that dies at the end of this statement, which flushes and
        // closes the file before ReadMmdFile opens it.
        std::ofstream(folder_.File("film.mmd"), std::ios::binary | std::ios::trunc) << xml;
        info_ = MediaInfo{};
        info_.title = L"Tag";
        info_.album = L"Tag";
        info_.date = L"2000-01-01";
        values_ = SideCarValues{};
        // "film.avi" itself is not created here; its path only serves to find "film.mmd" beside
        // it.
        ReadMmdFile(Utf8ToWide(folder_.File("film.avi")), &values_, &info_);
    }

    TemporaryFolder folder_;
    MediaInfo info_;
    SideCarValues values_;
};

TEST_F(SideCarFileTest, YearsAreCompletedToDates)
{
    // A missing month or day is filled with "-01", and longer text is cut to ten characters:
    // "1999-07-15T10:00" ends after the day, and eleven digits lose the last one. An empty year
    // leaves the date from the tags.
    const struct {
        const char* year;
        const wchar_t* date;
    } cases[] = {
        {"1999", L"1999-01-01"},        {"1999-07", L"1999-07-01"}, {"1999-07-15T10:00", L"1999-07-15"},
        {"12345678901", L"1234567890"}, {"", L"2000-01-01"},
    };
    for (const auto& row : cases) {
        Read(std::string("<media><year>") + row.year + "</year></media>");
        EXPECT_EQ(info_.date, row.date) << row.year;
    }
}

TEST_F(SideCarFileTest, FieldsArtistsAndValues)
{
    // The photo album wins over the album, and "A / B" is split into two artists that come before
    // C although C stands first in the file.
    Read("<media><name>Title</name><genre>Drama</genre><album>A</album><photoalbum>P</photoalbum>"
         "<artist>C</artist><artist>A / B</artist><avitype>1</avitype><aspect>1.78</aspect></media>");
    EXPECT_EQ(info_.title, L"Title");
    EXPECT_EQ(info_.genre, L"Drama");
    EXPECT_EQ(info_.album, L"P");
    EXPECT_EQ(info_.artists, (std::vector<std::wstring>{L"A", L"B", L"C"}));
    EXPECT_TRUE(values_.hasDecodeType);
    EXPECT_EQ(values_.decodeType, 1);
    EXPECT_TRUE(values_.hasAspect);
    EXPECT_FLOAT_EQ(values_.aspectRatio, 1.78f);

    {
        // The aspect reads the same under a locale that writes "1,78".
        test_support::DecimalCommaLocale comma;
        ASSERT_TRUE(comma.Active());
        // Leading digits are enough for the decoder value, so "2x" gives 2.
        Read("<media><aspect>1.78</aspect><avitype>2x</avitype></media>");
        EXPECT_FLOAT_EQ(values_.aspectRatio, 1.78f);
        EXPECT_EQ(values_.decodeType, 2);
    }

    // Empty elements keep the tag's text. A number too large for a 32-bit int is held at
    // 2147483647, and an unreadable aspect still sets hasAspect, with a ratio of 0, so the flag
    // alone does not promise a usable ratio.
    Read("<media><name></name><album>A</album><avitype>99999999999</avitype><aspect>x</aspect></media>");
    EXPECT_EQ(info_.title, L"Tag");
    EXPECT_EQ(info_.album, L"A");
    EXPECT_EQ(values_.decodeType, 2147483647);
    EXPECT_TRUE(values_.hasAspect);
    EXPECT_EQ(values_.aspectRatio, 0.0f);

    Read("<other><name>X</name></other>");
    EXPECT_EQ(info_.title, L"Tag");
    EXPECT_FALSE(values_.hasDecodeType);
    EXPECT_FALSE(values_.hasAspect);
}

TEST_F(SideCarFileTest, BadAndHostileFilesChangeNothing)
{
    std::ofstream(folder_.File("secret.txt")) << "leaked";
    // Each level names the one below ten times, so expanding "&lol9;" in full would give 10^9
    // copies of "lol", about 3 GB of text.
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE media [\n  <!ENTITY lol \"lol\">\n";
    for (int level = 1; level <= 9; ++level) {
        bomb += "  <!ENTITY lol" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += "&lol" + (level == 1 ? std::string() : std::to_string(level - 1)) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<media><name>&lol9;</name></media>";
    // Were the external entity resolved, the title would become "leaked".
    const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE media [ <!ENTITY x SYSTEM \"file://"
        + folder_.File("secret.txt") + "\"> ]>\n<media><name>&x;</name></media>";
    // The first text has a complete name but no closing "media" tag: what was read before the
    // error must not reach the record.
    for (const std::string& xml : {std::string("<media><name>X</name>"), bomb, external}) {
        Read(xml);
        EXPECT_EQ(info_.title, L"Tag");
    }
    // No side-car at all.
    std::filesystem::remove(folder_.File("film.mmd"));
    // Read would write the side-car again, so the reader is called directly here.
    info_.title = L"Tag";
    ReadMmdFile(Utf8ToWide(folder_.File("film.avi")), &values_, &info_);
    EXPECT_EQ(info_.title, L"Tag");
}

TEST(SideCarPathTest, ReplacesTheExtension)
{
    // Only the last extension is replaced, and a dot in a folder name does not count as one:
    // "/a.b/film" gains ".mmd".
    EXPECT_EQ(SideCarPath(L"/a/film.avi"), L"/a/film.mmd");
    EXPECT_EQ(SideCarPath(L"/a.b/film"), L"/a.b/film.mmd");
    EXPECT_EQ(SideCarPath(L"/a/film.part1.avi"), L"/a/film.part1.mmd");
}

} // namespace
