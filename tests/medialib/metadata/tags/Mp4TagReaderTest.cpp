/*
 * Feeds MP4 files to the tag reader and compares the MediaInfo it fills in with expected values.
 * Two tests use real files made by ffmpeg, while the others assemble bytes from nested atoms, wrap
 * an item list with Mp4File and pass the result to ReadBytes. A result of 1 means an item list was
 * reached, even if single items in it were ignored, and 0 means the walk did not get that far. The
 * damaged inputs check where the walk stops, which items survive and how much memory is asked for.
 * The account identifier check is tested separately, through its own two functions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/metadata/tags/Mp4TagReader.h"

using namespace tag_test;

namespace {

// Binds the shared fixture to the MP4 read function and to the name used for files written from
// bytes. That name decides where a picture is said to be, so the cover test below expects
// "file.jpg".
class Mp4TagReaderTest : public TagReaderFixture {
protected:
    Mp4TagReaderTest() : TagReaderFixture(Mp4TagReader::Read, "file.m4a") {}
};

TEST_F(Mp4TagReaderTest, ReadsAnFfmpegM4a)
{
    const std::string m4a = File("song.m4a");
    MediaInfo info;
    // A fatal assertion inside a helper leaves only that helper. The macro ends this test too, so
    // the checks below do not run on a half-filled info.
    ASSERT_NO_FATAL_FAILURE(MakeAndRead(m4a,
                                        {.encoding = "-c:a aac -disposition:v:0 attached_pic",
                                         .cover = CoverFile(40, 30, true),
                                         .tags = SongTags("My Title", "2004-06")},
                                        info));
    // A month without a day is completed with the first day, so "2004-06" becomes "2004-06-01".
    ExpectTags(info, SongFields(L"My Title", L"2004-06-01"));

    // The PNG cover is kept as a JPEG picture.
    const ResourceInfo& art = info.artResource;
    // The picture path is the song's own path with the extension changed to ".jpg", and the 40 by
    // 30 pixels survive the conversion from PNG.
    ExpectEmbeddedJpeg(art, Utf8ToWide(File("song.jpg")), 40, 30);
    EXPECT_EQ(art.protocolInfo, L"http-get:*:image/jpeg:*");
    EXPECT_EQ(art.width, 40u);
    EXPECT_EQ(art.height, 30u);
    ASSERT_TRUE(art.pictureStream);
    STATSTG statistics{};
    // STATFLAG_NONAME leaves the stream's name out of the result, so there is no name string to
    // free afterwards.
    ASSERT_EQ(art.pictureStream->Stat(&statistics, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(art.size, statistics.cbSize.QuadPart);
    EXPECT_FALSE(Mp4HasAccountIdAtom(Utf8ToWide(m4a)));
}

// Each case holds the item bytes, the field to look at, its value before the read and its value
// after. Starting from "Old" separates an item that is ignored, which leaves "Old", from one that
// empties the field. The literals after \xA9 are split where the next letter is a hex digit, as in
// "day" or "alb", because the escape would otherwise swallow it. The std::string lengths keep
// embedded NUL bytes.
TEST_F(Mp4TagReaderTest, ReadsItemValues)
{
    // Genre numbers are two big-endian bytes counted from one: 18 gives Rock, 0 changes nothing,
    // and 200 lies past the list and empties the genre. The track number is read from the third
    // and fourth bytes, so 01 2C gives 256 + 44 = 300 and the total after it is ignored. Blank
    // text empties the album but leaves the title alone. A text value may have 1024 bytes; at 1025
    // the item is ignored. Text needs a value of type 1, and values of other types before it are
    // passed over.
    const std::vector<FieldCase> cases = {
        {"gnre 18", Item("gnre", 0, std::string("\0\x12", 2)), &MediaInfo::genre, L"Old", L"Rock"},
        {"gnre 0", Item("gnre", 0, std::string("\0\0", 2)), &MediaInfo::genre, L"Old", L"Old"},
        {"gnre 200", Item("gnre", 0, std::string("\0\xC8", 2)), &MediaInfo::genre, L"Old", L""},
        {"gnre 142", Item("gnre", 0, std::string("\0\x8E", 2)), &MediaInfo::genre, L"", L"Christian Rock "},
        {"gnre too short", Item("gnre", 0, std::string("\x12", 1)), &MediaInfo::genre, L"Old", L"Old"},
        {"genre text", Item("\xA9gen", 1, " Synthpop "), &MediaInfo::genre, L"Old", L"Synthpop"},
        {"year",
         Item("\xA9"
              "day",
              1, "2004"),
         &MediaInfo::date, L"", L"2004-01-01"},
        {"year and month",
         Item("\xA9"
              "day",
              1, "2004-06"),
         &MediaInfo::date, L"", L"2004-06-01"},
        {"date and time",
         Item("\xA9"
              "day",
              1, "2004-06-15T08:00:00Z"),
         &MediaInfo::date, L"", L"2004-06-15"},
        {"track 3 of 12", Item("trkn", 0, std::string("\0\0\0\x03\0\x0c\0\0", 8)), &MediaInfo::originalTrackNumber, L"",
         L"3"},
        {"track 300", Item("trkn", 0, std::string("\0\0\x01\x2c\0\0\0\0", 8)), &MediaInfo::originalTrackNumber, L"",
         L"300"},
        {"track too short", Item("trkn", 0, std::string("\0\0\0", 3)), &MediaInfo::originalTrackNumber, L"7", L"7"},
        {"empty album replaces",
         Item("\xA9"
              "alb",
              1, "  "),
         &MediaInfo::album, L"Old", L""},
        {"album without a value",
         Atom("\xA9"
              "alb",
              ""),
         &MediaInfo::album, L"Old", L"Old"},
        {"empty title leaves", Item("\xA9nam", 1, " "), &MediaInfo::title, L"Old", L"Old"},
        {"title of 1024 bytes", Item("\xA9nam", 1, std::string(1024, 'x')), &MediaInfo::title, L"",
         std::wstring(1024, L'x')},
        {"title of 1025 bytes", Item("\xA9nam", 1, std::string(1025, 'x')), &MediaInfo::title, L"Old", L"Old"},
        {"raw value for a text", Item("\xA9nam", 0, "raw"), &MediaInfo::title, L"Old", L"Old"},
        {"text after a value of another type",
         Atom("\xA9nam", DataAtom(0, "raw") + Atom("mean", "x") + DataAtom(1, "Second")), &MediaInfo::title, L"",
         L"Second"},
        {"UTF-8 outside the BMP", Item("\xA9nam", 1, "\xF0\x9F\x8E\xB5"), &MediaInfo::title, L"", L"\U0001F3B5"},
        {"text padded with NULs", Item("\xA9nam", 1, std::string("Padded\0\0", 8)), &MediaInfo::title, L"", L"Padded"},
    };
    // The cases supply only item bytes, so the callback builds the file around each one.
    ExpectFieldCases(cases, [](const std::string& items) { return Mp4File(items); });
}

TEST_F(Mp4TagReaderTest, FindsTheMovieAfterALargeMediaDataAtom)
{
    // The directors are given as "B, A" so that the expected order below also shows that the list
    // is split at the comma and sorted.
    const std::string items = Item("\xA9nam", 1, "Late")
        + Item("\xA9"
               "dir",
               1, "B, A");
    // The first prefix has a 64-bit size and 70000 bytes to jump over. The second is a bare header
    // without content, the smallest atom the walk must still step across.
    for (const std::string& prefix : {LargeAtom("mdat", std::string(70000, '\x55')), Atom("free", "")}) {
        MediaInfo info;
        EXPECT_EQ(ReadBytes(Mp4File(items, prefix), info), 1);
        EXPECT_EQ(info.title, L"Late");
        EXPECT_EQ(info.directors, (std::vector<std::wstring>{L"A", L"B"}));
    }
    // A file may begin with its media data.
    std::string mdatFirst = Mp4File(items, LargeAtom("mdat", std::string(100, '\0')));
    // The 32-bit size field stands in the four bytes before the type, so cutting there makes the
    // media data atom the very start of the file.
    mdatFirst.erase(0, mdatFirst.find("mdat") - 4);
    MediaInfo info;
    EXPECT_EQ(ReadBytes(mdatFirst, info), 1);
    EXPECT_EQ(info.title, L"Late");
}

TEST_F(Mp4TagReaderTest, UnusableSizesEndTheWalkThere)
{
    // "Kept" stands before the bad item and "Lost" after it, so the two fields show exactly where
    // the walk ended.
    const std::string before = Item("\xA9nam", 1, "Kept");
    const std::string after = Item("\xA9"
                                   "alb",
                                   1, "Lost");
    // A plain atom header takes 8 bytes and one with a 64-bit size takes 16, so sizes of 7 and 15
    // cannot even cover their own headers. The other entries claim more than the item list holds.
    // In none of them can the start of the next item be worked out, which is why "Lost" must not
    // be found.
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"size 0",
         BigEndian32(0)
             + "\xA9"
               "ART"
             + DataAtom(1, "x")},
        {"size 7",
         BigEndian32(7)
             + "\xA9"
               "ART"
             + DataAtom(1, "x")},
        {"size 2 GiB",
         BigEndian32(0x80000010)
             + "\xA9"
               "ART"
             + DataAtom(1, "x")},
        {"64-bit size below its header",
         BigEndian32(1)
             + "\xA9"
               "ART"
             + BigEndian64(15) + DataAtom(1, "x")},
        {"64-bit size beyond the parent",
         BigEndian32(1)
             + "\xA9"
               "ART"
             + BigEndian64(1ull << 40) + DataAtom(1, "x")},
        {"item bigger than the item list",
         BigEndian32(100000)
             + "\xA9"
               "ART"
             + DataAtom(1, "x")},
    };
    for (const auto& [name, item] : bad) {
        SCOPED_TRACE(name);
        MediaInfo info;
        // The result is still 1, because the items before the bad size have been read and are
        // kept.
        EXPECT_EQ(ReadBytes(Mp4File(before + item + after), info), 1);
        EXPECT_EQ(info.title, L"Kept");
        EXPECT_TRUE(info.album.empty());
        EXPECT_TRUE(info.artists.empty());
    }

    // A 64-bit size that fits is an ordinary atom.
    MediaInfo info;
    EXPECT_EQ(ReadBytes(Mp4File(before
                                + LargeAtom("\xA9"
                                            "ART",
                                            DataAtom(1, "Artist"))
                                + after),
                        info),
              1);
    EXPECT_EQ(info.artists, std::vector<std::wstring>{L"Artist"});
    EXPECT_EQ(info.album, L"Lost");

    // A value that claims more than its item: the item is skipped, the list goes on.
    MediaInfo skipped;
    // The outer atom has a correct size, so the walk knows where the next item begins. Only the
    // inner value is wrong: it claims 5000 bytes, while the item holds 4 + 4 + 12 = 20.
    const std::string oversized = Atom("\xA9"
                                       "ART",
                                       BigEndian32(5000) + "data" + std::string(12, '\0'));
    EXPECT_EQ(ReadBytes(Mp4File(before + oversized + after), skipped), 1);
    EXPECT_TRUE(skipped.artists.empty());
    EXPECT_EQ(skipped.album, L"Lost");
}

TEST_F(Mp4TagReaderTest, AChildBiggerThanItsParentEndsTheRead)
{
    std::string file = Mp4File(Item("\xA9nam", 1, "Title"));
    // Make "udta" claim more than "moov" holds.
    const std::size_t udta = file.find("udta") - 4;
    // The size of the whole file cannot fit in "moov", because "udta" starts somewhere inside it.
    // The item list below "udta" is then not entered, which gives 0 and no title, unlike a bad
    // size within the list.
    file.replace(udta, 4, BigEndian32(static_cast<std::uint32_t>(file.size())));
    MediaInfo info;
    EXPECT_EQ(ReadBytes(file, info), 0);
    EXPECT_TRUE(info.title.empty());
}

TEST_F(Mp4TagReaderTest, OversizedPicturesAreSkippedWithoutAllocating)
{
    const std::string after = Item("\xA9"
                                   "alb",
                                   1, "Album");
    // The first value claims far more than its item holds. In the second case item and value agree
    // with each other, the value being 8 bytes smaller for the item's header, so only the length
    // of the file can expose them. The third is really present but one byte over the 16 MiB limit.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"value beyond its item",
         Mp4File(Atom("covr", BigEndian32(0x7FFFFFF0) + "data" + BigEndian32(13) + BigEndian32(0) + "\xFF\xD8")
                 + after)},
        {"item beyond the file",
         Mp4File(Item("\xA9nam", 1, "T")
                 + (BigEndian32(0x7FFFFFF0) + "covr" + BigEndian32(0x7FFFFFE8) + "data" + BigEndian32(13)
                    + BigEndian32(0)))},
        {"value above 16 MiB", Mp4File(Item("covr", 13, std::string(16 * 1024 * 1024 + 1, '\xFF')) + after)},
    };
#if defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer the watch has to work; otherwise the size check below would be
    // skipped without notice.
    ASSERT_TRUE(AllocationWatch::Available());
#endif
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        MediaInfo info;
        // The watch starts after the table is built, so the 16 MiB string made there is not
        // counted against the read.
        AllocationWatch watch;
        EXPECT_EQ(ReadBytes(file, info), 1);
        if (AllocationWatch::Available()) {
            // The limit is 1 MiB, far below each claimed picture size, so a buffer allocated for
            // the claim before it is checked fails here.
            EXPECT_LT(watch.Largest(), 1u << 20);
        }
        EXPECT_TRUE(info.artResource.path.empty());
        EXPECT_FALSE(info.artResource.pictureStream);
    }
}

TEST_F(Mp4TagReaderTest, ReadsCoverPicturesAndSkipsOthers)
{
    MediaInfo jpeg;
    EXPECT_EQ(ReadBytes(Mp4File(Item("covr", 13, Picture(8, 6, false))), jpeg), 1);
    EXPECT_EQ(jpeg.artResource.width, 8u);
    EXPECT_EQ(jpeg.artResource.path, Utf8ToWide(File("file.jpg")));

    MediaInfo broken;
    // The data begins like a PNG but cannot be decoded. The picture is dropped, yet the file still
    // counts as read.
    EXPECT_EQ(ReadBytes(Mp4File(Item("covr", 14, "\x89PNG not really")), broken), 1);
    EXPECT_TRUE(broken.artResource.path.empty());
    EXPECT_FALSE(broken.artResource.pictureStream);
}

TEST_F(Mp4TagReaderTest, OnlyMp4FilesWithAnItemListAreRead)
{
    MediaInfo info;
    // The same MP4 content is refused once a "free" atom comes first, so the kind of the first
    // atom decides whether the file is walked at all.
    EXPECT_EQ(ReadBytes(Atom("free", "") + Mp4File(Item("\xA9nam", 1, "T")), info), 0);
    EXPECT_EQ(ReadBytes("ID3\x03", info), 0);
    EXPECT_EQ(ReadBytes("", info), 0);
    // This is a proper MP4 start with a movie atom, but there is no item list below it, so nothing
    // counts as found.
    EXPECT_EQ(ReadBytes(Atom("ftyp", "M4A ") + Atom("moov", Atom("trak", "")), info), 0);
    EXPECT_TRUE(info.title.empty());
    int busy = 0;
    EXPECT_EQ(Read(File("missing.m4a"), info, &busy), 0);
    // A missing file is reported as not found and not as busy, so a caller has no reason to wait
    // for it.
    EXPECT_EQ(busy, 0);
}

TEST_F(Mp4TagReaderTest, AccountIdItem)
{
    const std::string path = File("account.m4a");
    WriteFile(path, Mp4File(Item("\xA9nam", 1, "T") + Item("apID", 1, "someone@example.com")));
    EXPECT_TRUE(Mp4HasAccountIdAtom(Utf8ToWide(path)));
    // Both entry points must agree; the member function gives its answer as an int.
    EXPECT_EQ(Mp4TagReader::HasAccountIdAtom(Utf8ToWide(path)), 1);

    // Here "apID" is only the text of another item. The match goes by atom type, so these four
    // letters in a value do not count.
    WriteFile(path, Mp4File(Item("\xA9nam", 1, "T") + Item("cprt", 1, "apID")));
    EXPECT_FALSE(Mp4HasAccountIdAtom(Utf8ToWide(path)));
    // The atom type is right but it sits directly in "udta". It counts only as an entry of the
    // item list.
    WriteFile(path, Atom("moov", Atom("udta", Atom("apID", ""))));
    EXPECT_FALSE(Mp4HasAccountIdAtom(Utf8ToWide(path)));
    EXPECT_FALSE(Mp4HasAccountIdAtom(Utf8ToWide(File("missing.m4a"))));
}

TEST_F(Mp4TagReaderTest, TruncatedFilesNeverFault)
{
    const std::string cover = CoverFile(16, 16, true);
    const std::string m4a = File("whole.m4a");
    // The cover puts picture data among the parts that get cut off, and 0.2 seconds of sound keeps
    // the file short.
    ASSERT_TRUE(MakeWithFfmpeg(m4a,
                               {.encoding = "-c:a aac -disposition:v:0 attached_pic",
                                .cover = cover,
                                .tags = {{"title", "T"}},
                                .seconds = "0.2"}));
    ExpectPrefixesReadSafely(ReadFile(m4a));
}

} // namespace
