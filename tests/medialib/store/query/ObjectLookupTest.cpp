// Finding objects by path and by id text, and handing resources to the HTTP server.
#include "common/MediaFileTypes.h"
#include "medialib/didl/IdString.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/StoreResult.h"
#include "platform/com/ComPtr.h"
#include "platform/com/MemoryStream.h"
#include "platform/text/Utf.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/LookupTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace import_test;
using namespace lookup_test;

namespace {

// Checks how a media store gets from outside names back to its objects: file paths, id texts,
// listed property values and resource URLs. The tests import items under allMedia or a predefined
// container, keep the ids they get back, then query the store and compare results and outputs.
// Path and id lookups answer S_FALSE when the object is found and S_OK when nothing matches, while
// GetResource answers S_OK for a served resource and E_INVALIDARG for a refused URL. Resource URLs
// carry the id of a res property, not of the object, so those tests first translate one into the
// other through the database.
class ObjectLookupTest : public LibraryTest {};

// Two paths that differ only in case are separate objects, so a lookup that folds case would
// return the wrong id for one of them. A folder path such as /m matches nothing, even though items
// lie below it.
TEST_F(ObjectLookupTest, PathsMatchExactlyAndOnlyOwnResources)
{
    const std::int64_t upper = Item(allMedia, L"/m/A.mp3");
    const std::int64_t lower = Item(allMedia, L"/m/a.mp3");
    // The picture is a further res of b.mp3. Its path must not lead to the video item, whose own
    // path still does.
    std::vector<std::unique_ptr<MediaElement>> picture;
    picture.push_back(MakeElement(L"res", L"/m/cover.jpg", {}, 16));
    const std::int64_t withPicture = Item(allMedia, L"/m/b.mp3", L"object.item.videoItem", std::move(picture));

    const struct {
        const wchar_t* path;
        HRESULT result;
        std::int64_t id;
        const char* className;
    } cases[] = {
        {L"/m/A.mp3", S_FALSE, upper, "object.item.audioItem.musicTrack"},
        {L"/m/a.mp3", S_FALSE, lower, "object.item.audioItem.musicTrack"},
        {L"/m/b.mp3", S_FALSE, withPicture, "object.item.videoItem"},
        {L"/M/a.mp3", S_OK, -1, ""},
        {L"/m/cover.jpg", S_OK, -1, ""},
        {L"/m", S_OK, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::wstring(c.path));
        // Starts at a value no case expects, so a miss passes only if the lookup itself writes -1.
        std::int64_t id = 99;
        std::wstring className;
        EXPECT_EQ(store->FindObjectByValue(c.path, &id, &className), c.result);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(WideToUtf8(className), c.className);
    }
}

TEST_F(ObjectLookupTest, WriteTimeComesFromTheOwnResource)
{
    std::vector<std::unique_ptr<MediaElement>> elements;
    elements.push_back(MakeElement(L"dc:title", L"x"));
    // The write time is an attribute of the res element, and the lookup hands it back as the same
    // text, without reformatting.
    elements.push_back(MakeElement(L"res", L"/m/x.mp3", {{L"writetime", L"2024-01-02:03:04:05"}}));
    const auto object = MakeObject(false, L"object.item.audioItem", std::move(elements));
    std::int64_t id = -1;
    ASSERT_EQ(store->ImportDidl(allMedia, nullptr, object.get(), &id), S_OK);

    std::int64_t found = -1;
    std::wstring className;
    std::wstring writeTime;
    EXPECT_EQ(store->FindObjectAndWriteTimeByValue(L"/m/x.mp3", &found, &className, &writeTime), S_FALSE);
    EXPECT_EQ(found, id);
    EXPECT_EQ(className, L"object.item.audioItem");
    EXPECT_EQ(writeTime, L"2024-01-02:03:04:05");
    // The outputs still hold the values of the hit above, so this also shows that a miss resets
    // the id to -1.
    EXPECT_EQ(store->FindObjectAndWriteTimeByValue(L"/m/X.mp3", &found, &className, &writeTime), S_OK);
    EXPECT_EQ(found, -1);
}

TEST_F(ObjectLookupTest, IdTextsResolveWithTitlesAndPositions)
{
    const std::int64_t musicAlbum = store->GetPredefinedContainerId(PredefinedMusicAlbum);
    const std::int64_t noAlbum = store->GetPredefinedContainerId(PredefinedMusicNoAlbum);
    const std::int64_t track = Item(noAlbum, L"/m/t.mp3");
    // The object's id comes first and the container it is seen in second: ids 12 and 5 would give
    // "12-5".
    const std::string text = std::to_string(track) + "-" + std::to_string(noAlbum);

    std::int64_t id = -1;
    int suffixParent = 7;
    int parent = 7;
    int position = 7;
    // Both flags start opposite to what is expected, so a call that leaves them untouched fails.
    BOOL noValue = TRUE;
    BOOL suffixNoValue = FALSE;
    std::wstring title;
    std::wstring suffixTitle;
    EXPECT_EQ(store->ResolveObjectId(Utf8ToWide(text), &id, &suffixParent, &parent, &position, &noValue, &title,
                                     &suffixNoValue, &suffixTitle),
              S_FALSE);
    EXPECT_EQ(id, track);
    EXPECT_EQ(title, L"t.mp3");
    // Positions and parents are numbers of predefined containers, not database ids. The track is
    // not such a container and gets -1, while its parent is reported as PredefinedMusicNoAlbum.
    EXPECT_EQ(position, -1);
    EXPECT_EQ(parent, PredefinedMusicNoAlbum);
    EXPECT_FALSE(noValue);
    EXPECT_EQ(suffixTitle, L"[No Album]");
    EXPECT_EQ(suffixParent, PredefinedMusicAlbum);
    EXPECT_TRUE(suffixNoValue);

    // Without a suffix the container is itself the object: the number that was the track's parent
    // is now the position, its own parent moves up to the music albums, and suffixParent becomes
    // -1.
    EXPECT_EQ(store->ResolveObjectId(std::to_wstring(noAlbum), &id, &suffixParent, &parent, &position, &noValue, &title,
                                     &suffixNoValue, &suffixTitle),
              S_FALSE);
    EXPECT_EQ(position, PredefinedMusicNoAlbum);
    EXPECT_EQ(parent, PredefinedMusicAlbum);
    EXPECT_TRUE(noValue);
    EXPECT_EQ(suffixParent, -1);
    EXPECT_NE(musicAlbum, -1);

    // A well-formed number that names no object is a plain miss with an emptied title; text that
    // is not a number is an error.
    EXPECT_EQ(store->ResolveObjectId(L"987654", &id, &suffixParent, &parent, &position, &noValue, &title,
                                     &suffixNoValue, &suffixTitle),
              S_OK);
    EXPECT_EQ(title, L"");
    EXPECT_EQ(store->ResolveObjectId(L"abc", &id, &suffixParent, &parent, &position, &noValue, &title, &suffixNoValue,
                                     &suffixTitle),
              E_INVALIDARG);
}

class ResourceTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        const std::string suffixes = folder.File("Suffixes.xml");
        // The stream is a temporary that is closed at the end of this statement, so the text is
        // fully written before Init gets the path.
        std::ofstream(suffixes) << "<Suffixes><s name=\"mp3\" type=\"audio\" mime=\"audio/mpeg\" "
                                   "prot=\"http-get:*:audio/mpeg:*\"/></Suffixes>";
        MediaFileTypes::Init(Utf8ToWide(suffixes), L"");
    }
    // The Edge id of the object's first property of that name.
    std::int64_t PropertyId(std::int64_t objectId, const std::string& name)
    {
        // Edge rows refer to their names by id, hence the join with Name. The ordering puts the
        // lowest id first when an object has several properties of one name.
        return db->Integer("select ep.Id from Edge as ep, Name as n where ep.ParentId = " + std::to_string(objectId)
                           + " and n.Id = ep.NameId and n.Name = '" + name + "' order by ep.Id");
    }
};

TEST_F(ResourceTest, UrlPathsGiveTheFileAndItsType)
{
    const std::int64_t shared = Item(allMedia, L"/m/Song one.mp3");
    const std::int64_t hidden = Item(allMedia, L"/m/hidden.mp3");
    // The hidden item has a valid res and a matching extension, so its case below can fail only
    // because sharing is off.
    ASSERT_EQ(store->SetSharingMode(hidden, FALSE), S_OK);
    const std::string res = std::to_string(PropertyId(shared, "res"));
    // This id belongs to the shared object too, but to its title, which shows that only res
    // properties are served.
    const std::string title = std::to_string(PropertyId(shared, "dc:title"));
    const std::string hiddenRes = std::to_string(PropertyId(hidden, "res"));

    // The path is decoded before it is read: %52 is R and %2E is the dot, so the third URL equals
    // the first. The extension must be present and match the file's, in either case, and a
    // malformed escape such as %zz refuses the whole URL.
    const struct {
        std::string url;
        HRESULT result;
    } cases[] = {
        {"/R" + res + ".mp3", S_OK},
        {"/R" + res + ".MP3", S_OK},
        {"/%52" + res + "%2Emp3", S_OK},
        {"/R" + res + ".jpg", E_INVALIDARG},
        {"/R" + res, E_INVALIDARG},
        {"/X" + res + ".mp3", E_INVALIDARG},
        {"/Rabc.mp3", E_INVALIDARG},
        {"/R.mp3", E_INVALIDARG},
        {"/R" + title + ".mp3", E_INVALIDARG},
        {"/R" + hiddenRes + ".mp3", E_INVALIDARG},
        {"/R99999.mp3", E_INVALIDARG},
        // A decoded zero byte must not cut the path short.
        {"/R" + res + ".mp3%00.txt", E_INVALIDARG},
        {"/R" + res + ".mp3%zz", E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // A refused URL must leave both outputs as they were, which the preset text reveals.
        std::wstring path = L"unchanged";
        std::string mime = "unchanged";
        EXPECT_EQ(store->GetResource(c.url, &path, nullptr, &mime), c.result);
        EXPECT_EQ(path, c.result == S_OK ? L"/m/Song one.mp3" : L"unchanged");
        EXPECT_EQ(mime, c.result == S_OK ? "audio/mpeg" : "unchanged");
    }
}

TEST_F(ResourceTest, UnknownExtensionsAreOctetStreams)
{
    // The suffix table of this fixture lists only mp3, so xyz has no type of its own and falls
    // back to the general one.
    const std::int64_t item = Item(allMedia, L"/m/clip.xyz", L"object.item.videoItem");
    std::wstring path;
    std::string mime;
    EXPECT_EQ(store->GetResource("/R" + std::to_string(PropertyId(item, "res")) + ".XYZ", &path, nullptr, &mime), S_OK);
    EXPECT_EQ(path, L"/m/clip.xyz");
    EXPECT_EQ(mime, "application/octet-stream");
}

TEST_F(ResourceTest, AMissingPictureComesFromTheImageCache)
{
    const std::int64_t kept = Item(allMedia, L"/m/gone/kept.jpg", L"object.item.imageItem");
    const std::int64_t lost = Item(allMedia, L"/m/gone/lost.jpg", L"object.item.imageItem");
    // The cache is obtained for the calling thread, so the picture is put in on the same thread
    // that later asks for the resource.
    ImageCache* cache = ImageCache::ForCurrentThread();
    ASSERT_NE(cache, nullptr);
    const std::vector<BYTE> picture{0xFF, 0xD8, 0xFF, 0xD9};
    ComPtr<IStream> source;
    ASSERT_EQ(MemoryStream::Create(std::span<const BYTE>(picture), &source), S_OK);
    ASSERT_EQ(cache->Put(L"/m/gone/kept.jpg", false, 0, static_cast<DWORD>(picture.size()), source.Get()), S_OK);

    std::wstring path;
    std::string mime;
    ComPtr<IStream> cached;
    EXPECT_EQ(store->GetResource("/R" + std::to_string(PropertyId(kept, "res")) + ".jpg", &path, &cached, &mime), S_OK);
    EXPECT_EQ(path, L"/m/gone/kept.jpg");
    ASSERT_TRUE(cached);
    // The buffer is larger than the picture's four bytes, so the count read also proves that the
    // stream ends where it should. The short read is still expected to return S_OK.
    BYTE bytes[8] = {};
    ULONG read = 0;
    EXPECT_EQ(cached->Read(bytes, sizeof bytes, &read), S_OK);
    EXPECT_EQ(std::vector<BYTE>(bytes, bytes + read), picture);

    // With neither a file nor a cached copy the call still succeeds and gives the path, but no
    // stream. Callers have to test the stream, not the result.
    ComPtr<IStream> none;
    EXPECT_EQ(store->GetResource("/R" + std::to_string(PropertyId(lost, "res")) + ".jpg", &path, &none, &mime), S_OK);
    EXPECT_EQ(path, L"/m/gone/lost.jpg");
    EXPECT_FALSE(none);
}

TEST(ResourceUrlTest, UrlsNameAddressPortIdAndExtension)
{
    IdString url;
    // The address is read from its lowest byte up, so 0x0100007F becomes 127.0.0.1. The extension
    // starts at the last dot of the file name; the dot in the folder a.b does not count.
    ASSERT_EQ(MediaStore::MakeResourceUrl(L"/m/a.b/Song.mp3", 42, {0x0100007F, 61210}, &url), S_OK);
    EXPECT_TRUE(url.textSet);
    EXPECT_EQ(url.GetText(), L"http://127.0.0.1:61210/media/R42.mp3");
    // Only the extension is taken from the file name, so the ë never appears, while ä is written
    // as its two UTF-8 bytes, %C3%A4.
    ASSERT_EQ(MediaStore::MakeResourceUrl(L"/m/Tëst.fläc", 7, {0x0100007F, 80}, &url), S_OK);
    EXPECT_EQ(url.GetText(), L"http://127.0.0.1:80/media/R7.fl%C3%A4c");
    ASSERT_EQ(MediaStore::MakeResourceUrl(L"/m/noextension", 8, {0x0100007F, 80}, &url), S_OK);
    EXPECT_EQ(url.GetText(), L"http://127.0.0.1:80/media/R8");
}

// A track of two artists, one of them on many tracks, is asked from the track's side; a
// compilation's track listing many artists beside an artist on it alone, from the value's.
TEST_F(ObjectLookupTest, AListedValueIsFoundFromEitherSide)
{
    const auto withArtists = [](const std::vector<std::wstring>& names) {
        std::vector<std::unique_ptr<MediaElement>> elements;
        for (const std::wstring& name : names)
            elements.push_back(MakeElement(L"upnp:artist", name));
        return elements;
    };
    // With the duet below, Popular ends up on 41 tracks, whereas the duet lists just 2 artists.
    for (int track = 0; track < 40; ++track)
        Item(allMedia, L"/m/popular/" + std::to_wstring(track) + L".mp3", L"object.item.audioItem.musicTrack",
             withArtists({L"Popular"}));
    const std::int64_t duet =
        Item(allMedia, L"/m/duet.mp3", L"object.item.audioItem.musicTrack", withArtists({L"Popular", L"Other"}));
    // The opposite shape: 51 artists on one track, with Rare on no other.
    std::vector<std::wstring> many{L"Rare"};
    for (int artist = 0; artist < 50; ++artist)
        many.push_back(L"Guest " + std::to_wstring(artist));
    const std::int64_t compilation =
        Item(allMedia, L"/m/many.mp3", L"object.item.audioItem.musicTrack", withArtists(many));

    // Without exact, popular finds Popular; with it, the case must agree. Rare is asked of the
    // duet because the value exists in the library but not on that object, whereas Absent exists
    // nowhere.
    const struct {
        std::int64_t object;
        const wchar_t* text;
        bool exact;
        bool listed;
    } cases[] = {
        {duet, L"Popular", true, true},          {duet, L"popular", false, true},
        {duet, L"popular", true, false},         {duet, L"Rare", false, false},
        {duet, L"Absent", false, false},         {compilation, L"Rare", true, true},
        {compilation, L"rare", false, true},     {compilation, L"rare", true, false},
        {compilation, L"Popular", false, false}, {compilation, L"Guest 49", true, true},
    };
    const std::int64_t artist = store->GetWellKnownIds()[WellKnownName::Artist];
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.object << " " << std::wstring(c.text) << " exact " << c.exact);
        // Starts as the wrong answer, so the call has to write the flag in every case, also when
        // the value is not listed.
        bool listed = !c.listed;
        EXPECT_EQ(store->ListsPropertyValue(c.object, artist, c.text, c.exact, &listed), S_OK);
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(ObjectLookupTest, EveryAddressServesWhileNoFilterIsSet)
{
    // One record holds a single port for two addresses; it becomes two entries in the same order,
    // each with that port.
    const ServerAddressRecord record{61210, {0x0100007F, 0x0A01A8C0}};
    ASSERT_EQ(store->BuildServerAddresses(&record), S_OK);
    ASSERT_EQ(store->GetServerAddresses().size(), 2u);
    EXPECT_EQ(store->GetServerAddresses()[1].address, 0x0A01A8C0u);
    EXPECT_EQ(store->GetServerAddresses()[1].port, 61210);
    // A null record is accepted and empties the list instead of keeping the earlier entries.
    ASSERT_EQ(store->BuildServerAddresses(nullptr), S_OK);
    EXPECT_TRUE(store->GetServerAddresses().empty());
}

}
