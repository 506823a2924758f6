/*
 * Tests how TagReader::ReadByExtension chooses and orders the format readers, and what it makes of
 * file names, folder names and scan patterns. RecordingReaders replaces the reader table with
 * fakes, so no tag is parsed: a test sets what the fakes should answer, makes the call, and
 * compares the recorded order and the record. The table is shared state in TagReader, so a
 * RecordingReaders must be alive during the call and only one should exist at a time.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "idl/MediaScanPathType.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ScanFolderPatterns.h"
#include "medialib/metadata/TagReader.h"
#include "platform/fs/IsolatedFolders.h"

namespace {

// A table of fakes that record their calls in order. Each answers found (1) when it
// is listed in `finds`, sets the busy flag when it is `busyReader`, and may put a
// title into the record.
class RecordingReaders {
public:
    RecordingReaders()
    {
        // The built-in rows with recording fakes, but for the names of recordings.
        table_.byExtension = TagReader::Readers().byExtension;
        for (ExtensionTagReader& row : table_.byExtension) {
            // Compares the text of the name. The kept row runs its real reader and leaves nothing
            // in calls, which is why the recognised recordings in the table expect an empty call
            // list.
            if (row.name != std::string_view("recording name"))
                row.read = Reader(row.name);
        }
        table_.wma = Reader("wma");
        table_.id3 = Reader("id3");
        table_.mp4 = Reader("mp4");
        table_.playlist = Reader("playlist");
        // Hands out both texts whether or not it reports a find, so empty fields stand for a
        // picture without Exif.
        table_.exif = [this](const std::wstring&, std::wstring* dateTime, std::wstring* description, int* busy) {
            calls.push_back("exif");
            if (busyReader == "exif")
                *busy = 1;
            *dateTime = exifDateTime;
            *description = exifDescription;
            return finds.count("exif") ? 1 : 0;
        };
        // TagReader gets the address of a member, so this object must stay where it is until the
        // destructor withdraws the table.
        TagReader::SetReaders(&table_);
    }
    ~RecordingReaders() { TagReader::SetReaders(nullptr); }
    // A copy's fakes would still write to the original through their captured pointer, and its
    // destructor would withdraw the original's table.
    RecordingReaders(const RecordingReaders&) = delete;
    RecordingReaders& operator=(const RecordingReaders&) = delete;

    std::vector<std::string> calls;
    std::set<std::string> finds;
    std::string busyReader;
    std::wstring tagTitle;
    DWORD playlistMovieSet = 0;
    std::wstring exifDateTime;
    std::wstring exifDescription;

private:
    TagReadFunction Reader(std::string name)
    {
        // Captures the object rather than the current answers, so finds, busyReader and the texts
        // can be set after construction. The name is copied because the parameter is gone when the
        // fake runs.
        return [this, name](const std::wstring&, MediaInfo* info, int* busy) {
            calls.push_back(name);
            // Independent of the result below, so a reader can be busy and still report a find, as
            // in the Busy/x_y.mp3 row.
            if (busyReader == name)
                *busy = 1;
            // Set before the find is decided, so a playlist can be a movie set even when its
            // reader returns 0.
            if (name == "playlist")
                info->movieSet = playlistMovieSet;
            if (!finds.count(name))
                return 0;
            if (!tagTitle.empty()) {
                info->title = tagTitle;
                info->titleFromName = 1;
            }
            return 1;
        };
    }

    TagReaderTable table_;
};

// The fields up to tagTitle are input, the rest is the expected outcome. The empty initialisers
// let a row stop early, leaving texts empty and numbers 0.
struct DispatchCase {
    std::string file{};
    int mediaType{};
    std::set<std::string> finds{};
    std::string busyReader{};
    std::wstring tagTitle{};
    int result{};
    std::vector<std::string> calls{};
    std::wstring title{};
    DWORD titleFromName{};
    std::wstring date{};
    std::wstring track{};
    std::wstring album{};
};

class TagReaderTest : public ::testing::Test {
protected:
    // Widens byte by byte, which is right for ASCII paths only.
    std::wstring PathOf(const std::string& file) const
    {
        const std::string path = root_.Path() + file;
        return std::wstring(path.begin(), path.end());
    }
    // Drops the closing slash and takes the last component: "/tmp/ab12/" gives "ab12". Underscores
    // are not turned into spaces as the reader does for Some_Album, so the comparison needs a
    // folder name without them.
    std::wstring RootAlbum() const
    {
        std::string folder = root_.Path();
        folder.pop_back();
        folder = folder.substr(folder.rfind('/') + 1);
        return std::wstring(folder.begin(), folder.end());
    }

    folder_test::TemporaryFolder root_;
};

// The files are never created, so names and fakes decide everything. A recording needs a show name
// before its date and two digits for the minutes; otherwise the row falls through to the tag
// readers. Leading digits become the track: "07 Song" gives track 7 and title "Song", while "2006"
// keeps its digits as title because nothing would be left. A number too large for an int is capped
// at 2147483647.
TEST_F(TagReaderTest, DispatchTable)
{
    // Readers are tried in this order until one finds something; ogg, flac and ape files try their
    // own reader first, and videos skip id3. A busy id3 reader ends the chain, but a busy wma
    // reader still lets mp4 run, as the x.avi row shows.
    const std::vector<std::string> audioChain = {"id3", "wma", "mp4"};
    const std::vector<DispatchCase> cases = {
        {"Evening News_123D05-17-2006T19_30.mpg", 2, {}, "", L"", 1, {}, L"Evening News", 1, L"2006-05-17"},
        {"No Program_001D01-02-2007T00_00.mpg",
         2,
         {},
         "",
         L"",
         1,
         {},
         L"No Program 001D01-02-2007T00 00",
         0,
         L"2007-01-02"},
        {"Show-Name-2006-05-17-1.mpg", 2, {}, "", L"", 1, {}, L"Show-Name", 1, L"2006-05-17"},
        {"-2006-05-17-1.mpg", 2, {}, "", L"", 1, {"wma", "mp4"}, L"-2006-05-17-1", 0, L""},
        {"Show_123D05-17-2006T19_3.mpg", 2, {}, "", L"", 1, {"wma", "mp4"}, L"Show 123D05-17-2006T19 3", 0, L""},
        {"07 Song.mp3", 1, {}, "", L"", 1, audioChain, L"Song", 0, L"", L"7"},
        {"2006.mp3", 1, {}, "", L"", 1, audioChain, L"2006", 0, L"", L"2006"},
        {"07   .mp3", 1, {}, "", L"", 1, audioChain, L"07   ", 0, L"", L"7"},
        {"99999999999999999999.mp3", 1, {}, "", L"", 1, audioChain, L"99999999999999999999", 0, L"", L"2147483647"},
        {"Music/Some_Album/01 A_B.mp3", 1, {}, "", L"", 1, audioChain, L"A B", 0, L"", L"1", L"Some Album"},
        // A tag title wins over the name; the track still comes from the name.
        {"03 Name.mp3", 1, {"id3"}, "", L"Tag_Title", 1, {"id3"}, L"Tag Title", 1, L"", L"3"},
        {"x.mp3", 1, {"wma"}, "", L"", 1, {"id3", "wma"}, L"x"},
        {"x.ogg", 1, {}, "", L"", 1, {"ogg", "id3", "wma", "mp4"}, L"x"},
        {"x.OGM", 1, {"ogg"}, "", L"", 1, {"ogg"}, L"x"},
        {"x.flac", 1, {"flac"}, "", L"", 1, {"flac"}, L"x"},
        {"x.ape", 1, {}, "", L"", 1, {"ape", "id3", "wma", "mp4"}, L"x"},
        {"x.dvr-ms", 2, {"dvrMs"}, "", L"", 1, {"dvrMs"}, L"x"},
        {"clip.avi", 2, {}, "", L"", 1, {"wma", "mp4"}, L"clip"},
        {"clip.wmv", 2, {"wma"}, "", L"", 1, {"wma"}, L"clip"},
        // A busy file stops the chain; the texts are still cleaned.
        {"Busy_Album/01 A_B.mp3", 1, {}, "id3", L"", 0, {"id3"}, L""},
        {"Busy/x_y.mp3", 1, {"id3"}, "id3", L"Tag_Title", 0, {"id3"}, L"Tag Title", 1},
        {"x.ogg", 1, {}, "ogg", L"", 0, {"ogg"}, L""},
        {"x.avi", 2, {}, "wma", L"", 0, {"wma", "mp4"}, L""},
        {"disc.iso", 3, {}, "", L"", 1, {}, L"disc"},
        {"list.m3u", 4, {}, "", L"", 1, {"playlist"}, L"list"},
        {"list.m3u", 4, {}, "playlist", L"", 0, {"playlist"}, L""},
        {"photo.jpg", 5, {}, "exif", L"", 0, {"exif"}, L""},
    };
    for (const DispatchCase& test : cases) {
        // A new object for each row, so calls starts empty and no answer carries over.
        RecordingReaders readers;
        readers.finds = test.finds;
        readers.busyReader = test.busyReader;
        readers.tagTitle = test.tagTitle;
        const std::wstring path = PathOf(test.file);
        MediaInfo info;
        const int result = TagReader::ReadByExtension(path, 0, test.mediaType, nullptr, &info, L"");
        const std::string context = test.file + (test.busyReader.empty() ? "" : " busy in " + test.busyReader);
        EXPECT_EQ(result, test.result) << context;
        EXPECT_EQ(readers.calls, test.calls) << context;
        EXPECT_EQ(info.title, test.title) << context;
        EXPECT_EQ(info.titleFromName, test.titleFromName) << context;
        // A video's date falls back to its creation time, tested below.
        if (test.mediaType != 2 || !test.date.empty() || test.result == 0) {
            // A busy video still has to leave the date empty; just the successful ones without a
            // stated date are passed over.
            EXPECT_EQ(info.date, test.date) << context;
        }
        EXPECT_EQ(info.originalTrackNumber, test.track) << context;
        // Unless stated, the album is the name of the folder the file lies in.
        std::wstring album = test.album;
        // Failed reads and types 3 and 4 get no album from the folder, so their rows expect it
        // empty.
        if (album.empty() && test.result == 1 && test.mediaType != 3 && test.mediaType != 4)
            album = RootAlbum();
        EXPECT_EQ(info.album, album) << context;
    }
}

// Without the movie set mark a playlist gets no album, as the list.m3u rows above show. Here the
// album is the folder "Sets" and the title comes from the file name.
TEST_F(TagReaderTest, PlaylistOfAMovieSetTakesTheAlbumFromItsFolder)
{
    RecordingReaders readers;
    readers.playlistMovieSet = 1;
    MediaInfo info;
    EXPECT_EQ(TagReader::ReadByExtension(PathOf("Sets/Alien_Films.m3u"), 0, 4, nullptr, &info, L""), 1);
    EXPECT_EQ(info.movieSet, 1u);
    EXPECT_EQ(info.album, L"Sets");
    EXPECT_EQ(info.title, L"Alien Films");
}

TEST_F(TagReaderTest, PictureTakesTheExifDateAndDescription)
{
    RecordingReaders readers;
    readers.exifDateTime = L"2005:12:31 23:59:59";
    readers.exifDescription = L"Sunset";
    MediaInfo info;
    // Old values show that the Exif texts replace what the record held. The fake reports no find,
    // yet its texts are used, and the colons in the date part become dashes while those in the
    // time stay.
    info.date = L"from before";
    info.description = L"from before";
    EXPECT_EQ(TagReader::ReadByExtension(PathOf("Holiday/IMG_1.jpg"), 0, 5, nullptr, &info, L""), 1);
    EXPECT_EQ(info.date, L"2005-12-31 23:59:59");
    EXPECT_EQ(info.description, L"Sunset");
    EXPECT_EQ(info.title, L"IMG 1");
    EXPECT_EQ(info.album, L"Holiday");

    // A picture without Exif has neither.
    readers.exifDateTime.clear();
    // With both texts empty the read has to clear the earlier date, not keep it.
    readers.exifDescription.clear();
    MediaInfo plain;
    plain.date = L"from before";
    EXPECT_EQ(TagReader::ReadByExtension(PathOf("Holiday/IMG_2.jpg"), 0, 5, nullptr, &plain, L""), 1);
    EXPECT_TRUE(plain.date.empty());
    EXPECT_TRUE(plain.description.empty());
}

TEST_F(TagReaderTest, VideoWithoutADateTakesItsCreationDate)
{
    RecordingReaders readers;
    const std::string file = root_.Path() + "clip.avi";
    std::ofstream(file) << "RIFF";
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // Moves the modification time away from the creation time, which cannot be set this way, so a
    // reader that takes the wrong one gives 2001-09-09 instead of today.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    struct statx status {};
    ASSERT_EQ(::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &status), 0);
    // Not every file system records a creation time. The mask tells whether the field is valid,
    // and without it the modification time is expected.
    const time_t seconds = (status.stx_mask & STATX_BTIME) ? status.stx_btime.tv_sec : status.stx_mtime.tv_sec;
    tm utc{};
    // The expected day is in UTC, so the result does not depend on the time zone of the machine.
    gmtime_r(&seconds, &utc);
    wchar_t expected[32];
    std::swprintf(expected, 32, L"%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);

    MediaInfo info;
    EXPECT_EQ(TagReader::ReadByExtension(PathOf("clip.avi"), 0, 2, nullptr, &info, L""), 1);
    EXPECT_EQ(info.date, expected);

    // A date already in the record is kept, and the file's time is not used.
    MediaInfo dated;
    dated.date = L"1999-01-01";
    EXPECT_EQ(TagReader::ReadByExtension(PathOf("clip.avi"), 0, 2, nullptr, &dated, L""), 1);
    EXPECT_EQ(dated.date, L"1999-01-01");
}

TEST_F(TagReaderTest, AlbumFromTheFolderOnlyWithoutADirectoryPattern)
{
    RecordingReaders readers;
    ScanFolderPatterns mixed;
    mixed.scanType = msptMixed;
    MediaInfo withoutPattern;
    TagReader::ReadByExtension(PathOf("Some_Album/01 x.mp3"), 0, 1, &mixed, &withoutPattern, L"");
    EXPECT_EQ(withoutPattern.album, L"Some Album");

    // Once a directory pattern is set, the folder name is no longer the fallback: the album stays
    // empty even though this pattern supplies none.
    mixed.directoryPattern = L"a";
    MediaInfo withPattern;
    TagReader::ReadByExtension(PathOf("Some_Album/01 x.mp3"), 0, 1, &mixed, &withPattern, L"");
    EXPECT_TRUE(withPattern.album.empty());

    // A file directly under "/" has no folder name to take, so the album is empty while the title
    // still comes from the name.
    MediaInfo root;
    TagReader::ReadByExtension(L"/x.mp3", 0, 1, nullptr, &root, L"");
    EXPECT_TRUE(root.album.empty());
    EXPECT_EQ(root.title, L"x");
}

TEST_F(TagReaderTest, ScanFolderPatternsRunForTheFileType)
{
    RecordingReaders readers;
    ScanFolderPatterns music;
    music.scanType = msptMusic;
    // Splits the name at " - " into artist and title, and underscores become spaces in both. The
    // fakes find nothing, so these values come from the pattern.
    music.fileNamePattern = L"s - t";
    MediaInfo info;
    EXPECT_EQ(TagReader::ReadByExtension(PathOf("Rock/The_Band - A_Song.mp3"), 0, 1, &music, &info, L""), 1);
    EXPECT_EQ(info.upnpClass, L"object.item.audioItem.musicTrack");
    EXPECT_EQ(info.artists, std::vector<std::wstring>{L"The Band"});
    EXPECT_EQ(info.title, L"A Song");
    EXPECT_EQ(info.titleFromName, 1u);
}

} // namespace
