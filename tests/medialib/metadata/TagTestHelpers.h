#pragma once
// Building tag fixtures for the tag and playlist reader tests: ID3 tags and MP4 atom
// trees written byte by byte, small pictures, ffmpeg-made media files, the fixture
// that every tag reader's tests share with the fields they compare, and a sink that
// records a playlist's entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/playlists/PlaylistEntrySink.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/AllocationWatch.h"
#include "support/MediaTools.h"

namespace tag_test {

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
std::string BigEndian32(std::uint32_t value);
std::string BigEndian64(std::uint64_t value);

// ID3v2.3: a frame with its 10-byte header, a text frame (encoding byte first), and
// the tag around frames with an unsynchronisation-free 4 x 7-bit size.
std::string Id3Frame(std::string_view id, std::string_view data);
std::string Id3TextFrame(std::string_view id, char encoding, std::string_view text);
std::string Id3Tag(std::string_view frames, char majorVersion = 3);
// A 128-byte ID3v1.1 tag.
std::string Id3v1Tag(std::string_view title, std::string_view artist, std::string_view album, std::string_view year,
                     int track, int genre);
// A few bytes of MPEG audio frames, so that a file is more than its tag.
std::string AudioBytes();

// MP4: an atom with a 32-bit size, one with a 64-bit size, a "data" value and an
// item holding one value; a file of ftyp, moov/udta/meta/ilst with the items, and
// whatever comes before moov.
std::string Atom(std::string_view type, std::string_view payload);
std::string LargeAtom(std::string_view type, std::string_view payload);
std::string DataAtom(std::uint32_t indicator, std::string_view value);
std::string Item(std::string_view type, std::uint32_t indicator, std::string_view value);
std::string Mp4File(std::string_view items, std::string_view beforeMoov = {});

// A filled picture encoded as "image/jpeg" or "image/png".
std::string Picture(int width, int height, bool png);
// The size of the picture in the stream (from its current position), or 0x0.
bool DecodedSize(IStream* stream, int* width, int* height);

using test_support::RunFfmpeg;

// A media file for ffmpeg to make: a sine tone of `seconds` encoded with `encoding`
// (codec and container arguments), the picture file `cover` attached as a copied
// video stream unless it is empty, and each tag as a "-metadata" pair.
struct FfmpegFile {
    std::string encoding{};
    std::string cover{};
    std::vector<std::pair<std::string, std::string>> tags{};
    std::string seconds = "0.3";
};
// True when ffmpeg made the file at path.
bool MakeWithFfmpeg(const std::string& path, const FfmpegFile& file);

// What a read must leave in the record; only the fields given are compared.
struct ExpectedTags {
    std::optional<std::wstring> title{};
    std::optional<DWORD> titleFromName{};
    std::optional<std::vector<std::wstring>> artists{};
    std::optional<std::wstring> album{};
    std::optional<std::wstring> date{};
    std::optional<std::wstring> genre{};
    std::optional<std::wstring> originalTrackNumber{};
};
void ExpectTags(const MediaInfo& info, const ExpectedTags& expected);

// The tags of the ffmpeg-made test songs: the title and date given, two artists in one
// text, an album, a genre and a track of a set; and what every reader makes of them
// (the artists split and sorted, the track without its set, the date as given there).
std::vector<std::pair<std::string, std::string>> SongTags(const std::string& title, const std::string& date);
ExpectedTags SongFields(const std::wstring& title, const std::wstring& date);

// A row of a tag reader's table: the bytes of a tag, the text field of the record they
// fill, what the field holds before the read and what it must hold after it.
struct FieldCase {
    const char* name;
    std::string tag;
    std::wstring MediaInfo::*field;
    std::wstring before;
    std::wstring expected;
};

// An embedded picture taken as the record's art: a resolved JPEG resource at path
// whose stream decodes to width x height.
void ExpectEmbeddedJpeg(const ResourceInfo& art, const std::wstring& path, int width, int height);

// The fixture of a tag reader's tests: files in a temporary folder, read by one reader.
class TagReaderFixture : public ::testing::Test {
protected:
    using ReadFunction = int (*)(const std::wstring& path, MediaInfo* info, int* busy);

    // Bytes are written to the file `fileName` of the folder before they are read.
    TagReaderFixture(ReadFunction read, std::string fileName);

    std::string File(const std::string& name) const { return folder_.Path() + name; }
    // A picture file in the folder ("cover.jpg" or "cover.png") to attach to a made file.
    std::string CoverFile(int width, int height, bool png) const;
    // Reads the file into info; busy, when given, receives the reader's busy flag.
    int Read(const std::string& path, MediaInfo& info, int* busy = nullptr) const;
    // Makes the file with ffmpeg and reads it, which must succeed without the file being busy.
    void MakeAndRead(const std::string& path, const FfmpegFile& file, MediaInfo& info) const;
    // Writes the bytes to the fixture's file and reads it; info starts as given.
    int ReadBytes(const std::string& bytes, MediaInfo& info, int* busy = nullptr) const;
    // Reads, for each row, the file whose bytes bytesOf makes of the row's tag into a
    // record whose field holds the row's `before`. The read must succeed and leave the
    // field as the row expects and the fields of `always` as given there.
    void ExpectFieldCases(const std::vector<FieldCase>& cases,
                          const std::function<std::string(const std::string& tag)>& bytesOf,
                          const ExpectedTags& always = {}) const;
    // Reads every 97th prefix of the bytes: each one reads or not, never faults and is
    // never busy.
    void ExpectPrefixesReadSafely(const std::string& whole) const;

    folder_test::TemporaryFolder folder_;

private:
    ReadFunction read_;
    std::string fileName_;
};

using test_support::AllocationWatch;

class RecordingSink final : public PlaylistEntrySink {
public:
    void AddEntry(std::wstring_view title, std::wstring_view path) override;
    void SetMovieSet(DWORD movieSet) override { this->movieSet = movieSet; }

    std::vector<PlaylistEntry> entries;
    DWORD movieSet = 0;
};

} // namespace tag_test
