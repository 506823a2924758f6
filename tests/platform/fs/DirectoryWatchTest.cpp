/*
 * Runs a DirectoryWatchQueue against real folders and compares what it reports with lists of
 * action and path. A test opens a root, changes the tree, then lets Collect arm reads, wait for
 * packets and turn the filled buffer into changes through Decode. The fixture carries the read
 * state (armed_, buffer_, lastError_, overflows_) from one Collect to the next, so a test can
 * collect several times on the same root. Settings that bear on opening, such as polling or the
 * skipped folder, are made before Open.
 */
#include "platform/fs/DirectoryWatch.h"

#include "platform/fs/NotifyRecords.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Change = std::pair<DWORD, std::string>;

// Walks the Win32 record chain of a completed read. The actions are 1 added, 2 removed, 3
// modified, and 4 and 5 for the old and new name of a rename. Zero bytes give an empty list.
std::vector<Change> Decode(const BYTE* buffer, DWORD bytes)
{
    std::vector<Change> changes;
    for (DWORD offset = 0; offset < bytes;) {
        FILE_NOTIFY_INFORMATION record;
        // Copies only the fixed part before FileName, since the size of the name is not known
        // until FileNameLength has been read. Copying also avoids relying on the alignment of the
        // byte buffer.
        std::memcpy(&record, buffer + offset, offsetof(FILE_NOTIFY_INFORMATION, FileName));
        // FileNameLength counts bytes, so with a 4-byte wchar_t a length of 20 means 5 characters.
        std::wstring name(record.FileNameLength / sizeof(wchar_t), L'\0');
        std::memcpy(name.data(), buffer + offset + offsetof(FILE_NOTIFY_INFORMATION, FileName), record.FileNameLength);
        changes.emplace_back(record.Action, WideToUtf8(name));
        if (record.NextEntryOffset == 0) {
            break;
        }
        // The offset counts from the start of this record, not of the buffer.
        offset += record.NextEntryOffset;
    }
    return changes;
}

void WriteFile(const std::string& path, const std::string& text = "x")
{
    // The temporary stream closes at the end of the statement, so the close that a kernel watch
    // reports as modified has already happened on return.
    std::ofstream(path) << text;
}

class DirectoryWatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DWORD error = 0;
        queue_ = DirectoryWatchQueue::Create(error);
        ASSERT_NE(queue_, nullptr) << error;
        root_ = folder_.File("root");
        fs::create_directories(root_ + "/sub");
    }

    void Open(const std::string& root = {})
    {
        // The key 7 is the one Collect expects back in its packets.
        ASSERT_EQ(queue_->OpenRoot(root.empty() ? root_ : root, 7, rootId_), 0u);
    }

    // Reads until `done` holds for what was collected or 5 s pass; one read armed
    // at a time, as the monitor does.
    std::vector<Change> Collect(const std::function<bool(const std::vector<Change>&)>& done)
    {
        std::vector<Change> changes;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The predicate is asked before the first read as well. One that never holds collects
        // until an error or the end of the 5 s.
        while (!done(changes) && std::chrono::steady_clock::now() < end) {
            // A timeout can leave a read pending when Collect returns; armed_ makes the next call
            // wait for that read instead of arming a second one.
            if (!armed_) {
                lastError_ = queue_->Read(rootId_, this, buffer_.data(), static_cast<DWORD>(buffer_.size()));
                if (lastError_ != 0) {
                    break;
                }
                armed_ = true;
            }
            WatchPacket packet;
            if (!queue_->Wait(packet, 200)) {
                continue;
            }
            armed_ = false;
            EXPECT_EQ(packet.key, 7u);
            lastError_ = packet.error;
            // Changes gathered before the failure are still returned, and lastError_ tells the
            // test why the loop ended.
            if (packet.error != 0) {
                break;
            }
            if (packet.bytes == 0) {
                overflows_++;
            }
            // Must be decoded before the next pass arms a read that reuses buffer_.
            const auto more = Decode(buffer_.data(), packet.bytes);
            changes.insert(changes.end(), more.begin(), more.end());
        }
        return changes;
    }

    static std::function<bool(const std::vector<Change>&)> Contains(Change wanted)
    {
        // Captured by value, because the returned function outlives the parameter.
        return [wanted](const std::vector<Change>& changes) {
            return std::find(changes.begin(), changes.end(), wanted) != changes.end();
        };
    }

    test_support::TemporaryFolder folder_{"lumaro-watch"};
    std::string root_;
    std::unique_ptr<DirectoryWatchQueue> queue_;
    int rootId_ = 0;
    std::vector<BYTE> buffer_ = std::vector<BYTE>(64 * 1024);
    bool armed_ = false;
    DWORD lastError_ = 0;
    int overflows_ = 0;
};

TEST_F(DirectoryWatchTest, EventsBecomeActions)
{
    Open();
    const std::string file = root_ + "/sub/a.mp3";
    struct Step {
        std::function<void()> act;
        std::vector<Change> expected;
    };
    // Lies beside the root, so writing it raises no change, and a move to or from it crosses the
    // watched border.
    const std::string outside = folder_.File("outside.mp3");
    WriteFile(outside);
    // Each step starts from the tree the one before it left. A rename inside the root gives the
    // pair 4 and 5, a move out only 2, and a move in only 1, without a 3 because nothing was
    // written.
    const Step steps[] = {
        {[&] { WriteFile(file); }, {{1, file}, {3, file}}},
        {[&] { chmod(file.c_str(), 0600); }, {{3, file}}},
        {[&] { fs::rename(file, root_ + "/b.mp3"); }, {{4, file}, {5, root_ + "/b.mp3"}}},
        {[&] { fs::rename(root_ + "/b.mp3", outside); }, {{2, root_ + "/b.mp3"}}},
        {[&] { fs::rename(outside, file); }, {{1, file}}},
        {[&] { fs::remove(file); }, {{2, file}}},
    };
    for (const Step& step : steps) {
        step.act();
        // Stops at the expected count, but the comparison covers the whole list, so an extra
        // change in the same read shows as a difference.
        const auto changes = Collect([&](const auto& got) { return got.size() >= step.expected.size(); });
        EXPECT_EQ(changes, step.expected);
    }
}

TEST_F(DirectoryWatchTest, NewDirectoryIsWatchedAndWalked)
{
    Open();
    const std::string folder = root_ + "/new";
    // A separate process fills the folder straight away, so files may appear before the new folder
    // has a watch of its own; those must be found by walking it.
    const pid_t child = StartChild([&] {
        mkdir(folder.c_str(), 0755);
        for (int i = 0; i < 200; ++i) {
            WriteFile(folder + "/f" + std::to_string(i));
        }
        return ChildOk;
    });
    // A path may be reported more than once, for example as both 1 and 3, and the set counts it
    // once. The goal is 1 folder plus 200 files, 201 paths.
    std::set<std::string> added;
    Collect([&](const std::vector<Change>& changes) {
        for (const auto& [action, path] : changes) {
            if (action == 1 || action == 3) {
                added.insert(path);
            }
        }
        return added.size() >= 201;
    });
    EXPECT_EQ(WaitChild(child), ChildOk);
    EXPECT_EQ(added.size(), 201u);
}

TEST_F(DirectoryWatchTest, TreeMovedInIsReportedAndRenamedFolderKeepsWatching)
{
    Open();
    const std::string outside = folder_.File("tree");
    fs::create_directories(outside + "/a/b");
    WriteFile(outside + "/a/b/deep.mp3");
    WriteFile(outside + "/top.mp3");
    // The kernel raises one event for the moved top folder and none for what lies below it, so the
    // queue has to list the content itself.
    fs::rename(outside, root_ + "/tree");
    auto changes = Collect(Contains({1, root_ + "/tree/a/b/deep.mp3"}));
    for (const std::string name : {"tree", "tree/a", "tree/a/b", "tree/a/b/deep.mp3", "tree/top.mp3"}) {
        EXPECT_NE(std::find(changes.begin(), changes.end(), Change{1, root_ + "/" + name}), changes.end()) << name;
    }
    // An inotify watch follows the directory, not its path, so the names kept for the subfolders
    // must change too before late.mp3 can be reported under moved.
    fs::rename(root_ + "/tree", root_ + "/moved");
    WriteFile(root_ + "/moved/a/late.mp3");
    changes = Collect(Contains({3, root_ + "/moved/a/late.mp3"}));
    EXPECT_NE(std::find(changes.begin(), changes.end(), Change{5, root_ + "/moved"}), changes.end());
    EXPECT_NE(std::find(changes.begin(), changes.end(), Change{1, root_ + "/moved/a/late.mp3"}), changes.end());
}

// A root on a network share is walked at the poll interval: what changed between two
// walks comes as added, removed and modified, without the events only a kernel watch has
// (a new file's close after writing).
TEST_F(DirectoryWatchTest, APolledRootReportsWhatChangedBetweenItsWalks)
{
    WriteFile(root_ + "/sub/kept.mp3");
    WriteFile(root_ + "/sub/gone.mp3");
    queue_->SetPollInterval(std::chrono::milliseconds(50));
    queue_->PollEveryRoot();
    Open();
    const std::string album = root_ + "/album";
    // Whole files come in at once, so that no walk sees one half written.
    const auto place = [&](const std::string& path, const std::string& text) {
        WriteFile(folder_.File("staged"), text);
        fs::rename(folder_.File("staged"), path);
    };
    struct Step {
        std::function<void()> act;
        std::vector<Change> expected;
    };
    // The replaced kept.mp3 grows from 1 to 6 bytes and comes as a single 3, not as removed and
    // added. A new folder is reported before its content, a removed one after it.
    const Step steps[] = {
        {[&] { place(root_ + "/new.mp3", "x"); }, {{1, root_ + "/new.mp3"}}},
        {[&] { place(root_ + "/sub/kept.mp3", "longer"); }, {{3, root_ + "/sub/kept.mp3"}}},
        {[&] { fs::remove(root_ + "/sub/gone.mp3"); }, {{2, root_ + "/sub/gone.mp3"}}},
        {[&] {
             const std::string outside = folder_.File("album");
             fs::create_directories(outside);
             WriteFile(outside + "/t.mp3");
             fs::rename(outside, album);
         },
         {{1, album}, {1, album + "/t.mp3"}}},
        {[&] { fs::remove_all(album); }, {{2, album + "/t.mp3"}, {2, album}}},
    };
    for (const Step& step : steps) {
        step.act();
        const auto changes = Collect([&](const auto& got) { return got.size() >= step.expected.size(); });
        EXPECT_EQ(changes, step.expected);
    }
    fs::remove_all(root_);
    // Runs until the read fails because the root is gone. The removals are not compared, since a
    // walk may fall in the middle of remove_all.
    Collect([](const auto&) { return false; });
    EXPECT_EQ(lastError_, ERROR_FILE_NOT_FOUND);
}

TEST_F(DirectoryWatchTest, LinksHiddenFoldersAndTheSkippedFolderAreNotWatched)
{
    const std::string elsewhere = folder_.File("elsewhere");
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, root_ + "/link");
    fs::create_directories(root_ + "/.hidden");
    fs::create_directories(root_ + "/data/Images");
    queue_->SetSkippedFolder(root_ + "/data");
    Open();
    WriteFile(elsewhere + "/a.mp3");
    WriteFile(root_ + "/.hidden/a.mp3");
    WriteFile(root_ + "/data/a.db");
    // Written last, so that changes from the excluded places would come ahead of the marker and
    // break the exact comparison.
    WriteFile(root_ + "/sub/marker");
    const auto changes = Collect(Contains({3, root_ + "/sub/marker"}));
    EXPECT_EQ(changes, (std::vector<Change>{{1, root_ + "/sub/marker"}, {3, root_ + "/sub/marker"}}));
}

TEST_F(DirectoryWatchTest, RootMovedByItsParentGivesRenameThenFails)
{
    const std::string parent = folder_.File("parent");
    fs::create_directories(parent + "/music/sub");
    Open(parent + "/music");
    fs::rename(parent, folder_.File("renamed"));
    // The renamed folder is the root's parent, so the reported paths lie above the root itself.
    // Collecting ends with the error, not with a count.
    const auto changes = Collect([](const auto&) { return false; });
    EXPECT_EQ(changes, (std::vector<Change>{{4, parent}, {5, folder_.File("renamed")}}));
    EXPECT_EQ(lastError_, ERROR_FILE_NOT_FOUND);
}

TEST_F(DirectoryWatchTest, WatchBudgetRunsOut)
{
    // One watch is not enough for root_ and its sub folder, so opening fails part way and must
    // give back what it had taken.
    queue_->FailWatchesAfter(1);
    int id = 0;
    EXPECT_EQ(queue_->OpenRoot(root_, 7, id), ERROR_NO_SYSTEM_RESOURCES);
    EXPECT_EQ(queue_->WatchCount(), 0u);

    queue_->FailWatchesAfter(-1);
    Open();
    // Puts the limit at the watches already held, so the new folder's watch is the one refused.
    // Its creation is still reported before the read fails.
    queue_->FailWatchesAfter(static_cast<int>(queue_->WatchCount()));
    fs::create_directories(root_ + "/new");
    const auto changes = Collect([](const auto&) { return false; });
    EXPECT_EQ(changes, (std::vector<Change>{{1, root_ + "/new"}}));
    EXPECT_EQ(lastError_, ERROR_NO_SYSTEM_RESOURCES);
}

TEST_F(DirectoryWatchTest, OverflowCompletesAReadWithNoBytes)
{
    Open();
    queue_->InjectOverflow();
    Collect([&](const auto&) { return overflows_ > 0; });
    EXPECT_EQ(overflows_, 1);

    int maxQueued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> maxQueued;
    ASSERT_EQ(queue_->Read(rootId_, this, buffer_.data(), static_cast<DWORD>(buffer_.size())), 0u);
    // Set by hand because the read was armed outside Collect, which must wait for it and not arm
    // another.
    armed_ = true;
    // Each file causes at least a creation and a close after writing. With 16384 events allowed,
    // 8192 + 100 files cause 16584, more than the kernel queue holds while the test is not waiting
    // on it.
    for (int i = 0; i < maxQueued / 2 + 100; ++i) {
        const int descriptor = open((root_ + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        close(descriptor);
    }
    Collect([&](const auto&) { return overflows_ > 1; });
    EXPECT_EQ(overflows_, 2);
}

TEST_F(DirectoryWatchTest, CloseCancelsThePendingRead)
{
    Open();
    ASSERT_EQ(queue_->Read(rootId_, this, buffer_.data(), static_cast<DWORD>(buffer_.size())), 0u);
    // Closing completes the pending read with an error instead of dropping it, so whoever armed it
    // learns that it has ended.
    queue_->CloseRoot(rootId_);
    WatchPacket packet;
    ASSERT_TRUE(queue_->Wait(packet, 1000));
    EXPECT_EQ(packet.error, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(queue_->WatchCount(), 0u);
}

} // namespace
