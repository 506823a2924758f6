// Renewing folder and category pictures from the dirty list (the category containers
// are the ones the import files the songs under): what is chosen, what is written and
// kept, how marks survive errors and other processes, and serving the result.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/ImageEncoderClsid.h"
#include "common/MediaFileTypes.h"
#include "common/ProductKeyValues.h"
#include "common/TraceLog.h"
#include "common/TraceLogReader.h"
#include "medialib/art/ArtTestHelpers.h"
#include "medialib/art/FolderArt.h"
#include "medialib/didl/IdString.h"
#include "medialib/metadata/AlbumArt.h"
#include "medialib/metadata/FolderArtComposer.h"
#include "medialib/metadata/ResourceInfo.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/import/CategoryWriter.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/gfx/Bitmap.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"

using library_test::Import;
using library_test::Property;

namespace {

// Marks the containers of the given ids dirty in the library of the given folder.
const test_support::ChildBody kMarkDirty("mark-thumb-dirty", [](const test_support::ChildArguments& folderAndIds) {
    // The first argument names the library's folder and the rest are container ids. The child
    // opens a store of its own on the same MediaLibrary.db, so its marks reach the file through a
    // connection the test's store knows nothing about.
    std::unique_ptr<MediaStore> store;
    if (folderAndIds.empty() || FAILED(MediaStore::Create(&store))
        || FAILED(store->Open(Utf8ToWide(folderAndIds[0] + "/MediaLibrary.db"), Utf8ToWide(folderAndIds[0] + "/"), 1033,
                              5000, false)))
        return ChildFailed;
    // Starts at 1 because entry 0 is the folder. With a folder and no ids the body marks nothing
    // and still reports ChildOk.
    for (std::size_t at = 1; at < folderAndIds.size(); ++at) {
        // std::stoll throws on text that is not a number, so callers pass ids made by Id(). Marks
        // set before a failing id stay in the library.
        if (FAILED(store->MarkThumbDirty(std::stoll(folderAndIds[at]))))
            return ChildFailed;
    }
    return ChildOk;
});

// The store points the process's image cache at its own folder, but a thread keeps the
// cache it opened first: each step runs on a thread of its own, as the media server's
// request threads do, so that it opens this test's cache.
template <typename Step>
auto OnFreshThread(Step step)
{
    // The step must return a value, of a type that can be default-constructed and assigned. The
    // join comes before the return, so locals the step captured by reference are still alive and
    // the result is complete when read.
    decltype(step()) result{};
    std::thread([&] { result = step(); }).join();
    return result;
}

// A JPEG of random pixels: it keeps the composite from compressing to almost nothing.
bool WriteNoisePicture(const std::string& path, int width, int height, unsigned seed)
{
    // Callers may name a picture in a folder that does not exist yet. A folder that is already
    // there is no error.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::unique_ptr<Bitmap> bitmap;
    if (FAILED(Bitmap::Create(width, height, PixelFormat32bppARGB, &bitmap)))
        return false;
    BitmapData data;
    if (FAILED(bitmap->LockBits(nullptr, ImageLockModeWrite, PixelFormat32bppARGB, &data)))
        return false;
    // The loop below indexes the buffer as width * height consecutive pixels and does not look at
    // the stride, so it relies on rows that follow each other without padding.
    auto* pixels = static_cast<std::uint32_t*>(data.Scan0);
    // Each seed gives its own sequence: seed 1 starts at 2654435762. The arithmetic is unsigned
    // and wraps at 32 bits, so the same seed repeats the same pixels.
    std::uint32_t state = seed * 2654435761u + 1;
    for (int i = 0; i < width * height; ++i) {
        state = state * 1664525u + 1013904223u;
        // The shift drops the low 8 bits, the least random ones of such a generator, and clears
        // the top byte, which the mask then fills with full alpha. The remaining 24 bits become
        // red, green and blue.
        pixels[i] = 0xFF000000u | (state >> 8);
    }
    // The && chain keeps the order: the bits are unlocked first, then the encoder is looked up,
    // and the bitmap is saved last. The lookup reports success as a number of zero or more, not as
    // an HRESULT.
    CLSID jpeg{};
    return SUCCEEDED(bitmap->UnlockBits(&data)) && GetImageEncoderClsid(L"image/jpeg", &jpeg) >= 0
        && SUCCEEDED(bitmap->Save(Utf8ToWide(path), jpeg));
}

// Gives each test a library in its own temporary folder, reached in two ways: store_ is the code
// under test, and db_ is a direct SQL connection to the same file for checking rows and injecting
// changes. Tests fill the library with Folder, Image and Song, mark containers, call Build, then
// compare the res elements, ThumbGen rows and remaining marks.
class FolderArtRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
        // A fatal failure here makes gtest skip the test body, so tests may use store_ without
        // checking it. db_ opens the library file in the same folder and therefore comes second.
        ASSERT_EQ(store_test::OpenStore(data_, &store_), S_OK);
        db_ = std::make_unique<store_test::LibraryDatabase>(data_.File("MediaLibrary.db"));
    }
    // The hook is set through a free function and outlives the fixture. A test's hook captures
    // that test's locals by reference, so leaving it set would let a later run call into dead
    // variables.
    void TearDown() override { SetFolderArtRunHook({}); }

    HRESULT Build()
    {
        return OnFreshThread([&] { return store_->BuildFolderArt(); });
    }
    std::string Media(const std::string& relative) const { return data_.Path() + "/media/" + relative; }
    std::string Picture(const std::string& relative)
    {
        // The seed rises with every picture, so no two pictures of a test share their noise, even
        // when the same path is written again.
        const std::string path = Media(relative);
        EXPECT_TRUE(WriteNoisePicture(path, 120, 90, ++seed_));
        return path;
    }
    std::int64_t Folder(const std::string& relative)
    {
        // Creates the directory on disk as well as the container in the library. The id stays -1
        // when the store fails, and the test goes on with a recorded failure.
        const std::string path = Media(relative);
        std::filesystem::create_directories(path);
        std::int64_t id = -1;
        EXPECT_EQ(store_->GetOrCreateFolderObject(Utf8ToWide(path), FALSE, &id), S_OK);
        return id;
    }
    std::int64_t Image(std::int64_t folder, const std::string& relative)
    {
        // The folder id alone decides the parent; the relative path only says where the file lies
        // and what the title is. The two need not match.
        return Import(*store_, folder, false, L"object.item.imageItem",
                      {{L"dc:title", Utf8ToWide(relative)}, {L"res", Utf8ToWide(Picture(relative))}});
    }
    std::int64_t Song(std::int64_t parent, const std::wstring& genre, const std::wstring& artist,
                      const std::string& art)
    {
        // The picture comes from upnp:albumArtURI, while res names the same song.mp3 for every
        // song. The genre decides which category container the import files the song under.
        return Import(*store_, parent, false, L"object.item.audioItem.musicTrack",
                      {{L"dc:title", L"Song"},
                       {L"upnp:genre", genre},
                       {L"upnp:artist", artist},
                       {L"upnp:albumArtURI", Utf8ToWide(art)},
                       {L"res", Utf8ToWide(Media("song.mp3"))}});
    }
    // The music genre container that the import filed the songs of that genre under.
    std::int64_t Genre(const std::wstring& title)
    {
        CategoryValue value;
        value.text = title;
        std::int64_t id = -1;
        // S_FALSE means the container was already there. Call this only after a song of that genre
        // was imported, or the lookup creates the container and the expectation fails.
        EXPECT_EQ(store_->FindOrCreateCategoryContainer(CategoryMusicGenre, false, false, value, &id), S_FALSE);
        return id;
    }
    std::string Id(std::int64_t id) const { return std::to_string(id); }

    std::vector<std::string> GeneratedRes(std::int64_t id)
    {
        // An element's text hangs one level below it: er is the res element, ev its child with
        // NameId -1, and ev.ValueId leads to the text. The test on bit 16 of Flags leaves out
        // ordinary res elements. A cover set as generated carries that bit too, not just a
        // composite.
        return db_->Texts("select v.Value from Edge as er, Edge as ev, Value as v, Name as n where er.ParentId = "
                          + Id(id)
                          + " and n.Id = er.NameId and n.Name = 'res' and (er.Flags & 16) = 16 and ev.ParentId = er.Id "
                            "and ev.NameId = -1 and v.Id = ev.ValueId");
    }
    std::vector<std::int64_t> Recorded(std::int64_t id)
    {
        // A ThumbGen row ties a container (Id) to one picture element used in its composite
        // (IdRes), so the number of rows is the number of prints.
        return db_->Integers("select IdRes from ThumbGen where Id = " + Id(id) + " order by IdRes");
    }
    std::vector<std::int64_t> Marked() { return db_->Integers("select Id from ThumbDirty order by Id"); }
    static bool Cached(const std::string& path)
    {
        // A lookup on the calling thread could ask a cache opened for an earlier test. S_FALSE is
        // the answer for an entry that is present.
        return OnFreshThread([&] {
            std::int64_t time = 0;
            DWORD size = 0;
            return ImageCache::ForCurrentThread()->GetEntryInfo(Utf8ToWide(path), &time, &size) == S_FALSE;
        });
    }
    std::string CategoryComposite(int kind, const std::wstring& title)
    {
        std::wstring path;
        // Asks the product's own path builder, so the tests do not repeat its naming rules.
        EXPECT_TRUE(FolderArt::BuildArtPath(store_->GetImageFolder(), kind, title, nullptr, false, path));
        return art_test::Narrow(path);
    }
    // The artist of the item that owns each recorded picture element.
    std::set<std::string> RecordedArtists(std::int64_t id)
    {
        std::set<std::string> artists;
        for (std::int64_t element : Recorded(id)) {
            // From the recorded element the query goes up to the item that owns it, across to that
            // item's upnp:artist element and down to its text. The set folds repeats: prints by A,
            // A and B give a size of 2.
            artists.insert(
                db_->Text("select v.Value from Edge as er, Edge as et, Edge as ev, Value as v, Name as n where er.Id = "
                          + Id(element)
                          + " and et.ParentId = er.ParentId and n.Id = et.NameId and n.Name = 'upnp:artist' "
                            "and ev.ParentId = et.Id and ev.NameId = -1 and v.Id = ev.ValueId"));
        }
        return artists;
    }

    // Declared first and so destroyed last: db_ and store_ close the library before its folder
    // goes.
    store_test::TemporaryFolder data_;
    std::unique_ptr<MediaStore> store_;
    std::unique_ptr<store_test::LibraryDatabase> db_;
    unsigned seed_ = 0;
};

TEST_F(FolderArtRunTest, FolderGetsACachedCompositeAndLosesItWithItsPictures)
{
    const std::int64_t folder = Folder("holiday");
    const std::int64_t image = Image(folder, "holiday/beach.jpg");
    ASSERT_EQ(store_->MarkThumbDirty(folder), S_OK);
    ASSERT_EQ(Build(), S_OK);
    // A folder's composite is named as if it lay in the folder, but that path serves as the key of
    // the cache entry. The checks below want it cached and absent from the disk.
    const std::string composite = Media("holiday") + "/folder.png";
    EXPECT_EQ(GeneratedRes(folder), std::vector<std::string>{composite});
    EXPECT_TRUE(Cached(composite));
    EXPECT_FALSE(art_test::Exists(composite));
    EXPECT_EQ(Recorded(folder).size(), 1u);
    EXPECT_EQ(Marked(), std::vector<std::int64_t>{});

    // The picture's res element is removed by plain SQL, past the store. The folder's mark
    // expected next must therefore come from the database itself.
    ASSERT_EQ(db_->Exec("delete from Edge where ParentId = " + Id(image)
                        + " and NameId = (select Id from Name "
                          "where Name = 'res')"),
              SQLITE_OK);
    EXPECT_EQ(Marked(), std::vector<std::int64_t>{folder});
    // With no picture left, the run has to take back all three results of the first one: the res
    // element, the cache entry and the ThumbGen row.
    ASSERT_EQ(Build(), S_OK);
    EXPECT_EQ(GeneratedRes(folder), std::vector<std::string>{});
    EXPECT_FALSE(Cached(composite));
    EXPECT_EQ(Recorded(folder), std::vector<std::int64_t>{});
    EXPECT_EQ(Marked(), std::vector<std::int64_t>{});
}

TEST_F(FolderArtRunTest, ChosenCoversStayAndRepeatedPicturesCountOnce)
{
    struct Case {
        const char* name;
        std::string cover;
        int songsSharingArt;
        std::vector<std::string> res;
        size_t recorded;
    };
    const std::string cover = Picture("covered/cover.jpg");
    // In the first case the folder also holds photo.jpg, yet the cover stays and nothing is
    // recorded, so no composite was made. In the second, two songs name one art file, which yields
    // a composite of a single print.
    const std::vector<Case> cases = {
        {"a generated .jpg is a cover", cover, 0, {cover}, 0},
        {"one album's art twice is one print", "", 2, {Media("shared") + "/folder.png"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t folder = Folder(c.cover.empty() ? "shared" : "covered");
        if (!c.cover.empty()) {
            Image(folder, "covered/photo.jpg");
            ResourceInfo art;
            art.path = Utf8ToWide(c.cover);
            art.protocolInfo = L"http-get:*:image/jpeg:*";
            // The last argument stores the cover as generated, so it carries the same flag as a
            // composite. The run must tell the two apart in another way and leave this one alone.
            ASSERT_EQ(AlbumArt::SetAlbumArtUri(store_.get(), nullptr, folder, art, true), S_OK);
        }
        // Written once, outside the loop, so that all songs of the case name the same file.
        const std::string albumArt = Picture("shared/album.jpg");
        for (int i = 0; i < c.songsSharingArt; ++i)
            Song(folder, L"Pop", L"Artist", albumArt);
        ASSERT_EQ(store_->MarkThumbDirty(folder), S_OK);
        ASSERT_EQ(Build(), S_OK);
        EXPECT_EQ(GeneratedRes(folder), c.res);
        EXPECT_EQ(Recorded(folder).size(), c.recorded);
        EXPECT_EQ(Marked(), std::vector<std::int64_t>{});
    }
}

TEST_F(FolderArtRunTest, MusicGenreShowsDifferentArtistsFirst)
{
    struct Case {
        std::wstring genre;
        std::vector<std::wstring> artists;
        size_t prints;
        size_t differentArtists;
    };
    // The first three Rock songs are by A, A and B, so taking songs in order would show two
    // artists; three are expected. Jazz has only two artists, so the third print must repeat A:
    // three prints, two artists.
    const std::vector<Case> cases = {
        {L"Rock", {L"A", L"A", L"B", L"B", L"C", L"D", L"E"}, 3, 3},
        {L"Jazz", {L"A", L"A", L"A", L"B"}, 3, 2},
    };
    const std::int64_t folder = Folder("music");
    for (const Case& c : cases) {
        // The file name uses seed_ before Picture raises it, which keeps names unique across both
        // cases: Rock gets 0.jpg to 6.jpg and Jazz 7.jpg to 10.jpg.
        for (const std::wstring& artist : c.artists)
            Song(folder, c.genre, artist, Picture("music/" + std::to_string(seed_) + ".jpg"));
        const std::int64_t genre = Genre(c.genre);
        ASSERT_EQ(store_->MarkThumbDirty(genre), S_OK);
        ASSERT_EQ(Build(), S_OK);
        EXPECT_EQ(Recorded(genre).size(), c.prints);
        EXPECT_EQ(RecordedArtists(genre).size(), c.differentArtists);
        const std::string composite = CategoryComposite(artMusicGenre, c.genre);
        EXPECT_EQ(GeneratedRes(genre), std::vector<std::string>{composite});
        // Unlike a folder's composite, a category's is a real file in the store's image folder,
        // and it is cached as well.
        EXPECT_TRUE(art_test::Exists(composite));
        EXPECT_TRUE(Cached(composite));
    }
}

TEST_F(FolderArtRunTest, SecondRunWithoutChangesWritesNothing)
{
    // One folder and one genre are used because their composites are kept differently: the first
    // in the cache alone, the second also as a file.
    const std::int64_t folder = Folder("unchanged");
    Image(folder, "unchanged/a.jpg");
    Song(folder, L"Blues", L"X", Picture("unchanged/b.jpg"));
    const std::int64_t genre = Genre(L"Blues");
    for (std::int64_t id : {folder, genre})
        ASSERT_EQ(store_->MarkThumbDirty(id), S_OK);
    ASSERT_EQ(Build(), S_OK);
    const std::string composite = CategoryComposite(artMusicGenre, L"Blues");
    const auto snapshot = [&] {
        struct stat info {};
        ::stat(composite.c_str(), &info);
        std::int64_t folderTime = 0, genreTime = 0;
        // The times come back through the captured references. The step returns a bool because
        // OnFreshThread needs a result to hand back.
        OnFreshThread([&] {
            DWORD size = 0;
            ImageCache* cache = ImageCache::ForCurrentThread();
            return cache->GetEntryInfo(Utf8ToWide(Media("unchanged") + "/folder.png"), &folderTime, &size) == S_FALSE
                && cache->GetEntryInfo(Utf8ToWide(composite), &genreTime, &size) == S_FALSE;
        });
        // The Id and UpdateId columns are included so that an element replaced or touched can show
        // even when its value stayed the same. The file's time goes down to nanoseconds, since
        // both runs may fall within one second.
        std::vector<std::string> state =
            db_->Texts("select Id || ',' || ParentId || ',' || ValueId || ',' || UpdateId || ',' || Flags from Edge "
                       "order by Id");
        for (const std::string& row : db_->Texts("select Id || ',' || IdRes from ThumbGen order by Id, IdRes"))
            state.push_back(row);
        state.push_back(std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec));
        state.push_back(std::to_string(folderTime) + "/" + std::to_string(genreTime));
        return state;
    };
    // Taken before the containers are marked again. Marks live in ThumbDirty, which the snapshot
    // leaves out, so marking alone does not change it.
    const std::vector<std::string> before = snapshot();
    for (std::int64_t id : {folder, genre})
        ASSERT_EQ(store_->MarkThumbDirty(id), S_OK);
    ASSERT_EQ(Build(), S_OK);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(Marked(), std::vector<std::int64_t>{});
}

TEST_F(FolderArtRunTest, AnErrorKeepsTheMarksOfWhatWasNotDone)
{
    std::vector<std::int64_t> folders;
    for (const char* name : {"one", "two", "three"}) {
        folders.push_back(Folder(name));
        Image(folders.back(), std::string(name) + "/picture.jpg");
        ASSERT_EQ(store_->MarkThumbDirty(folders.back()), S_OK);
    }
    // The second container to be written fails.
    ASSERT_EQ(db_->Exec("create trigger FailSecond before insert on ThumbGen "
                        "when (select count(*) from ThumbGen) >= 1 begin select raise(abort, 'injected'); end"),
              SQLITE_OK);
    // Each folder has one picture and so needs one ThumbGen row. The first insert finds the table
    // empty and passes; the next finds one row and is aborted by the trigger.
    const HRESULT hr = Build();
    // Only the upper half of the code is compared: a database error must come back in the 0x8889
    // range, whatever its lower 16 bits.
    EXPECT_EQ(hr & 0xFFFF0000, static_cast<HRESULT>(0x88890000)) << std::hex << hr;
    EXPECT_EQ(db_->Integer("select count(distinct Id) from ThumbGen"), 1);
    // The test does not assume in which order the run takes the containers, so it reads from the
    // table which one was finished.
    const std::int64_t done = db_->Integer("select Id from ThumbGen");
    const std::vector<std::int64_t> marked = Marked();
    // The container whose insert failed keeps its mark, as does the one the run never reached.
    EXPECT_EQ(marked.size(), 2u);
    EXPECT_EQ(std::count(marked.begin(), marked.end(), done), 0);

    ASSERT_EQ(db_->Exec("drop trigger FailSecond"), SQLITE_OK);
    // Nothing is marked again here: the marks kept from the failed run are enough to finish the
    // rest.
    ASSERT_EQ(Build(), S_OK);
    for (std::int64_t folder : folders)
        EXPECT_EQ(Recorded(folder).size(), 1u);
    EXPECT_EQ(Marked(), std::vector<std::int64_t>{});
}

// A run asked to stop (the scanner's queue got a file) ends before its next container;
// what it did not reach keeps its mark for the next run.
TEST_F(FolderArtRunTest, AStoppedRunLeavesTheMarksOfWhatItDidNotReach)
{
    std::vector<std::int64_t> folders;
    for (const char* name : {"first", "second", "third"}) {
        folders.push_back(Folder(name));
        Image(folders.back(), std::string(name) + "/picture.jpg");
        ASSERT_EQ(store_->MarkThumbDirty(folders.back()), S_OK);
    }
    // The import marked the folders' parents and categories as well.
    const std::size_t marked = Marked().size();
    // A lower bound, because the number of extra marks depends on what the import touched. Later
    // checks count from this number.
    ASSERT_GE(marked, folders.size());
    int asked = 0;
    // The run asks before each container. The first answer is no, so one container is done; the
    // second is yes, so the run ends with S_FALSE. With 3 marks at the start, 2 would remain.
    EXPECT_EQ(OnFreshThread([&] { return store_->BuildFolderArt([&] { return ++asked == 2; }); }), S_FALSE);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Marked().size(), marked - 1);

    ASSERT_EQ(Build(), S_OK);
    for (std::int64_t folder : folders)
        EXPECT_EQ(Recorded(folder).size(), 1u);
    EXPECT_EQ(Marked(), std::vector<std::int64_t>{});
}

TEST_F(FolderArtRunTest, MarksAddedByAnotherProcessDuringARunSurvive)
{
    const std::int64_t first = Folder("first");
    const std::int64_t second = Folder("second");
    const std::int64_t later = Folder("later");
    for (std::int64_t folder : {first, second}) {
        Image(folder, Id(folder) + ".jpg");
        ASSERT_EQ(store_->MarkThumbDirty(folder), S_OK);
    }
    // Removes any mark left from creating the folder, so that one found at the end can only come
    // from the child process.
    ASSERT_EQ(db_->Exec("delete from ThumbDirty where Id = " + Id(later)), SQLITE_OK);
    std::vector<std::int64_t> seen;
    int childResult = -1;
    SetFolderArtRunHook([&](std::int64_t container) {
        seen.push_back(container);
        // The hook's second call comes when the first container is finished and its mark is
        // already dealt with, while the run is still going.
        if (seen.size() != 2)
            return;
        // Another process marks the container just done and one outside the run.
        childResult = kMarkDirty.Run({data_.Path(), Id(seen.front()), Id(later)});
    });
    // The hook runs on Build's thread. That thread is joined before Build returns, so seen and
    // childResult can be read without a lock.
    ASSERT_EQ(Build(), S_OK);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(childResult, ChildOk);
    // The first container was marked again after it was done, so the run may not clear marks
    // wholesale at its end. The other was marked after the run had started and must wait for the
    // next one. Sorted because Marked returns ids in ascending order.
    std::vector<std::int64_t> expected = {seen.front(), later};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Marked(), expected);
}

TEST_F(FolderArtRunTest, CompositeThatCannotBeWrittenChangesNothing)
{
    folder_test::IsolatedFolders isolated;
    // The process id keeps this test's log apart from that of another test process running at the
    // same time.
    const std::wstring program = L"LumaroFolderArtTest" + std::to_wstring(::getpid());
    const std::int64_t folder = Folder("blues");
    Song(folder, L"Delta", L"A", Picture("blues/a.jpg"));
    const std::int64_t genre = Genre(L"Delta");
    ASSERT_EQ(store_->MarkThumbDirty(genre), S_OK);
    ASSERT_EQ(Build(), S_OK);
    const std::string composite = CategoryComposite(artMusicGenre, L"Delta");
    const std::vector<std::uint8_t> oldPicture = test_support::ReadBytes(composite);
    const std::vector<std::int64_t> oldRecorded = Recorded(genre);
    ASSERT_EQ(oldRecorded.size(), 1u);

    // A second song gives the genre a new print, so a successful run would have to change both the
    // file and the record.
    Song(folder, L"Delta", L"B", Picture("blues/b.jpg"));
    // Only the genre's composite is a file; the folder's would go to the cache alone.
    ASSERT_EQ(db_->Exec("delete from ThumbDirty"), SQLITE_OK);
    ASSERT_EQ(store_->MarkThumbDirty(genre), S_OK);
    // No file may grow past 4 KB: the log line fits, the composite does not.
    const int result = RunChild([&] {
        if (settings_test::WriteDword(HKEY_LOCAL_MACHINE, (program + L"Log").c_str(), 1) != ERROR_SUCCESS)
            return ChildFailed;
        StartTracing(program);
        // By default this signal ends a process that writes past its file size limit. Ignored, it
        // lets the write fail with an error the code under test can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Both the soft and the hard limit are lowered, and an ordinary process cannot raise the
        // hard one again. That is why this happens in a child: the test process must still write
        // the composite afterwards.
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return ChildFailed;
        // The run as a whole still succeeds: a composite that cannot be stored is logged and its
        // container stays marked.
        return store_->BuildFolderArt() == S_OK ? ChildOk : ChildFailed;
    });
    EXPECT_EQ(result, ChildOk);
    // The old file must be intact byte for byte, not cut short at the limit, and the record and
    // res element must still describe it.
    EXPECT_EQ(test_support::ReadBytes(composite), oldPicture);
    EXPECT_EQ(Recorded(genre), oldRecorded);
    EXPECT_EQ(GeneratedRes(genre), std::vector<std::string>{composite});
    EXPECT_EQ(Marked(), std::vector<std::int64_t>{genre});
    TraceLogReader log;
    ASSERT_TRUE(log.Open(program.c_str()));
    bool logged = false;
    TraceLogEntry entry;
    while (log.ReadEntry(&entry))
        logged = logged || (entry.isError && entry.text.find(L"Folder art could not be stored") != std::wstring::npos);
    EXPECT_TRUE(logged);

    // The limit ended with the child, so the mark it left behind now leads to a composite of both
    // songs' pictures.
    ASSERT_EQ(Build(), S_OK);
    EXPECT_EQ(Recorded(genre).size(), 2u);
    EXPECT_NE(test_support::ReadBytes(composite), oldPicture);
    EXPECT_EQ(Marked(), std::vector<std::int64_t>{});
}

TEST_F(FolderArtRunTest, FolderCompositeIsServedFromTheImageCache)
{
    const std::int64_t folder = Folder("served");
    Image(folder, "served/a.jpg");
    ASSERT_EQ(store_->SetSharingMode(folder, TRUE), S_OK);
    ASSERT_EQ(store_->MarkThumbDirty(folder), S_OK);
    ASSERT_EQ(Build(), S_OK);
    // Uses the same flag test as GeneratedRes but fetches the element's id, because that id, not
    // the file path, identifies the picture in the URL.
    const std::int64_t element =
        db_->Integer("select er.Id from Edge as er, Name as n where er.ParentId = " + Id(folder)
                     + " and n.Id = er.NameId and n.Name = 'res' and (er.Flags & 16) = 16");
    IdString url;
    ASSERT_EQ(MediaStore::MakeResourceUrl(Utf8ToWide(Media("served") + "/folder.png"), element, ServerAddress{}, &url),
              S_OK);
    const std::wstring text = url.GetText();
    // Cuts off the server part, which depends on the address passed in. For element 42 the rest is
    // /R42.png, the extension coming from the composite's path. Without "/R" in the text, substr
    // throws and the test fails.
    const std::string path = art_test::Narrow(text.substr(text.find(L"/R")));
    EXPECT_EQ(path, "/R" + Id(element) + ".png");
    std::wstring file;
    ComPtr<IStream> stream;
    std::string mime;
    // Runs on a fresh thread so that the request reads this test's cache. The composite has no
    // file on disk, so its content has to arrive as a stream.
    ASSERT_EQ(OnFreshThread([&] { return store_->GetResource(path, &file, stream.GetAddressOf(), &mime); }), S_OK);
    EXPECT_EQ(mime, "image/png");
    ASSERT_TRUE(stream);
    std::unique_ptr<Bitmap> picture;
    ASSERT_EQ(Bitmap::FromStream(stream.Get(), &picture), S_OK);
    EXPECT_EQ(picture->GetWidth(), kFolderArtSide);
    EXPECT_EQ(picture->GetHeight(), kFolderArtSide);
}

} // namespace
