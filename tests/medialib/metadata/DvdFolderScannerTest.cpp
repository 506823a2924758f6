// The media folder scan on temporary trees: how folders are classified and decided,
// what is recorded, the walk's rules on links, special files, permissions and mounts,
// the drive list, and the progress texts and cancel flag seen from another thread.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "avvocab/UpnpCsv.h"
#include "common/MediaFileTypes.h"
#include "idl/MediaScanPathType.h"
#include "medialib/metadata/DvdFolderScanner.h"
#include "medialib/metadata/ImportFolderScan.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/StoreTestHelpers.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/FakeMediaHostHooks.h"
#include "support/TemporaryFolder.h"

namespace {

using Found = std::vector<std::pair<std::string, int>>;

// Files and folders below a temporary folder, named by their relative paths.
class Tree : public test_support::TemporaryFolder {
public:
    Tree() : test_support::TemporaryFolder("lumaro-scan") {}

    // An empty name stands for the tree's root, which lets the cases put files directly into the
    // scanned folder.
    std::string At(const std::string& relative) const { return relative.empty() ? Path() : File(relative); }
    std::wstring Wide(const std::string& relative) const { return Utf8ToWide(At(relative)); }
    void Folder(const std::string& relative) const { std::filesystem::create_directories(At(relative)); }
    // Missing parent folders are created too. A file gets a single byte, so nothing in its content
    // can tell the scanner what it is.
    void Files(const std::string& folder, const std::vector<std::string>& names) const
    {
        Folder(folder);
        for (const std::string& name : names)
            test_support::WriteBytes(At(folder) + "/" + name, {'x'});
    }
    void Link(const std::string& relative, const std::string& target) const
    {
        std::filesystem::create_symlink(target, At(relative));
    }
};

// Four music files and one other file: a music folder of its own.
const std::vector<std::string> kMusic = {"1.mp3", "2.mp3", "3.mp3", "4.mp3", "notes.txt"};

// Runs the scanner on a temporary tree and checks it from three sides: the returned verdict and
// type, the rows in the store, and the progress texts. The scanner is given no store; it reaches
// the one registered under index 0, so SetUp registers that before a test scans. Recorded reads
// the rows back and FoundText the last reported folder. Tests that need mounts or lesser rights
// run in a child process, so that the test process itself keeps its state.
class DvdFolderScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The suffix table has to be loaded first, because the scanner tells music, films and
        // pictures apart by file name.
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
        RegisterMediaStorePath(0, data_.Library(), data_.DataFolder(), 1033, 5000);
        ASSERT_NE(GetMediaStore(0), nullptr);
    }

    // The found rows below the tree, relative to it.
    Found Recorded() const { return Recorded(tree_); }
    static Found Recorded(const Tree& tree)
    {
        std::vector<MediaScanRecord> rows;
        DWORD counter = 0;
        EXPECT_EQ(GetMediaStore(0)->ReadScanFolders(TRUE, &rows, &counter), S_OK);
        Found found;
        for (const MediaScanRecord& row : rows) {
            const std::string path = WideToUtf8(row.Path);
            // The store may hold rows of other trees, so the tree's path filters them. For a tree
            // "/t/a", the row "/t/a/Songs" is cut at 5 and gives "Songs". The row "/t/a" itself
            // has length 4, and the minimum keeps the cut at 4, giving an empty name where
            // substr(5) would throw.
            if (path.rfind(tree.Path(), 0) == 0)
                found.emplace_back(path.substr(std::min(path.size(), tree.Path().size() + 1)), row.AutoType);
        }
        return found;
    }

    bool Scan(const std::string& relative, int* type, bool addSelf = true)
    {
        // With addSelf, a folder judged to be media is recorded itself, as one row that stands for
        // its subfolders too.
        return scanner_.Scan(cancel_, tree_.Wide(relative), addSelf, type);
    }

    std::wstring FoundText() const
    {
        std::wstring found;
        scanner_.GetProgressStrings(nullptr, &found);
        return found;
    }

    store_test::TemporaryFolder data_;
    Tree tree_;
    // The empty drive list keeps the fixture's scanner away from the mounts of the machine running
    // the tests.
    DvdFolderScanner scanner_{[] { return std::vector<Drive>(); }};
    std::atomic<int> cancel_{0};
};

TEST_F(DvdFolderScannerTest, DecidesFolders)
{
    struct Case {
        const char* what;
        std::function<void(const Tree&)> build;
        bool media;
        int type;
        Found recorded;
    };
    // The scan's return value says whether the folder as a whole is a media folder. The type is
    // reported even when it is not, so several cases expect false together with a type. The
    // recorded list then holds the subfolders that qualified on their own, or nothing.
    const std::vector<Case> cases = {
        {"four music files and a text file (80 %)",
         [](const Tree& t) { t.Files("", kMusic); },
         true,
         msptMusic,
         {{"", msptMusic}}},
        {"six music files of ten",
         [](const Tree& t) {
             // Six of ten is 60 %, enough for a media folder. The next case, five of ten, is
             // exactly half and falls short, though its type is still music.
             t.Files("", {"1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3", "6.mp3", "a.txt", "b.txt", "c.txt", "d.txt"});
         },
         true,
         msptMusic,
         {{"", msptMusic}}},
        {"five music files of ten",
         [](const Tree& t) {
             t.Files("", {"1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3", "a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
         },
         false,
         msptMusic,
         {}},
        {"two DVD copies and two other files: one movie folder",
         [](const Tree& t) {
             // Both spellings of the DVD folder count as film copies. The two text files do not
             // prevent the verdict, and the parent gets the one row instead of the two films.
             t.Files("", {"a.txt", "b.txt"});
             t.Files("Film A/VIDEO_TS", {"VIDEO_TS.IFO"});
             t.Files("Film B/video_ts", {"video_ts.ifo"});
         },
         true,
         msptMovie,
         {{"", msptMovie}}},
        {"DVD copies beside music: mixed, each found folder recorded",
         [](const Tree& t) {
             // The music folder turns the same layout into a mix of kinds. The parent is then no
             // media folder, and the three subfolders are recorded one by one.
             t.Files("", {"a.txt", "b.txt"});
             t.Files("Film A/VIDEO_TS", {"VIDEO_TS.IFO"});
             t.Files("Film B/VIDEO_TS", {"VIDEO_TS.IFO"});
             t.Files("Songs", kMusic);
         },
         false,
         msptMixed,
         {{"Film A", msptMovie}, {"Film B", msptMovie}, {"Songs", msptMusic}}},
        {"a picture beside its audio file is not counted",
         [](const Tree& t) {
             // "song.jpg" goes with "song.mp3" and is left out, so one file of two is media and
             // half is not enough. Counted, it would make two of three, which passes.
             t.Files("", {"song.mp3", "song.jpg", "notes.txt"});
         },
         false,
         msptMusic,
         {}},
        {"files: pictures then audio make music",
         [](const Tree& t) {
             // Files of different kinds do not simply become mixed: pictures with audio make
             // music, a film with a picture makes pictures, and only the music with a disc image
             // below stays mixed. The folder still counts as media in all three cases.
             t.Files("", {"a.jpg", "b.mp3"});
         },
         true,
         msptMusic,
         {{"", msptMusic}}},
        {"files: a movie then a picture make pictures",
         [](const Tree& t) {
             t.Files("", {"a.mkv", "b.png"});
         },
         true,
         msptPicture,
         {{"", msptPicture}}},
        {"files: music then a disc image make mixed",
         [](const Tree& t) {
             t.Files("", {"a.mp3", "b.iso"});
         },
         true,
         msptMixed,
         {{"", msptMixed}}},
        {"subfolders: pictures then music make mixed",
         [](const Tree& t) {
             // The kinds that make music as files side by side make a mix as subfolders, and a mix
             // of subfolders is no media folder.
             t.Files("Pictures", {"a.jpg"});
             t.Files("Songs", {"b.mp3"});
         },
         false,
         msptMixed,
         {{"Pictures", msptPicture}, {"Songs", msptMusic}}},
        {"subfolders: a movie then pictures make pictures",
         [](const Tree& t) {
             t.Files("Films", {"a.mkv"});
             t.Files("Photos", {"b.png"});
         },
         true,
         msptPicture,
         {{"", msptPicture}}},
        {"five counted files leave the subfolders on their own",
         [](const Tree& t) {
             // With five files of its own the parent is judged without merging in "Songs", which
             // is recorded by itself. With only two such files, as in the DVD case above, the
             // subfolders still decide.
             t.Files("", {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
             t.Files("Songs", kMusic);
         },
         false,
         msptMusic,
         {{"Songs", msptMusic}}},
        {"empty subfolders do not count",
         [](const Tree& t) {
             // The dot file is not counted, so "Empty 2" is as empty as "Empty 1". "Songs" is then
             // the only subfolder that matters, and the parent takes its place in the store.
             t.Files("Songs", kMusic);
             t.Folder("Empty 1");
             t.Files("Empty 2", {".hidden.mp3"});
         },
         true,
         msptMusic,
         {{"", msptMusic}}},
        {"a non-media subfolder counts",
         [](const Tree& t) {
             // Unlike an empty folder, one with a text file counts against the parent: one music
             // subfolder of two is not enough.
             t.Files("Songs", kMusic);
             t.Files("Papers", {"a.txt"});
         },
         false,
         msptMusic,
         {{"Songs", msptMusic}}},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps files from leaking into the next. The store is shared,
        // which is why the rows are read for this tree only.
        Tree tree;
        c.build(tree);
        // The odd starting value would show up if a scan left the type unset.
        int type = -5;
        EXPECT_EQ(scanner_.Scan(cancel_, tree.Wide(""), true, &type), c.media) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(Recorded(tree), c.recorded) << c.what;
    }
}

TEST_F(DvdFolderScannerTest, TheHostsRefusalMakesAFileNonMedia)
{
    test_support::FakeMediaHostHooks hooks;
    // Declared after the hooks, this is destroyed before them, so the installed hooks are not
    // destroyed while still in use.
    test_support::ScopedMediaHostHooks installed(&hooks);
    tree_.Files("", {"a.mp3", "b.mp3", "c.mp3", "d.txt"});
    // Three of the four files are music. With one refused only two of four remain, exactly half,
    // and the folder no longer qualifies; with the refusal lifted it is three of four again.
    hooks.refusedPaths.insert(tree_.Wide("c.mp3"));
    int type = 0;
    EXPECT_FALSE(Scan("", &type));
    hooks.refusedPaths.clear();
    EXPECT_TRUE(Scan("", &type));
    EXPECT_EQ(type, msptMusic);
}

TEST_F(DvdFolderScannerTest, TheArtFolderIsNeverReported)
{
    tree_.Files("Images/Albums", {"a.jpg", "b.jpg"});
    tree_.Files("Images", {"c.jpg"});
    tree_.Files("Photos", {"d.jpg"});
    // The slash at the end must not matter: the scans below name the same folder without it.
    scanner_.MarkFolder(tree_.Wide("Images") + L"/");
    int type = 0;
    EXPECT_FALSE(Scan("Images", &type));
    EXPECT_FALSE(Scan("Images/Albums", &type));
    EXPECT_EQ(Recorded(), Found());
    // The art folder is a non-media subfolder: the parent is no media folder.
    EXPECT_FALSE(Scan("", &type));
    EXPECT_EQ(Recorded(), (Found{{"Photos", msptPicture}}));
    // The mark only keeps the folder out of scan results. Asked directly for its type, the scanner
    // still answers.
    EXPECT_EQ(scanner_.FolderMediaType(tree_.Wide("Images/Albums")), msptPicture);
}

TEST_F(DvdFolderScannerTest, FolderMediaType)
{
    tree_.Files("Mixed", {"a.mp3", "b.mkv", "c.txt"});
    tree_.Files("Deep/A", {"x.txt"});
    tree_.Files("Deep/B/C", {"y.png"});
    tree_.Files("Deep/D", {"z.mp3"});
    tree_.Files("Companion", {"song.jpg", "SONG.mp3"});
    tree_.Files("Nothing/Sub", {"x.txt"});
    tree_.Folder("Film/VIDEO_TS");
    // "Deep" is a picture folder although "Deep/D" holds music: "A" has no media, and the picture
    // found in "B/C" settles the answer. An empty VIDEO_TS folder is enough to make a film, for
    // itself and for its parent. A missing folder gives no type rather than an error.
    const std::vector<std::pair<std::string, int>> cases = {
        {"Mixed", msptMixed},     {"Deep", msptPicture},          {"Deep/D", msptMusic},
        {"Companion", msptMusic}, {"Nothing", msptNotDetermined}, {"Film/VIDEO_TS", msptMovie},
        {"Film", msptMovie},      {"missing", msptNotDetermined},
    };
    for (const auto& [folder, expected] : cases)
        EXPECT_EQ(scanner_.FolderMediaType(tree_.Wide(folder)), expected) << folder;
}

TEST_F(DvdFolderScannerTest, TheWalkFollowsNoFolderLinksAndOpensNoSpecialFiles)
{
    tree_.Files("Outside", {"real.mp3"});
    tree_.Files("Top", {"a.mp3", "notes.txt"});
    tree_.Link("Top/linked.mp3", tree_.At("Outside/real.mp3"));
    tree_.Folder("Top/Sub");
    tree_.Files("Top/Sub", {"x.txt"});
    // Followed, this link would lead the walk back into "Top" again and again, and the next one
    // would bring in music from outside the scanned folder.
    tree_.Link("Top/Sub/back", tree_.At("Top"));
    tree_.Link("Top/Sub/songs", tree_.At("Outside"));
    // The name looks like music, but opening a FIFO for reading normally blocks until a writer
    // appears, so a walk that opened it would hang here.
    ASSERT_EQ(::mkfifo(tree_.At("Top/Sub/x.mp3").c_str(), 0600), 0);
    int type = 0;
    // Two media files of three: the link to a music file counts, the folder links and the
    // FIFO are no entries, and "Sub" holds one non-media file.
    EXPECT_TRUE(Scan("Top", &type));
    EXPECT_EQ(type, msptMusic);
    EXPECT_EQ(Recorded(), (Found{{"Top", msptMusic}}));
    EXPECT_EQ(scanner_.FolderMediaType(tree_.Wide("Top/Sub")), msptNotDetermined);
}

TEST_F(DvdFolderScannerTest, AFolderThatCannotBeListedCountsAsEmpty)
{
    tree_.Files("Songs", kMusic);
    tree_.Folder("Locked");
    ASSERT_EQ(::chmod(tree_.At("Locked").c_str(), 0), 0);
    // The child below runs under another account, which must be able to enter the tree before it
    // can meet the locked folder.
    ASSERT_EQ(::chmod(tree_.Path().c_str(), 0755), 0);
    const std::wstring top = tree_.Wide("");
    auto scan = [&] {
        int type = 0;
        // "Locked" has to count as empty. As a non-media subfolder it would leave one music folder
        // of two, and the scan would return false. Passing false for addSelf records no row for
        // the top folder.
        return scanner_.Scan(cancel_, top, false, &type) && type == msptMusic ? ChildOk : ChildFailed;
    };
    // Root reads every folder; an ordinary account does not.
    if (::geteuid() == 0)
        EXPECT_EQ(RunChild([&] {
                      // The group has to change first, since after setuid the process no longer
                      // has the right to change it. A failure here returns its own code, so it is
                      // not taken for a wrong scan result.
                      if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                          return ChildTimedOut;
                      return scan();
                  }),
                  ChildOk);
    else
        EXPECT_EQ(scan(), ChildOk);
    ::chmod(tree_.At("Locked").c_str(), 0700);
}

// As root in a mount namespace of its own, a child mounts inside the tree and scans it
// without a store; the host is asked about each music file the walk meets.
int ScanWithMounts(const Tree& tree, const std::function<bool()>& mount, bool expectMedia, std::size_t expectAsked)
{
    // The child gets its own mount namespace, and making all mounts private keeps what it mounts
    // from spreading to the parent. Both must happen before mount() is called. The mounts
    // disappear when the child ends.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mount())
        return ChildTimedOut;
    test_support::FakeMediaHostHooks hooks;
    test_support::ScopedMediaHostHooks installed(&hooks);
    DvdFolderScanner scanner([] { return std::vector<Drive>(); });
    const std::atomic<int> cancel{0};
    int type = 0;
    const bool media = scanner.Scan(cancel, tree.Wide("Top"), false, &type);
    // The number of questions tells how many music files the walk met, which reveals a folder
    // entered by mistake or entered twice even where the verdict would be the same.
    return media == expectMedia && hooks.playableQuestions.size() == expectAsked ? ChildOk : ChildFailed;
}

TEST_F(DvdFolderScannerTest, TheWalkStaysOnItsFileSystemAndEndsInABindLoop)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    tree_.Files("Top", {"notes.txt"});
    tree_.Folder("Top/Mounted");
    // Entered, the tmpfs would make "Top" a folder of one music subfolder.
    EXPECT_EQ(RunChild([&] {
                  return ScanWithMounts(
                      tree_,
                      [&] {
                          if (::mount("none", tree_.At("Top/Mounted").c_str(), "tmpfs", 0, nullptr) != 0)
                              return false;
                          // The files are written after the mount and so lie on the tmpfs. Written
                          // before, they would be covered by it. No question may be asked about
                          // them.
                          tree_.Files("Top/Mounted", kMusic);
                          return true;
                      },
                      false, 0);
              }),
              ChildOk);

    // Without the walk path's memory the loop would end only at the longest path,
    // asking about the same files at every turn.
    tree_.Files("Top", kMusic);
    tree_.Folder("Top/Sub/Again");
    EXPECT_EQ(RunChild([&] {
                  return ScanWithMounts(
                      tree_,
                      [&] {
                          // A bind mount stays on the same file system, so the rule tested above
                          // cannot stop the walk here. Four questions, one for each music file of
                          // "Top", mean that its second appearance was not entered; otherwise the
                          // files would be asked about again.
                          return ::mount(tree_.At("Top").c_str(), tree_.At("Top/Sub/Again").c_str(), nullptr, MS_BIND,
                                         nullptr)
                              == 0;
                      },
                      true, 4);
              }),
              ChildOk);
}

// Hooks that note, for every file asked about, the drive being scanned.
class ProgressHooks final : public MediaHostHooks {
public:
    // Only a reference is kept, so the scanner must outlive the hooks.
    explicit ProgressHooks(const DvdFolderScanner& scanner) : scanner_(scanner) {}
    HRESULT ProbeMedia(int, const wchar_t*, MediaProbePtr*) override { return E_FAIL; }
    BOOL FillFromLookup(MediaInfo*) override { return FALSE; }
    BOOL IsPlayableFile(const wchar_t* path) override
    {
        std::wstring scanning;
        // This runs in the middle of a scan, on the scanning thread. A scanner that held a plain
        // mutex for its progress texts while asking would lock itself up here.
        scanner_.GetProgressStrings(&scanning, nullptr);
        asked.emplace_back(path, scanning);
        // The file is already in the list, so the number passed on counts from one and includes
        // it.
        if (onAsk)
            onAsk(asked.size());
        return TRUE;
    }

    std::vector<std::pair<std::wstring, std::wstring>> asked;
    std::function<void(std::size_t)> onAsk;

private:
    const DvdFolderScanner& scanner_;
};

TEST_F(DvdFolderScannerTest, ScansTheFixedDrivesInMountOrder)
{
    for (const char* drive : {"fixed1", "removable", "remote", "fixed2"})
        tree_.Files(drive, {"song.mp3"});
    const auto drive = [](const std::string& mountPoint, DriveKind kind) {
        Drive entry;
        entry.mountPoint = mountPoint;
        entry.kind = kind;
        return entry;
    };
    // "fixed2" stands before "fixed1" so that mount order differs from name order. The removable
    // and remote drives and the entry without a mount point must be passed over. The slash on
    // "fixed1" stays in the scanning text but not in the name of the found folder.
    const std::vector<Drive> drives = {
        drive(tree_.At("fixed2"), DriveKind::Fixed),
        drive(tree_.At("removable"), DriveKind::Removable),
        drive("", DriveKind::Fixed),
        drive(tree_.At("remote"), DriveKind::Remote),
        drive(tree_.At("fixed1") + "/", DriveKind::Fixed),
    };
    DvdFolderScanner scanner([&] { return drives; });
    ProgressHooks hooks(scanner);
    test_support::ScopedMediaHostHooks installed(&hooks);
    scanner.ScanAllDrives(cancel_);
    EXPECT_EQ(hooks.asked,
              (std::vector<std::pair<std::wstring, std::wstring>>{
                  {tree_.Wide("fixed2/song.mp3"), tree_.Wide("fixed2")},
                  {tree_.Wide("fixed1/song.mp3"), tree_.Wide("fixed1") + L"/"},
              }));
    // The rows come back with "fixed1" first although "fixed2" was scanned first, so scan order
    // can only be seen from the hook's list.
    EXPECT_EQ(Recorded(), (Found{{"fixed1", msptMusic}, {"fixed2", msptMusic}}));
    std::wstring found;
    scanner.GetProgressStrings(nullptr, &found);
    EXPECT_EQ(found, tree_.Wide("fixed1"));
}

TEST_F(DvdFolderScannerTest, RecordsAFoundFolderOnce)
{
    tree_.Files("Songs", kMusic);
    // Five files that are not media keep the root from being recorded in place of "Songs".
    tree_.Files("", {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
    scanner_.ScanDrive(cancel_, tree_.Wide(""));
    MediaScanRecord row;
    // S_FALSE comes back with the row filled in and is itself a success code, so the exact value
    // is compared instead of testing for success.
    ASSERT_EQ(GetMediaStore(0)->ReadScanFolder(tree_.Wide("Songs"), &row), S_FALSE);
    EXPECT_EQ(row.AutoType, msptMusic);
    // The detected type goes into AutoType, while Type stays 0 after a scan.
    EXPECT_EQ(row.Type, 0);
    EXPECT_EQ(row.Dir, 1);
    EXPECT_EQ(row.ScanFormat + row.FileFormat + row.Additional, L"");
    EXPECT_EQ(FoundText(), tree_.Wide("Songs"));
    std::wstring scanning;
    scanner_.GetProgressStrings(&scanning, nullptr);
    EXPECT_EQ(scanning, tree_.Wide(""));

    DWORD counter = 0;
    ASSERT_EQ(GetMediaStore(0)->GetScanFolderCounter(&counter), S_OK);
    scanner_.ScanDrive(cancel_, tree_.Wide(""));
    DWORD after = 0;
    ASSERT_EQ(GetMediaStore(0)->GetScanFolderCounter(&after), S_OK);
    // The second scan finds "Songs" again but has nothing new to store, so the counter must stand
    // still. The found text is empty for the same reason: it names newly recorded folders.
    EXPECT_EQ(after, counter);
    EXPECT_EQ(FoundText(), L"");
    EXPECT_EQ(Recorded().size(), 1u);
}

TEST(DvdFolderScannerStoreTest, WithoutAStoreTheWalkStillClassifies)
{
    MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
    Tree tree;
    tree.Files("Songs", kMusic);
    DvdFolderScanner scanner([] { return std::vector<Drive>(); });
    const std::atomic<int> cancel{0};
    int type = 0;
    EXPECT_TRUE(scanner.Scan(cancel, tree.Wide("Songs"), true, &type));
    EXPECT_EQ(type, msptMusic);
    // This test uses no fixture and registers no library path, so there is no store to record
    // into, even though addSelf was true.
    EXPECT_EQ(GetMediaStore(0), nullptr);
}

TEST_F(DvdFolderScannerTest, ProgressTextsAreWholeAndCancelStopsTheWalk)
{
    // Groups of ten music folders beside five other files: each group records its ten
    // folders one by one when it is done.
    std::set<std::wstring> texts = {L""};
    // Numbers of three digits sort the same as text and as numbers, so the expected last folder
    // can be worked out from the count.
    for (int group = 100; group < 130; ++group) {
        const std::string name = "g" + std::to_string(group);
        tree_.Files(name, {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"});
        for (int folder = 100; folder < 110; ++folder) {
            tree_.Files(name + "/f" + std::to_string(folder), kMusic);
            texts.insert(tree_.Wide(name + "/f" + std::to_string(folder)));
        }
    }

    // The reading thread sets the cancel flag while the walk waits in the second file
    // of group 20.
    constexpr std::size_t kCancelAt = 20 * 10 * 4 + 2;
    ProgressHooks hooks(scanner_);
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false;
    bool cancelled = false;
    // The walk asks about 40 music files in each group, so question 802 is the second file of the
    // 21st group, "g120". There the scanning thread waits until the reader has set the cancel
    // flag, which makes the stopping point exact.
    hooks.onAsk = [&](std::size_t asked) {
        if (asked != kCancelAt)
            return;
        std::unique_lock<std::mutex> guard(lock);
        reached = true;
        changed.notify_all();
        changed.wait(guard, [&] { return cancelled; });
    };
    test_support::ScopedMediaHostHooks installed(&hooks);

    std::thread reader([&] {
        while (true) {
            std::wstring scanning;
            std::wstring found;
            scanner_.GetProgressStrings(&scanning, &found);
            EXPECT_TRUE(scanning.empty() || scanning == tree_.Wide("")) << WideToUtf8(scanning);
            // The set was filled before the threads start and is only read here. Any text outside
            // it would be torn or made up; the empty one covers the time before the first find.
            EXPECT_TRUE(texts.count(found)) << WideToUtf8(found);
            std::lock_guard<std::mutex> guard(lock);
            if (reached) {
                // The flag is set before the waiting walk is released, so the walk sees it as soon
                // as its question returns. The loop ends only once question 802 is reached, so the
                // tree must hold at least that many music files; it has 1200.
                cancel_ = 1;
                cancelled = true;
                changed.notify_all();
                break;
            }
        }
    });
    // The scan runs on a thread with a store of its own.
    std::thread worker([&] { scanner_.ScanDrive(cancel_, tree_.Wide("")); });
    worker.join();
    reader.join();
    EXPECT_EQ(hooks.asked.size(), kCancelAt);
    const Found recorded = Recorded();
    // Twenty finished groups of ten folders make 200 rows. The interrupted group had not been
    // decided yet and adds none, so the last row belongs to "g119".
    ASSERT_EQ(recorded.size(), 200u);
    EXPECT_EQ(recorded.back().first, "g119/f109");
    EXPECT_EQ(FoundText(), tree_.Wide("g119/f109"));
}

TEST(ImportFolderScanTest, StoresTheDefaultsAndKeepsTheDetectedType)
{
    store_test::TemporaryFolder data;
    SignalPipe opened;
    SignalPipe written;
    // Forked before this process opens the library, the child watches the counter.
    const pid_t watcher = StartChild([&] {
        RegisterMediaStorePath(0, data.Library(), data.DataFolder(), 1033, 5000);
        MediaStore* store = GetMediaStore(0);
        DWORD before = 0;
        if (!store || FAILED(store->GetScanFolderCounter(&before)))
            return ChildFailed;
        // The signal is sent only after the first counter value is read, so no write by the parent
        // can slip in before it and go unnoticed.
        opened.Signal();
        DWORD after = before;
        if (!written.Await() || FAILED(store->GetScanFolderCounter(&after)))
            return ChildTimedOut;
        return after != before ? ChildOk : ChildFailed;
    });
    ASSERT_TRUE(opened.Await());
    RegisterMediaStorePath(0, data.Library(), data.DataFolder(), 1033, 5000);
    MediaStore* store = GetMediaStore(0);
    ASSERT_NE(store, nullptr);
    BOOL changed = FALSE;
    // This is the state a scan would leave: a detected type, no chosen type and Dir 1. The import
    // below uses the same path and must update this row.
    ASSERT_EQ(store->SetScanFolder({L"/m/Songs", msptMusic, 0, L"", L"", 1, L""}, TRUE, &changed), S_OK);

    // The comma in "Rock, Pop" and the backslash in the album name are special characters of the
    // list format. Splitting gives back seven values only if both were escaped when stored.
    ASSERT_EQ(AddImportFolderScan(L"/m/Songs", msptMovie, 0, L"%g/%a", L"%n - %t", L"Rock, Pop", L"Album \\ 1",
                                  L"Artist", L"", L"Director", L"1999", L"PG"),
              S_OK);
    ASSERT_EQ(AddImportFolderScan(L"/m/New", msptPicture, 1, L"", L"", L"", L"", L"", L"", L"", L"", L""), S_OK);
    written.Signal();
    EXPECT_EQ(WaitChild(watcher), ChildOk);

    MediaScanRecord row;
    ASSERT_EQ(store->ReadScanFolder(L"/m/Songs", &row), S_FALSE);
    // The type detected earlier survives, while the chosen type, the formats and Dir take the new
    // values.
    EXPECT_EQ(row.AutoType, msptMusic);
    EXPECT_EQ(row.Type, msptMovie);
    EXPECT_EQ(row.ScanFormat, L"%g/%a");
    EXPECT_EQ(row.FileFormat, L"%n - %t");
    EXPECT_EQ(row.Dir, 0);
    EXPECT_EQ(UpnpCsv::Split(row.Additional),
              (std::vector<std::wstring>{L"Rock, Pop", L"Album \\ 1", L"Artist", L"", L"Director", L"1999", L"PG"}));
    ASSERT_EQ(store->ReadScanFolder(L"/m/New", &row), S_FALSE);
    // With no earlier row there is no detected type to keep, so the given type fills both fields.
    EXPECT_EQ(row.AutoType, msptPicture);
    EXPECT_EQ(row.Type, msptPicture);
    EXPECT_EQ(row.Dir, 1);
    // Seven empty values must still read back as seven and not collapse into an empty list,
    // because the fields are told apart by position.
    EXPECT_EQ(UpnpCsv::Split(row.Additional), std::vector<std::wstring>(7));
}

} // namespace
