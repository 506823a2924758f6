// The application methods that read a result item: the play report and the thumbnail.
#include "AppTestHost.h"
#include "Lumaro/library/AudioscrobblerQueue.h"
#include "Lumaro/library/items/BrowseItem.h"
#include "medialib/store/ImportTestHelpers.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "upnp/manager/ManagerTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using import_test::MakeElement;

// Builds a result item whose elements keep the given order; the resAttributes go to each element
// named "res" and the others get none. Failures are recorded with EXPECT because ASSERT cannot be
// used in a function that returns a value.
ComPtr<ISearchResultItem> Item(const std::wstring& className,
                               const std::vector<std::pair<std::wstring, std::wstring>>& elements,
                               const import_test::Attributes& resAttributes = {})
{
    std::vector<std::unique_ptr<MediaElement>> made;
    for (const auto& [name, value] : elements)
        made.push_back(MakeElement(name, value, name == L"res" ? resAttributes : import_test::Attributes{}));
    // The class name also decides the object's kind: "object.container.person.musicArtist" makes a
    // container, "object.item.audioItem" an item.
    std::unique_ptr<MediaObject> object =
        import_test::MakeObject(className.starts_with(L"object.container"), className, std::move(made));
    ComPtr<ISearchResultItem> item;
    EXPECT_EQ(BrowseItem::CreateForObject(object, item.GetAddressOf()), S_OK);
    return item;
}

// A media server's ContentDirectory client, on this machine or on another.
class ServerClient final : public manager_test::FakeDirectoryClient {
public:
    // The answer is fixed for the client's lifetime, so a test needs one client for each side.
    explicit ServerClient(bool onThisMachine) : onThisMachine_(onThisMachine) {}
    HRESULT IsOnThisMachine(BOOL* onThisMachine) override
    {
        *onThisMachine = onThisMachine_ ? TRUE : FALSE;
        return S_OK;
    }

private:
    bool onThisMachine_;
};

class AppObjectItemTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, which matters because App() is null
    // when Create failed.
    void SetUp() override { ASSERT_EQ(host.CreateResult(), S_OK); }

    // Must stay declared before host: members are built in order and destroyed in reverse, so the
    // data folder is there before the object starts and until it has been released.
    folder_test::IsolatedFolders folders;
    app_test::AppTestHost host{folders.DataFolder()};
};

// With no service configured every play is stored as it was read from the item.
TEST_F(AppObjectItemTest, APlayReportReadsTheItemsArtistAlbumTitleTrackAndDuration)
{
    // The object may be called on the UI thread only. An ASSERT that fails in here leaves just the
    // lambda, and the test goes on after Run.
    host.Run([&] {
        ComPtr<ISearchResultItem> full = Item(L"object.item.audioItem.musicTrack",
                                              {{L"dc:title", L"Song, live"},
                                               {L"upnp:artist", L"Band"},
                                               {L"upnp:album", L"Album\\1"},
                                               {L"upnp:originalTrackNumber", L"3"},
                                               {L"res", L"http://127.0.0.1/song.mp3"}},
                                              {{L"duration", L"0:04:05.000"}});
        // Only a title, to show what a report holds for the elements and attributes an item lacks.
        ComPtr<ISearchResultItem> bare = Item(L"object.item.audioItem", {{L"dc:title", L"Bare"}});
        ASSERT_EQ(host.App()->PostToAudioscrobbler(full.Get()), S_OK);
        ASSERT_EQ(host.App()->PostToAudioscrobbler(bare.Get()), S_OK);
    });
    // The test does not count on the plays being stored when the calls return, so it polls the
    // store. Requiring exactly two also keeps plays[0] and plays[1] in range.
    ASSERT_TRUE(host.RunUntil([] { return AudioscrobblerQueue::Load().size() == 2; }));
    const std::vector<ScrobbleRecord> plays = AudioscrobblerQueue::Load();
    EXPECT_EQ(plays[0].artist, L"Band");
    EXPECT_EQ(plays[0].album, L"Album\\1");
    EXPECT_EQ(plays[0].title, L"Song, live");
    EXPECT_EQ(plays[0].trackNumber, 3);
    // "0:04:05.000" is 4 * 60 + 5 = 245 seconds.
    EXPECT_EQ(plays[0].duration, 245);
    // Shows only that a time was filled in; the exact moment cannot be known here.
    EXPECT_NE(plays[0].playedAt.wYear, 0);
    EXPECT_EQ(plays[1].title, L"Bare");
    // A missing artist reads as empty text and a missing number or duration as 0; neither keeps
    // the play from being stored.
    EXPECT_EQ(plays[1].artist, L"");
    EXPECT_EQ(plays[1].trackNumber, 0);
    EXPECT_EQ(plays[1].duration, 0);
}

TEST_F(AppObjectItemTest, TheThumbnailIsTheAlbumArtElseThePictureInTheImagesFolder)
{
    // DataFolder() ends in "/", so the parts are joined without a separator. The file is named
    // after the title of the artist in the second case.
    const std::string picture = folders.DataFolder() + "Images/MusicArtist/Band.jpg";
    // An ofstream creates the file but not its folders; without this the picture would not be
    // written and the artist case would find nothing.
    std::filesystem::create_directories(std::filesystem::path(picture).parent_path());
    std::ofstream(picture) << "picture";
    struct Case {
        std::wstring className;
        std::vector<std::pair<std::wstring, std::wstring>> elements;
        std::wstring expected;
    };
    // A track with its own art address gives that address, the artist "Band" has none and gives
    // the file above, and "Nobody" has neither and gives empty text.
    const Case cases[] = {
        {L"object.item.audioItem.musicTrack",
         {{L"dc:title", L"Song"}, {L"upnp:albumArtURI", L"http://127.0.0.1/art.jpg"}},
         L"http://127.0.0.1/art.jpg"},
        {L"object.container.person.musicArtist",
         {{L"dc:title", L"Band"}},
         std::wstring(picture.begin(), picture.end())},
        {L"object.container.person.musicArtist", {{L"dc:title", L"Nobody"}}, L""},
    };
    host.Run([&] {
        for (const Case& c : cases) {
            ComPtr<ISearchResultItem> item = Item(c.className, c.elements);
            // A fresh string for each case, so no result can be left over from the case before.
            Bstr uri;
            // Finding no thumbnail is still S_OK; the empty text is the answer.
            ASSERT_EQ(host.App()->GetThumbnailUri(item.Get(), &uri), S_OK);
            EXPECT_EQ(uri.view(), c.expected);
        }
        // A missing item, unlike an item without a picture, is an error.
        Bstr uri;
        EXPECT_EQ(host.App()->GetThumbnailUri(nullptr, &uri), E_INVALIDARG);
    });
}

// Another server's item names its art and pictures as a stranger would: a local path or
// "file:" address is no thumbnail (nor are the attributes of such a picture, which would
// make it the best one), and the Images folder's picture stands in; a web address is
// kept. An item of this machine's library keeps its paths.
TEST_F(AppObjectItemTest, AnotherServersItemNamesNoLocalPictureForItsThumbnail)
{
    // Each item below is titled "Band", yet only the artist case expects this file. The remote
    // track and photo with a local path expect nothing, so the picture must not be taken by title
    // alone.
    const std::string picture = folders.DataFolder() + "Images/MusicArtist/Band.jpg";
    std::filesystem::create_directories(std::filesystem::path(picture).parent_path());
    std::ofstream(picture) << "picture";
    // Unlike in Item(), each element carries its own attributes, because one case needs two "res"
    // elements with different resolutions.
    struct Element {
        std::wstring name;
        std::wstring value;
        import_test::Attributes attributes;
    };
    struct Case {
        bool remote;
        std::wstring className;
        std::vector<Element> elements;
        std::wstring expected;
    };
    const std::wstring track = L"object.item.audioItem.musicTrack";
    const std::wstring photo = L"object.item.imageItem.photo";
    const std::wstring jpeg = L"http-get:*:image/jpeg:*";
    // In the case with two pictures the 320x240 one is larger but has a local path, so the 160x120
    // one with a web address must win. The last two cases give local paths from this machine's
    // client and expect them unchanged.
    const Case cases[] = {
        {true, track, {{L"upnp:albumArtURI", L"/home/user/cover.jpg", {}}}, L""},
        {true, track, {{L"upnp:albumArtURI", L"file:///home/user/cover.jpg", {}}}, L""},
        {true, track, {{L"upnp:albumArtURI", L"http://192.0.2.7/cover.jpg", {}}}, L"http://192.0.2.7/cover.jpg"},
        {true, photo, {{L"res", L"/home/user/photo.jpg", {{L"protocolInfo", jpeg}}}}, L""},
        {true,
         photo,
         {{L"res", L"/home/user/wide.jpg", {{L"protocolInfo", jpeg}, {L"resolution", L"320x240"}}},
          {L"res", L"http://192.0.2.7/small.jpg", {{L"protocolInfo", jpeg}, {L"resolution", L"160x120"}}}},
         L"http://192.0.2.7/small.jpg"},
        {true,
         L"object.container.person.musicArtist",
         {{L"upnp:albumArtURI", L"file:///home/user/band.jpg", {}}},
         std::wstring(picture.begin(), picture.end())},
        {false, track, {{L"upnp:albumArtURI", L"/music/cover.jpg", {}}}, L"/music/cover.jpg"},
        {false, photo, {{L"res", L"/pictures/photo.jpg", {{L"protocolInfo", jpeg}}}}, L"/pictures/photo.jpg"},
    };
    // These two clients differ only in what IsOnThisMachine answers, so any difference between the
    // remote and local cases comes from that answer.
    ComPtr<ServerClient> here = MakeComObject<ServerClient>(true);
    ComPtr<ServerClient> elsewhere = MakeComObject<ServerClient>(false);
    host.Run([&] {
        for (const Case& c : cases) {
            std::vector<std::unique_ptr<MediaElement>> made;
            // The title goes first and is the same for all cases; the case's own elements follow
            // in their order, which back() below relies on.
            made.push_back(import_test::MakeElement(L"dc:title", L"Band"));
            for (const Element& element : c.elements)
                made.push_back(import_test::MakeElement(element.name, element.value, element.attributes));
            ComPtr<ISearchResultItem> item;
            // The item is made with a client here, where Item() names none, because the client is
            // what tells whose server the item came from.
            ASSERT_EQ(BrowseItem::Create(nullptr, c.remote ? elsewhere.Get() : here.Get(),
                                         import_test::MakeObject(c.className.starts_with(L"object.container"),
                                                                 c.className, std::move(made)),
                                         item.GetAddressOf()),
                      S_OK);
            Bstr uri;
            ASSERT_EQ(host.App()->GetThumbnailUri(item.Get(), &uri), S_OK);
            // Both sides are turned into UTF-8 so that a mismatch prints as readable text. The
            // last element's value names the failing case, so each case needs at least one
            // element.
            EXPECT_EQ(WideToUtf8(uri.view()), WideToUtf8(c.expected)) << WideToUtf8(c.elements.back().value);
        }
    });
}

} // namespace
