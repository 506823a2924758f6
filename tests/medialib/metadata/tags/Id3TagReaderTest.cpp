/*
 * Checks how ID3 tags in MP3 files become the fields of MediaInfo. Small builders put frames
 * together byte by byte, the fixture writes the file and runs Id3TagReader::Read on it, and the
 * tests compare the record; files made by ffmpeg cover tags from a real writer. A title decides
 * the path: without one in the ID3v2 tag, the ID3v1 tag at the end of the file is used. Damaged,
 * compressed or encrypted frames must be dropped without losing the good frames before them. The
 * last tests cover the genre table and the hex formatting on their own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/metadata/tags/FormatHexBytes.h"
#include "medialib/metadata/tags/Id3GenreTable.h"
#include "medialib/metadata/tags/Id3TagReader.h"

using namespace tag_test;

namespace {

// The frame holds the e-mail address with its NUL (14 + 1 bytes), one rating byte and a 4-byte
// play counter. A rating of 255 is stored as the byte 0xFF.
std::string Popularimeter(int rating)
{
    return Id3Frame("POPM", std::string("me@example.com\0", 15) + static_cast<char>(rating) + BigEndian32(1));
}

// The 12 bytes in front are encoding 0, the 10 characters of the MIME type and its NUL. The type
// byte follows, then an empty description that is only a NUL, then the picture. Explicit lengths
// are needed because the literals contain NULs.
std::string AttachedPicture(int type, const std::string& picture)
{
    return Id3Frame("APIC",
                    std::string("\0image/jpeg\0", 12) + static_cast<char>(type) + std::string("\0", 1) + picture);
}

// The UTF-16 code units of "A" and U+1F3B5 in either byte order.
std::string Utf16Sample(bool bigEndian)
{
    // U+1F3B5 needs a surrogate pair: less 0x10000 it is 0xF3B5, whose upper ten bits 0x3C give
    // 0xD83C and whose lower ten bits 0x3B5 give 0xDFB5.
    const std::uint16_t units[] = {0x0041, 0xD83C, 0xDFB5};
    std::string bytes = bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    for (std::uint16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // The braces build a string of exactly these two characters; with parentheses the first
        // value would be taken as a repeat count.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

class Id3TagReaderTest : public TagReaderFixture {
protected:
    // Passes the reader under test and the name of the file that ReadBytes writes. The name
    // matters for the covers, whose path is derived from it: file.mp3 gives file.jpg.
    Id3TagReaderTest() : TagReaderFixture(Id3TagReader::Read, "file.mp3") {}

    // A file of a tag with a title (without one the reader goes to the ID3v1 tag) and
    // the frames.
    static std::string TitledTag(const std::string& frames)
    {
        return Id3Tag(Id3TextFrame("TIT2", 0, "T") + frames) + AudioBytes();
    }
    int ReadFrames(const std::string& frames, MediaInfo& info) { return ReadBytes(TitledTag(frames), info); }
};

TEST_F(Id3TagReaderTest, ReadsAnFfmpegMp3)
{
    MediaInfo info;
    // An ASSERT inside a helper only leaves the helper. This macro ends the test as well, so the
    // checks below do not run on a record that was never filled.
    ASSERT_NO_FATAL_FAILURE(MakeAndRead(File("song.mp3"),
                                        {.encoding = "-c:a libmp3lame -id3v2_version 3"
                                                     " -metadata:s:v title='Album cover'"
                                                     " -metadata:s:v comment='Cover (front)'",
                                         .cover = CoverFile(48, 32, false),
                                         .tags = SongTags("Song Title", "1982")},
                                        info));
    // A year alone is completed to the first of January, so "1982" becomes 1982-01-01.
    ExpectTags(info, SongFields(L"Song Title", L"1982-01-01"));
    ExpectEmbeddedJpeg(info.artResource, Utf8ToWide(File("song.jpg")), 48, 32);
}

TEST_F(Id3TagReaderTest, ReadsAnFfmpegId3v1Tag)
{
    const std::string mp3 = File("v1.mp3");
    ASSERT_TRUE(MakeWithFfmpeg(mp3,
                               {.encoding = "-c:a libmp3lame -id3v2_version 3 -write_id3v1 1",
                                .tags = {{"title", "V1 Title"},
                                         {"artist", "V1 Artist"},
                                         {"album", "V1 Album"},
                                         {"date", "1999"},
                                         {"genre", "Rock"},
                                         {"track", "7"}}}));
    // Keep only the ID3v1 tag: cut the ID3v2 tag in front.
    std::string bytes = ReadFile(mp3);
    // The size bytes read next have a meaning only if an ID3v2 tag really starts the file.
    ASSERT_TRUE(bytes.starts_with("ID3"));
    // Starts at 10 because the size stored in the tag does not count the 10-byte header.
    std::size_t size = 10;
    // Bytes 6 to 9 carry seven bits each, highest first, so the shifts are 21, 14, 7 and 0. The
    // bytes 00 00 02 01 give 2 * 128 + 1 = 257, and with the header 267 bytes are cut.
    for (int i = 6; i < 10; ++i)
        size += static_cast<std::size_t>(bytes[i] & 0x7F) << (7 * (9 - i));
    bytes.erase(0, size);

    MediaInfo info;
    EXPECT_EQ(ReadBytes(bytes, info), 1);
    ExpectTags(info,
               {.title = L"V1 Title",
                .artists = std::vector<std::wstring>{L"V1 Artist"},
                .album = L"V1 Album",
                .date = L"1999-01-01",
                .genre = L"Rock",
                .originalTrackNumber = L"7"});
}

TEST_F(Id3TagReaderTest, ReadsFramesByTheirRules)
{
    // A bracketed genre is a number into the ID3v1 list: 17 is Rock, brackets without digits count
    // as 0 and give Blues, and a number past the end gives no genre. A track loses its leading
    // zeros and the part after the slash, zero means no track, and a huge number stops at the
    // largest 32-bit int. Ratings are averaged and scaled from 255 to 5: 255 and 128 give about
    // 191, and 191 * 5 / 255 is about 3.7.
    const std::vector<FieldCase> cases = {
        {"genre number", Id3TextFrame("TCON", 0, "(17)"), &MediaInfo::genre, L"", L"Rock"},
        {"genre number and text", Id3TextFrame("TCON", 0, "(17)Rock"), &MediaInfo::genre, L"", L"Rock"},
        {"genre number beyond the list", Id3TextFrame("TCON", 0, "(200)"), &MediaInfo::genre, L"", L""},
        {"genre number without digits", Id3TextFrame("TCON", 0, "()x"), &MediaInfo::genre, L"", L"Blues"},
        {"genre with a trailing blank", Id3TextFrame("TCON", 0, "(141)"), &MediaInfo::genre, L"", L"Christian Rock"},
        {"huge genre number", Id3TextFrame("TCON", 0, "(99999999999)"), &MediaInfo::genre, L"", L""},
        {"genre text", Id3TextFrame("TCON", 0, "Synthpop"), &MediaInfo::genre, L"", L"Synthpop"},
        {"track of a set", Id3TextFrame("TRCK", 0, "3/12"), &MediaInfo::originalTrackNumber, L"", L"3"},
        {"track with a zero", Id3TextFrame("TRCK", 0, "07"), &MediaInfo::originalTrackNumber, L"", L"7"},
        {"track zero", Id3TextFrame("TRCK", 0, "0"), &MediaInfo::originalTrackNumber, L"", L""},
        {"track without a number", Id3TextFrame("TRCK", 0, "x"), &MediaInfo::originalTrackNumber, L"", L""},
        {"huge track", Id3TextFrame("TRCK", 0, "99999999999"), &MediaInfo::originalTrackNumber, L"", L"2147483647"},
        {"two ratings", Popularimeter(255) + Popularimeter(128), &MediaInfo::userRating, L"", L"3.7"},
        {"rating 196", Popularimeter(196), &MediaInfo::userRating, L"", L"3.8"},
        {"rating 255", Popularimeter(255), &MediaInfo::userRating, L"", L"5.0"},
        {"rating 1", Popularimeter(1), &MediaInfo::userRating, L"", L"0.0"},
        {"no rating", "", &MediaInfo::userRating, L"", L""},
        {"year", Id3TextFrame("TYER", 0, "2004"), &MediaInfo::date, L"", L"2004-01-01"},
        {"publisher", Id3TextFrame("TPUB", 0, " Label "), &MediaInfo::publisher, L"", L"Label"},
        {"Windows-1252 text", Id3TextFrame("TALB", 0, "It\x92s"), &MediaInfo::album, L"", L"It\u2019s"},
        {"UTF-16 little-endian outside the BMP", Id3TextFrame("TALB", 1, Utf16Sample(false)), &MediaInfo::album, L"",
         L"A\U0001F3B5"},
        {"UTF-16 big-endian outside the BMP", Id3TextFrame("TALB", 1, Utf16Sample(true)), &MediaInfo::album, L"",
         L"A\U0001F3B5"},
        // The ID3v2.4 encodings reach id3lib as UTF-16 with a byte-order mark.
        {"UTF-8", Id3TextFrame("TALB", 3, "Caf\xC3\xA9"), &MediaInfo::album, L"", L"Caf\u00E9"},
        {"UTF-16 without a mark", Id3TextFrame("TALB", 2, std::string("\0A", 2)), &MediaInfo::album, L"", L"A"},
        {"CD identifier", Id3Frame("MCDI", std::string("\x01\x0A\xFF", 3)), &MediaInfo::toc, L"", L"01-0A-FF"},
        {"empty CD identifier", Id3Frame("MCDI", ""), &MediaInfo::toc, L"", L""},
    };
    ExpectFieldCases(cases, TitledTag, {.title = L"T"});
}

TEST_F(Id3TagReaderTest, ReadsArtistsFromEveryLeadArtistFrameThenFromTheBand)
{
    struct ArtistCase {
        const char* name;
        std::string frames;
        std::vector<std::wstring> expected;
    };
    // Names from all TPE1 frames are split, sorted and freed of duplicates without regard to case,
    // so "B/A" and "C | a" give A, B and C. TPE2 counts only when there is no TPE1, which is why
    // "Band" is missing from the first case. "AC/DC" must stay whole although it contains the
    // separator.
    const std::vector<ArtistCase> cases = {
        {"several lead artists",
         Id3TextFrame("TPE1", 0, "B/A") + Id3TextFrame("TPE1", 0, "C | a") + Id3TextFrame("TPE2", 0, "Band"),
         {L"A", L"B", L"C"}},
        {"band without a lead artist",
         Id3TextFrame("TPE2", 0, "Band") + Id3TextFrame("TPE2", 0, "Other"),
         {L"Band", L"Other"}},
        {"AC/DC", Id3TextFrame("TPE1", 0, "AC/DC"), {L"AC/DC"}},
    };
    for (const ArtistCase& test : cases) {
        SCOPED_TRACE(test.name);
        MediaInfo info;
        ReadFrames(test.frames, info);
        EXPECT_EQ(info.artists, test.expected);
    }
}

TEST_F(Id3TagReaderTest, TakesTheFirstFrontCover)
{
    MediaInfo info;
    // Type 3 is the front cover and type 4 the back cover. The sizes differ, so the 8 by 6 result
    // shows that the second picture was taken, neither the first in the tag nor the last.
    EXPECT_EQ(ReadFrames(AttachedPicture(4, Picture(4, 4, false)) + AttachedPicture(3, Picture(8, 6, false))
                             + AttachedPicture(0, Picture(2, 2, false)),
                         info),
              1);
    EXPECT_EQ(info.artResource.width, 8u);
    EXPECT_EQ(info.artResource.height, 6u);
    EXPECT_EQ(info.artResource.path, Utf8ToWide(File("file.jpg")));

    MediaInfo other;
    // A picture of type 0, which names no particular use, is accepted when there is no front
    // cover.
    ReadFrames(AttachedPicture(0, Picture(2, 2, true)), other);
    EXPECT_EQ(other.artResource.width, 2u);

    MediaInfo none;
    // The front cover cannot be decoded and the back cover does not stand in for it, so neither a
    // path nor a stream may be set.
    ReadFrames(AttachedPicture(4, Picture(4, 4, false)) + AttachedPicture(3, "not a picture"), none);
    EXPECT_TRUE(none.artResource.path.empty());
    EXPECT_FALSE(none.artResource.pictureStream);
}

TEST_F(Id3TagReaderTest, WithoutATitleTheId3v1TagIsRead)
{
    // The last two arguments are the track number 9 and the genre number 17, which appear below as
    // "9" and "Rock".
    const std::string v1 = Id3v1Tag("V1 Title", "V1 Artist", "V1 Album", "2001", 9, 17);
    // The first file has an album in its ID3v2 tag, yet "V1 Album" is expected: the older tag
    // supplies the fields as a whole and does not just fill in the missing title.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"ID3v2.3 tag without a title", Id3Tag(Id3TextFrame("TALB", 0, "V2 Album"))},
        {"no ID3v2 tag", ""},
    };
    for (const auto& [name, v2] : files) {
        SCOPED_TRACE(name);
        MediaInfo info;
        EXPECT_EQ(ReadBytes(v2 + AudioBytes() + v1, info), 1);
        ExpectTags(info,
                   {.title = L"V1 Title",
                    .album = L"V1 Album",
                    .date = L"2001-01-01",
                    .genre = L"Rock",
                    .originalTrackNumber = L"9"});
    }

    MediaInfo untagged;
    // A title set beforehand shows whether the reader touches the record when the file has no tag.
    // It has to return 0, keep the text and not build a title from the file name.
    untagged.title = L"Kept";
    EXPECT_EQ(ReadBytes(AudioBytes(), untagged), 0);
    EXPECT_EQ(untagged.title, L"Kept");
    EXPECT_EQ(untagged.titleFromName, 0u);
}

TEST_F(Id3TagReaderTest, OnlyWellFormedFramesReachId3lib)
{
    // An ID3v2.2 frame has a three-letter id, a three-byte size and no flags. Dropping the first
    // byte of the 32-bit size leaves, for 4 bytes of data, 00 00 04.
    auto frame22 = [](std::string_view id, const std::string& data) {
        return std::string(id) + BigEndian32(static_cast<std::uint32_t>(data.size())).substr(1) + data;
    };
    // Byte 9 is the second flag byte, after the four-byte id, the four-byte size and the first
    // flag byte. The frame is taken by value, so the caller's string stays as it was.
    auto flagged = [](std::string frame, char flags) {
        frame[9] = flags;
        return frame;
    };
    const std::string title = Id3TextFrame("TIT2", 0, "V2 Title");
    const std::string album = Id3TextFrame("TALB", 0, "Album");
    std::string compressed = flagged(Id3TextFrame("TALB", 0, "x"), '\x80');
    // With the compression flag set, the data starts with the unpacked size, here a false one of
    // almost 4 GiB.
    compressed.insert(10, BigEndian32(0xFFFFFFF0));
    // The frame size has to grow with the four inserted bytes. The total is now 16, so 6 is
    // stored; only the low size byte is written, which is enough for so short a frame.
    compressed[7] = static_cast<char>(compressed.size() - 10);
    std::string oversized = album;
    // Byte 4 is the highest byte of the frame size, so the frame claims more than 2 GiB and runs
    // far beyond its tag.
    oversized[4] = '\x7F';
    // A rating whose counter is longer than id3lib reads, holding what id3lib would
    // take for a compressed frame header.
    const std::string hiddenHeader =
        Id3Frame("POPM", std::string("a@b\0\xC4\0\0\0\x01", 9) + "TPE2" + std::string("\0\0\0\x04\xFF\xF7\0Queen", 12));
    // The extended header's size of 6 does not count its own four bytes in ID3v2.3, so six zero
    // bytes follow before the first frame.
    std::string extended = Id3Tag(std::string("\0\0\0\x06", 4) + std::string(6, '\0') + title + album);
    // Bit 0x40 in the tag's flag byte announces the extended header. Without it the reader would
    // take those bytes for a frame.
    extended[5] = '\x40';
    // The frame holds "a\xFF\xE0"; the tag stores it with a zero after the 0xFF.
    std::string unsynchronised = Id3Tag(title + Id3TextFrame("TALB", 0, "a\xFF\xE0"));
    // The zero goes before the last byte, turning FF E0 into FF 00 E0. The frame's own size is
    // left alone, since it counts the bytes before this step.
    unsynchronised.insert(unsynchronised.size() - 1, 1, '\0');
    unsynchronised[5] = '\x80';
    // The tag size does count the added zero: 19 bytes for the title frame and 15 for the album
    // make 34. As a value below 128 it fits the last of the seven-bit size bytes.
    unsynchronised[9] = static_cast<char>(unsynchronised.size() - 10);

    struct TagCase {
        const char* name;
        std::string tag;
        std::wstring title;
        std::wstring album;
    };
    // A bad frame is skipped and the album behind it is still read, except where a false size
    // leaves no way to find the next frame. Two tags in a row are both read and complete each
    // other. A title frame without text counts as no title, so the last case falls back to "V1
    // Title" and loses the album of the ID3v2 tag.
    const std::vector<TagCase> cases = {
        {"compressed frame", Id3Tag(title + compressed + album), L"V2 Title", L"Album"},
        {"frame beyond its tag", Id3Tag(title + oversized), L"V2 Title", L""},
        {"frame header inside a frame", Id3Tag(title + hiddenHeader + album), L"V2 Title", L"Album"},
        {"encrypted frame", Id3Tag(title + flagged(Id3TextFrame("TALB", 0, "x"), '\x40') + album), L"V2 Title",
         L"Album"},
        {"grouped frame", Id3Tag(title + flagged(Id3Frame("TALB", std::string("\x05\0Grouped", 9)), '\x20')),
         L"V2 Title", L"Grouped"},
        {"tag beyond the file", Id3Tag(title).substr(0, 6) + std::string("\x7F\x7F\x7F\x7F", 4) + title, L"V2 Title",
         L""},
        {"extended header", extended, L"V2 Title", L"Album"},
        {"unsynchronisation", unsynchronised, L"V2 Title", L"a\u00FF\u00E0"},
        {"ID3v2.2 tag", Id3Tag(frame22("TT2", std::string("\0Old", 4)) + frame22("TAL", std::string("\0Two", 4)), 2),
         L"Old", L"Two"},
        {"ID3v2.2 compressed frames",
         Id3Tag(frame22("TT2", std::string("\0ab", 3)) + frame22("CDM", "z" + BigEndian32(0x10000000)), 2), L"ab", L""},
        {"two tags", Id3Tag(title) + Id3Tag(album), L"V2 Title", L"Album"},
        {"title without text", Id3Tag(Id3TextFrame("TIT2", 1, "") + album), L"V1 Title", L""},
    };
    for (const TagCase& test : cases) {
        SCOPED_TRACE(test.name);
        MediaInfo info;
        // An ID3v1 tag ends every file, so a reader that lost the ID3v2 title would report "V1
        // Title" and be noticed. The result is 1 in both situations and could not tell them apart.
        EXPECT_EQ(ReadBytes(test.tag + AudioBytes() + Id3v1Tag("V1 Title", "", "", "", 0, 255), info), 1);
        EXPECT_EQ(info.title, test.title);
        EXPECT_EQ(info.album, test.album);
    }

    MediaInfo picture;
    const std::string pic = Picture(6, 4, false);
    // The older picture frame names its format with three letters instead of a MIME type: encoding
    // 0, "JPG", type 3, then the description "d" with its NUL, then the picture.
    EXPECT_EQ(ReadBytes(Id3Tag(frame22("TT2", std::string("\0T", 2))
                                   + frame22("PIC", std::string("\0JPG\x03", 5) + std::string("d\0", 2) + pic),
                               2)
                            + AudioBytes(),
                        picture),
              1);
    EXPECT_EQ(picture.artResource.width, 6u);
}

// An ID3v2.4 frame: syncsafe size and the format flags in the second flag byte.
std::string Id3v24Frame(std::string_view id, std::string_view data, char format = 0)
{
    std::string frame(id);
    // Splits the size into groups of seven bits, highest first, and leaves the top bit of each
    // byte clear. 200 bytes are 1 * 128 + 72 and are stored as 00 00 01 48.
    for (int shift : {21, 14, 7, 0})
        frame.push_back(static_cast<char>((data.size() >> shift) & 0x7F));
    return frame + '\0' + format + std::string(data);
}

std::string Id3v24Text(std::string_view id, char encoding, std::string_view text)
{
    // The encoding is stored as a number, not as a digit: 0 for single-byte text, 1 for UTF-16
    // with a mark, 2 for UTF-16 big-endian without one and 3 for UTF-8.
    return Id3v24Frame(id, std::string(1, encoding) + std::string(text));
}

// "Caf\u00E9" in UTF-16, with or without a byte-order mark.
std::string Utf16Cafe(bool bigEndian, bool mark)
{
    std::string bytes = mark ? (bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2)) : std::string();
    // Going through a u16string leaves out the literal's terminating zero, which a loop over the
    // array itself would add as a fifth unit.
    for (char16_t unit : std::u16string(u"Caf\u00E9")) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

TEST_F(Id3TagReaderTest, ReadsAnFfmpegId3v24Mp3)
{
    const std::string cover = File("cover.jpg");
    WriteFile(cover, Picture(40, 30, false));
    const std::string mp3 = File("v24.mp3");
    // The title ends in U+1D11E, four bytes in UTF-8 and outside the BMP, so it needs a surrogate
    // pair where wchar_t has 16 bits.
    ASSERT_TRUE(
        RunFfmpeg("-f lavfi -i sine=duration=0.3 -i " + cover
                  + " -map 0:a -map 1:v -c:a libmp3lame -c:v copy -metadata:s:v comment='Cover (front)'"
                    " -metadata title='Caf\xC3\xA9 \xF0\x9D\x84\x9E' -metadata artist='Queen / David Bowie'"
                    " -metadata album='Hot Space' -metadata track=3/12 -metadata date=2001-05-17 -metadata genre=Rock "
                  + mp3));
    // No tag version is requested from ffmpeg, so the version byte 4 is checked first; otherwise
    // the test could pass on an ID3v2.3 tag.
    ASSERT_TRUE(ReadFile(mp3).starts_with(std::string("ID3\x04", 4)));
    MediaInfo info;
    int busy = 0;
    EXPECT_EQ(Id3TagReader::Read(Utf8ToWide(mp3), &info, &busy), 1);
    EXPECT_EQ(info.title, L"Caf\u00E9 \U0001D11E");
    // The single artist text is split at the slash and sorted, which puts David Bowie before
    // Queen.
    EXPECT_EQ(info.artists, (std::vector<std::wstring>{L"David Bowie", L"Queen"}));
    EXPECT_EQ(info.album, L"Hot Space");
    EXPECT_EQ(info.originalTrackNumber, L"3");
    EXPECT_EQ(info.date, L"2001-05-17");
    EXPECT_EQ(info.genre, L"Rock");
    EXPECT_EQ(info.artResource.kind, 5u);
    EXPECT_EQ(info.artResource.width, 40u);
}

TEST_F(Id3TagReaderTest, ReadsId3v24Frames)
{
    const std::string title = Id3v24Text("TIT2", 0, "T");
    const std::string album = Id3v24Text("TALB", 0, "Album");
    // "a\xFF\xE0" stored with a zero after the 0xFF, behind a group byte and a
    // data-length indicator.
    const std::string flagged = Id3v24Frame("TALB", std::string("\x07\0\0\0\x04\0a\xFF\0\xE0", 10), '\x43');
    // In ID3v2.4 the extended header's size includes itself: four size bytes, the count of flag
    // bytes and one flag byte make 6. The ID3v2.3 header with the same number is four bytes
    // longer.
    std::string extended = Id3Tag(std::string("\0\0\0\x06\x01\0", 6) + title, 4);
    extended[5] = '\x40';
    // The size leaves out the 10-byte tag header: 6 bytes of extended header and a 12-byte title
    // frame give 18.
    extended[9] = static_cast<char>(extended.size() - 10);
    std::string withFooter = Id3Tag(title, 4);
    withFooter[5] = '\x10';
    // The footer repeats the version, flags and size behind a reversed id, so the flag has to be
    // set before the copy. Its 10 bytes are not part of the tag size, and a reader that forgot
    // them would miss the tag behind.
    withFooter += "3DI" + withFooter.substr(3, 7);
    std::string badSize = Id3v24Text("TPUB", 0, "x");
    // A size byte of this kind must keep its top bit clear. With 0x81 the length of the frame is
    // unknown, and so is the start of the frame after it.
    badSize[7] = '\x81';

    struct V24Case {
        const char* name;
        std::string tag;
        // Points to the member that the case compares, so that one loop can serve titles, albums,
        // dates and genres.
        std::wstring MediaInfo::*field;
        std::wstring expected;
    };
    // TDRC wins over TYER although the year comes first in the tag, and its time of day is
    // dropped. A text with several values gives only the first. After a bad size the reading
    // stops: the genre behind it stays empty, while the album in front of it is kept.
    const std::vector<V24Case> cases = {
        {"Windows-1252 title", Id3Tag(Id3v24Text("TIT2", 0, "Caf\xE9"), 4), &MediaInfo::title, L"Caf\u00E9"},
        {"UTF-16LE title", Id3Tag(Id3v24Text("TIT2", 1, Utf16Cafe(false, true)), 4), &MediaInfo::title, L"Caf\u00E9"},
        {"UTF-16BE title with a mark", Id3Tag(Id3v24Text("TIT2", 1, Utf16Cafe(true, true)), 4), &MediaInfo::title,
         L"Caf\u00E9"},
        {"UTF-16BE title", Id3Tag(Id3v24Text("TIT2", 2, Utf16Cafe(true, false)), 4), &MediaInfo::title, L"Caf\u00E9"},
        {"UTF-8 title", Id3Tag(Id3v24Text("TIT2", 3, "Caf\xC3\xA9"), 4), &MediaInfo::title, L"Caf\u00E9"},
        {"first value of a text", Id3Tag(title + Id3v24Text("TALB", 3, std::string("One\0Two\0", 8)), 4),
         &MediaInfo::album, L"One"},
        {"recording time", Id3Tag(title + Id3v24Text("TDRC", 0, "2001-05-17T12:00"), 4), &MediaInfo::date,
         L"2001-05-17"},
        {"recording time before the year",
         Id3Tag(title + Id3v24Text("TYER", 0, "1999") + Id3v24Text("TDRC", 0, "2001"), 4), &MediaInfo::date,
         L"2001-01-01"},
        {"year without a recording time", Id3Tag(title + Id3v24Text("TYER", 0, "1999"), 4), &MediaInfo::date,
         L"1999-01-01"},
        {"genre number", Id3Tag(title + Id3v24Text("TCON", 0, "17"), 4), &MediaInfo::genre, L"Rock"},
        {"genre text", Id3Tag(title + Id3v24Text("TCON", 3, std::string("Jazz\0", 5)), 4), &MediaInfo::genre, L"Jazz"},
        {"group byte, data length and unsynchronisation", Id3Tag(title + flagged, 4), &MediaInfo::album,
         L"a\u00FF\u00E0"},
        {"extended header", extended, &MediaInfo::title, L"T"},
        {"footer before the next tag", withFooter + Id3Tag(Id3TextFrame("TALB", 0, "Next")), &MediaInfo::album,
         L"Next"},
        {"size that is not syncsafe", Id3Tag(title + album + badSize + Id3v24Text("TCON", 0, "Jazz"), 4),
         &MediaInfo::genre, L""},
        {"frames before a bad size", Id3Tag(title + album + badSize, 4), &MediaInfo::album, L"Album"},
        {"compressed frame", Id3Tag(title + Id3v24Frame("TALB", "\0x", '\x08'), 4), &MediaInfo::album, L""},
        {"encrypted frame", Id3Tag(title + Id3v24Frame("TALB", "\0x", '\x04'), 4), &MediaInfo::album, L""},
    };
    for (const V24Case& test : cases) {
        SCOPED_TRACE(test.name);
        MediaInfo info;
        EXPECT_EQ(ReadBytes(test.tag + AudioBytes(), info), 1);
        EXPECT_EQ(info.*test.field, test.expected);
    }

    struct NamesCase {
        const char* name;
        std::string frames;
        std::vector<std::wstring> expected;
    };
    // ID3v2.4 separates several values with NULs, and one at the end must not add an empty name.
    // In the UTF-16 case only the first value has a byte-order mark, so its byte order has to hold
    // for the second as well. That literal is split because "\xFEA" would be read as a single
    // escape. The band text shows that the slash still separates names inside one value.
    const std::vector<NamesCase> names = {
        {"lead artists", Id3v24Text("TPE1", 0, std::string("A\0B", 3)), {L"A", L"B"}},
        {"lead artists ending in NUL", Id3v24Text("TPE1", 3, std::string("B\0A\0", 4)), {L"A", L"B"}},
        {"UTF-16 artists with one mark",
         Id3v24Text("TPE1", 1,
                    std::string("\xFF\xFE"
                                "A\0\0\0B\0",
                                8)),
         {L"A", L"B"}},
        {"band", Id3v24Text("TPE2", 0, std::string("C / D\0E", 8)), {L"C", L"D", L"E"}},
    };
    for (const NamesCase& test : names) {
        SCOPED_TRACE(test.name);
        MediaInfo info;
        ReadBytes(Id3Tag(title + test.frames, 4) + AudioBytes(), info);
        EXPECT_EQ(info.artists, test.expected);
    }
}

TEST_F(Id3TagReaderTest, MissingFilesAreNotBusy)
{
    MediaInfo info;
    int busy = 0;
    EXPECT_EQ(Read(File("missing.mp3"), info, &busy), 0);
    // A busy flag would mean that the file exists but cannot be opened now, which is not true of a
    // missing file.
    EXPECT_EQ(busy, 0);
}

TEST_F(Id3TagReaderTest, TruncatedFilesNeverFault)
{
    const std::string cover = CoverFile(24, 24, false);
    // Both versions are cut because their frame sizes are coded differently, eight bits per byte
    // in ID3v2.3 and seven in ID3v2.4.
    for (const char* version : {"3", "4"}) {
        SCOPED_TRACE(std::string("ID3v2.") + version);
        const std::string mp3 = File("whole.mp3");
        // The file carries an ID3v2 tag with a cover and an ID3v1 tag, so cuts can fall into the
        // tag header, the frames, the picture, the audio or the last 128 bytes. A length of 0.2
        // seconds keeps the file small.
        ASSERT_TRUE(MakeWithFfmpeg(mp3,
                                   {.encoding = std::string("-c:a libmp3lame -write_id3v1 1 -id3v2_version ") + version,
                                    .cover = cover,
                                    .tags = {{"title", "T"}, {"artist", "A"}},
                                    .seconds = "0.2"}));
        ExpectPrefixesReadSafely(ReadFile(mp3));
    }
}

TEST(Id3GenreTable, KeepsTheListSpellings)
{
    // The odd spellings and the blank after "Christian Rock " belong to the table and must stay.
    // The reader removes that blank itself, as the case with genre 141 above shows.
    const std::vector<std::pair<std::size_t, const char*>> names = {
        {0, "Blues"},    {17, "Rock"},       {40, "AlternRock"}, {67, "Psychadelic"},      {85, "Bebob"},
        {100, "Humour"}, {123, "A capella"}, {132, "Britpop"},   {141, "Christian Rock "}, {147, "Synthpop"},
    };
    for (const auto& [index, name] : names)
        EXPECT_STREQ(Id3v1GenreName(index), name);
    // The count is the first index past the end, where the lookup gives a null pointer; callers
    // have to check for it before using the name.
    EXPECT_EQ(Id3v1GenreName(kId3v1GenreCount), nullptr);
}

TEST(FormatHexBytes, JoinsUpperCasePairs)
{
    const BYTE bytes[] = {0x01, 0x0A, 0xFF};
    // The old content shows that the text is replaced and not extended. The later calls reuse the
    // string, so a shorter result must leave nothing behind and a length of 0 must empty it.
    std::wstring text = L"old";
    FormatHexBytes(bytes, 3, text);
    EXPECT_EQ(text, L"01-0A-FF");
    FormatHexBytes(bytes, 1, text);
    EXPECT_EQ(text, L"01");
    FormatHexBytes(bytes, 0, text);
    EXPECT_EQ(text, L"");
}

} // namespace
