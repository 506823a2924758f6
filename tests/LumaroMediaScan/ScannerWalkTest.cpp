// Folder imports through the real scanner: movie sets, DVD folders, purging, and a
// pause set by another process in the middle of a walk.
#include <gtest/gtest.h>

#include "LumaroMediaScan/HandOnMark.h"
#include "LumaroMediaScan/ScanImportHelpers.h"
#include "idl/MediaScanPathType.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/MonitorFolders.h"
#include "support/ScannerLauncher.h"
#include "support/TemporaryFolder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace scan_test;
using test_support::ScannerLauncher;
using test_support::TemporaryFolder;
namespace fs = std::filesystem;

// Fixture for imports of real folders. The scanner writes the library in its own process, while
// the test reads the same library through store_.
class ScannerWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Suffixes.xml", "MovieSetNumberPatterns.xml"})
            fs::copy_file(std::string(LUMARO_SOURCE_DIR "/") + name, launcher_.InstallFolder() + name);
        // A fatal failure in SetUp keeps the test body from running, so the tests use store_
        // without checking it.
        store_ = OpenLibrary(launcher_.WideDataFolder());
        ASSERT_NE(store_, nullptr);
    }

    // Makes a folder and registers it in the library as a scan folder of the given kind. It queues
    // nothing; that is left to ImportFolder or Queue.
    std::string ScanFolder(const std::string& name, int kind)
    {
        const std::string path = media_.File(name);
        fs::create_directories(path);
        AddScanFolder(*store_, Utf8ToWide(path), kind);
        return path;
    }

    // Copies of one short file made once per test by ffmpeg.
    void Copy(const std::string& model, const std::string& ffmpegInput, const std::string& path)
    {
        // The model name is the cache key: once the file exists, ffmpegInput is ignored. Different
        // content therefore needs a different model name, as titled.mp3 has beside song.mp3.
        const std::string source = template_.File(model);
        if (!fs::exists(source)) {
            ASSERT_TRUE(test_support::RunFfmpeg(ffmpegInput + " '" + source + "'"));
        }
        fs::create_directories(fs::path(path).parent_path());
        // Overwriting lets a test change a file that has already been imported, under the same
        // path.
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
    }
    void Video(const std::string& path)
    {
        // 0.2 seconds at 5 frames a second is a single frame, which keeps the encoding short.
        Copy("film.avi", "-f lavfi -i testsrc=duration=0.2:size=64x48:rate=5 -c:v mpeg4", path);
    }
    void Song(const std::string& path) { Copy("song.mp3", "-f lavfi -i sine=duration=0.2 -c:a libmp3lame", path); }

    void Queue(const std::string& folder)
    {
        ASSERT_EQ(launcher_.Queue()->Add(Utf8ToWide(folder), L"", fctImport, FileQueueRequest), S_OK);
    }

    // One complete import with a session and a process of its own. The entry is queued before the
    // start, and the session is replaced only once the queue is empty, because the idle scanner
    // would otherwise not end. After it returns no scanner is running, so a test can change files
    // and call it again.
    void ImportFolder(const std::string& folder)
    {
        launcher_.NewSession();
        Queue(folder);
        ASSERT_TRUE(launcher_.Start());
        ASSERT_TRUE(launcher_.WaitUntilEmpty());
        launcher_.ReplaceSession();
        ASSERT_EQ(launcher_.Wait(), 0);
    }

    std::unique_ptr<MediaObject> Object(const std::string& path) { return ObjectOfPath(*store_, Utf8ToWide(path)); }

    MediaObjectList OfClass(const std::wstring& className)
    {
        // The class must match exactly, so objects of a derived class are left out. Matches are
        // moved out of the full list, which is then dropped.
        MediaObjectList found;
        for (auto& object : AllObjects(*store_)) {
            if (object->upnpClass.GetText() == className)
                found.push_back(std::move(object));
        }
        return found;
    }

    ScannerLauncher launcher_{LUMARO_MEDIASCAN_PROGRAM};
    TemporaryFolder media_{"lumaro-scan-walk"};
    TemporaryFolder template_{"lumaro-scan-template"};
    MediaStore* store_ = nullptr;
};

using test_support::ReadText;

TEST_F(ScannerWalkTest, NumberedPartsBecomeAMovieSet)
{
    const std::string films = ScanFolder("Films", msptMovie);
    Video(films + "/Alien CD1.avi");
    Video(films + "/Alien CD2.avi");
    Video(films + "/Other.avi");
    ImportFolder(films);
    // The set is named after the text before "CD1", including its trailing space, hence "Alien
    // .m3u". Other.avi has no part number and stays out.
    EXPECT_EQ(ReadText(films + "/Alien .m3u"), "#MOVIESET\nAlien CD1.avi\nAlien CD2.avi\n");
    const MediaObjectList sets = OfClass(L"object.container.movieSet");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(ChildrenOf(*store_, sets[0]->objectId.id).size(), 2u);
    EXPECT_NE(Object(films + "/Other.avi"), nullptr);
}

// A film whose file is unchanged still follows its set: it takes a part number when a
// second part appears beside it and loses it when the other part goes.
TEST_F(ScannerWalkTest, AnUnchangedFilmFollowsItsMovieSet)
{
    const std::string films = ScanFolder("Films", msptMovie);
    const std::string first = films + "/Alien CD1.avi";
    Video(first);
    Video(films + "/Alien CD2.avi");
    ImportFolder(films);
    ASSERT_NE(Object(first), nullptr);
    // The "1" comes from "CD1" in the file name, and is given only while a second part lies beside
    // it.
    EXPECT_EQ(Object(first)->GetElementValue(L"upnp:lmrcdnum", L""), L"1");

    fs::remove(films + "/Alien CD2.avi");
    ImportFolder(films);
    // The default is empty too, so this accepts a missing element as well as an empty one.
    EXPECT_EQ(Object(first)->GetElementValue(L"upnp:lmrcdnum", L""), L"");

    Video(films + "/Alien CD2.avi");
    ImportFolder(films);
    // The first file was not touched between the three imports, so its number can only come back
    // from looking at its neighbours again.
    EXPECT_EQ(Object(first)->GetElementValue(L"upnp:lmrcdnum", L""), L"1");
}

TEST_F(ScannerWalkTest, ADvdFolderIsOneItemAndGoneFilesLeaveTheLibrary)
{
    const std::string films = ScanFolder("Films", msptMovie);
    fs::create_directories(films + "/Film/extra");
    // The content is only zero bytes, so it is the file's name that has to mark the folder as a
    // DVD.
    std::ofstream(films + "/Film/VIDEO_TS.IFO", std::ios::binary) << std::string(4096, '\0');
    Video(films + "/Film/VTS_01_1.avi");
    Video(films + "/Film/extra/x.avi");
    Video(films + "/a.avi");
    Video(films + "/b.avi");
    ImportFolder(films);
    EXPECT_EQ(Object(films + "/Film/VTS_01_1.avi"), nullptr);
    EXPECT_EQ(Object(films + "/Film/extra/x.avi"), nullptr);
    EXPECT_EQ(Object(films + "/Film/extra"), nullptr);
    // The film folder is one movie item.
    std::vector<std::wstring> inFilm;
    // Folders are left out by their class. Path and class are joined in one string, so the single
    // comparison below checks the number of items, the path and the class together.
    for (const auto& object : AllObjects(*store_)) {
        const std::wstring res(object->GetElementValue(L"res", L""));
        if (object->upnpClass.GetText().starts_with(L"object.item") && res.starts_with(Utf8ToWide(films + "/Film")))
            inFilm.push_back(res + L" " + object->upnpClass.GetText());
    }
    EXPECT_EQ(inFilm, std::vector<std::wstring>{Utf8ToWide(films) + L"/Film/VIDEO_TS.IFO object.item.videoItem.movie"});
    // Proves that b.avi was imported, so that its absence after the next import means it was
    // purged.
    ASSERT_NE(Object(films + "/b.avi"), nullptr);

    fs::remove(films + "/b.avi");
    ImportFolder(films);
    EXPECT_EQ(Object(films + "/b.avi"), nullptr);
    EXPECT_NE(Object(films + "/a.avi"), nullptr);
}

// A walk reads the library's files of a folder at once: a file changed on disk, one
// whose object another program removed, one gone and one new are each seen as before,
// and an unchanged file keeps its object.
TEST_F(ScannerWalkTest, ASecondWalkSeesEveryChangeOfAFolder)
{
    // The scan folder is Music, but only its subfolder Album is queued for import.
    const std::string album = ScanFolder("Music", msptMusic) + "/Album";
    for (const char* name : {"a", "b", "c", "d"})
        Song(album + "/" + name + ".mp3");
    ImportFolder(album);
    // Kept from before the second import, to compare the object's id afterwards.
    const std::unique_ptr<MediaObject> unchanged = Object(album + "/a.mp3");
    ASSERT_NE(unchanged, nullptr);
    ASSERT_NE(Object(album + "/c.mp3"), nullptr);

    const std::string changed = album + "/b.mp3";
    Copy("titled.mp3", "-f lavfi -i sine=duration=0.2 -metadata title=Changed -c:a libmp3lame", changed);
    // Moves the time 10 seconds on, so that it differs from the first copy's even if both were
    // written within one tick of the file system's clock.
    fs::last_write_time(changed, fs::last_write_time(changed) + std::chrono::seconds(10));
    {
        // Stands in for the other program: the object goes while c.mp3 stays on disk. The block
        // ends the guard before the next scanner starts.
        TransactionGuard transaction(store_);
        ASSERT_EQ(transaction.Begin(), S_OK);
        ASSERT_EQ(store_->RemoveObjectsUnderPath(Utf8ToWide(album + "/c.mp3")), S_OK);
        ASSERT_EQ(transaction.Commit(), S_OK);
    }
    ASSERT_EQ(Object(album + "/c.mp3"), nullptr);
    fs::remove(album + "/d.mp3");
    Song(album + "/e.mp3");
    ImportFolder(album);

    ASSERT_NE(Object(album + "/a.mp3"), nullptr);
    // The same id shows that the object was kept, not removed and made again under the same path.
    EXPECT_EQ(Object(album + "/a.mp3")->objectId.id, unchanged->objectId.id);
    ASSERT_NE(Object(changed), nullptr);
    EXPECT_EQ(Object(changed)->GetElementValue(L"dc:title", L""), L"Changed");
    // c.mp3 returns because its file is still there, although its date did not change.
    EXPECT_NE(Object(album + "/c.mp3"), nullptr);
    EXPECT_EQ(Object(album + "/d.mp3"), nullptr);
    EXPECT_NE(Object(album + "/e.mp3"), nullptr);
}

TEST_F(ScannerWalkTest, APauseFromAnotherProcessHoldsTheWalkUntilItIsLifted)
{
    const std::string music = ScanFolder("Music", msptMusic);
    constexpr int kFiles = 60;
    // Ten files to a folder: i = 37 gives d3/137.mp3. The walk so has several folders to cross.
    for (int i = 0; i < kFiles; ++i)
        Song(music + "/d" + std::to_string(i / 10) + "/" + std::to_string(100 + i) + ".mp3");
    launcher_.NewSession();
    Queue(music);
    ASSERT_TRUE(launcher_.Start());
    // Pause once the walk has handed some files on.
    FileQueueEntry entry;
    const auto deadline = std::chrono::steady_clock::now() + ScannerLauncher::StuckLimit;
    // An empty filenameCurrent means that no progress is recorded yet. The loop also ends at the
    // deadline, so the assertion after it tells the two cases apart.
    while (std::chrono::steady_clock::now() < deadline
           && !(launcher_.Queue()->GetFirst(launcher_.Session(), &entry) == S_OK && !entry.filenameCurrent.empty()))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(entry.filenameCurrent.empty());
    ASSERT_EQ(launcher_.Queue()->SetImportPaused(TRUE), S_OK);
    // The walk finishes the file in hand, settles its mark and stops before the next
    // one, keeping its entry and progress.
    FileQueueEntry held;
    ASSERT_TRUE(monitor_test::WaitUntil([&] {
        return launcher_.Queue()->GetFirst(launcher_.Session(), &held) == S_OK && held.count == kHandOnSettled;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    FileQueueEntry later;
    ASSERT_EQ(launcher_.Queue()->GetFirst(launcher_.Session(), &later), S_OK);
    // A walk that went on during the second's wait would show another file or another mark here.
    EXPECT_EQ(later.filenameCurrent, held.filenameCurrent);
    EXPECT_EQ(later.count, kHandOnSettled);

    // The same process has to carry on from the entry it held; it is not started again.
    ASSERT_EQ(launcher_.Queue()->SetImportPaused(FALSE), S_OK);
    ASSERT_TRUE(launcher_.WaitUntilEmpty());
    launcher_.ReplaceSession();
    ASSERT_EQ(launcher_.Wait(), 0);
    std::set<std::wstring> paths;
    size_t tracks = 0;
    for (const auto& object : AllObjects(*store_)) {
        if (!object->upnpClass.GetText().starts_with(L"object.item.audioItem"))
            continue;
        ++tracks;
        paths.insert(std::wstring(object->GetElementValue(L"res", L"")));
    }
    // Both numbers are needed: one file imported twice and another missed would still give 60
    // tracks, but only 59 paths.
    EXPECT_EQ(tracks, static_cast<size_t>(kFiles));
    EXPECT_EQ(paths.size(), static_cast<size_t>(kFiles));
}

} // namespace
