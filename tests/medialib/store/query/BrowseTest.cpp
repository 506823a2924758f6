// Browse over a small imported library, the live storage view of a temporary tree and
// injected drives: paging and counts, sorting, playlist stubs, the network rules, the
// DIDL-Lite output and cancelling.
#include "avvocab/UpnpSortCriteria.h"
#include "common/MediaFileTypes.h"
#include "medialib/didl/DidlLiteParse.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/paths/StoragePath.h"
#include "medialib/store/query/CancelCallback.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/StreamBytes.h"

#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/StoreTestHelpers.h"
#include "medialib/store/query/QueryTestValues.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace library_test;
using namespace store_test;

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::wstring>;

using query_test::kFolder;
using query_test::kTrack;
// Items of this class name another file in upnp:lmrstub, and Browse shows the library item of that
// file in their place.
const std::wstring kStub = L"object.item.playlistItemStub";
using query_test::kUntouched;

// The arguments of one Browse call. Tests fill it by position, so a field added or moved in the
// middle would silently change what their values mean.
struct Request {
    std::wstring id;
    // True lists the children of the object, false returns the object itself.
    bool children = true;
    // False stands for a caller from the network, who sees neither unshared objects nor the live
    // storage view.
    bool local = true;
    std::wstring sort = {};
    LONG start = 0;
    // Zero asks for everything from start on.
    LONG count = 0;
    // With 1 the DIDL-Lite output includes private properties, with 0 it leaves them out.
    DWORD writerOptions = 1;
    bool skipStubCheck = false;
};

// What one call delivered. The numbers start with a marker value, so a test can tell a written
// zero from an output that Browse left alone.
struct BrowseOutcome {
    HRESULT hr = E_FAIL;
    DWORD total = kUntouched;
    DWORD returned = kUntouched;
    DWORD updateId = kUntouched;
    std::vector<std::unique_ptr<MediaObject>> objects;

    // Takes the first element of each object as its title, which relies on the title being placed
    // before the other elements. An object without elements gives an empty text.
    Texts Titles() const
    {
        Texts titles;
        for (const auto& object : objects)
            titles.push_back(object->elements.empty() ? L"" : object->elements.front()->value.GetText());
        return titles;
    }
    Texts Ids() const
    {
        Texts ids;
        for (const auto& object : objects)
            ids.push_back(object->objectId.GetText());
        return ids;
    }
};

// Asks to stop at the first question and counts the questions, which shows both when Browse asks
// and that it does not ask again.
class Cancel : public CancelCallback {
public:
    BOOL ShouldCancel() override
    {
        ++calls;
        return TRUE;
    }
    int calls = 0;
};

// Creates the folders on the way, so tests can name a nested file without building its tree first.
void WriteFile(const std::string& path, const std::string& text = "")
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << text;
}

// The imported library is built once and shared by the tests, while the storage tree and the drive
// sources are new for each. Objects that a test imports therefore stay for those after it, which
// is why such tests work in containers of their own. The members are public because PageText calls
// Run from outside.
class BrowseTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        folder = new TemporaryFolder;
        ASSERT_EQ(OpenStore(*folder, &store), S_OK);
        MediaStore& s = *store;
        lib = Import(s, 0, true, kFolder, {{L"dc:title", L"Lib"}});
        fifty = Import(s, lib, true, kFolder, {{L"dc:title", L"Fifty"}});
        // The numbers run from 100 to 149 and have equal length, so sorting the titles as text
        // gives the same order as the numbers.
        for (int i = 0; i < 50; ++i)
            Import(s, fifty, false, kTrack, {{L"dc:title", L"T" + std::to_wstring(100 + i)}});
        mixed = Import(s, lib, true, kFolder, {{L"dc:title", L"Mixed"}});
        // The two artists are stored with the later letter first, and the rating gives this folder
        // a private property. SortKeys and the writer option check depend on these.
        Import(
            s, mixed, false, kTrack,
            {{L"dc:title", L"Bravo"}, {L"upnp:artist", L"Zed"}, {L"upnp:artist", L"Abe"}, {L"upnp:lmrrating", L"5"}});
        Import(s, mixed, false, L"object.item.imageItem.photo", {{L"dc:title", L"Alpha"}});
        Import(s, mixed, false, L"object.item.videoItem", {{L"dc:title", L"Charlie"}});
        Import(s, mixed, true, kFolder, {{L"dc:title", L"Delta"}});
        target = Import(s, lib, false, kTrack, {{L"dc:title", L"Target"}, {L"res", L"/m/target.mp3"}});
        privateTarget = Import(s, lib, false, kTrack, {{L"dc:title", L"Private"}, {L"res", L"/m/private.mp3"}});
        stubs = Import(s, lib, true, kFolder, {{L"dc:title", L"Stubs"}});
        // The path is written with a "." component, so it finds the target just when it is brought
        // to its plain form "/m/target.mp3" first.
        shownStub = Import(s, stubs, false, kStub, {{L"dc:title", L"S1"}, {L"upnp:lmrstub", L"/m/./target.mp3"}});
        Import(s, stubs, false, kStub, {{L"dc:title", L"S2"}, {L"upnp:lmrstub", L"/m/gone.mp3"}});
        // Reduces to "/m/private.mp3": the doubled slash is dropped and ".." takes back the "x".
        privateStub =
            Import(s, stubs, false, kStub, {{L"dc:title", L"S3"}, {L"upnp:lmrstub", L"/m//x/../private.mp3"}});
        Import(s, stubs, false, kTrack, {{L"dc:title", L"Plain"}});
        unsharedFolder = Import(s, lib, true, kFolder, {{L"dc:title", L"Unshared"}});
        // The library folder is shared first and the two exceptions are made afterwards. Network
        // callers do see objects below it that were not shared one by one.
        ASSERT_EQ(s.SetSharingMode(lib, TRUE), S_OK);
        ASSERT_EQ(s.SetSharingMode(privateTarget, FALSE), S_OK);
        ASSERT_EQ(s.SetSharingMode(unsharedFolder, FALSE), S_OK);
    }

    static void TearDownTestSuite()
    {
        // The store has its database open inside the folder, so it is closed before the folder
        // object goes.
        store.reset();
        delete folder;
    }

    void SetUp() override
    {
        // The live view: a tree, a fixed drive with a label and a share, from an
        // injected mount table.
        root = tree.Path() + "/";
        const std::string suffixes = root + "Suffixes.xml";
        WriteFile(suffixes,
                  "<Suffixes><s name=\"mp3\" type=\"audio\" mime=\"audio/mpeg\" "
                  "prot=\"http-get:*:audio/mpeg:*\"/></Suffixes>");
        // The table knows mp3 as its one media type. Text files and pictures in the trees below
        // are therefore not listed as entries.
        MediaFileTypes::Init(Utf8ToWide(suffixes), L"");
        WriteFile(root + "dev/sdz1");
        fs::create_directories(root + "labels");
        // The name of the link is the label and its target is the device. The relative target is
        // resolved from the labels folder, so it leads to the dev/sdz1 file written above.
        fs::create_symlink("../dev/sdz1", root + "labels/Backup");
        fs::create_directories(root + "sys/dev/block/8:1");
        fs::create_directories(root + "volume");
        fs::create_directories(root + "share");
        // The first line mounts the device with the label, the second a network share whose source
        // ends in "media". Both names return in the display names that the root listing expects.
        WriteFile(root + "mountinfo",
                  "40 1 8:1 / " + root + "volume rw - ext4 " + root + "dev/sdz1 rw\n" + "41 1 0:60 / " + root
                      + "share rw - cifs //nas/media rw\n");
        SetStorageDriveSources({root + "mountinfo", root + "sys/", root + "labels/"});
    }

    // The sources are shared by the whole process and would otherwise point into a tree that no
    // longer belongs to a running test.
    void TearDown() override { SetStorageDriveSources({}); }

    // Parses the sort text, calls Browse on the shared store and gathers its outputs. With a sink
    // passed in, the objects go there and the outcome's own list stays empty.
    static BrowseOutcome Run(const Request& request, ISequentialStream* output = nullptr,
                             CancelCallback* cancel = nullptr, DidlObjectSink* sinkOverride = nullptr)
    {
        BrowseOutcome outcome;
        std::vector<SortCriterion> sort;
        EXPECT_EQ(UpnpSortCriteria::Parse(request.sort, sort), S_OK);
        ObjectCollector sink;
        DidlObjectSink* used = sinkOverride ? sinkOverride : &sink;
        // The result is stored and not checked here, since many tests expect a failure.
        outcome.hr =
            store->Browse(nullptr, nullptr, request.id.c_str(), request.local, request.writerOptions, request.children,
                          request.skipStubCheck, nullptr, &sort, request.start, request.count, &outcome.total,
                          &outcome.returned, &outcome.updateId, used, output, cancel);
        outcome.objects = std::move(sink.objects);
        return outcome;
    }

    static std::wstring Id(std::int64_t id) { return std::to_wstring(id); }

    // Belongs to one test, unlike the static folder below that holds the database for the whole
    // suite.
    test_support::TemporaryFolder tree;
    std::string root;

    static inline TemporaryFolder* folder = nullptr;
    static inline std::unique_ptr<MediaStore> store;
    static inline std::int64_t lib = -1;
    static inline std::int64_t fifty = -1;
    static inline std::int64_t mixed = -1;
    static inline std::int64_t target = -1;
    static inline std::int64_t privateTarget = -1;
    static inline std::int64_t stubs = -1;
    static inline std::int64_t shownStub = -1;
    static inline std::int64_t privateStub = -1;
    static inline std::int64_t unsharedFolder = -1;
};

// The total counts the library's rows alone, while the returned number also includes the drives
// added after them. For the root the returned number can therefore be greater than the total.
TEST_F(BrowseTest, TheRootListsTheLibraryThenOneVolumePerDrive)
{
    const std::wstring volume = Utf8ToWide(root + "volume");
    const std::wstring share = Utf8ToWide(root + "share");
    const BrowseOutcome local = Run({L"0"});
    ASSERT_EQ(local.hr, S_OK);
    ASSERT_GE(local.objects.size(), 3u);
    // Other tests may add objects, so the number of library rows is worked out from the answer:
    // everything but the two drives at the end.
    const std::size_t library = local.objects.size() - 2;
    EXPECT_EQ(local.total, library);
    EXPECT_EQ(local.returned, local.objects.size());
    for (std::size_t i = 0; i < library; ++i)
        EXPECT_NE(local.objects[i]->upnpClass.GetText(), L"object.container.storageVolume");
    // The drives are sorted by display name: ".../share" before ".../volume".
    const MediaObject& first = *local.objects[library];
    const MediaObject& second = *local.objects[library + 1];
    EXPECT_EQ(first.objectId.GetText(), share);
    EXPECT_EQ(first.elements.front()->value.GetText(), share + L" media");
    EXPECT_EQ(second.objectId.GetText(), volume);
    EXPECT_EQ(second.elements.front()->value.GetText(), volume + L" Backup");
    for (const MediaObject* drive : {&first, &second}) {
        EXPECT_EQ(drive->upnpClass.GetText(), L"object.container.storageVolume");
        EXPECT_EQ(drive->parentId.GetText(), L"0");
        EXPECT_TRUE(drive->IsContainer());
        EXPECT_TRUE(drive->IsRestricted());
    }

    // The drives continue the paging after the library's rows.
    const BrowseOutcome last = Run({L"0", true, true, L"", static_cast<LONG>(library) + 1, 5});
    EXPECT_EQ(last.total, library);
    EXPECT_EQ(last.Ids(), Texts{volume});
    EXPECT_EQ(last.returned, 1u);
    // The page begins on the last library row and has to continue with the first drive instead of
    // ending at the boundary.
    const BrowseOutcome straddling = Run({L"0", true, true, L"", static_cast<LONG>(library) - 1, 2});
    ASSERT_EQ(straddling.objects.size(), 2u);
    EXPECT_EQ(straddling.objects[1]->objectId.GetText(), share);

    // A network caller gets no drives, and the call still succeeds with the library's shared part.
    const BrowseOutcome network = Run({L"0", true, false});
    ASSERT_EQ(network.hr, S_OK);
    for (const auto& object : network.objects)
        EXPECT_NE(object->upnpClass.GetText(), L"object.container.storageVolume");
    EXPECT_EQ(network.returned, network.objects.size());
}

TEST_F(BrowseTest, SortKeys)
{
    struct Case {
        std::wstring sort;
        Texts titles;
    };
    // Without a usable key the import order holds. Classes compare as text, so descending order
    // puts the video item first and the folder last. Objects without an artist come first in
    // ascending and last in descending order, and keep their import order among themselves.
    const std::vector<Case> cases = {
        {L"", {L"Bravo", L"Alpha", L"Charlie", L"Delta"}},
        {L"+dc:title", {L"Alpha", L"Bravo", L"Charlie", L"Delta"}},
        {L"-upnp:class", {L"Charlie", L"Alpha", L"Bravo", L"Delta"}},
        // An unknown property drops its key; an unknown attribute sorts by the text.
        {L"+upnp:nosuch", {L"Bravo", L"Alpha", L"Charlie", L"Delta"}},
        {L"-dc:title@nosuch", {L"Delta", L"Charlie", L"Bravo", L"Alpha"}},
        // A track with two artists comes once, by its first one.
        {L"+upnp:artist", {L"Alpha", L"Charlie", L"Delta", L"Bravo"}},
        {L"-upnp:artist,+dc:title", {L"Bravo", L"Alpha", L"Charlie", L"Delta"}},
    };
    for (const Case& c : cases) {
        const BrowseOutcome outcome = Run({Id(mixed), true, true, c.sort});
        EXPECT_EQ(outcome.hr, S_OK) << c.sort;
        EXPECT_EQ(outcome.Titles(), c.titles) << c.sort;
        EXPECT_EQ(outcome.total, 4u) << c.sort;
        EXPECT_EQ(outcome.returned, 4u) << c.sort;
    }
    // The element that gave the key its value follows the title.
    const BrowseOutcome byArtist = Run({Id(mixed), true, true, L"-upnp:artist"});
    ASSERT_EQ(byArtist.objects.size(), 4u);
    // Both artists are still delivered in stored order. Sorting by the first one must not drop or
    // rearrange the second.
    EXPECT_EQ(ElementValues(*byArtist.objects[0], L"upnp:artist"), (Texts{L"Zed", L"Abe"}));
    EXPECT_EQ(ElementNames(*byArtist.objects[0])[1], L"upnp:artist");
}

TEST_F(BrowseTest, PagingCountsWhatComes)
{
    struct Case {
        LONG start;
        LONG count;
        DWORD returned;
        std::wstring first;
    };
    // Of 50 rows a page from 40 has 10 left, starting with T140. A start at the end, or a negative
    // one, is no error: the page is empty and the total is still 50.
    for (const Case& c : {Case{40, 20, 10, L"T140"}, Case{0, 0, 50, L"T100"}, Case{10, 5, 5, L"T110"},
                          Case{50, 10, 0, L""}, Case{-1, 10, 0, L""}}) {
        const BrowseOutcome outcome = Run({Id(fifty), true, true, L"+dc:title", c.start, c.count});
        ASSERT_EQ(outcome.hr, S_OK) << c.start;
        EXPECT_EQ(outcome.total, 50u) << c.start;
        EXPECT_EQ(outcome.returned, c.returned) << c.start;
        EXPECT_EQ(outcome.objects.size(), c.returned) << c.start;
        // Titles().front() may not be called on an empty list, and two of the cases give one.
        if (!outcome.objects.empty()) {
            EXPECT_EQ(outcome.Titles().front(), c.first) << c.start;
        }
    }
    const BrowseOutcome updates = Run({Id(fifty)});
    DWORD updateId = 0;
    ASSERT_EQ(store->GetUpdateId(fifty, &updateId), S_FALSE);
    EXPECT_EQ(updates.updateId, updateId);
    DWORD counter = 0;
    ASSERT_EQ(store->AccessSharedBlock([&](SharedBlock& block) { counter = block.changeCounter; }), S_OK);
    // The root reports the store's shared change counter, where a container reports its own update
    // id. The metadata of an item gives 0.
    EXPECT_EQ(Run({L"0"}).updateId, counter);
    EXPECT_EQ(Run({Id(target), false}).updateId, 0u);
}

TEST_F(BrowseTest, PlaylistStubs)
{
    // S2's file left the library: neither counted nor returned. S3's target is
    // unshared: shown locally, hidden from the network. Shown stubs carry the target's
    // properties under their own id.
    const BrowseOutcome local = Run({Id(stubs)});
    ASSERT_EQ(local.hr, S_OK);
    EXPECT_EQ(local.Titles(), (Texts{L"Target", L"Private", L"Plain"}));
    EXPECT_EQ(local.total, 3u);
    EXPECT_EQ(local.returned, 3u);
    // The object keeps the stub's id, so a client can ask for it again, and refId leads to the
    // item whose properties it shows.
    EXPECT_EQ(local.objects[0]->objectId.id, shownStub);
    EXPECT_EQ(local.objects[0]->refId.id, target);
    EXPECT_EQ(local.objects[1]->objectId.id, privateStub);

    const BrowseOutcome network = Run({Id(stubs), true, false});
    EXPECT_EQ(network.Titles(), (Texts{L"Target", L"Plain"}));
    EXPECT_EQ(network.total, 2u);
    // Asked for by id, the stub with the unshared target is reported as missing to the network,
    // which matches its absence from the list.
    EXPECT_EQ(Run({Id(privateStub), false, false}).hr, STORE_E_NO_SUCH_OBJECT);
    EXPECT_EQ(Run({Id(privateStub), false, true}).Titles(), Texts{L"Private"});

    // A hidden stub inside the page uses a place, so each page starts where the last
    // one stopped.
    struct Page {
        LONG start;
        Texts titles;
    };
    // Start counts shown objects, while count limits the stored rows examined. From 0, two rows
    // cover S1 and S2 and give Target. From 1, the rows after S1 are S2 and S3 and give Private.
    // From 2, Plain is left. Adding the returned number to start thus reaches each shown object
    // once.
    for (const Page& page : {Page{0, {L"Target"}}, Page{1, {L"Private"}}, Page{2, {L"Plain"}}}) {
        const BrowseOutcome outcome = Run({Id(stubs), true, true, L"", page.start, 2});
        EXPECT_EQ(outcome.Titles(), page.titles) << page.start;
        EXPECT_EQ(outcome.returned, page.titles.size()) << page.start;
        EXPECT_EQ(outcome.total, 3u) << page.start;
    }
    // With the stub check skipped, the stubs come under their own titles, even S2 with its missing
    // target.
    const BrowseOutcome asStored = Run({Id(stubs), true, true, L"", 0, 0, 1, true});
    EXPECT_EQ(asStored.Titles(), (Texts{L"S1", L"S2", L"S3", L"Plain"}));
}

// Folders come before files and both are ordered without regard to case, so "Apple.mp3" precedes
// "song.mp3". Names with a leading dot and files of unknown type are left out.
TEST_F(BrowseTest, AFolderPathListsFoldersThenMediaFiles)
{
    const std::string top = root + "tree/";
    fs::create_directories(top + "Beta");
    WriteFile(top + "alpha/inside.mp3");
    WriteFile(top + "alpha/.hidden.mp3");
    WriteFile(top + "alpha/folder.jpg", "not really a picture");
    fs::create_directories(top + ".hidden");
    // A link to a folder is listed as a folder. The next link has a media name but leads nowhere,
    // so it must not appear.
    fs::create_directory_symlink("alpha", top + "linked");
    fs::create_symlink("missing.mp3", top + "dangling.mp3");
    for (const char* name : {"song.mp3", "Apple.mp3", "zebra.MP3", "notes.txt", ".secret.mp3"})
        WriteFile(top + name);
    // A pipe has a media name here but is not a regular file. Opening one for reading can block
    // until a writer comes, so the listing has to pass it over.
    ASSERT_EQ(::mkfifo((top + "pipe.mp3").c_str(), 0600), 0);
    const std::wstring path = Utf8ToWide(root + "tree");

    const BrowseOutcome all = Run({path});
    ASSERT_EQ(all.hr, S_OK);
    EXPECT_EQ(all.Titles(), (Texts{L"alpha", L"Beta", L"linked", L"Apple.mp3", L"song.mp3", L"zebra.MP3"}));
    EXPECT_EQ(all.total, 6u);
    EXPECT_EQ(all.returned, 6u);
    EXPECT_EQ(all.updateId, 0u);
    EXPECT_EQ(all.objects[0]->objectId.GetText(), path + L"/alpha");
    EXPECT_EQ(all.objects[0]->upnpClass.GetText(), kFolder);
    // Only inside.mp3 counts: the dot file is hidden, and folder.jpg serves as the folder's
    // picture and is no entry.
    EXPECT_EQ(all.objects[0]->GetChildCount(), 1u);
    // The folder's picture follows its title.
    EXPECT_EQ(ElementNames(*all.objects[0]), (Texts{L"dc:title", L"res"}));
    EXPECT_EQ(ElementValues(*all.objects[0], L"res"), Texts{path + L"/alpha/folder.jpg"});
    EXPECT_EQ(ElementNames(*all.objects[1]), Texts{L"dc:title"});
    EXPECT_EQ(all.objects[0]->parentId.GetText(), path);
    EXPECT_EQ(all.objects[3]->upnpClass.GetText(), L"object.item.audioItem");
    EXPECT_FALSE(all.objects[3]->IsContainer());

    // Positions 2 and 3 are the last folder and the first file, so the page crosses from one group
    // to the other.
    const BrowseOutcome page = Run({path, true, true, L"", 2, 2});
    EXPECT_EQ(page.Titles(), (Texts{L"linked", L"Apple.mp3"}));
    EXPECT_EQ(page.total, 6u);
    EXPECT_EQ(page.returned, 2u);

    // A file exists but has no children, so listing it fails in the same way as listing a missing
    // path.
    EXPECT_EQ(Run({Utf8ToWide(top + "song.mp3")}).hr, STORE_E_NO_SUCH_CONTAINER);
    EXPECT_EQ(Run({Utf8ToWide(top + "nowhere")}).hr, STORE_E_NO_SUCH_CONTAINER);
}

// The path is returned as the object's id just as it was asked for. With a trailing slash, the
// parent and the title still come from the path without it: "tree/" has the title "tree".
TEST_F(BrowseTest, MetadataOfPaths)
{
    WriteFile(root + "tree/song.mp3");
    struct Case {
        std::wstring id;
        std::wstring parent;
        std::wstring title;
        std::wstring className;
    };
    const std::wstring volume = Utf8ToWide(root + "volume");
    const std::wstring treePath = Utf8ToWide(root + "tree");
    const std::wstring parentOfTree = Utf8ToWide(tree.Path());
    // A place on the share that cannot be looked at (its share may be down) is a folder.
    const std::wstring away = Utf8ToWide(root + "share/gone");
    // A drive has the root "0" as its parent and the display name with its label as its title.
    // Asked for alone it has the plain folder class, not the storageVolume class that the root
    // listing gives it.
    for (const Case& c :
         {Case{volume, L"0", volume + L" Backup", kFolder}, Case{L"/", L"0", L"/ ", kFolder},
          Case{treePath + L"/song.mp3", treePath, L"song.mp3", L"object.item.audioItem"},
          Case{treePath + L"/", parentOfTree, L"tree", kFolder}, Case{away + L"/album", away, L"album", kFolder}}) {
        const BrowseOutcome outcome = Run({c.id, false});
        ASSERT_EQ(outcome.hr, S_OK) << c.id;
        ASSERT_EQ(outcome.objects.size(), 1u);
        const MediaObject& object = *outcome.objects[0];
        EXPECT_EQ(object.objectId.GetText(), c.id);
        EXPECT_EQ(object.parentId.GetText(), c.parent) << c.id;
        EXPECT_EQ(object.elements.front()->value.GetText(), c.title) << c.id;
        EXPECT_EQ(object.upnpClass.GetText(), c.className) << c.id;
        EXPECT_EQ(outcome.total, 1u);
        EXPECT_EQ(outcome.returned, 1u);
        EXPECT_EQ(outcome.updateId, 0u);
    }
    // This path is missing too, but it does not lie on the network share, so it is reported as
    // missing instead of being taken for a folder.
    EXPECT_EQ(Run({treePath + L"/missing.mp3", false}).hr, STORE_E_NO_SUCH_OBJECT);
}

TEST_F(BrowseTest, NetworkCallersSeeOnlySharedLibraryObjects)
{
    const std::wstring path = Utf8ToWide(root);
    // Paths are refused to network callers as an invalid argument, before it matters whether they
    // exist. A relative path is refused to local callers as well.
    EXPECT_EQ(Run({path, true, false}).hr, E_INVALIDARG);
    EXPECT_EQ(Run({path, false, false}).hr, E_INVALIDARG);
    EXPECT_EQ(Run({L"relative/path", true, true}).hr, E_INVALIDARG);
    // The codes are the same as for the unknown id 999999 below, so a network caller cannot tell
    // an unshared object from a missing one.
    EXPECT_EQ(Run({Id(unsharedFolder), true, false}).hr, STORE_E_NO_SUCH_CONTAINER);
    EXPECT_EQ(Run({Id(unsharedFolder), false, false}).hr, STORE_E_NO_SUCH_OBJECT);
    EXPECT_EQ(Run({Id(unsharedFolder), true, true}).hr, S_OK);
    // The item exists, but it is not a container, so a request for its children fails.
    EXPECT_EQ(Run({Id(target), true, true}).hr, STORE_E_NO_SUCH_CONTAINER);
    EXPECT_EQ(Run({L"999999", false, false}).hr, STORE_E_NO_SUCH_OBJECT);
    EXPECT_EQ(Run({L"999999", true, true}).hr, STORE_E_NO_SUCH_CONTAINER);

    const BrowseOutcome network = Run({Id(lib), true, false});
    ASSERT_EQ(network.hr, S_OK);
    for (const auto& object : network.objects) {
        EXPECT_NE(object->objectId.id, unsharedFolder);
        EXPECT_NE(object->objectId.id, privateTarget);
    }
    // The two objects made private in the suite's setup are left out of the count as well.
    // Comparing with the local total keeps the check free of a fixed number.
    EXPECT_EQ(network.total, Run({Id(lib)}).total - 2);

    DWORD total = kUntouched;
    DWORD returned = kUntouched;
    ObjectCollector sink;
    // Neither form of the object id is given.
    EXPECT_EQ(store->Browse(nullptr, nullptr, nullptr, TRUE, 0, TRUE, FALSE, nullptr, nullptr, 0, 0, &total, &returned,
                            nullptr, &sink, nullptr, nullptr),
              E_INVALIDARG);
    // The id is given, but there is neither a sink nor a stream to receive the objects.
    EXPECT_EQ(store->Browse(nullptr, &lib, nullptr, TRUE, 0, TRUE, FALSE, nullptr, nullptr, 0, 0, &total, &returned,
                            nullptr, nullptr, nullptr, nullptr),
              E_INVALIDARG);
    // A refused call leaves the counts alone, so a caller must not read them after a failure.
    EXPECT_EQ(total, kUntouched);
}

TEST_F(BrowseTest, TheDidlLiteOutputReadsBackAsTheObjectsTheSinkGot)
{
    // Covers the sources of objects: plain library rows, stubs shown as their targets, a folder on
    // disk, and the root, which mixes library rows and drives.
    for (const std::wstring& id : {Id(mixed), Id(stubs), Utf8ToWide(root), std::wstring(L"0")}) {
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
        // The sink and the stream are served by the same call, so both received the same objects
        // in the same order and can be compared by index.
        const BrowseOutcome outcome = Run({id, true, true, L"+dc:title"}, stream.Get());
        ASSERT_EQ(outcome.hr, S_OK) << id;
        const std::string text = test_support::ReadWholeStream(stream.Get());
        EXPECT_EQ(text.rfind("<DIDL-Lite", 0), 0u) << text.substr(0, 100);
        EXPECT_TRUE(text.ends_with("</DIDL-Lite>")) << id;
        ObjectCollector parsed;
        ASSERT_EQ(ParseDidlLiteStream(stream.Get(), &parsed), S_OK) << id;
        ASSERT_EQ(parsed.objects.size(), outcome.objects.size()) << id;
        for (std::size_t i = 0; i < parsed.objects.size(); ++i) {
            const MediaObject& read = *parsed.objects[i];
            const MediaObject& handed = *outcome.objects[i];
            EXPECT_EQ(read.objectId.GetText(), handed.objectId.GetText());
            EXPECT_EQ(read.parentId.GetText(), handed.parentId.GetText());
            EXPECT_EQ(read.upnpClass.GetText(), handed.upnpClass.GetText());
            EXPECT_EQ(read.IsContainer(), handed.IsContainer());
            EXPECT_EQ(ElementNames(read), ElementNames(handed));
        }
    }

    // writerOptions 0 writes no private property.
    for (const DWORD options : {0u, 1u}) {
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
        ASSERT_EQ(Run({Id(mixed), true, true, L"", 0, 0, options}, stream.Get()).hr, S_OK);
        // The mixed folder holds one track with upnp:lmrrating, so the prefix must be found with
        // option 1 and be absent with 0.
        EXPECT_EQ(test_support::ReadWholeStream(stream.Get()).find("upnp:lmr") != std::string::npos, options != 0);
    }
}

TEST_F(BrowseTest, CancelAndRefusingSinksEndTheRequest)
{
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    const std::int64_t many = Import(*store, lib, true, kFolder, {{L"dc:title", L"Many"}});
    // One transaction around the imports spares a commit for each of the 150 tracks. The number
    // has to be above 100, the point at which Browse asks about cancelling.
    ASSERT_EQ(store->BeginTransaction(), S_OK);
    for (int i = 0; i < 150; ++i)
        ASSERT_NE(Import(*store, many, false, kTrack, {{L"dc:title", L"T" + std::to_wstring(i)}}), -1);
    ASSERT_EQ(store->CommitTransaction(), S_OK);

    Cancel cancel;
    const BrowseOutcome cancelled = Run({Id(many)}, stream.Get(), &cancel);
    EXPECT_EQ(cancelled.hr, STORE_E_CANCELLED);
    // The question comes once, after 100 objects have been handed out. These stay with the sink,
    // and the total is not written.
    EXPECT_EQ(cancel.calls, 1);
    EXPECT_EQ(cancelled.objects.size(), 100u);
    EXPECT_EQ(cancelled.total, kUntouched);
    // The root element is never closed: whatever reached the stream is unfinished.
    EXPECT_EQ(test_support::ReadWholeStream(stream.Get()).find("</DIDL-Lite>"), std::string::npos);

    ObjectCollector refusing;
    // The sink's own error code has to come back from Browse unchanged, for library rows and for a
    // folder on disk alike.
    refusing.refuseWith = E_ACCESSDENIED;
    EXPECT_EQ(Run({Id(many)}, nullptr, nullptr, &refusing).hr, E_ACCESSDENIED);
    EXPECT_EQ(Run({Utf8ToWide(root)}, nullptr, nullptr, &refusing).hr, E_ACCESSDENIED);
    // The request state is detached: a following request without addresses or filter
    // is unaffected.
    EXPECT_EQ(Run({Id(mixed)}).objects.size(), 4u);
}

// The DIDL-Lite text of one page, with the counts.
std::string PageText(const Request& request, DWORD* total)
{
    // Runs the request with a stream and fails the calling test if Browse does not succeed.
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    const BrowseOutcome outcome = BrowseTest::Run(request, stream.Get());
    EXPECT_EQ(outcome.hr, S_OK);
    *total = outcome.total;
    // The returned number is appended to the text, so comparing two of these strings compares the
    // output and the count together.
    return test_support::ReadWholeStream(stream.Get()) + " returned=" + std::to_string(outcome.returned);
}

// Each page is fetched with the order caches on and then off, and both must agree to the byte. The
// sorts and callers vary because they change the order and which rows are hidden.
TEST_F(BrowseTest, KeptOrdersGiveTheSamePages)
{
    const std::int64_t pager = Import(*store, lib, true, kFolder, {{L"dc:title", L"Pager"}});
    // Every third object is a stub, ten in all, and the five with an odd number name a missing
    // file. Of 30 rows 25 are shown, so pages meet hidden rows at many places. The tracks carry
    // upnp:lmrstub too, but are not of the stub class.
    for (int i = 0; i < 30; ++i) {
        Import(*store, pager, false, i % 3 == 0 ? kStub : kTrack,
               {{L"dc:title", L"P" + std::to_wstring(100 - i)},
                {L"upnp:artist", L"A" + std::to_wstring(i % 4)},
                {L"upnp:lmrstub", i % 2 == 0 ? L"/m/target.mp3" : L"/m/gone.mp3"}});
    }
    ASSERT_EQ(store->SetSharingMode(pager, TRUE), S_OK);

    const std::wstring pagerId = Id(pager);
    for (const std::wstring& sort :
         {std::wstring(), std::wstring(L"+dc:title"), std::wstring(L"-upnp:artist,+dc:title")}) {
        for (const bool local : {true, false}) {
            // The starts are 0, 7, 14, 21 and 28; the last lies past the 25 shown objects.
            for (LONG start = 0; start < 32; start += 7) {
                const Request request{pagerId, true, local, sort, start, 7};
                DWORD keptTotal = 0;
                DWORD freshTotal = 0;
                store->EnableOrderCaches(true);
                // The first call gives the store the chance to keep the order, and its text is
                // dropped. The second is the one that can be served from it.
                PageText(request, &keptTotal);
                const std::string kept = PageText(request, &keptTotal);
                store->EnableOrderCaches(false);
                const std::string fresh = PageText(request, &freshTotal);
                EXPECT_EQ(kept, fresh) << sort << " " << start;
                EXPECT_EQ(keptTotal, freshTotal);
            }
        }
    }

    // A change made by another process between two pages reaches the next page.
    store->EnableOrderCaches(true);
    const Request first{pagerId, true, true, L"+dc:title", 0, 5};
    DWORD total = 0;
    PageText(first, &total);
    const DWORD before = total;
    // The child opens the same database with a store of its own. Its exit code tells a failed open
    // (1) from a failed import (2).
    const int child = RunChild([&] {
        std::unique_ptr<MediaStore> own;
        if (FAILED(OpenStore(*folder, &own)))
            return 1;
        return Import(*own, pager, false, kTrack, {{L"dc:title", L"P000"}}) == -1 ? 2 : 0;
    });
    ASSERT_EQ(child, 0);
    // "P000" sorts before the other titles and moves them all one place down, so a page from an
    // outdated order would begin with the wrong object.
    const Request next{pagerId, true, true, L"+dc:title", 5, 5};
    const std::string kept = PageText(next, &total);
    // The total must include the new track too, not just the rows of the page.
    EXPECT_EQ(total, before + 1);
    store->EnableOrderCaches(false);
    DWORD freshTotal = 0;
    EXPECT_EQ(kept, PageText(next, &freshTotal));
    EXPECT_EQ(Run({pagerId, true, true, L"+dc:title", 0, 1}).Titles(), Texts{L"P000"});
}

// The text between the DIDL-Lite root's start and end tags.
std::string DidlBody(const std::string& text)
{
    // If there is no ">", find returns npos, and adding 1 wraps it to 0, which the return line
    // tests for. The first ">" ends the root's start tag because the output begins with that tag.
    const std::size_t start = text.find('>') + 1;
    const std::size_t end = text.rfind("</DIDL-Lite>");
    // An end before the start means that the one ">" found belongs to the closing tag. Text
    // without a complete root gives an empty string.
    return start == 0 || end == std::string::npos || end < start ? std::string() : text.substr(start, end - start);
}

// A page of a folder just written, whose side-car pictures and "folder.jpg" come in
// any case, is each of its entries as BrowseMetadata of the entry's own path gives it,
// in the order of folders first and then the names without regard to case.
TEST_F(BrowseTest, AStorageFolderPageIsItsEntriesOneByOne)
{
    const std::string top = root + "many/";
    // The name of each entry and whether it is a folder, from which the test works out the order
    // by itself.
    std::vector<std::pair<std::string, bool>> expected;
    for (int i = 0; i < 260; ++i) {
        // The first letter alternates between upper and lower case, so an order that respects case
        // would split the files into two groups.
        const std::string name = (i % 2 == 0 ? "Track " : "track ") + std::to_string(i);
        WriteFile(top + name + ".mp3");
        expected.emplace_back(name + ".mp3", false);
        // Pictures share the name of their track and are not added to the expected entries: 0, 14
        // and 28 get ".JPG", while 7 and 21 get ".gif".
        if (i % 7 == 0)
            WriteFile(top + name + (i % 14 == 0 ? ".JPG" : ".gif"), "picture");
    }
    WriteFile(top + "Folder.JPG", "picture");
    for (const char* folderName : {"Zeta", "alpha"}) {
        WriteFile(top + folderName + "/FOLDER.jpg", "picture");
        expected.emplace_back(folderName, true);
    }
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        const auto lower = [](std::string text) {
            // The parameter is an unsigned char because tolower is undefined for negative values,
            // which a plain char can hold.
            std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
            return text;
        };
        return a.second != b.second ? a.second : lower(a.first) < lower(b.first);
    });
    const std::wstring path = Utf8ToWide(root + "many");

    // There are 260 files and 2 folders, so the total is 262. The last page starts at 250 and has
    // 12 entries where 100 were asked for.
    for (const LONG start : {0, 100, 250}) {
        DWORD total = 0;
        const std::string page = PageText({path, true, true, L"", start, 100}, &total);
        EXPECT_EQ(total, expected.size());
        std::string oneByOne;
        for (std::size_t i = start; i < expected.size() && i < static_cast<std::size_t>(start) + 100; ++i) {
            DWORD one = 0;
            // Asks for the single entry by its full path and keeps what stands inside the root
            // element, so the pieces can be joined and compared with the page's body.
            oneByOne += DidlBody(PageText({path + L"/" + Utf8ToWide(expected[i].first), false}, &one));
        }
        // DidlBody gives an empty text for unfinished output, so the closing tag is checked
        // separately.
        ASSERT_NE(page.find("</DIDL-Lite>"), std::string::npos);
        EXPECT_EQ(DidlBody(page), oneByOne) << start;
        // Makes sure that pictures took part in the comparison, with the case of their names kept.
        EXPECT_NE(oneByOne.find(".JPG"), std::string::npos);
    }
}

// A page of library objects, whose properties are read for many objects at once, is
// each of its objects as BrowseMetadata of that object alone gives it: across several
// blocks of objects, with resources that carry attributes or none, repeated
// properties, stubs shown as their target and hidden ones, for local and network
// callers.
TEST_F(BrowseTest, ALibraryPageIsItsObjectsOneByOne)
{
    const std::int64_t many = Import(*store, lib, true, kFolder, {{L"dc:title", L"Many"}});
    for (int i = 0; i < 90; ++i) {
        const std::wstring n = std::to_wstring(i);
        // Ten of the 90 objects are stubs. Those with an even number show the target and the five
        // others are hidden, which leaves 85 objects.
        if (i % 9 == 0) {
            Import(*store, many, false, kStub,
                   {{L"dc:title", L"S" + n}, {L"upnp:lmrstub", i % 2 == 0 ? L"/m/target.mp3" : L"/m/gone.mp3"}});
            continue;
        }
        std::vector<Property> properties = {{L"dc:title", L"M" + n},
                                            {L"upnp:artist", L"A" + std::to_wstring(i % 4)},
                                            {L"upnp:artist", L"B" + n},
                                            {L"upnp:originalTrackNumber", L"0" + std::to_wstring(i % 12)}};
        // Together with the next condition this gives the four mixtures of resources: track 1 has
        // just the file, 12 just the picture, 3 both and 4 neither. The file has an attribute and
        // the picture has none, so attributes must not slip from one resource to another.
        if (i % 4 != 0)
            properties.push_back({L"res", L"/m/many/" + n + L".mp3", {{L"protocolInfo", L"http-get:*:audio/mpeg:*"}}});
        if (i % 3 == 0)
            properties.push_back({L"res", L"/m/many/" + n + L".jpg"});
        ASSERT_NE(Import(*store, many, false, kTrack, properties), -1);
    }
    ASSERT_EQ(store->SetSharingMode(many, TRUE), S_OK);

    for (const bool local : {true, false}) {
        // The first page takes in the whole folder. The second starts at 5, so its blocks of
        // objects begin at other places than those of the first.
        for (const Request& page :
             {Request{Id(many), true, local, L"", 0, 0}, Request{Id(many), true, local, L"", 5, 70}}) {
            const BrowseOutcome objects = Run(page);
            ASSERT_EQ(objects.hr, S_OK);
            // Keeps the comparison from passing on a short or empty page.
            ASSERT_GT(objects.objects.size(), 40u);
            DWORD total = 0;
            const std::string text = PageText(page, &total);
            std::string oneByOne;
            // The ids come from the same request sent to the sink. A stub is therefore asked for
            // under its own id and has to give the same text as it did in the page.
            for (const std::wstring& id : objects.Ids()) {
                DWORD one = 0;
                oneByOne += DidlBody(PageText({id, false, local}, &one));
            }
            EXPECT_EQ(DidlBody(text), oneByOne) << local << " " << page.start;
        }
    }
}
}
