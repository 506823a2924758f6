// Films and disc images resolved with online lookups get their movie data and cover.
#include "OnlineTestHelpers.h"
#include "common/MediaFileTypes.h"
#include "common/SystemQueries.h"
#include "medialib/art/ArtTestHelpers.h"
#include "medialib/metadata/AlbumArt.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagTestHelpers.h"

#include <gtest/gtest.h>

namespace {

using namespace online_test;
using test_support::HttpReply;

// Pairs the lookup server with a folder tree for media and stored art, so a test can follow a
// cover from the reply to the file on disk.
class AlbumArtOnlineTest : public OnlineLookupTest {
protected:
    void SetUp() override
    {
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
        // Reports a connection whatever the machine's real state, so lookups aren't skipped.
        // TearDown removes the probe again so that later tests don't inherit it.
        SetDefaultInternetProbe([] { return true; });
    }
    void TearDown() override { SetDefaultInternetProbe({}); }

    art_test::ArtTree tree_;
};

TEST_F(AlbumArtOnlineTest, FilmsAndDiscImagesGetTheirCoverInTheVideoAlbumFolder)
{
    struct Case {
        const char* file;
        const wchar_t* title;
        const wchar_t* upnpClass;
    };
    // Both files get the same kind of answer, so the differing class comes from the file: the
    // ".iso" image gets the ".cdimg" ending.
    const Case cases[] = {
        {"films/Heat.avi", L"Heat", L"object.item.videoItem.movie"},
        {"discs/Ronin.iso", L"Ronin", L"object.item.videoItem.movie.cdimg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string title = art_test::Narrow(c.title);
        // The image address points back to this server, where the second reply serves it: for
        // "Heat" that is /covers/Heat.jpg.
        HttpReply answer = HttpReply::Ok(
            ItemSearchAnswer({{title, "", "LargeImage", server.Url("/covers/" + title + ".jpg"), "", ""}}), "text/xml");
        answer.pathPrefix = "/onca/xml";
        server.Add(answer);
        HttpReply cover = HttpReply::Ok(tag_test::Picture(12, 16, false), "image/jpeg");
        cover.pathPrefix = "/covers/" + title + ".jpg";
        server.Add(cover);

        MediaInfo info;
        info.resource.path = Utf8ToWide(tree_.Media(c.file));
        info.title = c.title;
        info.lookupFlags = 7;
        info.probeMedia = 0;
        AlbumArt::Resolve(&info, 1, 0, 1, 0, tree_.ArtFolder());
        EXPECT_EQ(info.upnpClass, c.upnpClass);
        // The stored file is named after the title, not the media file's path.
        const std::string stored = tree_.Art("VideoAlbum/" + title + ".jpg");
        EXPECT_TRUE(art_test::Exists(stored));
        EXPECT_EQ(art_test::Narrow(info.artResource.path), stored);
    }
}

} // namespace
