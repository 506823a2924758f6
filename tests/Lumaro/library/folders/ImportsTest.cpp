/*
 * Checks that folders handed to ImportFolder reach both the media store, as a record with their
 * settings, and the import queue, as one request for a folder. The fixture runs the application
 * object on the data folder of a scanner launcher, so the object, the launcher's queue and a child
 * process work on the same queue. Requests are read straight from that queue, settings through
 * property bags or the store, and list changes through a recording sink. The import list catches
 * up with changes made elsewhere when Update is called. The last test covers how a path's media
 * type is detected.
 */
#include "FolderTestHelpers.h"

#include "common/FileQueue.h"
#include "common/MediaFileTypes.h"
#include "idl/MediaScanPathType.h"
#include "medialib/scripting/LumaroDatabase.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"
#include "support/FakeMediaHostHooks.h"
#include "support/ScannerLauncher.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace folder_tests;

namespace {

// Members are destroyed in reverse order, so the app is released before the media folder and
// before the launcher whose data folder it uses.
class ImportsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateApp(launcher.DataFolder(), {}, app), S_OK); }

    // Makes missing parents too, so "dvd/VIDEO_TS" works in one call, and returns the absolute
    // path that ImportFolder expects.
    std::wstring MakeFolder(const std::string& name)
    {
        std::filesystem::create_directories(media.Path() + "/" + name);
        return Utf8ToWide(media.Path() + "/" + name);
    }

    // Passes fixed settings so that tests can compare them later. The album holds a comma, the
    // character that separates values in a scan folder's additional text, and must come back
    // whole. The null arguments must read back as empty texts.
    HRESULT Import(const Variant& path, LONG type, VARIANT_BOOL dir = VARIANT_TRUE)
    {
        return app->ImportFolder(path, type, dir, Bstr(L"%artist%/%album%").Get(), Bstr(L"%track% %title%").Get(),
                                 Bstr(L"Rock").Get(), Bstr(L"Al, bum").Get(), nullptr, Bstr(L"Actor").Get(), nullptr,
                                 Bstr(L"1999").Get(), nullptr);
    }

    // Reads the requests without taking them, so the queue stays as it was for the next check.
    std::vector<ImportRequest> Requests()
    {
        std::vector<ImportRequest> requests;
        launcher.Queue()->ListImportRequests(&requests);
        return requests;
    }

    ComPtr<ILumaroImportList> ImportList()
    {
        ComPtr<ILumaroImportList> list;
        EXPECT_EQ(app->GetImportList(list.GetAddressOf()), S_OK);
        return list;
    }

    test_support::ScannerLauncher launcher{LUMARO_MEDIASCAN_PROGRAM};
    test_support::TemporaryFolder media{"lumaro-import-media"};
    ComPtr<ILumaro> app;
};

// Wraps the paths in a zero-based array of strings, the form in which ImportFolder takes several
// folders at once. An empty vector gives an array with no elements rather than no array.
// SafeArrayPutElement copies the string, so the temporary Bstr may go away after the call.
Variant PathArray(const std::vector<std::wstring>& paths)
{
    Variant array;
    array.vt = VT_ARRAY | VT_BSTR;
    array.parray = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(paths.size()));
    for (LONG at = 0; at < static_cast<LONG>(paths.size()); ++at)
        SafeArrayPutElement(array.parray, &at, Bstr(paths[at]).Get());
    return array;
}

// Takes the first import request of the queue at the given base, as the scanner does.
const test_support::ChildBody
    kTakeFirstRequest("take-first-import-request", [](const test_support::ChildArguments& base) {
        // The child opens the queue by its base path, sharing no object with the test process, so
        // the test's list cannot learn of the removal through memory. An empty queue counts as a
        // failure.
        FileQueuePtr queue;
        std::vector<ImportRequest> requests;
        if (base.size() != 1 || FAILED(OpenFileQueue(Utf8ToWide(base[0]), &queue))
            || FAILED(queue->ListImportRequests(&requests)) || requests.empty())
            return ChildFailed;
        return SUCCEEDED(queue->Remove(requests.front().id)) ? ChildOk : ChildFailed;
    });

// Whole vectors are compared, so the order of the names is checked along with their presence.
const std::vector<std::wstring> kBagNames = {L"path",     L"autotype", L"type",  L"dir",    L"dirstruct",
                                             L"filename", L"genre",    L"album", L"artist", L"actor",
                                             L"director", L"year",     L"mpaa"};

} // namespace

TEST_F(ImportsTest, StoresEachFolderWithItsSettingsAndQueuesOneRequestEach)
{
    const std::wstring single = MakeFolder("single");
    const std::vector<std::wstring> three = {MakeFolder("b"), MakeFolder("c"), MakeFolder("d")};
    ASSERT_EQ(Import(Variant(std::wstring_view(single)), msptMusic), S_OK);
    ASSERT_EQ(Import(PathArray(three), msptMovie), S_OK);
    // An empty array succeeds and adds no request.
    ASSERT_EQ(Import(PathArray({}), msptMovie), S_OK);
    // Neither a relative path nor another kind of value names a folder.
    ASSERT_EQ(Import(Variant(L"relative/folder"), msptMusic), S_OK);
    // A number is accepted with S_OK and ignored, as is the relative path above.
    ASSERT_EQ(Import(Variant(LONG{7}), msptMusic), S_OK);

    const std::vector<ImportRequest> requests = Requests();
    // One request from the single path and three from the array; the other three calls add none.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].filename, single);
    // The requests keep the order of the calls and, within the array, the order of its elements.
    for (std::size_t at = 0; at < three.size(); ++at)
        EXPECT_EQ(requests[at + 1].filename, three[at]);
    // GetFirst takes a session, so a new one is opened before asking.
    launcher.NewSession();
    FileQueueEntry first;
    ASSERT_EQ(launcher.Queue()->GetFirst(launcher.Session(), &first), S_OK);
    EXPECT_EQ(first.fileChangeType, fctImport);
    EXPECT_EQ(first.type, FileQueueRequest);
    EXPECT_EQ(first.filenameNew, L"");

    ComPtr<ILumaroPropertyBag> bag;
    ASSERT_EQ(app->GetMediaFileTypePropBag(Bstr(three[1]).Get(), bag.GetAddressOf()), S_OK);
    EXPECT_EQ(BagNames(bag.Get()), kBagNames);
    Variant dir;
    bag->GetPropertyByName(Bstr(L"dir").Get(), &dir);
    // The flag is checked as a real boolean variant, which is why "dir" is absent from the text
    // table below.
    EXPECT_EQ(dir.vt, VT_BOOL);
    EXPECT_EQ(dir.boolVal, VARIANT_TRUE);
    // Both type entries hold 4, the value of msptMovie that was passed for this array. Artist,
    // director and mpaa were passed as null and come back as "".
    const std::vector<std::pair<const wchar_t*, std::wstring>> expected = {{L"path", three[1]},
                                                                           {L"autotype", L"4"},
                                                                           {L"type", L"4"},
                                                                           {L"dirstruct", L"%artist%/%album%"},
                                                                           {L"filename", L"%track% %title%"},
                                                                           {L"genre", L"Rock"},
                                                                           {L"album", L"Al, bum"},
                                                                           {L"artist", L""},
                                                                           {L"actor", L"Actor"},
                                                                           {L"director", L""},
                                                                           {L"year", L"1999"},
                                                                           {L"mpaa", L""}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(BagText(bag.Get(), name), value) << name;
}

TEST_F(ImportsTest, ImportsTheRowsOfAScanFolderListWithTheirOwnSettings)
{
    MediaStore* store = GetMediaStore(kScriptingStoreIndex);
    ASSERT_TRUE(store);
    const std::wstring films = MakeFolder("films");
    const std::wstring music = MakeFolder("music");
    BOOL changed = FALSE;
    // Music is stored before films, so the order of the requests further down cannot come from the
    // order of insertion.
    ASSERT_EQ(store->SetScanFolder({music, msptMusic, 0, L"%album%", L"%title%", 1, L"Jazz,,Miles"}, FALSE, &changed),
              S_OK);
    ASSERT_EQ(store->SetScanFolder({films, msptMovie, 0, L"", L"", 1, L""}, FALSE, &changed), S_OK);
    ComPtr<ILumaroScanFolderList> list;
    ASSERT_EQ(app->GetScanFolderList(list.GetAddressOf()), S_OK);

    // The picture type and the false dir flag differ from both stored rows on purpose: if the
    // call's own arguments were applied to a list, the checks on the stored record would fail.
    ASSERT_EQ(Import(Variant(static_cast<IDispatch*>(list.Get())), msptPicture, VARIANT_FALSE), S_OK);
    const std::vector<ImportRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The rows arrive in path order, films before music.
    EXPECT_EQ(requests[0].filename, films);
    EXPECT_EQ(requests[1].filename, music);
    MediaScanRecord stored;
    // S_FALSE is the expected answer here, and the record is filled all the same.
    ASSERT_EQ(store->ReadScanFolder(music, &stored), S_FALSE);
    EXPECT_EQ(stored.AutoType, msptMusic);
    EXPECT_EQ(stored.Type, 0);
    EXPECT_EQ(stored.Dir, 1);
    EXPECT_EQ(stored.ScanFormat, L"%album%");
    EXPECT_EQ(stored.FileFormat, L"%title%");

    // An object that is no scan-folder list queues nothing.
    ComPtr<ILumaroImportList> imports = ImportList();
    EXPECT_EQ(Import(Variant(static_cast<IDispatch*>(imports.Get())), msptMusic), E_NOINTERFACE);
    EXPECT_EQ(Requests().size(), 2u);
}

TEST_F(ImportsTest, ImportListFollowsTheQueueRowByRow)
{
    const std::vector<std::wstring> folders = {MakeFolder("a"), MakeFolder("b"), MakeFolder("c"), MakeFolder("d")};
    ASSERT_EQ(Import(PathArray(folders), msptMusic), S_OK);
    ComPtr<ILumaroImportList> list = ImportList();
    ASSERT_TRUE(list);
    // The rows have the order in which the requests were queued.
    EXPECT_EQ(RowTitles(list.Get()), folders);
    ComPtr<RecordingSink> sink = AdviseRecorder(list.Get());
    Bstr title;
    // With four rows the last valid index is 3, so 4 is the first one past the end.
    EXPECT_EQ(list->GetItemTitle(4, &title), E_INVALIDARG);
    EXPECT_EQ(list->GetItemTitle(-1, &title), E_INVALIDARG);

    // Removing a row takes its request out of the queue at once, with no Update needed: four
    // requests become three.
    ASSERT_EQ(list->RemoveItem(0), S_OK);
    EXPECT_EQ(Requests().size(), 3u);
    EXPECT_EQ(RowTitles(list.Get()), std::vector<std::wstring>(folders.begin() + 1, folders.end()));

    // Another process takes the first request.
    ASSERT_EQ(kTakeFirstRequest.Run({launcher.DataFolder() + "ImportQueue"}), ChildOk);
    // The list notices the other process's removal during this call.
    ASSERT_EQ(list->Update(), S_OK);
    // The first entry comes from RemoveItem and the second from Update. Both have index 0 because
    // the next folder had moved up to the front by then.
    const std::vector<RecordingSink::Call> removedAtFront = {{RecordingSink::Kind::Removed, 0},
                                                             {RecordingSink::Kind::Removed, 0}};
    EXPECT_EQ(sink->calls, removedAtFront);
    LONG count = 0;
    list->get_Count(&count);
    EXPECT_EQ(count, 2);

    // A new request shows as an insertion at the end.
    const std::wstring later = MakeFolder("later");
    ASSERT_EQ(Import(Variant(std::wstring_view(later)), msptMusic), S_OK);
    sink->calls.clear();
    ASSERT_EQ(list->Update(), S_OK);
    // Two rows, 0 and 1, were left, so the new one is inserted at 2.
    EXPECT_EQ(sink->calls, (std::vector<RecordingSink::Call>{{RecordingSink::Kind::Inserted, 2}}));

    // The scanner takes the rest.
    launcher.NewSession();
    // The order matters: the queue must be drained before the session is replaced, and only then
    // is the scanner's exit awaited. Replacing the session earlier could leave requests behind,
    // and the three removals expected below would not come.
    ASSERT_TRUE(launcher.Start());
    ASSERT_TRUE(launcher.WaitUntilEmpty());
    launcher.ReplaceSession();
    EXPECT_EQ(launcher.Wait(), 0);
    sink->calls.clear();
    ASSERT_EQ(list->Update(), S_OK);
    // The rows c, d and later leave from the front, so each removal is reported at index 0.
    EXPECT_EQ(sink->calls, std::vector<RecordingSink::Call>(3, {RecordingSink::Kind::Removed, 0}));
    EXPECT_TRUE(RowTitles(list.Get()).empty());
}

TEST_F(ImportsTest, MediaFileTypeOnlyReadsAbsolutePathsWithoutFollowingFolderLinks)
{
    test_support::FakeMediaHostHooks hooks;
    test_support::ScopedMediaHostHooks installed(&hooks);
    // Loads the suffix table before a path is asked about, since the types of files depend on it.
    MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
    const std::wstring dvd = MakeFolder("dvd/VIDEO_TS");
    // Both files hold a few letters of plain text, so the expected types cannot rest on valid
    // media data.
    std::ofstream(media.Path() + "/dvd/VIDEO_TS/VIDEO_TS.IFO") << "ifo";
    std::ofstream(media.Path() + "/song.mp3") << "not really";
    std::filesystem::create_directory_symlink(media.Path() + "/dvd", media.Path() + "/link");
    // The link leads to the very folder that is found to be a movie, yet its own type must stay
    // undetermined. The relative "dvd" must not be looked up either.
    const struct {
        std::wstring path;
        LONG type;
    } cases[] = {
        {Utf8ToWide(media.Path() + "/dvd"), msptMovie},
        {Utf8ToWide(media.Path() + "/song.mp3"), msptMusic},
        {Utf8ToWide(media.Path() + "/link"), msptNotDetermined},
        {Utf8ToWide(media.Path() + "/missing"), msptNotDetermined},
        {L"dvd", msptNotDetermined},
    };
    for (const auto& c : cases) {
        // Starts at a value that no case expects, so an output left unwritten shows up.
        LONG type = -5;
        EXPECT_EQ(app->GetMediaFileType(Bstr(c.path).Get(), &type), S_OK);
        EXPECT_EQ(type, c.type) << std::string(c.path.begin(), c.path.end());
    }
    LONG type = 0;
    EXPECT_EQ(app->GetMediaFileType(nullptr, &type), E_INVALIDARG);

    // Without a scan entry the bag carries the detected type, mixed when none is found.
    ComPtr<ILumaroPropertyBag> bag;
    ASSERT_EQ(app->GetMediaFileTypePropBag(Bstr(Utf8ToWide(media.Path() + "/dvd")).Get(), bag.GetAddressOf()), S_OK);
    EXPECT_EQ(BagNames(bag.Get()), kBagNames);
    EXPECT_EQ(BagText(bag.Get(), L"autotype"), L"4");
    EXPECT_EQ(BagText(bag.Get(), L"type"), L"4");
    // The first bag is released before the pointer takes the second one.
    ASSERT_EQ(app->GetMediaFileTypePropBag(Bstr(L"relative").Get(), bag.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(BagText(bag.Get(), L"type"), L"1");
    EXPECT_EQ(BagText(bag.Get(), L"genre"), L"");
}
