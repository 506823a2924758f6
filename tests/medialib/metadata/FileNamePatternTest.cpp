/*
 * Checks how media fields are filled from names: one-letter placeholders in a pattern pick pieces
 * out of a file name or out of the folders above it, and a scan folder's default values come on
 * top. The first tests run the pattern code on plain strings. The later ones build real folders,
 * because the directory pattern depends on what lies on disk, and go through MediaInfo with a
 * ScanFolderPatterns record. The class given to a file follows from its media type and the
 * folder's scan type.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "idl/MediaScanPathType.h"
#include "medialib/metadata/FileNamePattern.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/ScanFolderPatterns.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"

namespace {

// Rows are filled by position and may stop early; a field that is left out is expected to stay
// empty.
struct ApplyCase {
    std::wstring pattern{};
    std::wstring name{};
    int scanType{};
    std::wstring title{};
    std::wstring album{};
    std::wstring track{};
    std::wstring genre{};
    std::wstring date{};
    std::vector<std::wstring> artists{};
};

TEST(FileNamePatternTest, ApplyFillsEmptyFieldsUpToTheFirstMismatch)
{
    // The letters here are k for track, t title, a album, s artist, g genre and y year. A track
    // loses its leading zeros, 00 leaves the field empty, and a number too big for an int stops at
    // 2147483647. A letter that does not suit the scan type still uses up its text: "k t" on "07
    // Song" outside music sets no track but gives the title "Song".
    const std::vector<ApplyCase> cases = {
        {L"k - t", L"07 - Song Title", msptMusic, L"Song Title", L"", L"7"},
        {L"ta", L"Title Album", msptMusic, L"Title", L"Album"},
        // The name ends before the blank that ends "s".
        {L"s - t", L"NoBlankAnywhere", msptMusic},
        {L"s - t", L"Band - Song", msptMusic, L"Song", L"", L"", L"", L"", {L"Band"}},
        // A literal that does not match stops the pattern; earlier fields stay.
        {L"a (y)", L"Album [1999]", msptMusic, L"", L"Album"},
        {L"a (y)", L"Album (1999)", msptMusic, L"", L"Album", L"", L"", L"1999-01-01"},
        {L"k t", L"007 Intro", msptMusic, L"Intro", L"", L"7"},
        {L"k t", L"00 Intro", msptMusic, L"Intro"},
        {L"k t", L"99999999999999999999 Long", msptMusic, L"Long", L"", L"2147483647"},
        {L"y", L"0", msptMusic},
        {L"y", L"99", msptMovie, L"", L"", L"", L"", L"0099-01-01"},
        // "k" only for music, "s" not for movies, "g" not for pictures.
        {L"k t", L"07 Song", msptOtherAudio, L"Song"},
        {L"s", L"Band", msptMovie},
        {L"g", L"Jazz", msptPicture},
        {L"g", L"Jazz", msptOtherVideo, L"", L"", L"", L"Jazz"},
        {L"* - t", L"whatever - Title", msptMusic, L"Title"},
        {L"t", L"  padded  ", msptMusic, L"padded"},
        {L"", L"anything", msptMusic},
    };
    for (const ApplyCase& test : cases) {
        MediaInfo info;
        FileNamePattern::Apply(test.pattern, test.name, test.scanType, &info);
        const std::wstring context = test.pattern + L" on " + test.name;
        EXPECT_EQ(info.title, test.title) << context;
        // The flag tells a title taken from the name from one that was never set.
        EXPECT_EQ(info.titleFromName, test.title.empty() ? 0u : 1u) << context;
        EXPECT_EQ(info.album, test.album) << context;
        EXPECT_EQ(info.originalTrackNumber, test.track) << context;
        EXPECT_EQ(info.genre, test.genre) << context;
        EXPECT_EQ(info.date, test.date) << context;
        EXPECT_EQ(info.artists, test.artists) << context;
    }
}

TEST(FileNamePatternTest, ActorsAndDirectorsOnlyForMoviesAndOnlyIntoEmptyLists)
{
    MediaInfo info;
    FileNamePattern::Apply(L"c - d", L"Actor - Director", msptMovie, &info);
    EXPECT_EQ(info.actors, std::vector<std::wstring>{L"Actor"});
    EXPECT_EQ(info.directors, std::vector<std::wstring>{L"Director"});
    // The actors are already set, so a second name must neither replace nor join them.
    FileNamePattern::Apply(L"c - d", L"Other - Another", msptMovie, &info);
    EXPECT_EQ(info.actors, std::vector<std::wstring>{L"Actor"});

    MediaInfo music;
    // The name fits the pattern as before; the scan type alone keeps both lists empty.
    FileNamePattern::Apply(L"c - d", L"Actor - Director", msptMusicVideo, &music);
    EXPECT_TRUE(music.actors.empty() && music.directors.empty());
}

TEST(FileNamePatternTest, DirectoryPatternSegments)
{
    // Pairs of segment text and letter. Adjacent letters stand for separate folders, so gs\a
    // equals g\s\a, and the empty segment between two backslashes is dropped. The letter is 0 for
    // "s - a", which has two candidates, and for "t"; in "a (y)" the y does not count against the
    // a.
    const std::vector<std::pair<std::wstring, std::vector<std::pair<std::wstring, wchar_t>>>> cases = {
        {L"gs\\a", {{L"g", L'g'}, {L"s", L's'}, {L"a", L'a'}}},
        {L"g\\s\\a", {{L"g", L'g'}, {L"s", L's'}, {L"a", L'a'}}},
        {L"s - a\\\\t", {{L"s - a", 0}, {L"t", 0}}},
        {L"a (y)\\d", {{L"a (y)", L'a'}, {L"d", L'd'}}},
        {L"", {}},
    };
    for (const auto& [pattern, expected] : cases) {
        ScanFolderPatterns scanFolder;
        scanFolder.directoryPattern = pattern;
        scanFolder.ParseDirectoryPattern();
        std::vector<std::pair<std::wstring, wchar_t>> segments;
        for (const PatternSegment& segment : scanFolder.segments)
            segments.emplace_back(segment.text, segment.letter);
        EXPECT_EQ(segments, expected) << pattern;
    }
    EXPECT_EQ(PatternSegmentLetter(L"s - a"), 0);
    EXPECT_EQ(PatternSegmentLetter(L"(a)"), L'a');
    EXPECT_EQ(PatternSegmentLetter(L"t"), 0);
}

class PatternFoldersTest : public ::testing::Test {
protected:
    // Makes the folders of path below the temporary folder and an empty file at its end.
    std::wstring MakeFile(const std::string& path)
    {
        // The strings are simply joined, which relies on root_.Path() ending in a slash.
        const std::filesystem::path file = root_.Path() + path;
        std::filesystem::create_directories(file.parent_path());
        // The braces matter: with parentheses this would declare a new variable named file instead
        // of creating the file.
        std::ofstream{file};
        return Utf8ToWide(file.string());
    }
    std::string Folder(const std::string& path) const { return root_.Path() + path; }

    ScanFolderPatterns Music(std::wstring directoryPattern, std::wstring fileNamePattern = L"") const
    {
        ScanFolderPatterns scanFolder;
        scanFolder.scanType = msptMusic;
        scanFolder.directoryPattern = std::move(directoryPattern);
        scanFolder.fileNamePattern = std::move(fileNamePattern);
        // Has to follow the assignment of directoryPattern, which it splits into segments.
        scanFolder.ParseDirectoryPattern();
        return scanFolder;
    }

    folder_test::TemporaryFolder root_;
};

TEST_F(PatternFoldersTest, DirectoryPatternReadsTheFoldersAboveTheFile)
{
    const std::wstring file = MakeFile("t/Rock/Band/Album/01 x.mp3");
    ScanFolderPatterns scanFolder = Music(L"g\\s\\a", L"k t");
    MediaInfo info;
    // The last segment goes with the folder that holds the file and the others with the folders
    // above it: a is Album, s is Band, g is Rock, and t is left over. The name gives track 1 and
    // title x, without the extension.
    MediaInfo::PatternForClass(file, 0, 1, 0, &scanFolder, &info, L"");
    EXPECT_EQ(info.upnpClass, L"object.item.audioItem.musicTrack");
    EXPECT_EQ(info.album, L"Album");
    EXPECT_EQ(info.artists, std::vector<std::wstring>{L"Band"});
    EXPECT_EQ(info.genre, L"Rock");
    EXPECT_EQ(info.originalTrackNumber, L"1");
    EXPECT_EQ(info.title, L"x");
}

// One scanFolder serves the four calls while the folder on disk changes, so the check for
// subfolders has to look afresh instead of keeping an earlier answer.
TEST_F(PatternFoldersTest, OnlyARealVisibleSubfolderStopsTheDirectoryPattern)
{
    const std::wstring file = MakeFile("t/Rock/Band/Album/01 x.mp3");
    const std::string album = Folder("t/Rock/Band/Album/");
    std::filesystem::create_directory(album + ".sub");
    std::filesystem::create_directory(Folder("elsewhere"));
    std::filesystem::create_directory_symlink(Folder("elsewhere"), album + "Linked");

    ScanFolderPatterns scanFolder = Music(L"g\\s\\a");
    MediaInfo hiddenAndLinked;
    MediaInfo::ApplyFileNamePattern(file, 0, &scanFolder, &hiddenAndLinked, L"");
    EXPECT_EQ(hiddenAndLinked.album, L"Album");

    std::filesystem::create_directory(album + "Scans");
    MediaInfo withSubfolder;
    MediaInfo::ApplyFileNamePattern(file, 0, &scanFolder, &withSubfolder, L"");
    EXPECT_TRUE(withSubfolder.album.empty());
    EXPECT_TRUE(withSubfolder.genre.empty());

    // A DVD folder takes the directory pattern whatever its folder holds.
    MediaInfo dvd;
    MediaInfo::ApplyFileNamePattern(file, 1, &scanFolder, &dvd, L"");
    EXPECT_EQ(dvd.album, L"Album");

    std::filesystem::remove(album + "Scans");
    MediaInfo removedAgain;
    MediaInfo::ApplyFileNamePattern(file, 0, &scanFolder, &removedAgain, L"");
    EXPECT_EQ(removedAgain.album, L"Album");
}

TEST_F(PatternFoldersTest, PatternsFillOnlyEmptyFieldsAndDefaultsReplace)
{
    const std::wstring file = MakeFile("t/Jazz/07 - Song.mp3");
    ScanFolderPatterns scanFolder = Music(L"g", L"k - t");
    // The fields are genre, album, artists, actors, directors, year and rating, in this order. In
    // a music folder the actor and the rating must not be taken over.
    scanFolder.defaultsText = L"Blues,Default Album,Queen / David Bowie,Actor,Director,1999-05,PG";
    MediaInfo info;
    info.title = L"Tag Title";
    info.genre = L"Tag Genre";
    info.artists = {L"Tag Artist"};
    MediaInfo::ApplyFileNamePattern(file, 0, &scanFolder, &info, L"");
    // The pattern's "Song" gives way to the title already set, while the default Blues replaces
    // the genre already set.
    EXPECT_EQ(info.title, L"Tag Title");
    EXPECT_EQ(info.originalTrackNumber, L"7");
    EXPECT_EQ(info.genre, L"Blues");
    EXPECT_EQ(info.album, L"Default Album");
    EXPECT_EQ(info.artists, (std::vector<std::wstring>{L"David Bowie", L"Queen"}));
    EXPECT_TRUE(info.actors.empty());
    EXPECT_TRUE(info.rating.empty());
    EXPECT_EQ(info.date, L"1999-05-01");

    // The defaults text is split once per record.
    scanFolder.defaultsText = L"Pop";
    MediaInfo again;
    MediaInfo::ApplyFileNamePattern(file, 0, &scanFolder, &again, L"");
    // The record still holds the fields split from the first text, so "Pop" is not seen.
    EXPECT_EQ(again.genre, L"Blues");
}

TEST_F(PatternFoldersTest, MovieDefaults)
{
    const std::wstring file = MakeFile("t/Films/Alien.avi");
    ScanFolderPatterns scanFolder;
    scanFolder.scanType = msptMovie;
    // For a movie the album and artist fields are passed over, and the actor, director and rating
    // are used.
    scanFolder.defaultsText = L"Horror,Ignored Album,Ignored Artist,Sigourney Weaver,Ridley Scott,1979,R";
    MediaInfo info;
    info.album = L"Kept";
    MediaInfo::PatternForClass(file, 0, 2, 0, &scanFolder, &info, L"");
    EXPECT_EQ(info.upnpClass, L"object.item.videoItem.movie");
    EXPECT_EQ(info.genre, L"Horror");
    EXPECT_EQ(info.album, L"Kept");
    EXPECT_TRUE(info.artists.empty());
    EXPECT_EQ(info.actors, std::vector<std::wstring>{L"Sigourney Weaver"});
    EXPECT_EQ(info.directors, std::vector<std::wstring>{L"Ridley Scott"});
    EXPECT_EQ(info.rating, L"R");
    EXPECT_EQ(info.date, L"1979-01-01");
}

TEST_F(PatternFoldersTest, YearDefaults)
{
    const std::wstring file = MakeFile("t/a.mp3");
    // A bare year, or a year and month, is completed with -01 parts, and a time after the full
    // date is cut off. 1999-5-17 fits none of these forms and goes through unchanged.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"1999", L"1999-01-01"},
        {L"1999-05", L"1999-05-01"},
        {L"1999-05-17T10:00", L"1999-05-17"},
        {L"1999-5-17", L"1999-5-17"},
    };
    for (const auto& [year, expected] : cases) {
        ScanFolderPatterns scanFolder = Music(L"");
        // Five commas leave the first five fields empty, which puts the year in its sixth place.
        scanFolder.defaultsText = L",,,,," + year;
        MediaInfo info;
        // Filled beforehand to show that the default replaces a date and does not just fill a gap.
        info.date = L"2000-01-01";
        MediaInfo::ApplyFileNamePattern(file, 0, &scanFolder, &info, L"");
        EXPECT_EQ(info.date, expected) << year;
    }
}

TEST_F(PatternFoldersTest, MixedFoldersAndUnlistedCombinationsDoNothing)
{
    const std::wstring file = MakeFile("t/Rock/07 Song.mp3");
    ScanFolderPatterns mixed = Music(L"g", L"k t");
    // A mixed folder switches off the class, the patterns and the defaults together.
    mixed.scanType = msptMixed;
    mixed.defaultsText = L"Blues";
    MediaInfo info;
    MediaInfo::PatternForClass(file, 0, 1, 0, &mixed, &info, L"");
    EXPECT_TRUE(info.upnpClass.empty());
    EXPECT_TRUE(info.genre.empty() && info.title.empty());

    ScanFolderPatterns movies = Music(L"g", L"k t");
    movies.scanType = msptMovie;
    MediaInfo audioInMovies;
    // Media type 1 has no class in a movie folder, and then the directory pattern is not applied
    // either, though g would fit Rock.
    MediaInfo::PatternForClass(file, 0, 1, 0, &movies, &audioInMovies, L"");
    EXPECT_TRUE(audioInMovies.upnpClass.empty());
    EXPECT_TRUE(audioInMovies.genre.empty());

    MediaInfo noScanFolder;
    MediaInfo::PatternForClass(file, 0, 1, 0, nullptr, &noScanFolder, L"");
    EXPECT_TRUE(noScanFolder.upnpClass.empty());

    ScanFolderPatterns pictures = Music(L"");
    pictures.scanType = msptPicture;
    MediaInfo playlist;
    MediaInfo::PatternForClass(file, 0, 4, 0, &pictures, &playlist, L"");
    EXPECT_TRUE(playlist.upnpClass.empty());
    // The fourth argument alone differs from the call above: 0 leaves the class empty, 1 gives
    // movieSet.
    MediaInfo::PatternForClass(file, 0, 4, 1, &pictures, &playlist, L"");
    EXPECT_EQ(playlist.upnpClass, L"object.container.movieSet");
}

TEST_F(PatternFoldersTest, ClassTable)
{
    const std::wstring file = MakeFile("t/x.bin");
    // Media type, scan type and expected class; an empty class means that the pair has none. Type
    // 3 takes the video classes with .cdimg added but, unlike type 2, gets none in a picture
    // folder.
    const std::vector<std::tuple<int, int, std::wstring>> cases = {
        {1, msptMusic, L"object.item.audioItem.musicTrack"},
        {1, msptOtherAudio, L"object.item.audioItem"},
        {2, msptMovie, L"object.item.videoItem.movie"},
        {2, msptMusicVideo, L"object.item.videoItem.musicVideoClip"},
        {2, msptOtherVideo, L"object.item.videoItem"},
        {2, msptPicture, L"object.item.videoItem"},
        {2, msptMusic, L""},
        {3, msptMovie, L"object.item.videoItem.movie.cdimg"},
        {3, msptMusicVideo, L"object.item.videoItem.musicVideoClip.cdimg"},
        {3, msptOtherVideo, L"object.item.videoItem.cdimg"},
        {3, msptPicture, L""},
        {5, msptPicture, L"object.item.imageItem"},
        {5, msptMovie, L""},
        {8, msptMusic, L""},
    };
    for (const auto& [mediaType, scanType, expected] : cases) {
        ScanFolderPatterns scanFolder;
        scanFolder.scanType = scanType;
        MediaInfo info;
        MediaInfo::PatternForClass(file, 0, mediaType, 0, &scanFolder, &info, L"");
        EXPECT_EQ(info.upnpClass, expected) << mediaType << " " << scanType;
    }
}

} // namespace
