// Deleting subtrees, removing the objects under a path, and rewriting paths after a
// folder or a scan folder moved.
#include "medialib/store/MediaStore.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/edits/DeleteRequest.h"
#include "platform/text/Utf.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/LookupTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace import_test;
using namespace lookup_test;

namespace {

// The helpers wrap the store calls and read single values back. The tests look at three things
// after each change: the objects that remain, the paths they hold, and whether the path index and
// the counters followed.
class SubtreeTest : public LibraryTest {
protected:
    // The deleted flag tells whether the object itself went, which is separate from the result
    // code: with keepObject the call succeeds and leaves it FALSE.
    HRESULT Delete(std::int64_t id, BOOL keepObject, BOOL blacklistFiles, BOOL* deleted)
    {
        DeleteRequest request;
        request.objectId = id;
        request.keepObject = keepObject;
        request.blacklistFiles = blacklistFiles;
        request.deleted = deleted;
        return store->DeleteSubtree(request);
    }
    // A fatal assertion is possible here as the function returns void, but it ends only this
    // helper and not the test that called it.
    void AddScanFolder(const std::wstring& path)
    {
        MediaScanRecord record;
        record.Path = path;
        record.Dir = 1;
        BOOL changed = FALSE;
        ASSERT_EQ(store->SetScanFolder(record, FALSE, &changed), S_OK);
    }
    DWORD ScanFolderCounter()
    {
        DWORD counter = 0;
        EXPECT_EQ(store->GetScanFolderCounter(&counter), S_OK);
        return counter;
    }
    // Reads the text of one property by its name. The name is pasted into the SQL, so it must not
    // contain a quote.
    std::string ValueOf(std::int64_t objectId, const std::string& name)
    {
        return db->Text("select v.Value from Edge as ep, Name as n, Edge as ev, Value as v where ep.ParentId = "
                        + std::to_string(objectId) + " and n.Id = ep.NameId and n.Name = '" + name
                        + "' and ev.ParentId = ep.Id and ev.NameId = -1 and v.Id = ev.ValueId");
    }
    // Asks the path index rather than the resource rows, which shows whether a rewritten path was
    // indexed again.
    bool Indexed(const std::wstring& path)
    {
        std::vector<std::int64_t> values;
        EXPECT_EQ(store->FindSubPath(-1, path, &values), S_OK);
        return !values.empty();
    }
};

TEST_F(SubtreeTest, ChildrenGoBeforeTheirContainers)
{
    // Three nested folders with one item each: A holds B and B holds C. With A kept, five objects
    // are to be deleted.
    const std::int64_t a = Folder(allMedia, L"/m/A");
    const std::int64_t a1 = Item(a, L"/m/A/1.mp3");
    const std::int64_t b = Folder(a, L"/m/A/B");
    const std::int64_t b1 = Item(b, L"/m/A/B/1.mp3");
    const std::int64_t c = Folder(b, L"/m/A/B/C");
    const std::int64_t c1 = Item(c, L"/m/A/B/C/1.mp3");
    ASSERT_EQ(db->Exec("create table DeleteLog (Id int)"), SQLITE_OK);
    // Properties are Edge rows too, so the condition lets through only rows that have a class,
    // which are the objects. It also needs the class row to be present still when the Edge row is
    // deleted.
    ASSERT_EQ(db->Exec("create trigger LogDelete after delete on Edge when exists (select Id from EdgeClass "
                       "where Id = old.Id) begin insert into DeleteLog (Id) values (old.Id); end"),
              SQLITE_OK);

    BOOL deleted = FALSE;
    ASSERT_EQ(Delete(a, TRUE, FALSE, &deleted), S_OK);
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(Exists(a));
    EXPECT_EQ(TitleOf(a), "A");
    // The rowid follows the order of insertion, so the log lists the ids in the order they were
    // deleted.
    const auto order = db->Integers("select Id from DeleteLog order by rowid");
    ASSERT_EQ(order.size(), 5u);
    // An id that is not in the log gives the position 5, one past the last of the five entries.
    const auto position = [&](std::int64_t id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
    EXPECT_LT(position(c1), position(c));
    EXPECT_LT(position(c), position(b));
    EXPECT_LT(position(b1), position(b));
    // The item a1 lies directly in the kept folder, so no container has to wait for it. It is
    // enough that it was deleted at all.
    EXPECT_NE(position(a1), 5);
    // A stays, but no ancestor row may still point to it once everything below it is gone.
    EXPECT_EQ(db->Integer("select count(*) from Ancestor where AncestorId = " + std::to_string(a)), 0);

    // The same object again, now without keepObject: this time its own row and its properties go
    // as well.
    ASSERT_EQ(Delete(a, FALSE, FALSE, &deleted), S_OK);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(Exists(a));
    EXPECT_EQ(db->Integer("select count(*) from Edge where Id = " + std::to_string(a)
                          + " or ParentId = " + std::to_string(a)),
              0);

    const std::int64_t item = Item(allMedia, L"/m/x.mp3");
    // The id of a property row is a valid Edge id but not an object, so deleting by it must be
    // refused.
    const std::int64_t title = db->Integer("select Id from Edge where ParentId = " + std::to_string(item));
    EXPECT_EQ(Delete(title, FALSE, FALSE, &deleted), STORE_E_NO_SUCH_OBJECT);
    // An id of -1 is accepted and succeeds, unlike the property id above.
    EXPECT_EQ(Delete(-1, FALSE, FALSE, &deleted), S_OK);
}

TEST_F(SubtreeTest, BlacklistingSkipsTheLibrarysOwnPictures)
{
    std::vector<std::unique_ptr<MediaElement>> pictures;
    // The path is built from the store's own image folder, which is what sets it apart from
    // poster.jpg with the same flag.
    const std::wstring ownPicture = store->GetImageFolder() + L"11/art.jpg";
    pictures.push_back(MakeElement(L"res", ownPicture, {}, 16));
    pictures.push_back(MakeElement(L"res", L"/m/poster.jpg", {}, 16));
    const std::int64_t movie = Item(allMedia, L"/m/movie.avi", L"object.item.videoItem", std::move(pictures));
    const std::int64_t listed = Item(allMedia, L"/m/listed.mp3");
    // Already on the blacklist before its object is deleted. The path must still appear there
    // once.
    ASSERT_EQ(store->AddToBlacklist(L"/m/listed.mp3"), S_OK);

    BOOL deleted = FALSE;
    ASSERT_EQ(Delete(movie, FALSE, TRUE, &deleted), S_OK);
    ASSERT_EQ(Delete(listed, FALSE, TRUE, &deleted), S_OK);
    // From the movie come its file and the poster but not the library's own picture.
    EXPECT_EQ(db->Texts("select Path from Blacklist order by Path"),
              (std::vector<std::string>{"/m/listed.mp3", "/m/movie.avi", "/m/poster.jpg"}));
}

TEST_F(SubtreeTest, RemovingUnderAPathTakesEveryLevelButNotItsNeighbours)
{
    const std::int64_t a = Folder(allMedia, L"/music/A");
    const std::int64_t one = Item(a, L"/music/A/1.mp3");
    // Its parent is allMedia and not A, so it can be found only by its path and not by walking
    // down the tree.
    const std::int64_t two = Item(allMedia, L"/music/A/x/y/2.mp3");
    // "/music/AB" begins with the text "/music/A" but is another folder. The match has to end at a
    // separator.
    const std::int64_t neighbour = Item(allMedia, L"/music/AB/3.mp3");
    // Paths are compared with regard to case, so "/music/a" is a different folder and stays.
    const std::int64_t folderCase = Item(allMedia, L"/music/a/4.mp3");
    const std::int64_t updateId = UpdateIdOf(allMedia);

    // The trailing slash must not spare the folder object, whose resource is stored as "/music/A".
    ASSERT_EQ(store->RemoveObjectsUnderPath(L"/music/A/"), S_OK);
    EXPECT_FALSE(Exists(a));
    EXPECT_FALSE(Exists(one));
    EXPECT_FALSE(Exists(two));
    EXPECT_TRUE(Exists(neighbour));
    EXPECT_TRUE(Exists(folderCase));
    EXPECT_GT(UpdateIdOf(allMedia), updateId);
}

TEST_F(SubtreeTest, AMovedFolderTakesItsObjectsAlong)
{
    const std::int64_t music = Folder(allMedia, L"/music");
    const std::int64_t a = Folder(music, L"/music/A");
    std::vector<std::unique_ptr<MediaElement>> art;
    art.push_back(MakeElement(L"upnp:albumArtURI", L"/music/A/cover.jpg"));
    const std::int64_t x = Item(a, L"/music/A/x.mp3", L"object.item.audioItem", std::move(art));
    const std::int64_t ab = Folder(music, L"/music/AB");
    const std::int64_t y = Item(ab, L"/music/AB/y.mp3");
    const std::int64_t updateId = UpdateIdOf(music);

    // The new path is given with a trailing slash and stored without it. The last argument becomes
    // the title of the folder's object.
    ASSERT_EQ(store->RenameObjectPath(L"/music/A", L"/music/B/", L"B"), S_OK);
    EXPECT_EQ(ResourcesOf(a), std::vector<std::string>{"/music/B"});
    EXPECT_EQ(TitleOf(a), "B");
    EXPECT_EQ(ResourcesOf(x), std::vector<std::string>{"/music/B/x.mp3"});
    // Album art paths inside the folder are rewritten like resources, or the art would point to
    // the old place.
    EXPECT_EQ(ValueOf(x, "upnp:albumArtURI"), "/music/B/cover.jpg");
    EXPECT_EQ(ResourcesOf(ab), std::vector<std::string>{"/music/AB"});
    EXPECT_EQ(ResourcesOf(y), std::vector<std::string>{"/music/AB/y.mp3"});
    EXPECT_GT(UpdateIdOf(music), updateId);
    EXPECT_TRUE(Indexed(L"/music/B/x.mp3"));
    std::int64_t found = -1;
    // S_OK means not found. The old path no longer leads to an object, and the new one leads to
    // the same object as before.
    EXPECT_EQ(store->FindObjectByValue(L"/music/A/x.mp3", &found, nullptr), S_OK);
    EXPECT_EQ(store->FindObjectByValue(L"/music/B/x.mp3", &found, nullptr), S_FALSE);
    EXPECT_EQ(found, x);

    // A folder without an object of its own: its files are found below it.
    const std::int64_t z = Item(music, L"/music/C/z.mp3");
    const std::int64_t w = Item(music, L"/music/C/sub/w.mp3");
    // No object stands for /music/C, so there is none to take the title D. The files below must
    // keep their own titles.
    ASSERT_EQ(store->RenameObjectPath(L"/music/C", L"/music/D", L"D"), S_OK);
    EXPECT_EQ(ResourcesOf(z), std::vector<std::string>{"/music/D/z.mp3"});
    EXPECT_EQ(ResourcesOf(w), std::vector<std::string>{"/music/D/sub/w.mp3"});
    EXPECT_EQ(TitleOf(z), "z.mp3");

    const std::string before = Counts();
    // A path that nothing uses is no error: the call succeeds and the counts stay the same.
    EXPECT_EQ(store->RenameObjectPath(L"/nowhere", L"/else", L"else"), S_OK);
    EXPECT_EQ(Counts(), before);
}

TEST_F(SubtreeTest, MovedPathValuesFollowTheirFolder)
{
    const std::int64_t a = Item(allMedia, L"/old/a.mp3");
    const std::int64_t b = Item(allMedia, L"/old/sub/b.mp3");
    const std::int64_t c = Item(allMedia, L"/oldx/c.mp3");
    // Unlike RenameObjectPath this takes no title. The values change from /old/sub/b.mp3 to
    // /new/sub/b.mp3, while /oldx is left alone.
    ASSERT_EQ(store->ReplacePathValue(L"/old", L"/new"), S_OK);
    EXPECT_EQ(ResourcesOf(a), std::vector<std::string>{"/new/a.mp3"});
    EXPECT_EQ(ResourcesOf(b), std::vector<std::string>{"/new/sub/b.mp3"});
    EXPECT_EQ(ResourcesOf(c), std::vector<std::string>{"/oldx/c.mp3"});
    EXPECT_EQ(TitleOf(a), "a.mp3");
    EXPECT_TRUE(Indexed(L"/new/sub/b.mp3"));

    // The path may also be that of a single file, which is then replaced as a whole.
    ASSERT_EQ(store->ReplacePathValue(L"/new/a.mp3", L"/elsewhere/A.mp3"), S_OK);
    EXPECT_EQ(ResourcesOf(a), std::vector<std::string>{"/elsewhere/A.mp3"});
}

TEST_F(SubtreeTest, MovedScanFoldersKeepTheirNeighboursAndRaiseTheCounter)
{
    for (const wchar_t* path : {L"/music/A", L"/music/A/Live", L"/music/AB", L"/other"})
        AddScanFolder(path);
    // Read after the folders were added, so the checks below see only what the renames do.
    const DWORD counter = ScanFolderCounter();

    // Moves the scan folder and the one nested in it, so /music/A/Live becomes /music/B/Live.
    ASSERT_EQ(store->RenameScanPath(L"/music/A/", L"/music/B"), S_OK);
    EXPECT_EQ(db->Texts("select Path from MediaScan order by Path"),
              (std::vector<std::string>{"/music/AB", "/music/B", "/music/B/Live", "/other"}));
    // Two rows changed but the counter rises by one: it counts the rename, not the rows.
    EXPECT_EQ(ScanFolderCounter(), counter + 1);

    // The stored path is /music/B, so the lower-case spelling matches nothing. The call succeeds,
    // but the counter must not move.
    ASSERT_EQ(store->RenameScanPath(L"/music/b", L"/music/C"), S_OK);
    EXPECT_EQ(ScanFolderCounter(), counter + 1);
    // Both paths have to be absolute. One call fails on the old path and the other on the new one.
    EXPECT_EQ(store->RenameScanPath(L"music/B", L"/music/C"), E_INVALIDARG);
    EXPECT_EQ(store->RenameScanPath(L"/music/B", L"C"), E_INVALIDARG);
    // The pattern matches /music/B and /music/B/Live, so neither the unmatched rename nor the
    // refused ones touched them.
    EXPECT_EQ(db->Integer("select count(*) from MediaScan where Path like '/music/B%'"), 2);
}

}
