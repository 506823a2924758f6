// Folder objects: the chain of storage folders, new roots that adopt the roots inside
// them, and the purge of children whose files are gone.
#include "medialib/store/MediaStore.h"
#include "platform/text/Utf.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/LookupTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace lookup_test;

namespace {

// Each test calls GetOrCreateFolderObject through the helper below and then reads parents,
// classes, ancestors and resources back from the library. Most paths exist only as stored values.
// The purge and picture tests write real files, because their results depend on what is on disk.
class FolderObjectTest : public LibraryTest {
protected:
    // Uses EXPECT rather than ASSERT because a fatal gtest assertion cannot be used in a function
    // that returns a value. After a failure the caller may therefore go on with -1 as the id.
    std::int64_t FolderObject(const std::wstring& path, BOOL purge = FALSE)
    {
        std::int64_t id = -1;
        EXPECT_EQ(store->GetOrCreateFolderObject(path, purge, &id), S_OK);
        return id;
    }
    // Looks through the whole ancestor list, so it is true for an ancestor at any depth, where
    // ParentOf answers for one level.
    bool HasAncestor(std::int64_t objectId, std::int64_t ancestorId)
    {
        const auto ancestors = AncestorsOf(objectId);
        return std::find(ancestors.begin(), ancestors.end(), ancestorId) != ancestors.end();
    }
};

TEST_F(FolderObjectTest, MissingFoldersAreCreatedUnderTheNearestFolderObject)
{
    // No folder object exists yet, so /music has nothing to hang under. It becomes a root: a child
    // of allMedia with the .root class.
    const std::int64_t music = FolderObject(L"/music");
    EXPECT_EQ(ParentOf(music), allMedia);
    EXPECT_EQ(ClassOf(music), "object.container.storageFolder.root");
    EXPECT_EQ(TitleOf(music), "music");

    // One call makes two objects here, since /music/a is missing as well. The chain becomes music,
    // then a, then b, and only music keeps the root class.
    const std::int64_t deep = FolderObject(L"/music/a/b/");
    std::int64_t middle = -1;
    // S_FALSE is the answer for a value that was found. S_OK would mean that no object holds it.
    ASSERT_EQ(store->FindObjectByValue(L"/music/a", &middle, nullptr), S_FALSE);
    EXPECT_EQ(ParentOf(middle), music);
    EXPECT_EQ(ParentOf(deep), middle);
    EXPECT_EQ(ClassOf(middle), "object.container.storageFolder");
    EXPECT_EQ(ClassOf(deep), "object.container.storageFolder");
    EXPECT_EQ(TitleOf(deep), "b");
    // The path was given with a trailing slash but is stored without it, which lets both spellings
    // meet in one object.
    EXPECT_EQ(ResourcesOf(deep), std::vector<std::string>{"/music/a/b"});
    EXPECT_TRUE(HasAncestor(deep, music));
    EXPECT_TRUE(HasAncestor(deep, allMedia));

    // Either spelling must return the existing object rather than create a second one.
    EXPECT_EQ(FolderObject(L"/music/a/b"), deep);
    EXPECT_EQ(FolderObject(L"/music/"), music);

    // An item on the way is no folder: the walk goes on past it.
    Item(music, L"/music/c");
    const std::int64_t below = FolderObject(L"/music/c/d");
    std::int64_t itemFolder = -1;
    std::wstring className;
    // The path lookup still answers with the track, even though /music/c now also lies on the way
    // to a folder.
    ASSERT_EQ(store->FindObjectByValue(L"/music/c", &itemFolder, &className), S_FALSE);
    EXPECT_EQ(className, L"object.item.audioItem.musicTrack");
    // Exactly one object stands between below and music, so the level of /music/c is not skipped.
    EXPECT_EQ(ParentOf(ParentOf(below)), music);
}

TEST_F(FolderObjectTest, ANewRootAdoptsTheRootsInsideIt)
{
    // Live is created before /music, so it starts as a root. CD1 then finds Live as its nearest
    // folder and becomes an ordinary folder under it.
    const std::int64_t live = FolderObject(L"/music/Live");
    const std::int64_t cd = FolderObject(L"/music/Live/CD1");
    const std::int64_t track = Item(cd, L"/music/Live/CD1/01.mp3");
    const std::int64_t liveTrack = Item(live, L"/music/Live/intro.mp3");
    // This root lies two levels below /music, and the folder between them has no object yet.
    const std::int64_t deepRoot = FolderObject(L"/music/Other/Deep");
    // The path begins with the text "/music" but lies in another folder, so it must not be
    // adopted.
    const std::int64_t neighbour = FolderObject(L"/musicx/Live");
    ASSERT_EQ(ParentOf(live), allMedia);
    ASSERT_EQ(ClassOf(live), "object.container.storageFolder.root");
    const std::int64_t allMediaUpdate = UpdateIdOf(allMedia);

    const std::int64_t music = FolderObject(L"/music");
    EXPECT_EQ(ParentOf(music), allMedia);
    EXPECT_EQ(ClassOf(music), "object.container.storageFolder.root");
    EXPECT_EQ(ParentOf(live), music);
    EXPECT_EQ(ClassOf(live), "object.container.storageFolder");
    // Adoption has to rewrite the ancestor rows as well as the parent, for the adopted root and
    // for everything beneath it.
    EXPECT_EQ(AncestorsOf(live), (std::vector<std::int64_t>{0, allMedia, music}));
    for (const std::int64_t below : {cd, track, liveTrack})
        EXPECT_TRUE(HasAncestor(below, music)) << below;
    // The list does not run by depth: music stands above live and cd but comes after them, as it
    // was created later.
    EXPECT_EQ(AncestorsOf(track), (std::vector<std::int64_t>{0, allMedia, live, cd, music}));

    // Deep cannot hang directly under music. The missing /music/Other is created to link them,
    // which gives music, Other, Deep.
    std::int64_t other = -1;
    ASSERT_EQ(store->FindObjectByValue(L"/music/Other", &other, nullptr), S_FALSE);
    EXPECT_EQ(ParentOf(other), music);
    EXPECT_EQ(ParentOf(deepRoot), other);
    EXPECT_EQ(ClassOf(deepRoot), "object.container.storageFolder");
    EXPECT_EQ(ParentOf(neighbour), allMedia);
    EXPECT_EQ(ClassOf(neighbour), "object.container.storageFolder.root");
    // The children of allMedia changed: music came in while live and deepRoot moved out.
    EXPECT_GT(UpdateIdOf(allMedia), allMediaUpdate);

    // The root folder takes in every root, and is titled with its path.
    const std::int64_t top = FolderObject(L"/");
    EXPECT_EQ(TitleOf(top), "/");
    EXPECT_EQ(ParentOf(music), top);
    // As with Other above, /musicx gets an object because it lies between the new root and the
    // adopted /musicx/Live.
    std::int64_t musicx = -1;
    ASSERT_EQ(store->FindObjectByValue(L"/musicx", &musicx, nullptr), S_FALSE);
    EXPECT_EQ(ParentOf(musicx), top);
    EXPECT_EQ(ParentOf(neighbour), musicx);
    EXPECT_TRUE(HasAncestor(track, top));
}

TEST_F(FolderObjectTest, PurgeTakesOnlyChildrenThatAreGoneFromDisk)
{
    // The purge compares stored paths with the disk, so the objects below use paths in a real
    // temporary folder.
    const std::wstring base = PathOf("media");
    WriteFile(folder.File("media/a.mp3"));
    WriteFile(folder.File("media/b.mp3"));
    WriteFile(folder.File("media/Sub/c.mp3"));
    const std::int64_t media = FolderObject(base);
    const std::int64_t a = Item(media, base + L"/a.mp3");
    const std::int64_t b = Item(media, base + L"/b.mp3");
    const std::int64_t sub = FolderObject(base + L"/Sub");
    const std::int64_t c = Item(sub, base + L"/Sub/c.mp3");
    // A stream address names no file in the folder. It must survive the purge although nothing on
    // disk matches it.
    const std::int64_t stream = Item(media, L"http://radio.example/stream.mp3");
    // Resources below the folder rather than in it are looked at one by one.
    WriteFile(folder.File("media/Deep/d.mp3"));
    const std::int64_t deep = Item(media, base + L"/Deep/d.mp3");
    // Nothing is ever written at this path, so it is the counterpart to Deep/d.mp3: both lie below
    // the folder, but only one exists.
    const std::int64_t deepGone = Item(media, base + L"/Gone/e.mp3");

    std::filesystem::remove(folder.File("media/a.mp3"));
    std::filesystem::remove_all(folder.File("media/Sub"));

    // With the folder itself gone nothing can be told about its children.
    std::filesystem::rename(folder.File("media"), folder.File("away"));
    const std::string before = Counts();
    // The call still succeeds and returns the object, but removes nothing. If a missing folder
    // counted as an empty one, every file child would be lost, including b.mp3, which is only out
    // of reach.
    EXPECT_EQ(FolderObject(base, TRUE), media);
    EXPECT_EQ(Counts(), before);
    std::filesystem::rename(folder.File("away"), folder.File("media"));

    // Read after the call that changed nothing, so that the rise checked at the end belongs to the
    // real purge.
    const std::int64_t updateId = UpdateIdOf(media);
    EXPECT_EQ(FolderObject(base + L"/", TRUE), media);
    EXPECT_FALSE(Exists(a));
    // Sub went from disk as a directory, so its folder object goes and takes the track c inside it
    // along.
    EXPECT_FALSE(Exists(sub));
    EXPECT_FALSE(Exists(c));
    EXPECT_TRUE(Exists(b));
    EXPECT_TRUE(Exists(stream));
    EXPECT_TRUE(Exists(deep));
    EXPECT_FALSE(Exists(deepGone));
    EXPECT_GT(UpdateIdOf(media), updateId);
}

}

namespace {

// A folder's files with their write times in one read, as the path lookup answers for
// each; a child without a write time is no file, and a path that two children share is
// left to the lookup.
TEST_F(FolderObjectTest, ChildFileWriteTimesAnswerAsThePathLookupDoes)
{
    // Imports a track whose res carries a writetime attribute. The children made with Item or
    // FolderObject below are not given one.
    const auto file = [this](std::int64_t parentId, const std::wstring& path, const std::wstring& writeTime) {
        std::vector<std::unique_ptr<MediaElement>> elements;
        elements.push_back(import_test::MakeElement(L"dc:title", L"t"));
        elements.push_back(import_test::MakeElement(
            L"res", path, {{L"protocolInfo", L"http-get:*:audio/mpeg:*"}, {L"writetime", writeTime}}));
        const auto object = import_test::MakeObject(false, L"object.item.audioItem.musicTrack", std::move(elements));
        std::int64_t id = -1;
        EXPECT_EQ(store->ImportDidl(parentId, nullptr, object.get(), &id), S_OK);
        return id;
    };
    const std::int64_t album = FolderObject(L"/music/Album");
    file(album, L"/music/Album/01.mp3", L"2024-01-01T10:00:00");
    file(album, L"/music/Album/02.mp3", L"2024-01-02T10:00:00");
    // Two objects share this path, so one map entry could not stand for both. The path is left out
    // of the result.
    file(album, L"/music/Album/twice.mp3", L"2024-01-03T10:00:00");
    file(album, L"/music/Album/twice.mp3", L"2024-01-04T10:00:00");
    Item(album, L"/music/Album/untimed.mp3");
    FolderObject(L"/music/Album/CD2");
    // This file has a write time but belongs to another folder. It must not show up among the
    // children of album.
    file(FolderObject(L"/music/Other"), L"/music/Other/03.mp3", L"2024-01-05T10:00:00");

    std::unordered_map<std::wstring, MediaStore::FileWriteTime> files;
    ASSERT_EQ(store->ListChildFileWriteTimes(album, &files), S_OK);
    std::vector<std::wstring> paths;
    for (const auto& [path, known] : files) {
        paths.push_back(path);
        std::int64_t id = -1;
        std::wstring writeTime;
        // Each entry must agree with the single lookup in both id and write time, so a caller can
        // use the map in its place.
        ASSERT_EQ(store->FindObjectAndWriteTimeByValue(path, &id, nullptr, &writeTime), S_FALSE);
        EXPECT_EQ(known.id, id) << path;
        EXPECT_EQ(known.writeTime, writeTime) << path;
    }
    // An unordered_map has no fixed order, so the paths are sorted before they are compared.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::wstring>{L"/music/Album/01.mp3", L"/music/Album/02.mp3"}));
}

TEST_F(FolderObjectTest, AFolderPictureBecomesAGeneratedResource)
{
    // The two spellings check that the picture is found whatever the case of its name, even where
    // file names are case-sensitive.
    for (const char* name : {"Lower/folder.jpg", "Upper/Folder.JPG"}) {
        const std::string file = folder.File(std::string("pictures/") + name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The size is chosen to be recognised: 1234 comes back below as an attribute of the
        // resource.
        store_test::WriteBytes(file, std::vector<unsigned char>(1234, 'x'));
        const std::wstring path = Utf8ToWide(std::filesystem::path(file).parent_path().string());
        const std::int64_t id = FolderObject(path);
        // The folder's own path comes first and the picture file second.
        EXPECT_EQ(ResourcesOf(id), (std::vector<std::string>{WideToUtf8(path), file})) << name;
        // SQLite binds & tighter than !=, unlike C++, so the flag is masked before the comparison.
        // Just one of the two res rows may carry it.
        EXPECT_EQ(db->Integer("select count(*) from Edge as ep, Name as n where ep.ParentId = " + std::to_string(id)
                              + " and n.Id = ep.NameId and n.Name = 'res' and ep.Flags & 16 != 0"),
                  1)
            << name;
        // An element's text sits in a child row with NameId -1 and its attributes in child rows
        // with other names. Leaving out -1 yields the attributes alone, in the order they were
        // stored.
        EXPECT_EQ(db->Texts("select v.Value from Edge as ep, Name as n, Edge as ea, Name as an, Value as v where "
                            "ep.ParentId = "
                            + std::to_string(id)
                            + " and n.Id = ep.NameId and n.Name = 'res' and "
                              "ep.Flags & 16 != 0 and ea.ParentId = ep.Id and an.Id = ea.NameId and ea.NameId != -1 "
                              "and v.Id = ea.ValueId order by ea.Id"),
                  (std::vector<std::string>{"1234", "http-get:*:image/jpeg:*"}))
            << name;
    }
    // This folder holds just the subfolders Lower and Upper. Pictures inside those do not count
    // for it, so its own path is the single resource.
    EXPECT_EQ(ResourcesOf(FolderObject(PathOf("pictures"))).size(), 1u) << "no picture, no second res";
}

}
