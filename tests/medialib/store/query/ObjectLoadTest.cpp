// Loading stored objects: flags, child counts, the order and content of their
// elements, shown ids, the filter, and the small queries that load objects.
#include "avvocab/UpnpFilter.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/PredefinedContainers.h"

#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/StoreTestHelpers.h"
#include "medialib/store/query/QueryTestValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace library_test;
using namespace store_test;

namespace {

using Names = std::vector<std::wstring>;

using query_test::kFolder;
using query_test::kMp3;
using query_test::kTrack;

// Imports objects into a store opened in a temporary folder, loads them back through
// LoadStoredObject and compares the resulting elements, flags and ids with literal expectations.
// SetUp opens the store first, then a second handle on the database file in the same folder, which
// the loads and the raw Edge query use, and imports one folder as the usual parent. Import takes
// name and value lists, while ReplayImport takes elements made by Element where a test needs
// flags. The filter is state of the store, not of a load, so a SetFilter call shapes the loads
// after it until another call replaces or clears it.
class ObjectLoadTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        db = std::make_unique<LibraryDatabase>(folder.File("MediaLibrary.db"));
        folderId = Import(*store, 0, true, kFolder, {{L"dc:title", L"Folder"}});
        ASSERT_NE(folderId, -1);
    }

    std::unique_ptr<MediaObject> Load(std::int64_t id, LoadRequest request = {})
    {
        // The check is an EXPECT because gtest's ASSERT macros need a function that returns void.
        // A failed load is therefore reported while the pointer still goes back to the caller.
        std::unique_ptr<MediaObject> object;
        EXPECT_EQ(LoadStoredObject(*store, *db, id, request, &object), S_OK);
        return object;
    }

    // Stores a track whose elements carry flags of their own by passing a whole MediaObject to
    // ImportDidl. The elements are moved out of the vector, and -1 comes back if the import sets
    // no id.
    std::int64_t ReplayImport(std::int64_t parentId, std::vector<std::unique_ptr<MediaElement>> elements)
    {
        MediaObject object;
        object.upnpClass.SetText(kTrack);
        for (auto& element : elements)
            EXPECT_EQ(object.AddElement(std::move(element)), S_OK);
        std::int64_t id = -1;
        EXPECT_EQ(store->ImportDidl(parentId, nullptr, &object, &id), S_OK);
        return id;
    }

    // The Edge id of the object's first property of that name.
    std::int64_t PropertyId(std::int64_t objectId, const std::string& name)
    {
        // Property names are stored once in Name and joined through NameId. Ordering by Edge id
        // puts the lowest one first when an object has several properties of the same name.
        return db->Integer("select e.Id from Edge as e, Name as n where e.ParentId = " + std::to_string(objectId)
                           + " and n.Id = e.NameId and n.Name = '" + name + "' order by e.Id");
    }

    static std::unique_ptr<MediaElement> Element(const std::wstring& name, const std::wstring& value, DWORD flags,
                                                 const std::vector<std::pair<std::wstring, std::wstring>>& attributes)
    {
        auto element = std::make_unique<MediaElement>();
        element->name.SetText(name);
        element->value.SetText(value);
        element->flags = flags;
        for (const auto& [attribute, text] : attributes)
            element->SetAttribute(attribute, text);
        return element;
    }

    // The folder is declared first so that it is destroyed last, after the database handle and the
    // store that use the file inside it.
    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    std::unique_ptr<LibraryDatabase> db;
    std::int64_t folderId = -1;
};

// Checks the element order in two steps: an object without a title, then one whose title was
// imported third and whose genre and album are asked to lead.
TEST_F(ObjectLoadTest, TitleFirstThenLeadingElementsThenTheRest)
{
    // No title is imported here, yet the load still puts a dc:title in front, with an empty value
    // and its namespace filled in.
    const std::int64_t untitled = Import(*store, folderId, false, kTrack, {{L"upnp:artist", L"Ann"}});
    std::unique_ptr<MediaObject> object = Load(untitled);
    EXPECT_EQ(ElementNames(*object), (Names{L"dc:title", L"upnp:artist"}));
    EXPECT_EQ(object->elements[0]->value.GetText(), L"");
    EXPECT_EQ(object->elements[0]->namespaceUri.GetText(), L"http://purl.org/dc/elements/1.1/");

    const std::int64_t id = Import(*store, folderId, false, kTrack,
                                   {{L"upnp:artist", L"Ann"},
                                    {L"upnp:album", L"First"},
                                    {L"dc:title", L"Song"},
                                    {L"upnp:genre", L"Pop"},
                                    {L"res", L"/m/song.mp3", {{L"protocolInfo", kMp3}, {L"writetime", L"12345"}}}});
    // The list names genre before album, but the load returns album before genre, as they were
    // imported. So the list picks which elements lead and does not set their order. The -1 stands
    // for a key without an element and adds nothing. The artist, imported first of all, falls
    // behind both.
    const std::vector<std::int64_t> leading = {PropertyId(id, "upnp:genre"), -1, PropertyId(id, "upnp:album")};
    LoadRequest request;
    request.leadingElementIds = leading;
    object = Load(id, request);
    EXPECT_EQ(ElementNames(*object), (Names{L"dc:title", L"upnp:album", L"upnp:genre", L"upnp:artist", L"res"}));
    EXPECT_EQ(object->elements[0]->value.GetText(), L"Song");
    EXPECT_EQ(object->elements[1]->namespaceUri.GetText(), L"urn:schemas-upnp-org:metadata-1-0/upnp/");
    const MediaElement& res = *object->elements[4];
    // The resource was imported with protocolInfo and writetime; a loaded element does not show
    // writetime, so one attribute is left.
    ASSERT_EQ(res.attributes.size(), 1u);
    EXPECT_EQ(res.attributes[0]->name.GetText(), L"protocolInfo");
    EXPECT_EQ(res.attributes[0]->value.GetText(), kMp3);
    EXPECT_EQ(object->upnpClass.GetText(), kTrack);
    EXPECT_EQ(object->objectId.GetText(), std::to_wstring(id));
    EXPECT_EQ(object->parentId.GetText(), std::to_wstring(folderId));
    EXPECT_EQ(object->name.GetText(), L"item");
    EXPECT_FALSE(object->IsContainer());
    EXPECT_TRUE(object->IsSearchable());
    EXPECT_FALSE(object->IsRestricted());
}

// The flagged cover is imported before the clip but must load after it, so the flag outweighs the
// import order among resources.
TEST_F(ObjectLoadTest, FurtherFilesGoBehindTheObjectsOwnResource)
{
    std::vector<std::unique_ptr<MediaElement>> elements;
    elements.push_back(Element(L"dc:title", L"Clip", 0, {}));
    elements.push_back(
        Element(L"res", L"/m/cover.jpg", kElementFlagged, {{L"protocolInfo", L"http-get:*:image/jpeg:*"}}));
    elements.push_back(Element(L"res", L"/m/clip.mp3", 0, {{L"protocolInfo", kMp3}}));
    const std::int64_t id = ReplayImport(folderId, std::move(elements));
    std::unique_ptr<MediaObject> object = Load(id);
    EXPECT_EQ(ElementValues(*object, L"res"), (Names{L"/m/clip.mp3", L"/m/cover.jpg"}));
}

// With allChildren FALSE a resource is dropped when it has no protocolInfo, even if it has other
// attributes, as the size of bare.mp3 shows. With TRUE both come back in import order.
TEST_F(ObjectLoadTest, ResourcesWithoutProtocolInfoAreForLocalCallersOnly)
{
    const std::int64_t id = Import(*store, folderId, false, kTrack,
                                   {{L"dc:title", L"Song"},
                                    {L"res", L"/m/bare.mp3", {{L"size", L"10"}}},
                                    {L"res", L"/m/song.mp3", {{L"protocolInfo", kMp3}}}});
    const struct {
        BOOL allChildren;
        Names resources;
    } cases[] = {{TRUE, {L"/m/bare.mp3", L"/m/song.mp3"}}, {FALSE, {L"/m/song.mp3"}}};
    for (const auto& c : cases) {
        LoadRequest request;
        request.allChildren = c.allChildren;
        EXPECT_EQ(ElementValues(*Load(id, request), L"res"), c.resources) << c.allChildren;
    }
}

// A single zero is cut, not all of them: 001 loads as 01 and 007 as 07, while 10 has nothing to
// cut. The album 007 stays whole, which ties the rule to the property's name and not to the look
// of its value.
TEST_F(ObjectLoadTest, OneLeadingZeroOfTrackAndChapterNumbersGoes)
{
    const struct {
        std::wstring name;
        std::wstring stored;
        std::wstring loaded;
    } cases[] = {
        {L"upnp:originalTrackNumber", L"01", L"1"},
        {L"upnp:originalTrackNumber", L"001", L"01"},
        {L"upnp:originalTrackNumber", L"10", L"10"},
        {L"upnp:lmrdvdChapter", L"007", L"07"},
        {L"upnp:album", L"007", L"007"},
    };
    for (const auto& c : cases) {
        const std::int64_t id = Import(*store, folderId, false, kTrack, {{L"dc:title", L"T"}, {c.name, c.stored}});
        // The whole list of values is compared, so a second element of the same name would fail as
        // well as a wrong text.
        EXPECT_EQ(ElementValues(*Load(id), c.name), Names{c.loaded}) << c.stored;
    }
}

// Covers three ways to ask for an id: a different presented id, a suffix, and the object's own id.
// The first two make the object restricted, not searchable, and give it a refId with the stored
// id.
TEST_F(ObjectLoadTest, ShownElsewhereTheObjectIsRestrictedAndRefersToItself)
{
    const std::int64_t id = Import(*store, folderId, false, kTrack, {{L"dc:title", L"Song"}});
    LoadRequest presented;
    // No object with id 777 is imported. The load takes the number as the id to show, while the
    // stored id moves to refId.
    presented.presentedId = 777;
    std::unique_ptr<MediaObject> object = Load(id, presented);
    EXPECT_FALSE(object->IsSearchable());
    EXPECT_TRUE(object->IsRestricted());
    EXPECT_EQ(object->objectId.GetText(), L"777");
    EXPECT_EQ(object->refId.id, id);
    EXPECT_EQ(object->refId.GetText(), std::to_wstring(id));

    LoadRequest suffixed;
    // The suffix is joined to the stored id with a hyphen, so id 5 would show as 5-42, and refId
    // keeps the plain 5.
    suffixed.idSuffix = L"42";
    object = Load(id, suffixed);
    EXPECT_FALSE(object->IsSearchable());
    EXPECT_TRUE(object->IsRestricted());
    EXPECT_EQ(object->objectId.GetText(), std::to_wstring(id) + L"-42");
    EXPECT_EQ(object->refId.GetText(), std::to_wstring(id));

    LoadRequest itself;
    // Presenting an object under its own id counts as no change of place: it stays searchable and
    // refId stays at -1, meaning no reference.
    itself.presentedId = id;
    object = Load(id, itself);
    EXPECT_TRUE(object->IsSearchable());
    EXPECT_EQ(object->refId.id, -1);
}

TEST_F(ObjectLoadTest, TheFilterAdmitsTheTitleAndWhatItNames)
{
    const std::int64_t id = Import(*store, folderId, false, kTrack,
                                   {{L"upnp:artist", L"Ann"},
                                    {L"dc:title", L"Song"},
                                    {L"upnp:album", L"First"},
                                    {L"upnp:artist", L"Bob"},
                                    {L"res", L"/m/song.mp3", {{L"protocolInfo", kMp3}, {L"size", L"10"}}}});
    // The filter does not name the title, which is loaded all the same. Album and resource are
    // left out, and both artists pass in import order.
    std::vector<UpnpFilterEntry> filter = {{L"upnp:artist", L""}};
    ASSERT_EQ(store->SetFilter(&filter), S_OK);
    std::unique_ptr<MediaObject> object = Load(id);
    EXPECT_EQ(ElementNames(*object), (Names{L"dc:title", L"upnp:artist", L"upnp:artist"}));
    EXPECT_EQ(ElementValues(*object, L"upnp:artist"), (Names{L"Ann", L"Bob"}));

    // A resource whose protocolInfo the filter leaves out is still a playable one.
    filter = {{L"res", L""}, {L"res", L"size"}, {L"upnp:neverSeen", L""}};
    // The filter admits the size attribute but not protocolInfo, and the load below is one that
    // drops resources without protocolInfo. The resource must survive, so that test has to look at
    // what is stored and not at what the filter lets through. A name that no object has,
    // upnp:neverSeen, must not make the load fail.
    ASSERT_EQ(store->SetFilter(&filter), S_OK);
    LoadRequest network;
    network.allChildren = FALSE;
    object = Load(id, network);
    EXPECT_EQ(ElementNames(*object), (Names{L"dc:title", L"res"}));
    ASSERT_EQ(object->elements[1]->attributes.size(), 1u);
    EXPECT_EQ(object->elements[1]->attributes[0]->name.GetText(), L"size");

    // A null filter clears the previous one, so all five imported elements return: two artists,
    // title, album and resource.
    ASSERT_EQ(store->SetFilter(nullptr), S_OK);
    EXPECT_EQ(Load(id)->elements.size(), 5u);
}

// Each entry is an element name and an attribute name. childCount counts with an empty element
// name but not under item, and searchable counts under container. The address column is 2 where
// all addresses of the record are kept and 1 where the list is cut down.
TEST_F(ObjectLoadTest, FilterFlagsAndServerAddresses)
{
    const struct {
        std::vector<UpnpFilterEntry> entries;
        BOOL childCount;
        BOOL searchable;
        size_t addresses;
    } cases[] = {
        {{{L"dc:title", L""}}, FALSE, FALSE, 1},
        {{{L"", L"childCount"}, {L"container", L"searchable"}}, TRUE, TRUE, 1},
        {{{L"item", L"childCount"}, {L"ALLIP", L""}}, FALSE, FALSE, 2},
    };
    const ServerAddressRecord record{61210, {0x0100007F, 0x0200007F}};
    for (const auto& c : cases) {
        ASSERT_EQ(store->SetFilter(&c.entries), S_OK);
        BOOL filterSet = FALSE;
        BOOL childCount = FALSE;
        BOOL searchable = FALSE;
        ASSERT_EQ(store->GetFilterFlags(&filterSet, &childCount, &searchable), S_OK);
        // A filter counts as set in each row, including those where neither flag is on.
        EXPECT_TRUE(filterSet);
        EXPECT_EQ(childCount, c.childCount);
        EXPECT_EQ(searchable, c.searchable);
        // The address list is built under the filter in force at that moment, so SetFilter must
        // come first and the list must be rebuilt after each change.
        ASSERT_EQ(store->BuildServerAddresses(&record), S_OK);
        EXPECT_EQ(store->GetServerAddresses().size(), c.addresses);
    }
    // Without a filter both addresses are kept, the same result as naming ALLIP.
    ASSERT_EQ(store->SetFilter(nullptr), S_OK);
    ASSERT_EQ(store->BuildServerAddresses(&record), S_OK);
    EXPECT_EQ(store->GetServerAddresses().size(), 2u);
}

// The box holds A, B, C and Inner, which gives 4 for a local caller. A, B and Inner are shared and
// C is not, which gives 3 when allChildren is FALSE. Deep lies one level further down and enters
// neither sum.
TEST_F(ObjectLoadTest, ChildCountsFollowTheCallersReach)
{
    const std::int64_t container = Import(*store, folderId, true, kFolder, {{L"dc:title", L"Box"}});
    const std::int64_t shared1 = Import(*store, container, false, kTrack, {{L"dc:title", L"A"}});
    const std::int64_t shared2 = Import(*store, container, false, kTrack, {{L"dc:title", L"B"}});
    Import(*store, container, false, kTrack, {{L"dc:title", L"C"}});
    ASSERT_EQ(store->SetSharingMode(shared1, TRUE), S_OK);
    ASSERT_EQ(store->SetSharingMode(shared2, TRUE), S_OK);
    // Deeper objects are not counted.
    const std::int64_t nested = Import(*store, container, true, kFolder, {{L"dc:title", L"Inner"}});
    Import(*store, nested, false, kTrack, {{L"dc:title", L"Deep"}});
    ASSERT_EQ(store->SetSharingMode(nested, TRUE), S_OK);

    LoadRequest local;
    std::unique_ptr<MediaObject> object = Load(container, local);
    EXPECT_TRUE(object->IsContainer());
    EXPECT_EQ(object->GetChildCount(), 4u);
    LoadRequest network;
    network.allChildren = FALSE;
    EXPECT_EQ(Load(container, network)->GetChildCount(), 3u);

    // A filter without childCount leaves the count alone.
    const std::vector<UpnpFilterEntry> filter = {{L"upnp:artist", L""}};
    ASSERT_EQ(store->SetFilter(&filter), S_OK);
    // The container still has four children; 0 here means that the count was not filled in.
    EXPECT_EQ(Load(container, local)->GetChildCount(), 0u);
}

// Compares the three flags across predefined containers, objects placed in them and a plain track.
// The flags vary independently: a bookmark has its container's marker but is not restricted, and
// an album imported under the albums container has none of the three.
TEST_F(ObjectLoadTest, PredefinedContainersAndTheirChildren)
{
    const std::int64_t bookmarks = store->GetPredefinedContainerId(PredefinedBookmarks);
    const std::int64_t albums = store->GetPredefinedContainerId(PredefinedMusicAlbum);
    const std::int64_t noAlbum = store->GetPredefinedContainerId(PredefinedMusicNoAlbum);
    ASSERT_NE(bookmarks, -1);
    const std::int64_t bookmark = Import(*store, bookmarks, false, L"object.item.bookmark", {{L"dc:title", L"B"}});
    const std::int64_t album =
        Import(*store, albums, true, L"object.container.album.musicAlbum", {{L"dc:title", L"A"}});
    const std::int64_t plain = Import(*store, folderId, false, kTrack, {{L"dc:title", L"P"}});

    const struct {
        std::int64_t id;
        bool marker;
        bool restricted;
        bool searchable;
    } cases[] = {
        {bookmarks, true, true, true}, {bookmark, true, false, true}, {albums, true, true, true},
        {album, false, false, false},  {noAlbum, false, true, false}, {plain, false, false, true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<MediaObject> object = Load(c.id);
        // The marker is tested as a bit because flags holds other bits too. It does not say that
        // children exist: the bookmark is an item and has it.
        EXPECT_EQ((object->flags & kObjectHasChildrenMarker) != 0, c.marker) << c.id;
        EXPECT_EQ(object->IsRestricted(), c.restricted) << c.id;
        EXPECT_EQ(object->IsSearchable(), c.searchable) << c.id;
    }
}

// Adds nothing of its own; the collected objects and the refuseWith result come from
// ObjectCollector.
class TrackSink : public ObjectCollector {};

// The tracks are imported as Ten, Two, None, One and must come back as 1, 2, 10. Sorting the
// numbers as text would put 10 before 2. The track without a number and the video with a chapter
// number are both left out.
TEST_F(ObjectLoadTest, TracksAndChaptersComeInNumberOrder)
{
    const std::int64_t album = Import(*store, folderId, true, kFolder, {{L"dc:title", L"Album"}});
    Import(*store, album, false, kTrack, {{L"dc:title", L"Ten"}, {L"upnp:originalTrackNumber", L"10"}});
    Import(*store, album, false, kTrack, {{L"dc:title", L"Two"}, {L"upnp:originalTrackNumber", L"2"}});
    Import(*store, album, false, kTrack, {{L"dc:title", L"None"}});
    Import(*store, album, false, kTrack, {{L"dc:title", L"One"}, {L"upnp:originalTrackNumber", L"1"}});
    Import(*store, album, false, L"object.item.videoItem", {{L"dc:title", L"Chapter"}, {L"upnp:lmrdvdChapter", L"03"}});
    const std::vector<UpnpFilterEntry> filter = {{L"upnp:artist", L""}};
    // The filter does not name the track number, so finding that number on a returned object shows
    // that the enumeration loads without the filter.
    ASSERT_EQ(store->SetFilter(&filter), S_OK);

    TrackSink tracks;
    ASSERT_EQ(store->EnumTracksInOrder(album, &tracks), S_OK);
    Names titles;
    for (const auto& object : tracks.objects) {
        titles.push_back(object->elements.front()->value.GetText());
        // The objects come back restricted although they are shown under their real parent, the
        // album.
        EXPECT_TRUE(object->IsRestricted());
        EXPECT_EQ(object->parentId.GetText(), std::to_wstring(album));
    }
    EXPECT_EQ(titles, (Names{L"One", L"Two", L"Ten"}));
    // The filter was switched off for the loads.
    ASSERT_FALSE(tracks.objects.empty());
    EXPECT_EQ(ElementValues(*tracks.objects.back(), L"upnp:originalTrackNumber"), Names{L"10"});

    TrackSink chapters;
    ASSERT_EQ(store->EnumChaptersInOrder(album, &chapters), S_OK);
    ASSERT_EQ(chapters.objects.size(), 1u);
    // The chapter was stored as 03, so the cut of one leading zero applies to objects loaded this
    // way too.
    EXPECT_EQ(ElementValues(*chapters.objects[0], L"upnp:lmrdvdChapter"), Names{L"3"});

    TrackSink refusing;
    // A collector that refuses an object ends the enumeration, and its own error code must reach
    // the caller unchanged.
    refusing.refuseWith = E_ABORT;
    EXPECT_EQ(store->EnumTracksInOrder(album, &refusing), E_ABORT);
}

TEST_F(ObjectLoadTest, ObjectsByTableOfContents)
{
    const std::int64_t disc = Import(*store, folderId, false, L"object.item.audioItem",
                                     {{L"dc:title", L"Disc"}, {L"upnp:toc", L"1+150+9000"}});
    std::unique_ptr<MediaObject> object;
    // The text differs from the stored one in its last digit. No match is not an error: the call
    // returns S_OK and leaves the object null.
    ASSERT_EQ(store->FindObjectByToc(folderId, L"1+150+9001", &object), S_OK);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(store->FindObjectByToc(folderId, L"1+150+9000", &object), S_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->objectId.id, disc);
    EXPECT_TRUE(object->IsRestricted());
}

TEST_F(ObjectLoadTest, RemovingNamedPropertiesSparesLockedOnes)
{
    // Passed as an element's flags at import. Properties with this bit survive a removal unless
    // includeLocked is TRUE.
    constexpr DWORD kLocked = 1;
    std::vector<std::unique_ptr<MediaElement>> elements;
    elements.push_back(Element(L"dc:title", L"Song", 0, {}));
    elements.push_back(Element(L"upnp:genre", L"Locked", kLocked, {}));
    elements.push_back(Element(L"upnp:genre", L"Free", 0, {}));
    elements.push_back(Element(L"upnp:artist", L"Only locked", kLocked, {}));
    const std::int64_t id = ReplayImport(folderId, std::move(elements));
    DWORD before = 0;
    // S_FALSE is the expected result here and after each step below, so a check for S_OK would
    // fail although the id is delivered.
    ASSERT_EQ(store->GetUpdateId(folderId, &before), S_FALSE);

    // The steps build on each other, and updateIdRise is the total since before, not the rise of
    // one step. Locked artist kept: 0. Free genre removed: 1. Unknown name, nothing removed: still
    // 1. Locked genre removed: 2. So the parent folder's update id rises when something was really
    // removed. allLocked is TRUE when the properties matched were all locked, even if they were
    // then removed, and FALSE when nothing matched.
    const struct {
        std::wstring name;
        BOOL includeLocked;
        BOOL allLocked;
        Names genres;
        Names artists;
        DWORD updateIdRise;
    } steps[] = {
        {L"upnp:artist", FALSE, TRUE, {L"Locked", L"Free"}, {L"Only locked"}, 0},
        {L"upnp:genre", FALSE, FALSE, {L"Locked"}, {L"Only locked"}, 1},
        {L"upnp:neverSeen", FALSE, FALSE, {L"Locked"}, {L"Only locked"}, 1},
        {L"upnp:genre", TRUE, TRUE, {}, {L"Only locked"}, 2},
    };
    for (const auto& step : steps) {
        // 2 is neither TRUE nor FALSE, so the comparison fails if the call leaves the output
        // unwritten.
        BOOL allLocked = 2;
        ASSERT_EQ(store->RemoveNamedProperties(id, step.name, FALSE, step.includeLocked, &allLocked), S_OK);
        EXPECT_EQ(allLocked, step.allLocked) << step.name;
        std::unique_ptr<MediaObject> object = Load(id);
        EXPECT_EQ(ElementValues(*object, L"upnp:genre"), step.genres) << step.name;
        EXPECT_EQ(ElementValues(*object, L"upnp:artist"), step.artists) << step.name;
        DWORD updateId = 0;
        ASSERT_EQ(store->GetUpdateId(folderId, &updateId), S_FALSE);
        EXPECT_EQ(updateId, before + step.updateIdRise) << step.name;
    }
}

// Both resources have the same name and neither is locked; the third argument, TRUE, limits the
// removal to the flagged cover. allLocked starts as TRUE to show that the call sets it to FALSE.
TEST_F(ObjectLoadTest, OnlyFlaggedPropertiesWhenAsked)
{
    std::vector<std::unique_ptr<MediaElement>> elements;
    elements.push_back(Element(L"dc:title", L"Song", 0, {}));
    elements.push_back(Element(L"res", L"/m/song.mp3", 0, {{L"protocolInfo", kMp3}}));
    elements.push_back(Element(L"res", L"/m/cover.jpg", kElementFlagged, {{L"protocolInfo", kMp3}}));
    const std::int64_t id = ReplayImport(folderId, std::move(elements));
    BOOL allLocked = TRUE;
    ASSERT_EQ(store->RemoveNamedProperties(id, L"res", TRUE, FALSE, &allLocked), S_OK);
    EXPECT_FALSE(allLocked);
    EXPECT_EQ(ElementValues(*Load(id), L"res"), Names{L"/m/song.mp3"});
}

TEST_F(ObjectLoadTest, RootFolderPaths)
{
    const std::int64_t allMedia = store->GetPredefinedContainerId(PredefinedAllMedia);
    Import(*store, allMedia, true, L"object.container.storageFolder.root",
           {{L"dc:title", L"music"}, {L"res", L"/music"}});
    Import(*store, allMedia, true, L"object.container.storageFolder.root",
           {{L"dc:title", L"video"}, {L"res", L"/video"}});
    // This track also lies directly under the same container and has a resource, but it is not a
    // root folder, so its path must not be returned.
    Import(*store, allMedia, false, kTrack, {{L"dc:title", L"loose"}, {L"res", L"/loose.mp3"}});
    // The vector starts with an entry to show that the paths are appended and earlier content
    // stays in front.
    std::vector<std::wstring> paths = {L"kept"};
    ASSERT_EQ(store->GetRootFolderPaths(&paths), S_OK);
    // The sort skips the kept entry and makes the check independent of the order in which the
    // store returns the folders.
    std::sort(paths.begin() + 1, paths.end());
    EXPECT_EQ(paths, (Names{L"kept", L"/music", L"/video"}));
}

}
