/*
 * Drives the real scanner program through its file queue and checks the library it leaves: which
 * files get objects, when a file is read again, and what renames, deletes and playlists do to
 * objects already there. A test first changes the disk, then gives Run the matching list of Entry
 * changes, and reads the results through the fixture's store after the scanner has ended. Several
 * runs in one test share one library, so ids and write times can be compared from run to run.
 * Where the scanner's decision hangs on a file's age, the test sets the write time itself instead
 * of relying on the clock.
 */
#include <gtest/gtest.h>

#include "LumaroMediaScan/ScanImportHelpers.h"
#include "idl/MediaScanPathType.h"
#include "platform/text/Utf.h"
#include "support/FileHolder.h"
#include "support/MediaTools.h"
#include "support/ScannerLauncher.h"
#include "support/TemporaryFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace scan_test;
using test_support::ScannerLauncher;
using test_support::TemporaryFolder;
namespace fs = std::filesystem;

struct Entry {
    // For a rename this is the old path, which no longer exists when the scanner runs.
    std::string path;
    FileChangeType change;
    // Filled in for renames; the folder and file requests pass "" here just to reach the next
    // field.
    std::string newPath = {};
    // The default stands for a change seen by monitoring. Entries with fctImport give
    // FileQueueRequest instead, and the blacklist test relies on that combination to bring a
    // listed file in.
    LONG type = FileQueueMonitorChange;
};

// The real scanner over a temporary library; this process sets the scan folders and
// reads the results through its own store.
class ScannerImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(LUMARO_SOURCE_DIR "/Suffixes.xml", launcher_.InstallFolder() + "Suffixes.xml");
        store_ = OpenLibrary(launcher_.WideDataFolder());
        ASSERT_NE(store_, nullptr);
    }

    // A scan folder of the kind, made under the media folder; its path.
    std::string ScanFolder(const std::string& name, int kind)
    {
        const std::string path = media_.File(name);
        fs::create_directories(path);
        AddScanFolder(*store_, Utf8ToWide(path), kind);
        return path;
    }

    // A copy of one tagged MP3 made once per test.
    void Song(const std::string& path)
    {
        // The encoder runs at the first call and later calls copy its file, so songs have equal
        // tags unless a test replaces their contents.
        if (song_.empty()) {
            song_ = template_.File("song.mp3");
            ASSERT_TRUE(MakeTaggedMp3(song_, "Tag Title", "Tag Artist"));
        }
        // Callers may name a file in an album folder that does not exist yet.
        fs::create_directories(fs::path(path).parent_path());
        // The copy's write time is the time of copying, so a test that needs a fixed one must call
        // SetWriteTime after this.
        fs::copy_file(song_, path, fs::copy_options::overwrite_existing);
    }

    void Run(const std::vector<Entry>& entries)
    {
        launcher_.NewSession();
        // Entries are queued in the given order, and all of them before the scanner starts.
        for (const Entry& entry : entries)
            ASSERT_EQ(
                launcher_.Queue()->Add(Utf8ToWide(entry.path), Utf8ToWide(entry.newPath), entry.change, entry.type),
                S_OK);
        ASSERT_TRUE(launcher_.Start());
        ASSERT_TRUE(launcher_.WaitUntilEmpty());
        // Replaced when the queue is already empty, after which the process must end by itself
        // with code 0. The next Run therefore starts a new process on the same library.
        launcher_.ReplaceSession();
        ASSERT_EQ(launcher_.Wait(), 0);
    }

    std::unique_ptr<MediaObject> Object(const std::string& path) { return ObjectOfPath(*store_, Utf8ToWide(path)); }
    std::int64_t IdOf(const std::string& path)
    {
        const auto object = Object(path);
        // -1 means no object has this path; 0 would not do, since it is the id of the library's
        // root.
        return object ? object->objectId.id : -1;
    }
    std::wstring StoredWriteTime(const std::string& path)
    {
        std::int64_t id = -1;
        std::wstring writeTime;
        // The call's result is ignored. An empty string is what the tests take for no stored time.
        store_->FindObjectAndWriteTimeByValue(Utf8ToWide(path), &id, nullptr, &writeTime);
        // The time is text, and the tests compare it with EXPECT_GT, character by character, so
        // its stored form has to sort in the order of time.
        return writeTime;
    }

    ScannerLauncher launcher_{LUMARO_MEDIASCAN_PROGRAM};
    TemporaryFolder media_{"lumaro-scan-media"};
    TemporaryFolder template_{"lumaro-scan-template"};
    MediaStore* store_ = nullptr;
    std::string song_;
};

void SetWriteTime(const std::string& path, time_t seconds)
{
    // Access and write time both get whole seconds with no nanoseconds, so setting the same value
    // twice gives exactly equal times.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

using test_support::WriteText;

TEST_F(ScannerImportTest, NewFilesGoWhereTheirFolderKindTakesThem)
{
    struct Case {
        const char* folder;
        int kind;
        const char* file;
        // Null when nothing may be imported.
        const wchar_t* className;
    };
    // The mp3 is taken in the mixed folder and refused in the movie folder; the mp4 is refused in
    // the music folder. So the kind of the scan folder decides, not just the suffix.
    const Case cases[] = {
        {"Mixed", msptMixed, "Album/song.mp3", L"object.item.audioItem.musicTrack"},
        {"Movies", msptMovie, "song.mp3", nullptr},
        {"Music", msptMusic, "clip.mp4", nullptr},
        {"Pictures", msptPicture, "photo.jpg", L"object.item.imageItem"},
    };
    std::vector<Entry> entries;
    for (const Case& row : cases) {
        const std::string path = ScanFolder(row.folder, row.kind) + "/" + row.file;
        const std::string extension = fs::path(path).extension();
        if (extension == ".mp3")
            Song(path);
        else if (extension == ".jpg")
            ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=red:s=16x16 -frames:v 1 '" + path + "'"));
        else
            WriteText(path, "not really a video");
        entries.push_back({path, fctNew});
    }
    // One session handles all four folders, so the kind has to be looked up for each file.
    Run(entries);

    for (const Case& row : cases) {
        SCOPED_TRACE(row.file);
        const std::string path = media_.File(row.folder) + "/" + row.file;
        const auto object = Object(path);
        if (!row.className) {
            EXPECT_EQ(object, nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->upnpClass.GetText(), row.className);
        EXPECT_FALSE(object->GetElementValue(L"upnp:lmrtimeadd", L"").empty());
        EXPECT_FALSE(StoredWriteTime(path).empty());
        // For "Album/song.mp3" the parent must be the object of Mixed/Album, a folder that no
        // entry named: importing the file has to create the containers above it.
        EXPECT_EQ(object->parentId.id, IdOf(fs::path(path).parent_path()));
    }
    const auto song = Object(media_.File("Mixed/Album/song.mp3"));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->GetElementValue(L"dc:title", L""), L"Tag Title");
    EXPECT_EQ(song->GetElementValue(L"upnp:artist", L""), L"Tag Artist");
}

TEST_F(ScannerImportTest, ModifyRefreshesOnlyWhenTheFileChanged)
{
    const std::string path = ScanFolder("Mixed", msptMixed) + "/song.mp3";
    Song(path);
    // Fixed before the first import, so that the first Modify below meets the very time that was
    // stored.
    SetWriteTime(path, 1600000000);
    Run({{path, fctNew}});
    const std::int64_t id = IdOf(path);
    ASSERT_NE(id, -1);
    const std::wstring firstTime = StoredWriteTime(path);
    const std::string database = launcher_.DataFolder() + "MediaLibrary.db";
    const EdgeSnapshot before = ReadEdgeSnapshot(database);

    Run({{path, fctModify}});
    // Equal snapshots show that a Modify for an unchanged file left alone what the snapshot
    // covers.
    EXPECT_EQ(ReadEdgeSnapshot(database), before);

    SetWriteTime(path, 1600000100);
    Run({{path, fctModify}});
    // The refresh must update the object in place: a new id would break whatever refers to the old
    // one.
    EXPECT_EQ(IdOf(path), id);
    EXPECT_GT(StoredWriteTime(path), firstTime);
}

// Every start imports the scan folders again: a file whose stored write time is its
// own is not read again unless something the import reads beside it is newer.
TEST_F(ScannerImportTest, FolderImportRereadsOnlyWhatChanged)
{
    const std::string root = ScanFolder("Music", msptMixed);
    const std::string album = root + "/Album";
    // Same artist but another title, so the title alone tells whether a song was read again.
    const std::string retagged = template_.File("retagged.mp3");
    ASSERT_TRUE(MakeTaggedMp3(retagged, "New Title", "Tag Artist"));
    constexpr time_t kFirst = 1600000000;
    constexpr time_t kLater = kFirst + 100;
    struct Case {
        const char* name;
        // Written (with the write time kLater) after the first import, or null.
        const char* companion;
        // Null with a companion set means that the companion is a picture made by ffmpeg, not a
        // text file.
        const char* companionText;
        // Whether the replaced song gets kLater or keeps kFirst.
        bool moveWriteTime;
        // The title expected after the second folder import.
        const wchar_t* title;
    };
    // All four songs get new contents. "same" keeps its time and so its old title; "touched" is
    // 100 seconds newer and is read again; "sidecar" and "cover" keep their time but have a newer
    // companion. The four lie in one folder, so "same" also shows that a companion counts just for
    // the song that shares its name.
    const Case cases[] = {
        {"same", nullptr, nullptr, false, L"Tag Title"},
        {"touched", nullptr, nullptr, true, L"New Title"},
        {"sidecar", "sidecar.mmd", "<media><name>Side Title</name></media>", false, L"Side Title"},
        {"cover", "cover.jpg", nullptr, false, L"New Title"},
    };
    for (const Case& c : cases) {
        const std::string path = album + "/" + c.name + ".mp3";
        Song(path);
        SetWriteTime(path, kFirst);
    }
    Run({{root, fctImport, "", FileQueueRequest}});

    for (const Case& c : cases) {
        const std::string path = album + "/" + c.name + ".mp3";
        ASSERT_EQ(Object(path)->GetElementValue(L"dc:title", L""), L"Tag Title") << c.name;
        fs::copy_file(retagged, path, fs::copy_options::overwrite_existing);
        // Set after the copy, which would otherwise leave the current time and make every song
        // look changed.
        SetWriteTime(path, c.moveWriteTime ? kLater : kFirst);
        if (!c.companion)
            continue;
        const std::string companion = album + "/" + c.companion;
        if (c.companionText)
            WriteText(companion, c.companionText);
        else
            ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=red:s=8x8 -frames:v 1 '" + companion + "'"));
        // The companion must be newer than the song's stored time, kFirst, to cause a new reading.
        SetWriteTime(companion, kLater);
    }
    Run({{root, fctImport, "", FileQueueRequest}});
    for (const Case& c : cases)
        EXPECT_EQ(Object(album + "/" + c.name + ".mp3")->GetElementValue(L"dc:title", L""), c.title) << c.name;
    // The newer picture does more than trigger the reading: it also becomes the song's album art.
    EXPECT_FALSE(Object(album + "/cover.mp3")->GetElementValue(L"upnp:albumArtURI", L"").empty());

    // A New change reads the file whatever its write time.
    Run({{album + "/same.mp3", fctNew}});
    // The file still has the write time kFirst, so the folder import kept the old title and just
    // the New change brings in the new one.
    EXPECT_EQ(Object(album + "/same.mp3")->GetElementValue(L"dc:title", L""), L"New Title");
}

TEST_F(ScannerImportTest, RenamesCarryObjectsAndHidingRemovesThem)
{
    const std::string root = ScanFolder("Mixed", msptMixed);
    const std::string file = root + "/a.mp3";
    const std::string album = root + "/Album";
    Song(file);
    Song(album + "/one.mp3");
    Song(album + "/two.mp3");
    Run({{file, fctNew}, {album + "/one.mp3", fctNew}, {album + "/two.mp3", fctNew}});
    // Ids are noted before the rename, since equal ids afterwards prove that objects were moved,
    // not deleted and made again.
    const std::int64_t fileId = IdOf(file);
    const std::int64_t oneId = IdOf(album + "/one.mp3");
    const std::int64_t twoId = IdOf(album + "/two.mp3");
    const std::int64_t albumId = IdOf(album);
    ASSERT_NE(fileId, -1);
    ASSERT_NE(albumId, -1);

    const std::string renamedFile = root + "/b.mp3";
    const std::string renamedAlbum = root + "/Renamed Album";
    fs::rename(file, renamedFile);
    fs::rename(album, renamedAlbum);
    // The album is queued as one folder rename. Its two songs have no entries of their own, so
    // their paths must follow from the folder's.
    Run({{file, fctRename, renamedFile}, {album, fctRename, renamedAlbum}});
    EXPECT_EQ(IdOf(file), -1);
    EXPECT_EQ(IdOf(renamedFile), fileId);
    EXPECT_EQ(IdOf(renamedAlbum + "/one.mp3"), oneId);
    EXPECT_EQ(IdOf(renamedAlbum + "/two.mp3"), twoId);
    const auto albumObject = Object(renamedAlbum);
    ASSERT_NE(albumObject, nullptr);
    EXPECT_EQ(albumObject->objectId.id, albumId);
    // A folder's title is its name, so it has to change together with the path.
    EXPECT_EQ(albumObject->GetElementValue(L"dc:title", L""), L"Renamed Album");

    // The leading dot makes the file hidden, and a rename to a hidden name has to act as a delete.
    const std::string hidden = root + "/.b.mp3";
    fs::rename(renamedFile, hidden);
    Run({{renamedFile, fctRename, hidden}});
    EXPECT_EQ(IdOf(renamedFile), -1);
    EXPECT_EQ(IdOf(hidden), -1);
    // Looked up by id as well, because the object could have survived under some other path.
    EXPECT_EQ(ObjectById(*store_, fileId), nullptr);
}

TEST_F(ScannerImportTest, DeletesRemoveObjectsAndReferencesIntoTheFolder)
{
    const std::string root = ScanFolder("Mixed", msptMixed);
    const std::string keep = root + "/Keep/k.mp3";
    const std::string file = root + "/a.mp3";
    const std::string gone = root + "/Gone";
    for (const std::string& path : {keep, file, gone + "/one.mp3", gone + "/Sub/two.mp3"})
        Song(path);
    Run({{keep, fctNew}, {file, fctNew}, {gone + "/one.mp3", fctNew}, {gone + "/Sub/two.mp3", fctNew}});
    const std::int64_t keepId = IdOf(keep);
    ASSERT_NE(keepId, -1);
    // An art reference from elsewhere into the folder.
    auto art = std::make_unique<MediaElement>();
    art->name.SetText(L"upnp:albumArtURI");
    // No such file is ever made: the reference is matched by its path text, which lies under the
    // folder to be deleted.
    art->value.SetText(Utf8ToWide(gone + "/cover.jpg"));
    MediaElement* none = nullptr;
    MediaElement* added = art.get();
    // A null old element paired with a new one adds a value, as the next check confirms. The
    // pointer in added is borrowed from art, which must outlive the call.
    ASSERT_EQ(store_->UpdateObject(&keepId, nullptr, true, false, &none, &added, 1), S_OK);
    ASSERT_FALSE(ObjectById(*store_, keepId)->GetElementValue(L"upnp:albumArtURI", L"").empty());

    fs::remove(file);
    fs::remove_all(gone);
    // Just the folder itself is queued, so the objects of its song, its subfolder and the song
    // below that must go with it.
    Run({{file, fctDelete}, {gone, fctDelete}});
    for (const std::string& path : {file, gone, gone + "/one.mp3", gone + "/Sub", gone + "/Sub/two.mp3"})
        EXPECT_EQ(IdOf(path), -1) << path;
    const auto kept = ObjectById(*store_, keepId);
    ASSERT_NE(kept, nullptr);
    // The song outside the folder stays, but its art reference into the folder has to be gone.
    EXPECT_TRUE(kept->GetElementValue(L"upnp:albumArtURI", L"").empty());
}

TEST_F(ScannerImportTest, HiddenOutsideAndBlacklistedFilesStayOut)
{
    const std::string root = ScanFolder("Mixed", msptMixed);
    // A temporary folder that is not registered as a scan folder.
    TemporaryFolder elsewhere{"lumaro-scan-outside"};
    const std::string hidden = root + "/.hidden.mp3";
    const std::string outside = elsewhere.File("out.mp3");
    const std::string listed = root + "/listed.mp3";
    for (const std::string& path : {hidden, outside, listed})
        Song(path);
    ASSERT_EQ(store_->AddToBlacklist(Utf8ToWide(listed)), S_OK);
    // Each file has a different reason to stay out: a hidden name, a place outside the scan
    // folders, and an entry in the blacklist.
    Run({{hidden, fctNew}, {outside, fctNew}, {listed, fctNew}});
    for (const std::string& path : {hidden, outside, listed})
        EXPECT_EQ(IdOf(path), -1) << path;

    // An explicit request for a blacklisted file outweighs the list: the file is imported and its
    // entry is removed, so later changes to it are not refused for that reason.
    Run({{listed, fctImport, "", FileQueueRequest}});
    EXPECT_NE(IdOf(listed), -1);
    // Starts as TRUE, so a call that sets nothing makes the check fail instead of passing by
    // chance.
    BOOL stillListed = TRUE;
    store_->IsBlacklisted(Utf8ToWide(listed), &stillListed);
    EXPECT_FALSE(stillListed);
}

TEST_F(ScannerImportTest, PlaylistsBecomeContainersOfStubsRewrittenOnlyWhenChanged)
{
    const std::string root = ScanFolder("Mixed", msptMixed);
    const std::string list = root + "/list.m3u";
    const std::string url = "http://127.0.0.1:9/stream";
    // The two songs are never created, so the playlist's entries do not depend on the files being
    // there or imported.
    const std::vector<std::string> lines = {root + "/a.mp3", root + "/b.mp3", url};
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    WriteText(list, text);
    SetWriteTime(list, 1600000000);
    const std::string empty = root + "/empty.m3u";
    WriteText(empty, "");
    Run({{list, fctNew}, {empty, fctNew}});
    // A playlist without entries gets no object at all.
    EXPECT_EQ(IdOf(empty), -1);

    const auto playlist = Object(list);
    ASSERT_NE(playlist, nullptr);
    EXPECT_EQ(playlist->upnpClass.GetText(), L"object.container.playlistContainer");
    const auto children = ChildrenOf(*store_, playlist->objectId.id);
    // Fatal on a wrong count, because the children are indexed below. Their order has to be that
    // of the lines.
    ASSERT_EQ(children.size(), 3u);
    std::set<std::int64_t> firstIds;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(children[i]->upnpClass.GetText(), L"object.item.playlistItemStub");
        // A stub keeps the path from its line as its value.
        EXPECT_EQ(children[i]->GetElementValue(L"upnp:lmrstub", L""), Utf8ToWide(lines[i]));
    }
    // A web address becomes an item at once, not a stub, with the address as both title and
    // resource.
    EXPECT_EQ(children[2]->upnpClass.GetText(), L"object.item.videoItem");
    EXPECT_EQ(children[2]->GetElementValue(L"dc:title", L""), Utf8ToWide(url));
    EXPECT_EQ(children[2]->GetElementValue(L"res", L""), Utf8ToWide(url));
    for (const auto& child : children)
        firstIds.insert(child->objectId.id);

    // Imported again unchanged: the same children.
    Run({{list, fctImport, "", FileQueueRequest}});
    std::set<std::int64_t> sameIds;
    for (const auto& child : ChildrenOf(*store_, playlist->objectId.id))
        sameIds.insert(child->objectId.id);
    // Equal ids mean the children were left in place; a rewrite would have given them new ones, as
    // the last part shows.
    EXPECT_EQ(sameIds, firstIds);

    // One line more: every child is written again.
    WriteText(list, text + root + "/c.mp3\n");
    // Moved on by 100 seconds, so that the playlist counts as changed whatever the clock says.
    SetWriteTime(list, 1600000100);
    Run({{list, fctModify}});
    // Read through the container's earlier id, so the playlist object itself has to survive while
    // its children are replaced.
    const auto rewritten = ChildrenOf(*store_, playlist->objectId.id);
    ASSERT_EQ(rewritten.size(), 4u);
    for (const auto& child : rewritten)
        EXPECT_EQ(firstIds.count(child->objectId.id), 0u);
    EXPECT_EQ(rewritten[3]->GetElementValue(L"upnp:lmrstub", L""), Utf8ToWide(root + "/c.mp3"));
}

TEST_F(ScannerImportTest, BusyFilesWaitForTheirModifyAndSpecialFilesDoNothing)
{
    const std::string root = ScanFolder("Mixed", msptMixed);
    const std::string busy = root + "/busy.mp3";
    Song(busy);
    const std::string fifo = root + "/x.mp3";
    // A pipe with a song's name. Opening one for reading normally blocks until a writer appears,
    // so a scanner that tried it would not empty its queue.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    {
        // Holds the song open for writing during the run, as a program still copying it would.
        test_support::FileHolder writer(busy, O_WRONLY);
        ASSERT_TRUE(writer.Started());
        Run({{busy, fctNew}, {fifo, fctNew}, {fifo, fctModify}});
        EXPECT_EQ(IdOf(busy), -1);
        EXPECT_EQ(IdOf(fifo), -1);
        // The writer must be gone before the Modify below, or the file would still count as busy.
        EXPECT_EQ(writer.Release(), 0);
    }
    Run({{busy, fctModify}});
    // The Modify has to import the file although it has no object yet: the New change was used up
    // while the file was busy.
    EXPECT_NE(IdOf(busy), -1);
}

TEST_F(ScannerImportTest, UnreadableFileKeepsItsObjectUntilItIsReallyGone)
{
    const std::string root = ScanFolder("Mixed", msptMixed);
    const std::string path = root + "/loop.mp3";
    Song(path);
    Run({{path, fctNew}});
    const std::int64_t id = IdOf(path);
    ASSERT_NE(id, -1);

    fs::remove(path);
    // A link to itself: reading its attributes fails with an error other than "not found", so the
    // scanner can tell an unreadable file from a missing one.
    fs::create_symlink(path, path);
    Run({{path, fctModify}});
    // The object stays, so a passing read error does not cost the library its entry; the log must
    // name the failure and the path.
    EXPECT_EQ(IdOf(path), id);
    EXPECT_NE(launcher_.LogText().find("Cannot read the attributes of the file"), std::string::npos)
        << launcher_.LogText();
    EXPECT_NE(launcher_.LogText().find(path), std::string::npos);

    fs::remove(path);
    // The same Modify change now finds nothing at the path, and this time the object is removed.
    Run({{path, fctModify}});
    EXPECT_EQ(IdOf(path), -1);
}

} // namespace
