// The folder walk on temporary trees, with a real queue and a host that records what
// was handed on.
#include <gtest/gtest.h>

#include "LumaroMediaScan/FolderWalker.h"
#include "LumaroMediaScan/HandOnMark.h"
#include "common/MediaFileTypes.h"
#include "platform/fs/KnownFolders.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using test_support::TemporaryFolder;

// The queue, the walker and the reads through Entry must all use this one session, or the entry
// added would not be the one found.
constexpr GUID kSession = MakeGuid("5D1C2E0A-7F3B-4E21-9C44-0B1A2C3D4E5F");

// Stands in for the scanner and writes down each call as text relative to the root, so a test can
// compare whole sequences. The public sets and batchSize steer its answers: a declined text makes
// a step return false, a failing one spoils an open batch, and onHandOn lets a test act in the
// middle of a walk.
class RecordingHost final : public FolderWalkHost {
public:
    explicit RecordingHost(std::wstring root) : root_(std::move(root)) {}

    bool IsInImagesFolder(const std::wstring& folder) override { return folder == images; }
    bool IsScanFolder(const std::wstring& folder) override { return folder == root_; }
    bool IsBlacklisted(const std::wstring& path, bool walkUp) override
    {
        // Without walkUp a listed path counts only if its full path has a dot in it, which is how
        // a listed file is told from a listed folder such as "bad".
        return blacklist.count(Relative(path)) != 0 && (walkUp || path.find(L'.') != std::wstring::npos);
    }
    void RemoveFromBlacklist(const std::wstring& folder) override { cleared.push_back(Relative(folder)); }
    bool EnsureFolderObject(const std::wstring& folder, bool purge) override
    {
        // declined is looked up with the same text that was recorded, so "purge b" refuses the
        // purge of b but not a "make b".
        folders.push_back((purge ? L"purge " : L"make ") + Relative(folder));
        return declined.count(folders.back()) == 0;
    }
    bool HandOnWalkedFile(const FileQueueEntry& entry, bool blacklisted, int setNumber,
                          const std::wstring* setName) override
    {
        // The suffixes are added in a fixed order: set, import, blacklisted. declined and failing
        // are matched against the finished text, so an imported file would have to be listed as
        // "a.avi import".
        std::wstring text = Relative(entry.filename);
        if (setName)
            text += L" [" + *setName + L"] " + std::to_wstring(setNumber);
        if (entry.fileChangeType == fctImport)
            text += L" import";
        if (blacklisted)
            text += L" blacklisted";
        handedOn.push_back(text);
        // Outside a batch a failing file leaves no trace, which lets it succeed when it is handed
        // on again alone. Once set, batchFailed_ stays set until the batch ends.
        if (batchOpen_) {
            inBatch_.push_back(text);
            batchFailed_ = batchFailed_ || failing.count(text) != 0;
        }
        // Called after the file is recorded but before the walker gets its answer, so the callback
        // sees the queue as it is while the file is in progress. The number counts from the last
        // time handedOn was cleared.
        if (onHandOn)
            onHandOn(handedOn.size());
        return declined.count(text) == 0;
    }
    void NoteFilesAfterNext(const std::vector<std::wstring>& paths) override
    {
        // An empty list is recorded as an empty string, which keeps one line for each call.
        std::wstring text;
        for (const std::wstring& path : paths)
            text += (text.empty() ? L"" : L" ") + Relative(path);
        noted.push_back(text);
    }
    void NoteFoldersAhead(const std::vector<std::wstring>& paths) override
    {
        std::wstring text;
        for (const std::wstring& path : paths)
            text += (text.empty() ? L"" : L" ") + Relative(path);
        foldersAhead.push_back(text);
    }
    bool JoinFileBatch() override
    {
        // With batchSize 0 no batch opens and the walk hands its files on one at a time.
        batchOpen_ = batchSize != 0;
        return batchOpen_;
    }
    // Counts the files of the open batch; the last batch of a walk may end before it is due.
    bool FileBatchDue() override { return inBatch_.size() >= batchSize; }
    bool FileBatchFailed() override { return batchFailed_; }
    HRESULT CommitFileBatch() override
    {
        EndBatch(L"commit");
        return S_OK;
    }
    void AbandonFileBatch() override { EndBatch(L"rollback"); }

    std::wstring Relative(const std::wstring& path) const
    {
        // Drops the root and the slash after it: with root "/tmp/t", "/tmp/t/a/x.avi" becomes
        // "a/x.avi". The root itself becomes "." and a path outside it stays whole. The length
        // test comes first so that substr cannot start past the end.
        return path.size() > root_.size() && path.compare(0, root_.size(), root_) == 0 ? path.substr(root_.size() + 1)
                                                                                       : (path == root_ ? L"." : path);
    }

    std::wstring images;
    std::set<std::wstring> blacklist;
    std::vector<std::wstring> handedOn;
    std::vector<std::wstring> folders;
    std::vector<std::wstring> cleared;
    // Per file handed on, the files after it that the walk told of.
    std::vector<std::wstring> noted;
    // Per folder walked, the folder and those walked after it that the walk told of.
    std::vector<std::wstring> foldersAhead;
    // May be empty, in which case the hand-on goes through without a callback.
    std::function<void(size_t)> onHandOn;
    // Hand-ons and folder steps ("purge b") that are not done, as for want of disk space.
    std::set<std::wstring> declined;
    // With a size, files go into batches of that many; every batch's end is logged
    // ("commit a.avi b.avi"). A failing file fails only inside a batch.
    size_t batchSize = 0;
    // Matched like declined, but the hand-on still returns true; the walker learns of the failure
    // through FileBatchFailed.
    std::set<std::wstring> failing;
    std::vector<std::wstring> batches;

private:
    // Logs the outcome with the batch's files in hand-on order, such as "rollback a.avi b/x.avi",
    // then resets all batch state so that the next JoinFileBatch starts empty.
    void EndBatch(std::wstring text)
    {
        for (const std::wstring& file : inBatch_)
            text += L" " + file;
        batches.push_back(text);
        inBatch_.clear();
        batchOpen_ = false;
        batchFailed_ = false;
    }

    std::wstring root_;
    bool batchOpen_ = false;
    bool batchFailed_ = false;
    std::vector<std::wstring> inBatch_;
};

// Runs the walker against a real queue. The queue lives in a temporary folder apart from the tree,
// so its own files are not walked. The usual order is Make the files, Queue the root, Walk the
// entry, then compare the host's records; a test that queues again removes the old entry first.
class FolderWalkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The second path names a file that is not created here, so only the installed suffix list
        // supplies types.
        MediaFileTypes::Init(Utf8ToWide(GetDefaultInstallFolder()) + L"Suffixes.xml",
                             Utf8ToWide(queueFolder_.File("none.xml")));
        ASSERT_EQ(OpenFileQueue(Utf8ToWide(queueFolder_.File("Queue")), &queue_), S_OK);
        ASSERT_EQ(queue_->SetSession(kSession), S_OK);
    }

    void Make(const std::string& relative, const std::string& text = "x")
    {
        // A file stream does not create folders, so the parents are made first. An existing file
        // is overwritten.
        const std::filesystem::path path = tree_.File(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    FileQueueEntry Queue(FileChangeType type = fctNew)
    {
        // Adds the root and reads it back, because the walk needs the id that the queue gave it.
        // EXPECT is used since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(queue_->Add(root_, L"", type, FileQueueRequest), S_OK);
        return Entry();
    }

    FileQueueEntry Entry()
    {
        FileQueueEntry entry;
        // Returns the first entry of the session, so a leftover entry would be returned in place
        // of a new one.
        EXPECT_EQ(queue_->GetFirst(kSession, &entry), S_OK);
        return entry;
    }

    bool Walk(const FileQueueEntry& entry)
    {
        // Each call builds a new walker, so progress passes from one run to the next only through
        // the entry. The result is true only for a pause: a finished, stopped or withdrawn walk
        // gives false.
        FolderWalker walker(*queue_, kSession, patterns_, host_);
        walker.ScanFolderEntry(entry.filename, entry.filenameCurrent, entry.id, entry.count, entry.fileChangeType);
        return walker.Paused();
    }

    TemporaryFolder tree_;
    TemporaryFolder queueFolder_;
    // Taken from tree_ and copied into host_ below, so these three must stay in this order.
    std::wstring root_ = Utf8ToWide(tree_.Path());
    FileQueuePtr queue_;
    // The # stands for the set number: "Alien CD1" gives the set name "Alien ", with its trailing
    // space, and number 1.
    std::vector<std::wstring> patterns_{L"CD#"};
    RecordingHost host_{root_};
};

using test_support::ReadText;

using Lines = std::vector<std::wstring>;

TEST_F(FolderWalkerTest, MovieSetsAreHandedOnAfterTheFolderAndWrittenOut)
{
    Make("Alien CD1.avi");
    Make("Alien CD1.srt");
    Make("Alien CD2.avi");
    Make("Solo CD1.avi");
    Make("sub/A CD1.avi");
    Make("sub/B CD2.avi");
    EXPECT_FALSE(Walk(Queue()));
    // "Solo CD1" has no second part, and the two files in sub differ in name, so none of them
    // forms a set. The set file itself comes last and as an import.
    EXPECT_EQ(host_.handedOn,
              (Lines{L"Alien CD1.avi [Alien ] 1", L"Alien CD1.srt", L"Alien CD2.avi [Alien ] 2", L"Solo CD1.avi",
                     L"sub/A CD1.avi", L"sub/B CD2.avi", L"Alien .m3u import"}));
    EXPECT_EQ(ReadText(tree_.File("Alien .m3u")), "#MOVIESET\nAlien CD1.avi\nAlien CD2.avi\n");
    // Only the root gets a "make" step. A folder is purged after its contents are walked, so sub
    // comes before the root.
    EXPECT_EQ(host_.folders, (Lines{L"make .", L"purge sub", L"purge ."}));

    // Walked again, the scanner's own set file is a file of the folder and is rewritten.
    host_.handedOn.clear();
    // The finished walk leaves its entry in the queue; it must go before the root is queued again.
    ASSERT_EQ(queue_->Remove(Entry().id), S_OK);
    Walk(Queue());
    // It sorts first because after "Alien " the dot comes before the C.
    EXPECT_EQ(host_.handedOn.front(), L"Alien .m3u");
    EXPECT_EQ(host_.handedOn.back(), L"Alien .m3u import");
}

TEST_F(FolderWalkerTest, AForeignSetFileIsLeftAndHandedOnOnce)
{
    Make("Alien CD1.avi");
    Make("Alien CD2.avi");
    // Begins with #EXTM3U and not with the #MOVIESET line that the walk writes, so it counts as
    // someone else's. The parts still get their set numbers, but no import follows.
    const std::string foreign = "#EXTM3U\r\nmine.mp3\r\n";
    Make("Alien .m3u", foreign);
    Walk(Queue());
    EXPECT_EQ(host_.handedOn, (Lines{L"Alien .m3u", L"Alien CD1.avi [Alien ] 1", L"Alien CD2.avi [Alien ] 2"}));
    EXPECT_EQ(ReadText(tree_.File("Alien .m3u")), foreign);
}

TEST_F(FolderWalkerTest, ADvdFolderHandsOnOnlyItsIfo)
{
    Make("Film/VIDEO_TS.IFO");
    Make("Film/VTS_01_1.VOB");
    Make("Film/extra/x.avi");
    Make("Disc/video_ts.ifo");
    Make("Disc/other.avi");
    Walk(Queue());
    // The IFO is recognized in either case. Once it is found, the other files and the sub-folder
    // extra are passed over, which is why no "purge Film/extra" appears below.
    EXPECT_EQ(host_.handedOn, (Lines{L"Disc/video_ts.ifo", L"Film/VIDEO_TS.IFO"}));
    EXPECT_EQ(host_.folders, (Lines{L"make .", L"purge Disc", L"purge Film", L"purge ."}));
}

// Before each file the host hears of the files after it in the same folder, then of
// the first files of the folder walked next (a sub-folder still to come, else the next
// folder around it): folders and a DVD folder's other files are no such files.
TEST_F(FolderWalkerTest, EachFileIsHandedOnWithTheNextFilesOfItsFolderThenOfTheNextFolder)
{
    for (const char* name :
         {"a.mp3", "b.mp3", "c/x.mp3", "c/y.mp3", "d.mp3", "e.mp3", "f.mp3", "g/VIDEO_TS.IFO", "g/VTS_01_1.VOB"})
        Make(name);
    Walk(Queue());
    EXPECT_EQ(host_.handedOn,
              (Lines{L"a.mp3", L"b.mp3", L"c/x.mp3", L"c/y.mp3", L"d.mp3", L"e.mp3", L"f.mp3", L"g/VIDEO_TS.IFO"}));
    // While a.mp3 is handed on, the rest of its own folder comes first, then the files of c. For
    // c/y.mp3 the walk really goes on with d.mp3, yet the host hears of g/VIDEO_TS.IFO, since g is
    // the next folder.
    EXPECT_EQ(host_.noted,
              (Lines{L"b.mp3 d.mp3 e.mp3 f.mp3 c/x.mp3 c/y.mp3", L"d.mp3 e.mp3 f.mp3 c/x.mp3 c/y.mp3",
                     L"c/y.mp3 g/VIDEO_TS.IFO", L"g/VIDEO_TS.IFO", L"e.mp3 f.mp3 g/VIDEO_TS.IFO",
                     L"f.mp3 g/VIDEO_TS.IFO", L"g/VIDEO_TS.IFO", L""}));
}

// Near the end of an artist's last album, the next artist's folder holds no file: the
// files noted are those of its first album.
TEST_F(FolderWalkerTest, TheLastFilesOfAnArtistAreHandedOnWithTheNextArtistsFirstAlbum)
{
    for (const char* name : {"A/1/a.mp3", "A/1/b.mp3", "B/1/c.mp3", "B/1/d.mp3", "B/2/e.mp3"})
        Make(name);
    Walk(Queue());
    // After A/1/b.mp3 the next folder is B, which has no file of its own, so the search goes down
    // to B/1. B/2 is not reached from there: only one folder's files are added.
    EXPECT_EQ(
        host_.noted,
        (Lines{L"A/1/b.mp3 B/1/c.mp3 B/1/d.mp3", L"B/1/c.mp3 B/1/d.mp3", L"B/1/d.mp3 B/2/e.mp3", L"B/2/e.mp3", L""}));
}

TEST_F(FolderWalkerTest, TheHostHearsOfAtMostTheNotedNumberOfFilesAfterEach)
{
    // Starting at 10 keeps the numbers at two digits, so name order is number order.
    const auto name = [](size_t index) { return std::to_string(10 + index) + ".mp3"; };
    // Two more than the limit: the first file then has one file too many after it, and the cut
    // shows.
    for (size_t i = 0; i < FolderWalker::kFilesNoted + 2; ++i)
        Make(name(i));
    Walk(Queue());
    std::string expected;
    // Starts at 1 because file 0 is the one being handed on, not one that follows it.
    for (size_t i = 1; i <= FolderWalker::kFilesNoted; ++i)
        expected += (i > 1 ? " " : "") + name(i);
    ASSERT_FALSE(host_.noted.empty());
    EXPECT_EQ(host_.noted.front(), Utf8ToWide(expected));
}

TEST_F(FolderWalkerTest, EachFolderIsToldWithTheFoldersWalkedAfterIt)
{
    for (const char* name : {"A/1/a.mp3", "A/2/b.mp3", "A/3/c.mp3", "A/4/d.mp3", "B/5/e.mp3", "C/f.mp3", "g.mp3"})
        Make(name);
    Walk(Queue());
    // Its own sub-folders first, then those still to come around it, three in all; the
    // next folder's own sub-folders come right after it (B/5 is told while A/4 is walked).
    EXPECT_EQ(host_.foldersAhead,
              (Lines{L". A A/1", L"A A/1 A/2", L"A/1 A/2 A/3", L"A/2 A/3 A/4", L"A/3 A/4 B", L"A/4 B B/5", L"B B/5 C",
                     L"B/5 C", L"C"}));
}

TEST_F(FolderWalkerTest, ResumesAfterTheLastFileHandedOn)
{
    // Names sort without regard to case first, so a.avi comes before B; B then comes before b, and
    // the folder b before the file b.avi.
    for (const char* name : {"a.avi", "b/w.avi", "b/x.avi", "b/y.avi", "B/z.avi", "c.avi", "b.avi"})
        Make(name);
    struct Resume {
        const char* current;
        LONG count;
        Lines expected;
    };
    // With count 2 the named file is settled and the walk starts after it; with 0 or 1 that file
    // is handed on again. Files and folders that sort before it are skipped, so resuming at
    // b/x.avi does not visit B.
    const std::vector<Resume> cases{
        {"b/x.avi", 2, {L"b/y.avi", L"b.avi", L"c.avi"}},
        {"b/x.avi", 0, {L"b/x.avi", L"b/y.avi", L"b.avi", L"c.avi"}},
        // Handed on once and cut short (the scanner was killed): once more.
        {"b/x.avi", 1, {L"b/x.avi", L"b/y.avi", L"b.avi", L"c.avi"}},
        {"B/z.avi", 2, {L"b/w.avi", L"b/x.avi", L"b/y.avi", L"b.avi", L"c.avi"}},
        {"a.avi", 2, {L"B/z.avi", L"b/w.avi", L"b/x.avi", L"b/y.avi", L"b.avi", L"c.avi"}},
        // A resume file that is gone: the walk goes on with what sorts after it.
        {"b/xx.avi", 1, {L"b/y.avi", L"b.avi", L"c.avi"}},
    };
    for (const Resume& row : cases) {
        FileQueueEntry entry = Queue();
        // Only this copy is changed, not the stored entry; Walk passes the copy's fields on to the
        // walker.
        entry.filenameCurrent = root_ + L"/" + Utf8ToWide(row.current);
        entry.count = row.count;
        host_.handedOn.clear();
        Walk(entry);
        EXPECT_EQ(host_.handedOn, row.expected) << row.current << " " << row.count;
        ASSERT_EQ(queue_->Remove(entry.id), S_OK);
    }
}

TEST_F(FolderWalkerTest, APauseKeepsTheProgressAndTheNextRunGoesOn)
{
    for (int folder = 0; folder < 10; ++folder)
        for (int file = 0; file < 20; ++file)
            Make("f" + std::to_string(folder) + "/" + std::to_string(100 + file) + ".avi");
    host_.onHandOn = [this](size_t count) {
        // The pause is set while file 50 is in progress. That file is still completed and marked
        // settled, and the walk stops before file 51.
        if (count == 50)
            queue_->SetImportPaused(TRUE);
    };
    EXPECT_TRUE(Walk(Queue()));
    ASSERT_EQ(host_.handedOn.size(), 50u);
    // Folders f0 and f1 give 40 files, so the fiftieth is the tenth of f2, which is 100 + 9.
    EXPECT_EQ(host_.handedOn.back(), L"f2/109.avi");
    const FileQueueEntry paused = Entry();
    EXPECT_EQ(paused.filenameCurrent, root_ + L"/f2/109.avi");
    EXPECT_EQ(paused.count, kHandOnSettled);

    host_.onHandOn = nullptr;
    ASSERT_EQ(queue_->SetImportPaused(FALSE), S_OK);
    EXPECT_FALSE(Walk(paused));
    ASSERT_EQ(host_.handedOn.size(), 200u);
    // As many different names as hand-ons: the second run repeated none and skipped none.
    EXPECT_EQ(std::set<std::wstring>(host_.handedOn.begin(), host_.handedOn.end()).size(), 200u);
    EXPECT_EQ(host_.handedOn[50], L"f2/110.avi");
}

TEST_F(FolderWalkerTest, AStepNotDoneStopsTheWalkAndTheNextRunDoesItAgain)
{
    for (const char* name : {"a.avi", "b/x.avi", "b/y.avi", "c.avi"})
        Make(name);
    struct Case {
        const wchar_t* declined;
        // The mark of the stopped walk: a file not done is to be handed on again.
        LONG count;
        Lines nextRun;
    };
    // A declined file gets count 0 and is handed on again. A declined purge comes after b/y.avi is
    // settled, so the next run repeats only the purge and goes on with c.avi.
    const Case cases[] = {
        {L"b/y.avi", 0, {L"b/y.avi", L"c.avi"}},
        {L"purge b", kHandOnSettled, {L"c.avi"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << WideToUtf8(row.declined));
        host_.declined = {row.declined};
        host_.handedOn.clear();
        host_.folders.clear();
        const FileQueueEntry entry = Queue();
        EXPECT_FALSE(Walk(entry));
        EXPECT_EQ(host_.handedOn, (Lines{L"a.avi", L"b/x.avi", L"b/y.avi"}));
        const FileQueueEntry stopped = Entry();
        // Both cases stop at the same file; only the count tells whether that file itself is still
        // to be done.
        EXPECT_EQ(stopped.filenameCurrent, root_ + L"/b/y.avi");
        EXPECT_EQ(stopped.count, row.count);
        // The root is purged last, so a walk that stopped early must not have reached it.
        EXPECT_EQ(std::count(host_.folders.begin(), host_.folders.end(), L"purge ."), 0);

        host_.declined.clear();
        host_.handedOn.clear();
        host_.folders.clear();
        EXPECT_FALSE(Walk(stopped));
        EXPECT_EQ(host_.handedOn, row.nextRun);
        // The repeated run begins with the root's "make" step again, and b is purged in both cases
        // although no file of it is left in the second.
        EXPECT_EQ(host_.folders, (Lines{L"make .", L"purge b", L"purge ."}));
        ASSERT_EQ(queue_->Remove(entry.id), S_OK);
    }
}

// A kill in a batch must begin that batch again: while it is open, the entry's mark is
// its first file, handed on once.
TEST_F(FolderWalkerTest, BatchedFilesAreMarkedDoneOnlyOnceTheirBatchIsCommitted)
{
    for (const char* name : {"a.avi", "b/x.avi", "b/y.avi", "c.avi"})
        Make(name);
    struct Case {
        const char* name;
        size_t batchSize;
        std::set<std::wstring> failing;
        Lines handedOn;
        Lines batches;
    };
    // In the second case b/x.avi fails as the second of three. The batch is rolled back at once,
    // a.avi and b/x.avi are handed on again outside a batch, and b/y.avi and c.avi then form a new
    // one, which the end of the walk commits with two files.
    const Case cases[] = {
        {"two batches",
         2,
         {},
         {L"a.avi", L"b/x.avi", L"b/y.avi", L"c.avi"},
         {L"commit a.avi b/x.avi", L"commit b/y.avi c.avi"}},
        {"a failed file redoes its batch file by file",
         3,
         {L"b/x.avi"},
         {L"a.avi", L"b/x.avi", L"a.avi", L"b/x.avi", L"b/y.avi", L"c.avi"},
         {L"rollback a.avi b/x.avi", L"commit b/y.avi c.avi"}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        host_.batchSize = row.batchSize;
        host_.failing = row.failing;
        host_.handedOn.clear();
        host_.batches.clear();
        std::vector<std::pair<std::wstring, LONG>> marks;
        // Reads the entry during the hand-on, which is the state a killed scanner would leave
        // behind. marks belongs to one round, so the callback is set anew in each.
        host_.onHandOn = [&](size_t) {
            const FileQueueEntry current = Entry();
            marks.emplace_back(host_.Relative(current.filenameCurrent), current.count);
        };
        const FileQueueEntry entry = Queue();
        EXPECT_FALSE(Walk(entry));
        EXPECT_EQ(host_.handedOn, row.handedOn);
        EXPECT_EQ(host_.batches, row.batches);
        // The entry stays in the queue after the walk, with the last file marked settled.
        const FileQueueEntry done = Entry();
        EXPECT_EQ(done.filenameCurrent, root_ + L"/c.avi");
        EXPECT_EQ(done.count, kHandOnSettled);
        if (row.failing.empty()) {
            // With batches of two, the mark stays at a.avi while b/x.avi is handed on and moves to
            // b/y.avi only after the first commit.
            const std::vector<std::pair<std::wstring, LONG>> expected{
                {L"a.avi", 1}, {L"a.avi", 1}, {L"b/y.avi", 1}, {L"b/y.avi", 1}};
            EXPECT_EQ(marks, expected);
        }
        ASSERT_EQ(queue_->Remove(entry.id), S_OK);
    }
}

TEST_F(FolderWalkerTest, AFileNotDoneInABatchSendsTheBatchBackToItsFirstFile)
{
    for (const char* name : {"a.avi", "b/x.avi", "b/y.avi", "c.avi"})
        Make(name);
    // Larger than the four files, so all of them fall into one batch that only the end of the walk
    // or a stop can close.
    host_.batchSize = 10;
    host_.declined = {L"b/y.avi"};
    const FileQueueEntry entry = Queue();
    EXPECT_FALSE(Walk(entry));
    EXPECT_EQ(host_.batches, (Lines{L"rollback a.avi b/x.avi b/y.avi"}));
    const FileQueueEntry stopped = Entry();
    // The rollback also undid a.avi and b/x.avi, so the mark goes back to the first file with
    // count 0; staying at b/y.avi would lose the other two.
    EXPECT_EQ(stopped.filenameCurrent, root_ + L"/a.avi");
    EXPECT_EQ(stopped.count, 0);

    host_.declined.clear();
    host_.handedOn.clear();
    host_.batches.clear();
    EXPECT_FALSE(Walk(stopped));
    EXPECT_EQ(host_.handedOn, (Lines{L"a.avi", L"b/x.avi", L"b/y.avi", L"c.avi"}));
    EXPECT_EQ(host_.batches, (Lines{L"commit a.avi b/x.avi b/y.avi c.avi"}));
}

TEST_F(FolderWalkerTest, AResumedWalkHandsOnItsNextFilesAlone)
{
    // The resume file and the kFilesAloneAfterResume files after it go alone, which leaves two for
    // one batch. Were the constant 5, there would be files 100 to 107, with 100 to 105 alone and
    // 106 and 107 batched.
    const int files = FolderWalker::kFilesAloneAfterResume + 3;
    for (int file = 0; file < files; ++file)
        Make(std::to_string(100 + file) + ".avi");
    host_.batchSize = 2;
    FileQueueEntry entry = Queue();
    entry.filenameCurrent = root_ + L"/100.avi";
    // A file started but not settled may be what ended the last run, so it is handed on again,
    // outside a batch.
    entry.count = kHandOnStarted;
    EXPECT_FALSE(Walk(entry));
    ASSERT_EQ(host_.handedOn.size(), static_cast<size_t>(files));
    const std::wstring firstBatched = std::to_wstring(100 + FolderWalker::kFilesAloneAfterResume + 1) + L".avi";
    const std::wstring lastBatched = std::to_wstring(100 + files - 1) + L".avi";
    EXPECT_EQ(host_.batches, (Lines{L"commit " + firstBatched + L" " + lastBatched}));
}

TEST_F(FolderWalkerTest, AWithdrawnEntryStopsTheWalkBeforeTheNextFile)
{
    for (int file = 0; file < 10; ++file)
        Make("d/" + std::to_string(file) + ".avi");
    const FileQueueEntry entry = Queue();
    // Removes the entry while the third file is in progress; the walker notices before it hands on
    // the fourth.
    host_.onHandOn = [this, &entry](size_t count) {
        if (count == 3)
            queue_->Remove(entry.id);
    };
    EXPECT_FALSE(Walk(entry));
    EXPECT_EQ(host_.handedOn.size(), 3u);
    // A stopped walk purges nothing.
    EXPECT_EQ(host_.folders, (Lines{L"make ."}));
}

TEST_F(FolderWalkerTest, LinksHiddenFoldersFifosAndUndecodableNamesAreNeverEntered)
{
    TemporaryFolder outside;
    std::ofstream(outside.File("outside.avi")) << "x";
    Make("a/real.avi");
    Make(".hidden/secret.avi");
    Make(".hidden.avi");
    // Points back to the root of the tree, so following it would walk the same files again and
    // again.
    std::filesystem::create_symlink("..", tree_.File("a/up"));
    std::filesystem::create_symlink(outside.Path(), tree_.File("out"));
    std::filesystem::create_symlink(tree_.File("a/real.avi"), tree_.File("link.avi"));
    std::filesystem::create_symlink(tree_.File("gone.avi"), tree_.File("dangling.avi"));
    // Opening a FIFO for reading can block until a writer comes, so its media suffix must not get
    // it handed on.
    ASSERT_EQ(mkfifo(tree_.File("pipe.avi").c_str(), 0600), 0);
    Make("\xff\xfe.avi");
    Walk(Queue());
    // A hidden name shuts out folders only, so .hidden.avi is handed on. A link to an existing
    // file counts as a file; links to folders and the dangling link do not.
    EXPECT_EQ(host_.handedOn, (Lines{L".hidden.avi", L"a/real.avi", L"link.avi"}));
}

TEST_F(FolderWalkerTest, ABindMountOfTheTreeIntoItselfIsNotWalkedAgain)
{
    // Making a mount namespace and a bind mount takes privileges, so the test is skipped for
    // ordinary users.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs a private mount namespace";
    Make("a/x.avi");
    std::filesystem::create_directories(tree_.File("a/loop"));
    const std::string tree = tree_.Path();
    const std::wstring root = root_;
    // unshare changes only the child, so the mount disappears with it and the temporary folder can
    // be removed as usual.
    const int result = RunChild([&] {
        // The mounts are made private before the bind, or it could spread to the rest of the
        // system. Code 77 reports that the setup is not possible here, which leads to a skip.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || mount(tree.c_str(), (tree + "/a/loop").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        // The queue of the parent must not be carried across the fork.
        TemporaryFolder queueFolder;
        FileQueuePtr queue;
        // Code 2 means the queue could not be set up, as opposed to 1 for a wrong list of files.
        if (OpenFileQueue(Utf8ToWide(queueFolder.File("Queue")), &queue) != S_OK || queue->SetSession(kSession) != S_OK
            || queue->Add(root, L"", fctNew, FileQueueRequest) != S_OK)
            return 2;
        FileQueueEntry entry;
        queue->GetFirst(kSession, &entry);
        RecordingHost host(root);
        const std::vector<std::wstring> noPatterns;
        FolderWalker walker(*queue, kSession, noPatterns, host);
        walker.ScanFolderEntry(entry.filename, L"", entry.id, 0, fctNew);
        // A walker that entered the mount would also hand on a/loop/a/x.avi.
        return host.handedOn == Lines{L"a/x.avi"} ? 0 : 1;
    });
    if (result == 77)
        GTEST_SKIP() << "no bind mount here";
    EXPECT_EQ(result, 0);
}

TEST_F(FolderWalkerTest, ImagesFolderAndBlacklistAreSkipped)
{
    Make("Images/pic.jpg");
    Make("bad/x.avi");
    Make("good/skip.avi");
    Make("good/keep.avi");
    host_.images = root_ + L"/Images";
    // A blacklisted folder is left out whole, while a blacklisted file is still handed on, marked
    // as such.
    host_.blacklist = {L"bad", L"good/skip.avi"};
    Walk(Queue(fctNew));
    EXPECT_EQ(host_.handedOn, (Lines{L"good/keep.avi", L"good/skip.avi blacklisted"}));
    EXPECT_TRUE(host_.cleared.empty());

    // An Import clears the blacklist instead of testing it.
    host_.handedOn.clear();
    ASSERT_EQ(queue_->Remove(Entry().id), S_OK);
    Walk(Queue(fctImport));
    EXPECT_EQ(host_.handedOn, (Lines{L"bad/x.avi import", L"good/keep.avi import", L"good/skip.avi import"}));
    // Images is missing here and above: its folder is skipped for an Import too.
    EXPECT_EQ(host_.cleared, (Lines{L".", L"bad", L"good"}));
}

TEST_F(FolderWalkerTest, AFolderThatCannotBeListedIsStillPurged)
{
    root_ += L"/missing";
    // The host keeps its own copy of the root, so it is rebuilt after root_ changes; otherwise the
    // paths would not become "." in the records.
    host_ = RecordingHost(root_);
    Walk(Queue());
    EXPECT_TRUE(host_.handedOn.empty());
    // The purge still has to run for a folder that is gone, as a missing folder has no files left
    // to keep.
    EXPECT_EQ(host_.folders, (Lines{L"make .", L"purge ."}));
}

} // namespace
