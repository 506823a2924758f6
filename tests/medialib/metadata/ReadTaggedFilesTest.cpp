/*
 * Runs MediaInfo::ReadFromFile on real files in a temporary folder and compares the filled record
 * with what went into them. The fixture loads the file types and installs the host hooks before a
 * test body starts. Each body then writes its file, calls Read, and checks the return value, the
 * not-media flag and the fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/MediaFileTypes.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/FakeMediaHostHooks.h"

using namespace tag_test;

namespace {

// The readers reached through the dispatch of a real read, with the installed file
// types and playable files.
class ReadTaggedFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), Utf8ToWide(data_.Path() + "Suffixes.xml"));
    }

    int Read(const std::string& path, MediaInfo& info, int& notMedia)
    {
        return MediaInfo::ReadFromFile(L"", Utf8ToWide(path), nullptr, &info, 0, 0, 0, 0, nullptr, 1, &notMedia,
                                       nullptr);
    }

    folder_test::TemporaryFolder media_;
    folder_test::TemporaryFolder data_;
    test_support::FakeMediaHostHooks hooks_;
    // Holds the address of hooks_. Members are destroyed in reverse order, so hooks_ has to be
    // declared first to outlive it.
    test_support::ScopedMediaHostHooks installed_{&hooks_};
};

TEST_F(ReadTaggedFilesTest, AnMp3AndThePlaylistBesideIt)
{
    const std::string cover = data_.Path() + "cover.jpg";
    // The cover is kept out of media_, so the 20 pixel wide art expected below comes from the
    // picture embedded in the MP3, not from a file beside it.
    WriteFile(cover, Picture(20, 10, false));
    const std::string mp3 = media_.Path() + "song.mp3";
    ASSERT_TRUE(MakeWithFfmpeg(mp3,
                               {.encoding = "-c:a libmp3lame -id3v2_version 3"
                                            " -metadata:s:v comment='Cover (front)'",
                                .cover = cover,
                                .tags = SongTags("Song Title", "1982")}));
    MediaInfo song;
    // Starts at -1 so that the 0 below proves the read wrote the flag.
    int notMedia = -1;
    EXPECT_EQ(Read(mp3, song, notMedia), 1);
    EXPECT_EQ(notMedia, 0);
    ExpectTags(song, SongFields(L"Song Title", L"1982-01-01"));
    EXPECT_EQ(song.resource.kind, 1u);
    EXPECT_EQ(MediaInfo::ResolveClass(song), L"object.item.audioItem.musicTrack");
    EXPECT_EQ(song.artResource.path, Utf8ToWide(media_.Path() + "song.jpg"));
    EXPECT_EQ(song.artResource.width, 20u);
    EXPECT_TRUE(song.artResource.pictureStream);

    const std::string list = media_.Path() + "list.m3u";
    // The second entry has no text after its comma, so its title falls back to the file name
    // "other". Its backslash becomes a slash, and both paths are resolved against the list's
    // folder. more/other.mp3 is never created, so entries are kept without the file existing.
    WriteFile(list, "#EXTM3U\n#EXTINF:1,First\nsong.mp3\n\n#EXTINF:2,\nmore\\other.mp3\n");
    MediaInfo playlist;
    EXPECT_EQ(Read(list, playlist, notMedia), 1);
    EXPECT_EQ(notMedia, 0);
    ASSERT_EQ(playlist.playlistEntries.size(), 2u);
    EXPECT_EQ(playlist.playlistEntries[0].title, L"First");
    EXPECT_EQ(playlist.playlistEntries[0].path, Utf8ToWide(mp3));
    EXPECT_EQ(playlist.playlistEntries[1].title, L"other");
    EXPECT_EQ(playlist.playlistEntries[1].path, Utf8ToWide(media_.Path() + "more/other.mp3"));
    EXPECT_EQ(playlist.title, L"list");
    EXPECT_EQ(MediaInfo::ResolveClass(playlist), L"object.container.playlistContainer");
}

TEST_F(ReadTaggedFilesTest, AnM4aWithoutId3GoesOnToTheMp4Reader)
{
    const std::string m4a = media_.Path() + "tune.m4a";
    // The literal for the album key is split because "a" is a hex digit and would otherwise be
    // read as part of the \xA9 escape.
    WriteFile(m4a,
              Mp4File(Item("\xA9nam", 1, "Tune")
                      + Item("\xA9"
                             "alb",
                             1, "Record")));
    MediaInfo info;
    int notMedia = -1;
    EXPECT_EQ(Read(m4a, info, notMedia), 1);
    EXPECT_EQ(notMedia, 0);
    EXPECT_EQ(info.title, L"Tune");
    EXPECT_EQ(info.album, L"Record");
}

} // namespace
