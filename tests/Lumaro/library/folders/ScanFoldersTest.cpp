/*
 * Covers drive scans, the list of the folders they find, the check for new fixed drives, and the
 * free functions behind drive questions. The fixture gives the application object two temporary
 * folders as a fixed and an optical drive, and writes scan folders straight into the store where
 * needed. Scans run in the background: ScanDrive returns at once, so tests poll the progress
 * methods before they look at results. A scan folder list is a snapshot that Update merges with
 * the store, telling a recording sink about each step. The drive checks run without the fixture.
 */
#include "FolderTestHelpers.h"

#include "Lumaro/library/folders/DriveChecks.h"
#include "common/FileQueue.h"
#include "common/MediaFileTypes.h"
#include "common/ProductKeyValues.h"
#include "idl/MediaScanPathType.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/com/Bstr.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"
#include "support/FakeMediaHostHooks.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

using namespace folder_tests;

namespace {

namespace fs = std::filesystem;

// Tests the condition before the clock, so it runs at least once even with a limit of zero. The
// steady clock keeps the limit right when the system time is changed, and a slow condition can
// overrun it.
bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Succeeds when the drive's flag in the queue at the given base was already set.
const test_support::ChildBody
    kFixedDriveIsKnown("fixed-drive-is-known", [](const test_support::ChildArguments& baseAndDrive) {
        FileQueuePtr queue;
        // The call reports whether the flags were clear before it set them, so true means that
        // nobody had marked the drive yet, and the child fails. The child sets the flag as well,
        // so a second run on the same queue would succeed regardless.
        BOOL allClear = TRUE;
        if (baseAndDrive.size() != 2 || FAILED(OpenFileQueue(Utf8ToWide(baseAndDrive[0]), &queue))
            || FAILED(queue->TestAndSetFlags(FixedDriveBit(baseAndDrive[1]), &allClear)))
            return ChildFailed;
        return allClear ? ChildFailed : ChildOk;
    });

// Five plain files make a folder no media folder, so the scan lists its media subfolders.
void AddPlainFiles(const std::string& folder)
{
    for (int at = 0; at < 5; ++at)
        std::ofstream(folder + "/notes" + std::to_string(at) + ".txt") << "text";
}

// The smallest folder that passes for a DVD here: a VIDEO_TS folder with its main IFO file, whose
// content is mere text.
void AddVideoTs(const std::string& folder)
{
    fs::create_directories(folder + "/VIDEO_TS");
    std::ofstream(folder + "/VIDEO_TS/VIDEO_TS.IFO") << "ifo";
}

// The hooks are declared before the object that installs their address, and the app after the
// folders it works on, so destruction in reverse order releases the users first.
class ScanFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
        fixed.mountPoint = first.Path();
        fixed.kind = DriveKind::Fixed;
        Drive optical;
        optical.mountPoint = second.Path();
        optical.kind = DriveKind::CdRom;
        // The app gets copies of the drives as they are now; a later change to the member would
        // not reach it.
        ASSERT_EQ(CreateApp(folders.DataFolder(), {fixed, optical}, app), S_OK);
        store = GetMediaStore(kScriptingStoreIndex);
        ASSERT_TRUE(store);
    }

    bool Scanning()
    {
        VARIANT_BOOL scanning = VARIANT_FALSE;
        app->IsScanningDrive(&scanning);
        return scanning != VARIANT_FALSE;
    }

    // Takes a pointer to the interface method, so one helper serves both the drive being scanned
    // and the last folder found.
    std::wstring Progress(HRESULT (ILumaro::*method)(BSTR*))
    {
        Bstr text;
        EXPECT_EQ((app.Get()->*method)(&text), S_OK);
        return std::wstring(text.view());
    }

    // Writes the record straight into the store, past the application object. A type of 0 means
    // none was chosen; a folder with a chosen type stays out of the scan folder list. The
    // additional text holds comma-separated values that begin with genre and album.
    void AddFolder(const std::wstring& path, int autoType, int type = 0, const std::wstring& additional = L"")
    {
        BOOL changed = FALSE;
        ASSERT_EQ(store->SetScanFolder({path, autoType, type, L"%album%", L"", 1, additional}, FALSE, &changed), S_OK);
    }

    ComPtr<ILumaroScanFolderList> List()
    {
        ComPtr<ILumaroScanFolderList> list;
        EXPECT_EQ(app->GetScanFolderList(list.GetAddressOf()), S_OK);
        return list;
    }

    folder_test::IsolatedFolders folders;
    test_support::FakeMediaHostHooks hooks;
    test_support::ScopedMediaHostHooks installed{&hooks};
    test_support::TemporaryFolder first{"lumaro-drive-one"};
    test_support::TemporaryFolder second{"lumaro-drive-two"};
    Drive fixed;
    ComPtr<ILumaro> app;
    // A plain pointer that the fixture does not delete.
    MediaStore* store = nullptr;
};

} // namespace

TEST_F(ScanFoldersTest, DriveScansListTheFoundFoldersInPathOrder)
{
    // One DVD copy made by dvdauthor, two more folders of the same shape.
    const std::string authored = first.Path() + "/Film A";
    fs::create_directories(authored);
    // One second of test picture in the PAL DVD format is enough input for dvdauthor.
    ASSERT_TRUE(test_support::RunFfmpeg("-f lavfi -i testsrc=d=1:s=720x576:r=25 -target pal-dvd '" + first.Path()
                                        + "/film.mpg'"));
    const std::string author =
        "VIDEO_FORMAT=PAL dvdauthor -o '" + authored + "' -t '" + first.Path() + "/film.mpg' >/dev/null 2>&1";
    // The first run writes the title and the second, with -T, the disc's table of contents. The
    // second needs the first one's files and creates VIDEO_TS.IFO.
    ASSERT_EQ(std::system(author.c_str()), 0);
    ASSERT_EQ(std::system(("VIDEO_FORMAT=PAL dvdauthor -o '" + authored + "' -T >/dev/null 2>&1").c_str()), 0);
    // The source clip goes before the scan, so that it does not count as media in the drive's top
    // folder.
    fs::remove(first.Path() + "/film.mpg");
    ASSERT_TRUE(fs::exists(authored + "/VIDEO_TS/VIDEO_TS.IFO"));
    AddPlainFiles(first.Path());
    // Film C is made before Film B, so a list in order of creation would fail the comparison
    // below.
    AddVideoTs(second.Path() + "/Film C");
    AddVideoTs(second.Path() + "/Film B");
    AddPlainFiles(second.Path());

    for (const std::string& drive : {first.Path(), second.Path()}) {
        ASSERT_EQ(app->ScanDrive(Bstr(Utf8ToWide(drive)).Get()), S_OK);
        // Waits for one drive to finish before the next is queued, so the progress text is sure to
        // name this drive. The text stays after the scan has ended.
        ASSERT_TRUE(WaitFor([&] { return !Scanning(); }));
        EXPECT_EQ(Progress(&ILumaro::GetScanFolderScanning), Utf8ToWide(drive));
    }
    // The second drive was scanned last and its folders are taken in path order, so Film C is the
    // last one found.
    EXPECT_EQ(Progress(&ILumaro::GetScanFolderFound), Utf8ToWide(second.Path() + "/Film C"));

    ComPtr<ILumaroScanFolderList> list = List();
    const std::vector<std::wstring> found = {Utf8ToWide(authored), Utf8ToWide(second.Path() + "/Film B"),
                                             Utf8ToWide(second.Path() + "/Film C")};
    ASSERT_EQ(RowTitles(list.Get()), found);
    for (LONG at = 0; at < 3; ++at) {
        ComPtr<ILumaroPropertyBag> bag;
        ASSERT_EQ(list->GetItemPropBag(at, bag.GetAddressOf()), S_OK);
        EXPECT_EQ(BagText(bag.Get(), L"path"), found[at]);
        // The scan detects a movie, 4, while the chosen type stays 0 until someone sets it.
        EXPECT_EQ(BagText(bag.Get(), L"autotype"), L"4");
        EXPECT_EQ(BagText(bag.Get(), L"type"), L"0");
        Variant dir;
        bag->GetPropertyByName(Bstr(L"dir").Get(), &dir);
        EXPECT_EQ(dir.boolVal, VARIANT_TRUE);
    }

    ComPtr<RecordingSink> sink = AdviseRecorder(list.Get());
    ASSERT_EQ(list->RemoveItem(0), S_OK);
    EXPECT_EQ(sink->calls, (std::vector<RecordingSink::Call>{{RecordingSink::Kind::Removed, 0}}));
    EXPECT_EQ(RowTitles(list.Get()), std::vector<std::wstring>(found.begin() + 1, found.end()));
    // A new list reads the store afresh, so equal rows prove that the removal reached the store
    // and not just the first list.
    ComPtr<ILumaroScanFolderList> fresh = List();
    EXPECT_EQ(RowTitles(fresh.Get()), RowTitles(list.Get()));
}

TEST_F(ScanFoldersTest, StopScanDriveEndsALargeScan)
{
    // Makes 40 chains of 20 nested folders with five files in each: 800 folders and 4000 files, so
    // that the scan is still busy when it is told to stop.
    for (int branch = 0; branch < 40; ++branch) {
        std::string folder = first.Path();
        for (int depth = 0; depth < 20; ++depth) {
            folder += "/d" + std::to_string(branch) + "_" + std::to_string(depth);
            fs::create_directory(folder);
            AddPlainFiles(folder);
        }
    }
    ASSERT_EQ(app->ScanDrive(Bstr(Utf8ToWide(first.Path())).Get()), S_OK);
    // Queued behind the first scan, and the one that stopping must drop.
    ASSERT_EQ(app->ScanDrive(Bstr(Utf8ToWide(second.Path())).Get()), S_OK);
    // Stopping is worth testing once the first scan has really begun, which a non-empty drive text
    // shows.
    ASSERT_TRUE(WaitFor([&] { return !Progress(&ILumaro::GetScanFolderScanning).empty(); }));
    EXPECT_TRUE(Scanning());
    ASSERT_EQ(app->StopScanDrive(), S_OK);
    // A much shorter limit than the default, since a stopped scan should end soon.
    EXPECT_TRUE(WaitFor([&] { return !Scanning(); }, std::chrono::seconds(10)));
    // The scan that waited was dropped.
    EXPECT_EQ(Progress(&ILumaro::GetScanFolderScanning), Utf8ToWide(first.Path()));
}

TEST_F(ScanFoldersTest, ScanFolderListMergesByPositionAndAnswersListControls)
{
    const std::wstring a = Utf8ToWide(first.Path() + "/a"), b = Utf8ToWide(first.Path() + "/b"),
                       c = Utf8ToWide(first.Path() + "/c");
    // Added as c, a, b, while the list must show a, b, c.
    AddFolder(c, msptMusic);
    AddFolder(a, msptMovie, 0, L"Rock,Album");
    AddFolder(b, msptPicture);
    // Has a chosen type besides the detected one, so it must be missing from the titles below.
    AddFolder(Utf8ToWide(first.Path() + "/chosen"), msptMusic, msptMusic);
    ComPtr<ILumaroScanFolderList> list = List();
    ASSERT_EQ(RowTitles(list.Get()), (std::vector<std::wstring>{a, b, c}));
    ComPtr<RecordingSink> sink = AdviseRecorder(list.Get());

    // Changed values of a row that stays in place are not read again.
    AddFolder(a, msptMovie, 0, L"Jazz");
    ASSERT_EQ(list->Update(), S_OK);
    ComPtr<ILumaroPropertyBag> bag;
    ASSERT_EQ(list->GetItemPropBag(0, bag.GetAddressOf()), S_OK);
    // "Rock,Album" was split at the comma into genre and album. The store already says "Jazz" at
    // this point, so the bag shows the values that the list read first.
    EXPECT_EQ(BagText(bag.Get(), L"genre"), L"Rock");
    EXPECT_EQ(BagText(bag.Get(), L"album"), L"Album");
    ASSERT_EQ(list->GetItemPropBag(1, bag.ReleaseAndGetAddressOf()), S_OK);
    // Row 1 was stored with an empty additional text, so none of the seven values may be filled.
    for (const wchar_t* name : {L"genre", L"album", L"artist", L"actor", L"director", L"year", L"mpaa"})
        EXPECT_EQ(BagText(bag.Get(), name), L"") << name;
    EXPECT_TRUE(sink->calls.empty());

    // A folder given a type elsewhere leaves; a new one comes in at its place in path order.
    AddFolder(b, msptPicture, msptPicture);
    AddFolder(Utf8ToWide(first.Path() + "/b2"), msptMusic);
    ASSERT_EQ(list->Update(), S_OK);
    using Kind = RecordingSink::Kind;
    // The merge compares rows by position. The list holds a, b, c and the store a, b2, c: from
    // index 1 on, b does not match b2 and is removed, then c, now at 1, does not match either and
    // is removed too. After that b2 is inserted at 1 and c again at 2, so c is reported twice
    // although it never left the store.
    EXPECT_EQ(sink->calls,
              (std::vector<RecordingSink::Call>{
                  {Kind::Removed, 1}, {Kind::Removed, 1}, {Kind::Inserted, 1}, {Kind::Inserted, 2}}));
    EXPECT_EQ(RowTitles(list.Get()), (std::vector<std::wstring>{a, Utf8ToWide(first.Path() + "/b2"), c}));

    ComPtr<IListDataSource> source;
    ASSERT_EQ(list->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(source.GetAddressOf())), S_OK);
    Bstr text;
    EXPECT_EQ(source->GetItemTitle(-1, &text), E_INVALIDARG);
    EXPECT_EQ(source->GetItemTitle(3, &text), E_INVALIDARG);
    EXPECT_EQ(source->GetItemProperty(0, L"dc:title", L"", &text), S_OK);
    // A property that the list does not have succeeds with a null string.
    EXPECT_EQ(text.Get(), nullptr);
    // Starts at a value that neither check expects, to show that both calls write it.
    LONG value = 7;
    EXPECT_EQ(source->IsLoading(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(source->SetCurrentIndex(1), S_OK);
    EXPECT_EQ(source->GetCurrentIndex(&value), S_OK);
    // The list accepts an index but does not keep it: after setting 1 the answer is still -2.
    EXPECT_EQ(value, -2);
    // Three rows are left, so 3 is out of range and the sink hears nothing.
    EXPECT_EQ(list->RemoveItem(3), E_INVALIDARG);
    EXPECT_EQ(source->Unadvise(sink.Get()), S_OK);
    ASSERT_EQ(list->RemoveItem(0), S_OK);
    // Still the four calls of the merge: the removal after Unadvise is not reported.
    EXPECT_EQ(sink->calls.size(), 4u);
}

TEST_F(ScanFoldersTest, AFixedDriveIsNewOnceForEveryProcessOfTheQueue)
{
    VARIANT_BOOL isNew = VARIANT_FALSE;
    // Asking also marks the drive, so the same question gives true once and false from then on.
    ASSERT_EQ(app->IsDriveNewFixedDrive(Bstr(Utf8ToWide(first.Path())).Get(), &isNew), S_OK);
    EXPECT_EQ(isNew, VARIANT_TRUE);
    ASSERT_EQ(app->IsDriveNewFixedDrive(Bstr(Utf8ToWide(first.Path())).Get(), &isNew), S_OK);
    EXPECT_EQ(isNew, VARIANT_FALSE);
    // None of these is the mount point of a fixed drive: an optical drive, a folder below the
    // fixed drive and a relative path. The answer is false without an error.
    for (const std::string& other : {second.Path(), first.Path() + "/below", std::string("relative")}) {
        ASSERT_EQ(app->IsDriveNewFixedDrive(Bstr(Utf8ToWide(other)).Get(), &isNew), S_OK);
        EXPECT_EQ(isNew, VARIANT_FALSE) << other;
    }
    EXPECT_EQ(app->IsDriveNewFixedDrive(nullptr, &isNew), E_INVALIDARG);

    // The mark lives in the queue's files, so another process that opens the same base finds it
    // set.
    EXPECT_EQ(kFixedDriveIsKnown.Run({folders.DataFolder() + "ImportQueue", first.Path()}), ChildOk);
}

TEST(DriveChecksTest, FolderOfPathAndDisconnectedShares)
{
    // The path is cut at its last slash: "/music/a.mp3" gives "/music" and "/m/n/" gives "/m/n". A
    // file in the root gives "" and not "/", the same as a name without a slash.
    const struct {
        const wchar_t* path;
        const wchar_t* folder;
    } folders[] = {{L"/music/a.mp3", L"/music"}, {L"/a.mp3", L""}, {L"a.mp3", L""}, {L"/m/n/", L"/m/n"}};
    for (const auto& c : folders)
        EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;

    test_support::TemporaryFolder answering;
    Drive share;
    share.kind = DriveKind::Remote;
    share.mountPoint = answering.Path();
    EXPECT_FALSE(IsOnDisconnectedShare({share}, answering.Path() + "/song.mp3"));
    EXPECT_FALSE(IsOnDisconnectedShare({share}, "/elsewhere/song.mp3"));
    // The path begins with the same letters as the mount point but continues with "x", so it
    // belongs to a neighbouring folder; a match has to end at a slash.
    EXPECT_FALSE(IsOnDisconnectedShare({share}, answering.Path() + "x/song.mp3"));
    // A mount point that is simply missing is no disconnected share.
    share.mountPoint = answering.Path() + "/missing";
    EXPECT_FALSE(IsOnDisconnectedShare({share}, share.mountPoint + "/song.mp3"));
}

TEST(DriveChecksTest, VirtualDrivesComeFirstAsOpticalDrivesHoldingTheirDiscs)
{
    folder_test::IsolatedFolders isolated;
    test_support::TemporaryFolder discs("lumaro-virtual-drives");
    const std::string dvd = discs.Path() + "/film";
    const std::string image = discs.Path() + "/album.cue";
    std::filesystem::create_directories(dvd + "/VIDEO_TS");
    // The cue sheet names a file that does not exist: the drive list goes by the presence of the
    // image and does not need its data.
    std::ofstream(image) << "FILE \"album.bin\" BINARY\n";
    const std::wstring dvdText = Utf8ToWide(dvd);
    const std::wstring imageText = Utf8ToWide(image);
    // A folder is mounted at its path, a file stands as the device node; blanks, a
    // trailing "/", relative and missing paths and empty pieces do not count.
    const std::wstring setting = L" " + imageText + L" ;;relative/film;" + dvdText + L"/;" + dvdText + L"/gone; ";
    // The setting splits at semicolons into six pieces: the image with blanks, an empty one, a
    // relative path, the DVD folder with a slash, a missing folder and a lone blank. The first and
    // the fourth remain, trimmed of blanks and slash, in the order of the setting.
    const std::vector<Drive> listed = VirtualDrivesOf(setting);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].deviceNode, image);
    EXPECT_EQ(listed[0].mountPoint, "");
    EXPECT_EQ(listed[1].mountPoint, dvd);
    EXPECT_EQ(listed[1].deviceNode, "");
    for (const Drive& drive : listed)
        EXPECT_EQ(drive.kind, DriveKind::CdRom);
    EXPECT_TRUE(VirtualDrivesOf(L"").empty());

    // The program's drive list reads the user's setting and puts its drives first.
    ASSERT_EQ(settings_test::WriteString(HKEY_CURRENT_USER, L"VirtualDrives", dvdText + L";" + imageText),
              ERROR_SUCCESS);
    const std::vector<Drive> drives = ListDrivesWithIdleOpticalDrives();
    // The machine's own drives may follow, so the total is open and just the first two are fixed.
    ASSERT_GE(drives.size(), 2u);
    EXPECT_EQ(drives[0].mountPoint, dvd);
    EXPECT_EQ(drives[1].deviceNode, image);
    // Counts over the whole list, so a virtual drive that was added a second time further down
    // would be noticed.
    EXPECT_EQ(std::count_if(drives.begin(), drives.end(),
                            [&](const Drive& drive) { return drive.mountPoint == dvd || drive.deviceNode == image; }),
              2);
}
