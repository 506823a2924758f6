// A music file read with online lookups allowed gets its album cover, product code and
// artist picture from the (local, fake) services.
#include "OnlineTestHelpers.h"
#include "common/MediaFileTypes.h"
#include "common/SystemQueries.h"
#include "medialib/art/ArtTestHelpers.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagTestHelpers.h"
#include "medialib/store/ImageCache.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace online_test;
using test_support::HttpReply;

// Prepares a real tagged MP3 and a chain of four replies. The album search names a cover and the
// artist answer names a picture, so the two image replies are reached only by following the links
// in the first two.
class ReadFromFileOnlineTest : public OnlineLookupTest {
protected:
    void SetUp() override
    {
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
        ASSERT_EQ(cache_.Open(Utf8ToWide(tree_.Path() + "/Thumbnail.db"), 5000), S_OK);
        song_ = tree_.Media("song.mp3");
        // ffmpeg doesn't create missing folders, so the parent must exist before it runs.
        std::filesystem::create_directories(std::filesystem::path(song_).parent_path());
        ASSERT_TRUE(tag_test::RunFfmpeg("-f lavfi -i sine=duration=0.3 -c:a libmp3lame -id3v2_version 3"
                                        " -metadata title=Song -metadata artist=Artist -metadata album=Album "
                                        + song_));
        const std::string jpeg = tag_test::Picture(16, 16, false);
        auto add = [this](const std::string& path, const std::string& body, const char* type) {
            HttpReply reply = HttpReply::Ok(body, type);
            reply.pathPrefix = path;
            server.Add(reply);
        };
        // The link says cov75 while the image is queued as cov250, because the cover download asks
        // for the larger size.
        add("/onca/xml",
            ItemSearchAnswer({{"Album", "0724", "MediumImage", server.Url("/images/Album.cov75.jpg"), "", ""}}),
            "text/xml");
        add("/images/Album.cov250.jpg", jpeg, "image/jpeg");
        // The path contains the artist tag that ffmpeg wrote above; the two must be changed
        // together.
        add("/1.0/artist/Artist/similar.xml",
            "<similarartists artist=\"Artist\" picture=\"" + server.Url("/pictures/artist.jpg") + "\"/>", "text/xml");
        add("/pictures/artist.jpg", jpeg, "image/jpeg");
    }

    // The tests replace the default probe, which would otherwise stay in place for whatever runs
    // next in this process.
    void TearDown() override { SetDefaultInternetProbe({}); }

    // Takes the two online switches as 0 or 1 and keeps the other arguments fixed, so the tests
    // differ only in switches and probe. Both expect 1 as the result, with or without network.
    int Read(MediaInfo* info, int onlineLookups, int artistPictures)
    {
        int notMedia = -1;
        return MediaInfo::ReadFromFile(tree_.ArtFolder(), Utf8ToWide(song_), nullptr, info, 0, onlineLookups,
                                       artistPictures, 0, &cache_, 0, &notMedia, nullptr);
    }

    art_test::ArtTree tree_;
    ImageCache cache_;
    std::string song_;
};

TEST_F(ReadFromFileOnlineTest, TheAlbumCoverCodeAndArtistPictureArrive)
{
    SetDefaultInternetProbe([] { return true; });
    MediaInfo info;
    info.lookupFlags = 7;
    ASSERT_EQ(Read(&info, 1, 1), 1);
    EXPECT_EQ(info.upc, L"0724");
    EXPECT_TRUE(art_test::Exists(tree_.Art("MusicAlbum/Album(Artist).jpg")));
    // The info must point to the stored file itself, whose name is built from the album and artist
    // tags.
    EXPECT_EQ(art_test::Narrow(info.artResource.path), tree_.Art("MusicAlbum/Album(Artist).jpg"));
    EXPECT_TRUE(art_test::Exists(tree_.Art("MusicArtist/Artist.jpg")));
    EXPECT_EQ(RequestsTo("/images/Album.cov250.jpg").size(), 1u);
}

// Blocks the lookups in two ways: first the switches are on but the probe reports no connection,
// then the probe reports one but the switches are 0. The request list is checked once at the end
// and covers both reads.
TEST_F(ReadFromFileOnlineTest, NothingIsAskedOfflineOrWithoutTheSwitches)
{
    SetDefaultInternetProbe([] { return false; });
    MediaInfo offline;
    offline.lookupFlags = 7;
    ASSERT_EQ(Read(&offline, 1, 1), 1);
    SetDefaultInternetProbe([] { return true; });
    MediaInfo notAllowed;
    notAllowed.lookupFlags = 7;
    ASSERT_EQ(Read(&notAllowed, 0, 0), 1);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(notAllowed.upc, L"");
    EXPECT_FALSE(art_test::Exists(tree_.Art("MusicArtist/Artist.jpg")));
}

} // namespace
