// A media-info record written into objects in memory: new objects, "res" elements and
// refreshes of existing objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <sqlite3.h>
#include <string>
#include <vector>

#include "medialib/didl/MediaObject.h"
#include "medialib/didl/WellKnownIds.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/PredefinedContainers.h"

using import_test::MakeElement;

namespace {

// "name=text", with "*" for a generated and "!" for a locked element, and the
// attributes in order as " name=value".
std::vector<std::wstring> Dump(const MediaObject& object)
{
    std::vector<std::wstring> lines;
    for (const auto& element : object.elements) {
        std::wstring line = std::wstring(element->name.GetText()) + L"=" + element->value.GetText();
        // A generated element that is also locked ends in "*!", in that order.
        if (element->flags & kElementFlagged)
            line += L"*";
        if (IsLockedElementFlags(element->flags))
            line += L"!";
        // Attributes are listed as stored, so an expected line also fixes their order.
        for (const auto& attribute : element->attributes)
            line += L" " + std::wstring(attribute->GetName()) + L"=" + std::wstring(attribute->GetValue());
        lines.push_back(line);
    }
    return lines;
}

// Gives each field its own value, so that two fields written under each other's names would show.
// Artists and actors hold two entries to fix the order of repeated elements. The art has a
// protocol text of its own, which does not appear in the album-art element expected below.
MediaInfo FullRecord()
{
    MediaInfo info;
    info.title = L"Song";
    info.genre = L"Rock";
    info.album = L"Album";
    info.originalTrackNumber = L"3";
    info.date = L"2001-02-03";
    info.publisher = L"Label";
    info.userRating = L"4";
    info.author = L"Writer";
    info.description = L"Notes";
    info.rating = L"PG";
    info.upc = L"0123";
    info.toc = L"1+150";
    info.artists = {L"A1", L"A2"};
    info.directors = {L"D"};
    info.actors = {L"C1", L"C2"};
    info.extraProperties = {{L"upnp:x", L"1"}, {L"upnp:y", L"2"}};
    info.resource.path = L"/m/song.mp3";
    info.resource.kind = 1;
    info.resource.protocolInfo = L"http-get:*:audio/mpeg:*";
    info.resource.size = 1000;
    info.artResource.path = L"/m/song.jpg";
    info.artResource.kind = 5;
    info.artResource.protocolInfo = L"http-get:*:image/jpeg:*";
    return info;
}

TEST(MediaInfoObjectsTest, ApplyToObjectWritesTheTableInOrder)
{
    MediaInfo info = FullRecord();
    MediaObject object;
    // A title already present stays beside the new one: ApplyToObject appends and does not
    // replace.
    object.elements.push_back(MakeElement(L"dc:title", L"Kept"));
    // The last two arguments become the metadata-filled mark 1 and the disc number 0. Zero counts
    // as a disc number and is written, unlike the -1 used for the film below.
    ASSERT_EQ(MediaInfo::ApplyToObject(object, info, 1, 0), S_OK);
    const std::vector<std::wstring> expected = {L"dc:title=Kept",
                                                L"dc:title=Song",
                                                L"upnp:genre=Rock",
                                                L"upnp:album=Album",
                                                L"upnp:originalTrackNumber=3",
                                                L"dc:date=2001-02-03",
                                                L"dc:publisher=Label",
                                                L"upnp:lmruserRating=4",
                                                L"upnp:author=Writer",
                                                L"dc:description=Notes",
                                                L"upnp:rating=PG",
                                                L"upnp:lmrupc=0123",
                                                L"upnp:toc=1+150",
                                                L"upnp:lmrmetafilled=1",
                                                L"upnp:lmrcdnum=0",
                                                L"upnp:artist=A1",
                                                L"upnp:artist=A2",
                                                L"upnp:director=D",
                                                L"upnp:actor=C1",
                                                L"upnp:actor=C2",
                                                L"upnp:x=1",
                                                L"upnp:y=2",
                                                L"res=/m/song.mp3 size=1000 protocolInfo=http-get:*:audio/mpeg:*",
                                                L"upnp:albumArtURI=/m/song.jpg"};
    EXPECT_EQ(Dump(object), expected);

    // Empty values, no metadata-filled flag and disc number -1 are left out; a film's
    // art is a second, generated "res".
    MediaInfo film;
    film.title = L"Film";
    film.resource.path = L"/v/film.mkv";
    film.resource.kind = 2;
    film.artResource.path = L"/v/film.jpg";
    // Width and height are both set, so the art gets resolution=640x480. The film itself has
    // neither, and its zero size and empty protocol text add no attributes.
    film.artResource.width = 640;
    film.artResource.height = 480;
    MediaObject filmObject;
    ASSERT_EQ(MediaInfo::ApplyToObject(filmObject, film, 0, -1), S_OK);
    EXPECT_EQ(
        Dump(filmObject),
        (std::vector<std::wstring>{L"dc:title=Film", L"res=/v/film.mkv", L"res=/v/film.jpg* resolution=640x480"}));
}

TEST(MediaInfoObjectsTest, BuildResAttributesFollowsTheResource)
{
    struct Case {
        const wchar_t* what;
        ResourceInfo resource;
        std::wstring expected;
    };
    ResourceInfo audio;
    audio.path = L"/m/a.mp3";
    // Bits per second go in and bytes per second come out: 128000 / 8 = 16000.
    audio.bitrate = 128000;
    audio.sampleFrequency = 44100;
    audio.bitsPerSample = 16;
    audio.audioChannels = 2;
    // Larger than 4294967295, so a size cut to 32 bits would show.
    audio.size = 5000000000;
    // Durations count steps of 100 nanoseconds: 36000000000 / 10000000 = 3600 seconds, written as
    // 01:00:00.
    audio.duration = 36000000000;
    audio.protocolInfo = L"http-get:*:audio/mpeg:*";
    audio.writeTime = L"2020-01-02:03:04:05";
    ResourceInfo video;
    video.path = L"/v/a.mkv";
    // Width alone gives no resolution attribute, which needs both sides.
    video.width = 720;
    video.colorDepth = 24;
    // One step past the hour, which adds a fraction of seven digits, .0000001. The whole hour
    // above shows no fraction.
    video.duration = 36000000001;
    ResourceInfo bitrate;
    bitrate.path = L"/m/b.mp3";
    // 7 / 8 rounds down to 0, and a zero bitrate is not written.
    bitrate.bitrate = 7;
    const std::vector<Case> cases = {
        {L"every attribute in order", audio,
         L"res=/m/a.mp3 bitrate=16000 sampleFrequency=44100 bitsPerSample=16 nrAudioChannels=2 "
         L"size=5000000000 "
         L"duration=01:00:00 protocolInfo=http-get:*:audio/mpeg:* writetime=2020-01-02:03:04:05"},
        {L"no resolution without a height", video, L"res=/v/a.mkv colorDepth=24 duration=01:00:00.0000001"},
        {L"a bitrate under one byte is left out", bitrate, L"res=/m/b.mp3"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MediaElement> element;
        // With false the element is not marked as generated, so no expected line carries an
        // asterisk.
        ASSERT_EQ(MediaInfo::BuildResAttributes(c.resource, false, &element), S_OK) << c.what;
        // Dump takes a whole object, so the element is moved into a throwaway one.
        MediaObject holder;
        holder.elements.push_back(std::move(element));
        EXPECT_EQ(Dump(holder), std::vector<std::wstring>{c.expected}) << c.what;
        // The namespace is not part of the dumped line and is checked apart.
        for (const auto& attribute : holder.elements[0]->attributes)
            EXPECT_EQ(attribute->GetNamespace(), kDidlLiteNamespace);
    }
    // Starts filled, to show that a resource with an empty path succeeds and resets the output to
    // null.
    std::unique_ptr<MediaElement> none = MakeElement(L"x", L"y");
    EXPECT_EQ(MediaInfo::BuildResAttributes(ResourceInfo{}, true, &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST(MediaInfoObjectsTest, RemovalsReportLockedElements)
{
    MediaObject object;
    // Flag value 1 makes an element locked, kElementFlagged marks it as generated, and "art"
    // carries both.
    object.elements.push_back(MakeElement(L"res", L"own", {}, 1));
    object.elements.push_back(MakeElement(L"res", L"art", {}, kElementFlagged | 1));
    object.elements.push_back(MakeElement(L"res", L"art2", {}, kElementFlagged));
    object.elements.push_back(MakeElement(L"upnp:genre", L"g", {}, 1));
    BOOL locked = FALSE;
    // Both generated elements go, "art" included in spite of its lock, while "own" stays and
    // locked comes back TRUE.
    MediaObject::RemoveElementsByName(object, L"res", true, &locked);
    EXPECT_TRUE(locked);
    EXPECT_EQ(Dump(object), (std::vector<std::wstring>{L"res=own!", L"upnp:genre=g!"}));

    BOOL allLocked = FALSE;
    // The answer is TRUE when a locked match exists and nothing was deleted, as with "g" alone. No
    // match gives FALSE and overwrites the TRUE of the call before. Locked "g" beside unlocked "h"
    // gives FALSE too, because "h" is deleted.
    MediaObject::RemoveUnlockedElements(object, L"upnp:genre", &allLocked);
    EXPECT_TRUE(allLocked);
    MediaObject::RemoveUnlockedElements(object, L"dc:title", &allLocked);
    EXPECT_FALSE(allLocked) << "nothing locked exists";
    object.elements.push_back(MakeElement(L"upnp:genre", L"h"));
    MediaObject::RemoveUnlockedElements(object, L"upnp:genre", &allLocked);
    EXPECT_FALSE(allLocked) << "one was deleted";
    EXPECT_EQ(Dump(object), (std::vector<std::wstring>{L"res=own!", L"upnp:genre=g!"}));

    // The list starts with an entry to show that CollectArtists appends to it and keeps the order
    // of the elements.
    std::vector<std::wstring> artists = {L"first"};
    object.elements.push_back(MakeElement(L"upnp:artist", L"A"));
    object.elements.push_back(MakeElement(L"upnp:artist", L"B"));
    MediaObject::CollectArtists(object, artists);
    EXPECT_EQ(artists, (std::vector<std::wstring>{L"first", L"A", L"B"}));
}

// A stored-looking track: its own and a generated "res", a locked title, a genre and
// extra properties.
std::unique_ptr<MediaObject> ExistingTrack()
{
    auto object = std::make_unique<MediaObject>();
    object->upnpClass.SetText(L"object.item.audioItem.musicTrack");
    object->elements.push_back(MakeElement(L"dc:title", L"Locked", {}, 1));
    object->elements.push_back(MakeElement(L"upnp:genre", L"Old"));
    object->elements.push_back(MakeElement(L"upnp:x", L"old"));
    object->elements.push_back(MakeElement(L"upnp:a", L"old"));
    object->elements.push_back(MakeElement(L"upnp:b", L"old"));
    // UpdateRecord brings the toc text "new", yet "old" remains in every expected list: an update
    // leaves this element alone.
    object->elements.push_back(MakeElement(L"upnp:toc", L"old"));
    // Has no attributes, so a rewritten own "res" can be told apart by its protocolInfo.
    object->elements.push_back(MakeElement(L"res", L"/m/song.mp3"));
    object->elements.push_back(MakeElement(L"res", L"/m/old.jpg", {}, kElementFlagged));
    return object;
}

// One update of the ExistingTrack object. The edit adjusts the record that UpdateRecord prepares,
// classText and replaceAll are passed on to UpdateFromInfo, and expected lists the elements
// afterwards in their order in memory.
struct UpdateCase {
    const wchar_t* what;
    std::function<void(MediaInfo&)> edit;
    std::wstring classText;
    int replaceAll;
    std::vector<std::wstring> expected;
    // Last and with a default, so a row names it only when the class changes. A classText that is
    // an ancestor of the stored class, as object.item.audioItem is of
    // object.item.audioItem.musicTrack, leaves the more specific class in place.
    // object.item.videoItem is no ancestor and replaces it. object.item.cdimg is none either, but
    // the class stays when the record's objectClass is the disc-image movie class.
    std::wstring expectedClass = L"object.item.audioItem.musicTrack";
};

// Surviving elements keep their order and new ones follow at the end. With a lookup flag set, the
// generated "res" /m/old.jpg goes even when no new art is given; the last row, without flags,
// keeps it. Every row gains upnp:lmrmetafilled=1, from the argument 1 that the tests pass. In the
// second row replaceAll deletes the genre although the record has none, and the own "res" ends up
// behind the mark because it is removed and written again.
std::vector<UpdateCase> UpdateCases()
{
    // The class that ExistingTrack already has, so passing it changes nothing.
    const std::wstring track = L"object.item.audioItem.musicTrack";
    return {
        {L"an empty genre leaves the genre",
         [](MediaInfo&) {},
         track,
         0,
         {L"dc:title=Locked!", L"upnp:genre=Old", L"upnp:x=old", L"upnp:a=old", L"upnp:b=old", L"upnp:toc=old",
          L"res=/m/song.mp3", L"upnp:lmrmetafilled=1"}},
        {L"replace-all removes the genre and writes the own res",
         [](MediaInfo&) {},
         track,
         1,
         {L"dc:title=Locked!", L"upnp:x=old", L"upnp:a=old", L"upnp:b=old", L"upnp:toc=old", L"upnp:lmrmetafilled=1",
          L"res=/m/song.mp3 protocolInfo=http-get:*:audio/mpeg:*"}},
        {L"the locked title stays, the genre is replaced",
         [](MediaInfo& i) {
             // "New" is dropped because the stored title is locked. The unlocked genre "Old" is
             // deleted and "Jazz" appended, and the artist is simply added, since the object had
             // none.
             i.title = L"New";
             i.genre = L"Jazz";
             i.artists = {L"A"};
         },
         track,
         0,
         {L"dc:title=Locked!", L"upnp:x=old", L"upnp:a=old", L"upnp:b=old", L"upnp:toc=old", L"res=/m/song.mp3",
          L"upnp:lmrmetafilled=1", L"upnp:genre=Jazz", L"upnp:artist=A"}},
        {L"extra groups replace their names",
         [](MediaInfo& i) {
             // The two upnp:a entries form one group: the old value is deleted once, before either
             // is added, so "x" does not vanish when "y" is written. upnp:x is not named here and
             // stays.
             i.extraProperties = {{L"upnp:a", L"x"}, {L"upnp:a", L"y"}, {L"upnp:b", L"z"}};
         },
         track,
         0,
         {L"dc:title=Locked!", L"upnp:genre=Old", L"upnp:x=old", L"upnp:toc=old", L"res=/m/song.mp3",
          L"upnp:lmrmetafilled=1", L"upnp:a=x", L"upnp:a=y", L"upnp:b=z"}},
        {L"only the art: lookup flag 0x2",
         [](MediaInfo& i) {
             // Overrides the kLookupMetadata set by UpdateRecord. "Jazz" is in the record but is
             // not written, which shows that the genre depends on the metadata flag.
             i.lookupFlags = kLookupArt;
             i.genre = L"Jazz";
             i.artResource.path = L"/m/new.jpg";
         },
         track,
         0,
         {L"dc:title=Locked!", L"upnp:genre=Old", L"upnp:x=old", L"upnp:a=old", L"upnp:b=old", L"upnp:toc=old",
          L"res=/m/song.mp3", L"upnp:lmrmetafilled=1", L"upnp:albumArtURI=/m/new.jpg"}},
        {L"a film's art replaces the generated res",
         [](MediaInfo& i) {
             // Kind 2 turns the art into a generated "res"; with kind 1, as in the row above, it
             // became upnp:albumArtURI.
             i.resource.kind = 2;
             i.artResource.path = L"/m/new.jpg";
         },
         track,
         0,
         {L"dc:title=Locked!", L"upnp:genre=Old", L"upnp:x=old", L"upnp:a=old", L"upnp:b=old", L"upnp:toc=old",
          L"res=/m/song.mp3", L"upnp:lmrmetafilled=1", L"res=/m/new.jpg*"}},
        {L"an ancestor class keeps the class",
         [](MediaInfo&) {},
         L"object.item.audioItem",
         0,
         {L"dc:title=Locked!", L"upnp:genre=Old", L"upnp:x=old", L"upnp:a=old", L"upnp:b=old", L"upnp:toc=old",
          L"res=/m/song.mp3", L"upnp:lmrmetafilled=1"}},
        {L"another class replaces it",
         [](MediaInfo&) {},
         L"object.item.videoItem",
         0,
         {L"dc:title=Locked!", L"upnp:genre=Old", L"upnp:x=old", L"upnp:a=old", L"upnp:b=old", L"upnp:toc=old",
          L"res=/m/song.mp3", L"upnp:lmrmetafilled=1"},
         L"object.item.videoItem"},
        {L"a disc-image film keeps its class",
         [](MediaInfo& i) { i.objectClass = L"object.item.videoItem.movie.cdimg"; },
         L"object.item.cdimg",
         0,
         {L"dc:title=Locked!", L"upnp:genre=Old", L"upnp:x=old", L"upnp:a=old", L"upnp:b=old", L"upnp:toc=old",
          L"res=/m/song.mp3", L"upnp:lmrmetafilled=1"}},
        {L"without lookup flags only the product code and marks change",
         [](MediaInfo& i) {
             // Genre and class text have no effect here: "Old" and the music-track class remain,
             // while the product code is written ahead of the mark.
             i.lookupFlags = 0;
             i.genre = L"Jazz";
             i.upc = L"42";
         },
         L"object.item.videoItem",
         0,
         {L"dc:title=Locked!", L"upnp:genre=Old", L"upnp:x=old", L"upnp:a=old", L"upnp:b=old", L"upnp:toc=old",
          L"res=/m/song.mp3", L"res=/m/old.jpg*", L"upnp:lmrupc=42", L"upnp:lmrmetafilled=1"}},
    };
}

MediaInfo UpdateRecord(const UpdateCase& c)
{
    MediaInfo info;
    info.objectClass = L"object.item.audioItem.musicTrack";
    info.lookupFlags = kLookupMetadata;
    info.resource.path = L"/m/song.mp3";
    info.resource.kind = 1;
    info.resource.protocolInfo = L"http-get:*:audio/mpeg:*";
    info.toc = L"new";
    // Runs last, so a row can override anything set above, the lookup flags and the kind included.
    c.edit(info);
    return info;
}

TEST(MediaInfoObjectsTest, UpdateFromInfoInMemory)
{
    for (const UpdateCase& c : UpdateCases()) {
        // A fresh object for each row, since UpdateFromInfo changes it in place.
        auto object = ExistingTrack();
        const MediaInfo info = UpdateRecord(c);
        // With a null store the object given is changed directly. The final -1 stands for no disc
        // number, so no expected list has upnp:lmrcdnum.
        ASSERT_EQ(MediaObject::UpdateFromInfo(nullptr, object.get(), info, 1, c.classText, c.replaceAll, -1), S_OK)
            << c.what;
        EXPECT_EQ(Dump(*object), c.expected) << c.what;
        EXPECT_EQ(object->upnpClass.GetText(), c.expectedClass) << c.what;
    }
}

// Sorting both sides compares the lines with their repeats but without regard to the order in
// which a stored object's elements come back.
std::vector<std::wstring> Sorted(std::vector<std::wstring> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A store in a temporary folder with one container, F, for imported tracks, plus a direct
// connection to the database file for SQL. Members are destroyed in reverse order, so the
// connection and the store go before the folder that holds their file.
struct StoredLibrary {
    StoredLibrary()
    {
        // EXPECT, because gtest's ASSERT macros cannot be used in a constructor.
        EXPECT_EQ(store_test::OpenStore(folder, &store), S_OK);
        db = std::make_unique<store_test::LibraryDatabase>(folder.File("MediaLibrary.db"));
        const std::int64_t allMedia = store->GetPredefinedContainerId(PredefinedAllMedia);
        EXPECT_EQ(store->ImportDidl(allMedia,
                                    import_test::Didl(L"<container><dc:title>F</dc:title></container>").c_str(),
                                    nullptr, &folderId),
                  S_OK);
    }
    // Each call stores a new copy of the track, passed as an object in place of DIDL text, and
    // returns the id of that copy.
    std::int64_t ImportTrack()
    {
        std::int64_t id = -1;
        EXPECT_EQ(store->ImportDidl(folderId, nullptr, ExistingTrack().get(), &id), S_OK);
        return id;
    }
    // Reads the object back through the store and the connection, so a check sees what was stored
    // and not what the update held in memory.
    std::unique_ptr<MediaObject> Load(std::int64_t id)
    {
        std::unique_ptr<MediaObject> object;
        EXPECT_EQ(library_test::LoadStoredObject(*store, *db, id, LoadRequest{}, &object), S_OK);
        return object;
    }
    // Takes the class id from the EdgeClass row of the object and lets the store turn it into a
    // name.
    std::wstring ClassOf(std::int64_t id)
    {
        std::wstring text;
        store->GetClassNameById(db->Integer("select ClassId from EdgeClass where Id = " + std::to_string(id)), &text);
        return text;
    }

    store_test::TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    std::unique_ptr<store_test::LibraryDatabase> db;
    std::int64_t folderId = -1;
};

TEST(MediaInfoObjectsTest, UpdateFromInfoOnAStoreMatchesTheObjectInMemory)
{
    StoredLibrary library;
    // The rows share one library, but each imports its own track, so no row starts from the
    // changes of another.
    for (const UpdateCase& c : UpdateCases()) {
        MediaInfo info = UpdateRecord(c);
        info.objectId = library.ImportTrack();
        // With a null object, info.objectId selects the stored object to update.
        ASSERT_EQ(MediaObject::UpdateFromInfo(library.store.get(), nullptr, info, 1, c.classText, c.replaceAll, -1),
                  S_OK)
            << c.what;
        EXPECT_EQ(Sorted(Dump(*library.Load(info.objectId))), Sorted(c.expected)) << c.what;
        EXPECT_EQ(library.ClassOf(info.objectId), c.expectedClass) << c.what;
    }
}

TEST(MediaInfoObjectsTest, AFailedStoreUpdateLeavesTheObjectAsItWas)
{
    StoredLibrary library;
    // The third row brings a new genre and an artist, so the update has something to insert and
    // runs into the trigger.
    MediaInfo info = UpdateRecord(UpdateCases()[2]);
    info.objectId = library.ImportTrack();
    const std::string before = import_test::DumpLibrary(*library.db);
    // In SQLite raise(abort) undoes only the statement that failed and keeps the transaction open.
    // Changes made earlier in the update disappear only if the update rolls back as a whole.
    ASSERT_EQ(library.db->Exec("create trigger FailInsert before insert on Edge begin select raise(abort, 'injected'); "
                               "end"),
              SQLITE_OK);
    EXPECT_TRUE(FAILED(MediaObject::UpdateFromInfo(library.store.get(), nullptr, info, 1,
                                                   L"object.item.audioItem.musicTrack", 1, -1)));
    // Dropped before the second dump, so both dumps are taken under the same schema.
    ASSERT_EQ(library.db->Exec("drop trigger FailInsert"), SQLITE_OK);
    EXPECT_EQ(import_test::DumpLibrary(*library.db), before);
}

} // namespace
