// Destroying objects and files, emptying the folder library, and the rollback that
// leaves everything as it was when a delete fails part way.
#include "medialib/store/MediaStore.h"
#include "medialib/store/SharedBlock.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/edits/ProgressSink.h"
#include "platform/text/Utf.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/LookupTestHelpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

using namespace import_test;
using namespace lookup_test;

namespace {

// Keeps the reported fractions in order, so that tests can check how many came and that the last
// one is 1.
class RecordingProgress : public ProgressSink {
public:
    void OnProgress(float fraction) override { fractions.push_back(fraction); }
    std::vector<float> fractions;
};

class DestroyObjectTest : public LibraryTest {
protected:
    // Passes no id by pointer, so the text alone names what to destroy. With allowNonNumeric it
    // may also be a file path.
    HRESULT Destroy(const std::wstring& idText, BOOL allowNonNumeric = TRUE)
    {
        return store->DestroyObject(nullptr, idText, allowNonNumeric, nullptr);
    }
    void AddScanFolder(const std::wstring& path)
    {
        MediaScanRecord record;
        record.Path = path;
        record.Dir = 1;
        BOOL changed = FALSE;
        // An ASSERT in a helper leaves only the helper: the test goes on after a failure here.
        ASSERT_EQ(store->SetScanFolder(record, FALSE, &changed), S_OK);
    }
    std::pair<DWORD, DWORD> SharedCounters()
    {
        // The change counter comes first and the scan folder counter second. Both are read in one
        // access to the block.
        std::pair<DWORD, DWORD> counters;
        EXPECT_EQ(store->AccessSharedBlock([&](SharedBlock& block) {
            counters = {block.changeCounter, block.scanFolderCounter};
        }),
                  S_OK);
        return counters;
    }
};

TEST_F(DestroyObjectTest, RestrictedAndMissingIdsChangeNothing)
{
    const std::int64_t item = Item(allMedia, L"/m/a.mp3");
    // The Edge row of the item's title: an id that exists in the table but belongs to a property,
    // not to an object.
    const std::int64_t titleRow = db->Integer("select ep.Id from Edge as ep, Name as n where ep.ParentId = "
                                              + std::to_string(item) + " and n.Id = ep.NameId and n.Name = 'dc:title'");
    const std::string before = Counts();
    const std::int64_t updateId = UpdateIdOf(allMedia);

    // Besides plain ids the list has the root "0", an item and container id joined by "-", an
    // unused id, a property's id and an empty text, which is refused as a path would be.
    const struct {
        std::wstring text;
        HRESULT result;
    } cases[] = {
        {std::to_wstring(allMedia), STORE_E_RESTRICTED},
        {std::to_wstring(store->GetPredefinedContainerId(PredefinedMusicNoAlbum)), STORE_E_RESTRICTED},
        {L"0", STORE_E_RESTRICTED},
        {std::to_wstring(item) + L"-" + std::to_wstring(allMedia), STORE_E_RESTRICTED},
        {L"987654", STORE_E_NO_SUCH_OBJECT},
        {std::to_wstring(titleRow), STORE_E_NO_SUCH_OBJECT},
        {L"", E_ACCESSDENIED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.text));
        EXPECT_EQ(Destroy(c.text), c.result);
        // Checked after every case, so that a wrong change is traced to the id that caused it.
        EXPECT_EQ(Counts(), before);
        EXPECT_EQ(UpdateIdOf(allMedia), updateId);
    }
    const std::int64_t root = 0;
    // The same ids given by pointer are refused too. The text is empty here, so the answer comes
    // from the pointer.
    EXPECT_EQ(store->DestroyObject(&root, L"", FALSE, nullptr), STORE_E_RESTRICTED);
    EXPECT_EQ(store->DestroyObject(&allMedia, L"", FALSE, nullptr), STORE_E_RESTRICTED);
    EXPECT_EQ(Counts(), before);
}

TEST_F(DestroyObjectTest, AnObjectGoesWithItsSubtreeAndItsParentHearsOfIt)
{
    // The album with its track is to go, while keep, beside it in the same folder, must stay.
    const std::int64_t music = Folder(allMedia, L"/m");
    const std::int64_t album = Folder(music, L"/m/album");
    const std::int64_t track = Item(album, L"/m/album/1.mp3");
    const std::int64_t keep = Item(music, L"/m/keep.mp3");
    const std::int64_t updateId = UpdateIdOf(music);

    RecordingProgress progress;
    ASSERT_EQ(store->DestroyObject(&album, L"", FALSE, &progress), S_OK);
    EXPECT_FALSE(Exists(album));
    EXPECT_FALSE(Exists(track));
    EXPECT_TRUE(Exists(keep));
    EXPECT_GT(UpdateIdOf(music), updateId);
    // No value may remain that nothing refers to, and no row whose parent is gone. The root has no
    // parent row, so its -1 is left out.
    EXPECT_EQ(db->Integer("select count(*) from Value where cRef = 0"), 0);
    EXPECT_EQ(db->Integer("select count(*) from Edge where ParentId not in (select Id from Edge) and ParentId != -1"),
              0);
    // Destroying the album with its one track reports progress twice, the last time as complete.
    ASSERT_EQ(progress.fractions.size(), 2u);
    EXPECT_FLOAT_EQ(progress.fractions.back(), 1.0f);

    // The id may also come as text, and digits are accepted even where paths are not.
    ASSERT_EQ(Destroy(std::to_wstring(keep), FALSE), S_OK);
    EXPECT_FALSE(Exists(keep));
}

TEST_F(DestroyObjectTest, APathIdDeletesTheFileAndWhatPointsAtIt)
{
    const std::wstring lib = PathOf("lib");
    WriteFile(folder.File("lib/song.mp3"));
    WriteFile(folder.File("lib/cover.jpg"));
    const std::int64_t libFolder = Folder(allMedia, lib);
    const std::int64_t song = Item(libFolder, lib + L"/song.mp3");
    std::vector<std::unique_ptr<MediaElement>> pictures;
    // The cover is an extra resource of the movie here and the album art of other below. No object
    // has it as its own path, which decides who may delete it.
    pictures.push_back(MakeElement(L"res", lib + L"/cover.jpg", {}, 16));
    const std::int64_t movie = Item(libFolder, lib + L"/movie.avi", L"object.item.videoItem", std::move(pictures));
    std::vector<std::unique_ptr<MediaElement>> art;
    art.push_back(MakeElement(L"upnp:albumArtURI", lib + L"/cover.jpg"));
    const std::int64_t other = Item(libFolder, lib + L"/other.mp3", L"object.item.audioItem", std::move(art));

    // A library resource may go.
    ASSERT_EQ(Destroy(lib + L"/song.mp3"), S_OK);
    EXPECT_FALSE(std::filesystem::exists(folder.File("lib/song.mp3")));
    EXPECT_FALSE(Exists(song));

    // The picture is no object's own resource: only a scan folder in use admits it.
    EXPECT_EQ(Destroy(lib + L"/cover.jpg"), E_ACCESSDENIED);
    EXPECT_TRUE(std::filesystem::exists(folder.File("lib/cover.jpg")));
    AddScanFolder(lib);
    // The same call that was refused above now succeeds, as the scan folder covers the path. It
    // removes the references as well as the file.
    ASSERT_EQ(Destroy(lib + L"/cover.jpg"), S_OK);
    EXPECT_FALSE(std::filesystem::exists(folder.File("lib/cover.jpg")));
    // The movie keeps its own resource and other loses its art property, but both objects stay.
    EXPECT_EQ(ResourcesOf(movie), std::vector<std::string>{WideToUtf8(lib) + "/movie.avi"});
    EXPECT_EQ(db->Integer("select count(*) from Edge as ep, Name as n where ep.ParentId = " + std::to_string(other)
                          + " and n.Id = ep.NameId and n.Name = 'upnp:albumArtURI'"),
              0);
    EXPECT_TRUE(Exists(movie));
    EXPECT_TRUE(Exists(other));
}

TEST_F(DestroyObjectTest, PathsOutsideTheLibraryAreRefused)
{
    const std::wstring lib = PathOf("lib");
    WriteFile(folder.File("lib/in.mp3"));
    WriteFile(folder.File("outside/x.mp3"));
    WriteFile(folder.File("removed/y.mp3"));
    AddScanFolder(lib);
    AddScanFolder(PathOf("removed"));
    // A scan folder marked as removed no longer admits the files below it.
    ASSERT_EQ(store->MarkScanFolderRemoved(PathOf("removed")), S_OK);
    // By its text a path through this link lies inside lib, but it leads to the outside folder.
    ASSERT_EQ(symlink(folder.File("outside").c_str(), folder.File("lib/link").c_str()), 0);
    const std::string before = Counts();

    // Each path is paired with a file that must still exist afterwards. A relative path and one
    // with "." are refused even though they lead to a file inside lib, and so are the scan folder
    // itself and "/".
    const struct {
        std::wstring path;
        std::string survivor;
    } cases[] = {
        {PathOf("outside/x.mp3"), "outside/x.mp3"},
        {PathOf("removed/y.mp3"), "removed/y.mp3"},
        {L"lib/in.mp3", "lib/in.mp3"},
        {lib + L"/../outside/x.mp3", "outside/x.mp3"},
        {lib + L"/./in.mp3", "lib/in.mp3"},
        {lib + L"/link/x.mp3", "outside/x.mp3"},
        {lib, "lib/in.mp3"},
        {L"/", "lib/in.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.path));
        EXPECT_EQ(Destroy(c.path), E_ACCESSDENIED);
        EXPECT_TRUE(std::filesystem::exists(folder.File(c.survivor)));
    }
    // Network callers never name files.
    EXPECT_EQ(Destroy(lib + L"/in.mp3", FALSE), E_INVALIDARG);
    EXPECT_TRUE(std::filesystem::exists(folder.File("lib/in.mp3")));
    EXPECT_EQ(Counts(), before);
}

TEST_F(DestroyObjectTest, AFolderGoesWithItsLinksButNotTheirTargets)
{
    const std::wstring lib = PathOf("lib");
    WriteFile(folder.File("lib/album/1.mp3"));
    WriteFile(folder.File("outside/keep.mp3"));
    ASSERT_EQ(symlink(folder.File("outside").c_str(), folder.File("lib/album/link").c_str()), 0);
    const std::int64_t libFolder = Folder(allMedia, lib);
    const std::int64_t album = Folder(libFolder, lib + L"/album");
    const std::int64_t track = Item(album, lib + L"/album/1.mp3");
    // The target is in the library too: a delete that followed the link would take both the file
    // and this object.
    const std::int64_t outside = Item(libFolder, PathOf("outside/keep.mp3"));

    // A slash at the end of the folder's path is accepted.
    ASSERT_EQ(Destroy(lib + L"/album/"), S_OK);
    // symlink_status looks at the entry itself and does not follow links.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder.File("lib/album"))));
    EXPECT_TRUE(std::filesystem::exists(folder.File("outside/keep.mp3")));
    EXPECT_FALSE(Exists(album));
    EXPECT_FALSE(Exists(track));
    EXPECT_TRUE(Exists(outside));
}

TEST_F(DestroyObjectTest, ClearingTheFolderLibraryKeepsAllMediaAndEmptiesTheScanFolders)
{
    const std::int64_t music = Folder(allMedia, L"/m");
    const std::int64_t track = Item(music, L"/m/1.mp3");
    // Shares the track's path but lies under the bookmarks container, so clearing must go by place
    // in the tree and not by path.
    const std::int64_t bookmark =
        Item(store->GetPredefinedContainerId(PredefinedBookmarks), L"/m/1.mp3", L"object.item.bookmark");
    AddScanFolder(L"/m");
    const auto counters = SharedCounters();

    RecordingProgress progress;
    ASSERT_EQ(store->ClearFolderLibrary(&progress), S_OK);
    EXPECT_TRUE(Exists(allMedia));
    EXPECT_FALSE(Exists(music));
    EXPECT_FALSE(Exists(track));
    EXPECT_TRUE(Exists(bookmark));
    EXPECT_EQ(db->Integer("select count(*) from MediaScan"), 0);
    // All Media itself stays, but nothing may be recorded as lying below it.
    EXPECT_EQ(db->Integer("select count(*) from Ancestor where AncestorId = " + std::to_string(allMedia)), 0);
    // Both counters rise, so others who watch the shared block can notice the emptied scan folders
    // as well as the changed objects.
    EXPECT_GT(SharedCounters().second, counters.second);
    EXPECT_GT(SharedCounters().first, counters.first);
    ASSERT_FALSE(progress.fractions.empty());
    EXPECT_FLOAT_EQ(progress.fractions.back(), 1.0f);
}

TEST_F(DestroyObjectTest, WithoutAllMediaClearingDoesNothing)
{
    Item(allMedia, L"/m/1.mp3");
    AddScanFolder(L"/m");
    // The container is looked up by its title when the store opens. The store is therefore closed
    // and opened again, after which the lookup finds nothing and gives -1.
    ASSERT_EQ(db->Exec("update Value set Value = 'Renamed' where Value = 'All Media'"), SQLITE_OK);
    store.reset();
    ASSERT_EQ(store_test::OpenStore(folder, &store), S_OK);
    ASSERT_EQ(store->GetPredefinedContainerId(PredefinedAllMedia), -1);
    const std::string before = Counts();
    // Nothing to clear counts as success, and the item and the scan folder remain.
    EXPECT_EQ(store->ClearFolderLibrary(nullptr), S_OK);
    EXPECT_EQ(Counts(), before);
}

TEST_F(DestroyObjectTest, AFailedDeleteLeavesEverythingAsItWas)
{
    const std::int64_t music = Folder(allMedia, L"/m");
    const std::int64_t album = Folder(music, L"/m/album");
    Item(album, L"/m/album/1.mp3");
    const std::int64_t refused = Item(album, L"/m/album/2.mp3");
    Item(album, L"/m/album/3.mp3");
    AddScanFolder(L"/m");
    // Refuses the second of three items, so that a delete of the album or of the whole library can
    // fail with part of its work done.
    ASSERT_EQ(db->Exec("create trigger RefuseDelete before delete on Edge when old.Id = " + std::to_string(refused)
                       + " begin select raise(abort, 'refused'); end"),
              SQLITE_OK);
    const std::string before = Counts();
    const std::int64_t updateId = UpdateIdOf(music);
    const auto counters = SharedCounters();

    // The second operation can use the same starting values because the first must have restored
    // everything.
    for (int operation = 0; operation < 2; ++operation) {
        SCOPED_TRACE(operation);
        const HRESULT hr =
            operation == 0 ? store->DestroyObject(&album, L"", FALSE, nullptr) : store->ClearFolderLibrary(nullptr);
        // Only the upper half is compared. The lower half carries SQLite's own code.
        EXPECT_EQ(static_cast<DWORD>(hr) & 0xFFFF0000u, 0x88890000u);
        EXPECT_EQ(Counts(), before);
        EXPECT_EQ(UpdateIdOf(music), updateId);
        // Nothing is published for a delete that was rolled back, and no transaction stays open.
        EXPECT_EQ(SharedCounters(), counters);
        EXPECT_EQ(store->CanBeginTransaction(), TRUE);
    }
}

}
