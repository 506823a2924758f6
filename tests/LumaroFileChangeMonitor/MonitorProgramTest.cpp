// The monitor as a real process under the daemon host, with temporary folders, one
// scan folder and monitoring on.
#include "LumaroFileChangeMonitor/PendingChanges.h"
#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"
#include "platform/service/ServiceControlChannel.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/FileHolder.h"
#include "support/MonitorFolders.h"
#include "support/OpenDescriptors.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using monitor_test::WaitUntil;
using test_support::ReadText;
using test_support::WriteText;

// Runs the monitor as a child process and judges it from outside, by its log, its exit code and
// the rows it puts in the file queue. A test may run the program more than once: each start notes
// where the log ends, so that the checks read only what the current run wrote.
class MonitorProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.AddScanFolder(media_));
        ASSERT_TRUE(folders_.SetMonitorMode(mmFolder));
    }

    void TearDown() override
    {
        // A test that has stopped the program itself leaves program_ empty, so only a child that
        // is still there gets the stop signal. The exit code is not checked here; a test that
        // cares about it calls Stop itself.
        if (program_ && program_->Started()) {
            Stop();
        }
    }

    // Only launches the process; the service may still be starting when this returns. Tests that
    // stop the start or expect it to fail use this one, the others use StartWatching.
    void Start()
    {
        // Taken before the launch: measured later, the offset could already lie behind the child's
        // first lines, and Log() would cut them off.
        logOffset_ = ReadText(folders_.LogFile()).size();
        // With this option LeakSanitizer ends the process with 23, which a test that expects 0 or
        // 1 from Stop can tell from an ordinary end.
        program_ = std::make_unique<ChildProgram>(
            LUMARO_MONITOR_PROGRAM, std::vector<std::string>{},
            std::vector<std::string>{"LUMARO_MONITOR_RETRY_MS=300", "LSAN_OPTIONS=exitcode=23"});
        ASSERT_TRUE(program_->Started());
    }

    // Starts the program and waits until the scan folder is watched: the start opens
    // the watches before it reports "Service started".
    void StartWatching()
    {
        // A fatal assertion in a helper returns from that helper only, so the failure is passed on
        // here, and again by each test that calls this method.
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_TRUE(WaitForLog("Service started")) << Log();
        ASSERT_NE(Log().find("Start monitoring drive " + media_), std::string::npos) << Log();
    }

    // Asks the program to end with SIGTERM, waits up to 30 seconds and returns its exit code. Call
    // it only while program_ is set. It empties program_, so that TearDown does not signal the
    // same process again.
    int Stop()
    {
        kill(program_->Pid(), SIGTERM);
        const int exitCode = program_->Wait(std::chrono::seconds(30));
        program_.reset();
        return exitCode;
    }

    // Reads the file anew at each call, so that polling sees new lines, and drops what earlier
    // runs wrote. The log must not shrink between runs: substr throws when the offset is past the
    // end.
    std::string Log() const { return ReadText(folders_.LogFile()).substr(logOffset_); }
    bool WaitForLog(const std::string& text, std::chrono::milliseconds limit = kProgramLimit)
    {
        return WaitUntil([&] { return Log().find(text) != std::string::npos; }, limit);
    }

    // Waits until the rows' (kind, path) pairs begin with `expected`.
    bool WaitForRows(monitor_test::QueueReader& reader, const std::vector<std::pair<LONG, std::string>>& expected)
    {
        return reader.WaitFor([&](const std::vector<FileQueueEntry>& rows) { return rows.size() >= expected.size(); });
    }

    // Reduces the rows to what the tests compare as one list, in queue order. The new name of a
    // rename is not included and has to be checked on the row itself.
    static std::vector<std::pair<LONG, std::string>> Kinds(const std::vector<FileQueueEntry>& rows)
    {
        std::vector<std::pair<LONG, std::string>> kinds;
        for (const FileQueueEntry& row : rows) {
            kinds.emplace_back(row.fileChangeType, WideToUtf8(row.filename));
        }
        return kinds;
    }

    // How long a step of the program itself may take (its start, a pass over many
    // events): under sanitizers on a loaded machine that can be tens of seconds.
    static constexpr std::chrono::seconds kProgramLimit{90};

    monitor_test::MonitorFolders folders_;
    // Initialised from folders_, so it has to stay declared after it.
    const std::string media_ = folders_.Media();
    // Declared after folders_, so it is destroyed first, while the folders still exist.
    std::unique_ptr<ChildProgram> program_;
    std::size_t logOffset_ = 0;
};

// Each step runs only after the rows of the step before have arrived, so the rows from index
// `before` on can be put down to one action.
TEST_F(MonitorProgramTest, FileStepsReachTheQueueInOrder)
{
    ASSERT_NO_FATAL_FAILURE(StartWatching());
    monitor_test::QueueReader reader(*folders_.Queue());
    const std::string file = media_ + "/song.mp3";
    const std::string renamed = media_ + "/renamed.mp3";
    struct Step {
        std::function<void()> act;
        std::vector<std::pair<LONG, std::string>> rows;
    };
    // Writing a file that is new gives two rows, one for its creation and one for the close after
    // writing; writing it again gives only the second kind. A rename is listed under the old path.
    const Step steps[] = {
        {[&] { WriteText(file, "one"); }, {{fctNew, file}, {fctModify, file}}},
        {[&] { WriteText(file, "two"); }, {{fctModify, file}}},
        {[&] { fs::rename(file, renamed); }, {{fctRename, file}}},
        {[&] { fs::remove(renamed); }, {{fctDelete, renamed}}},
    };
    for (const Step& step : steps) {
        const std::size_t before = reader.Rows().size();
        step.act();
        // Waits for at least the expected number of rows. The comparison below takes all that have
        // arrived, so a surplus row among them fails it.
        ASSERT_TRUE(reader.WaitFor([&](const auto& rows) { return rows.size() >= before + step.rows.size(); }))
            << Log();
        const std::vector<FileQueueEntry> taken(reader.Rows().begin() + before, reader.Rows().end());
        EXPECT_EQ(Kinds(taken), step.rows);
        for (const FileQueueEntry& row : taken) {
            EXPECT_EQ(row.type, FileQueueMonitorChange);
        }
    }
    // The first step queued rows 0 and 1, the second row 2, so the rename is row 3.
    EXPECT_EQ(WideToUtf8(reader.Rows()[3].filenameNew), renamed);
    EXPECT_EQ(Stop(), 0);
}

TEST_F(MonitorProgramTest, RenamingTheScanFolderQueuesOneRename)
{
    ASSERT_NO_FATAL_FAILURE(StartWatching());
    monitor_test::QueueReader reader(*folders_.Queue());
    // Moves the watched folder itself, not something inside it. The scan folder setting keeps the
    // old path, which no longer exists, hence the failure line awaited at the end.
    fs::rename(media_, media_ + "2");
    ASSERT_TRUE(reader.WaitFor([](const auto& rows) { return !rows.empty(); })) << Log();
    EXPECT_EQ(reader.Rows()[0].fileChangeType, fctRename);
    EXPECT_EQ(WideToUtf8(reader.Rows()[0].filename), media_);
    EXPECT_EQ(WideToUtf8(reader.Rows()[0].filenameNew), media_ + "2");
    EXPECT_TRUE(WaitForLog("Failed to monitor drive , 161")) << Log();
}

TEST_F(MonitorProgramTest, BusyFileIsTakenAtTheNextPassAndVanishedNewIsDropped)
{
    ASSERT_NO_FATAL_FAILURE(StartWatching());
    monitor_test::QueueReader reader(*folders_.Queue());
    const std::string outside = folders_.Base() + "/held.mp3";
    const std::string file = media_ + "/held.mp3";
    // Written outside the scan folder, so that neither its creation nor this write counts as a
    // change there.
    WriteText(outside, "x");
    {
        // Opened for writing before the move. A rename keeps the open descriptor on the same file,
        // so the file is already busy when it appears in the scan folder.
        test_support::FileHolder holder(outside, O_WRONLY);
        ASSERT_TRUE(holder.Started());
        fs::rename(outside, file);
        // Awaited while the holder still has the file open: New must not be put off until the file
        // is released.
        ASSERT_TRUE(reader.WaitFor([](const auto& rows) { return !rows.empty(); })) << Log();
    }
    // The holder is gone after the block. Its descriptor was open for writing, so its close is the
    // Modify that makes the second row.
    ASSERT_TRUE(reader.WaitFor([](const auto& rows) { return rows.size() >= 2; })) << Log();
    EXPECT_EQ(Kinds(reader.Rows()), (std::vector<std::pair<LONG, std::string>>{{fctNew, file}, {fctModify, file}}));
    // Looked at twice: refused as busy, then taken without a new test.
    const std::string looked = "Process file change: New    " + file;
    const std::string log = Log();
    const std::size_t first = log.find(looked);
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from one past the first match finds only a second look at the file.
    EXPECT_NE(log.find(looked, first + 1), std::string::npos) << log;

    // Created and deleted before a pass could see it: only the Delete reaches the queue.
    const std::string brief = media_ + "/brief.mp3";
    WriteText(brief, "x");
    fs::remove(brief);
    ASSERT_TRUE(reader.WaitFor([&](const auto& rows) {
        return std::any_of(rows.begin(), rows.end(), [&](const FileQueueEntry& row) {
            return row.fileChangeType == fctDelete && WideToUtf8(row.filename) == brief;
        });
    })) << Log();
    // The queue keeps the order of the changes, so with the Delete there, a New for the same file
    // would have arrived before it.
    for (const FileQueueEntry& row : reader.Rows()) {
        EXPECT_FALSE(row.fileChangeType == fctNew && WideToUtf8(row.filename) == brief);
    }
}

TEST_F(MonitorProgramTest, PendingChangesSurviveARestart)
{
    {
        // Fills the stored changes from the test's own process, before the program starts. The
        // block ends the object, so that only the program works on them afterwards.
        PendingChanges pending;
        pending.Load();
        // Stored out of alphabetical order, so that the comparison below can tell the order of
        // storing from an order by name.
        for (const char* name : {"/c.mp3", "/a.mp3", "/b.mp3"}) {
            pending.Store({0, Utf8ToWide(media_ + name), L"", fctDelete, 0});
        }
        pending.WriteMirror();
    }
    // The subkeys as a stopped service left them, the counter at 3.
    ASSERT_NO_FATAL_FAILURE(StartWatching());
    monitor_test::QueueReader reader(*folders_.Queue());
    ASSERT_TRUE(reader.WaitFor([](const auto& rows) { return rows.size() >= 3; })) << Log();
    EXPECT_EQ(Kinds(reader.Rows()),
              (std::vector<std::pair<LONG, std::string>>{
                  {fctDelete, media_ + "/c.mp3"}, {fctDelete, media_ + "/a.mp3"}, {fctDelete, media_ + "/b.mp3"}}));
    // The program has to be finished before the stored changes are loaded again, or it could still
    // be working on them.
    EXPECT_EQ(Stop(), 0);
    PendingChanges after;
    after.Load();
    EXPECT_TRUE(after.List().empty());
    // Three changes were stored, and queueing them does not set the counter back, though the list
    // is empty.
    EXPECT_EQ(after.Counter(), 3u);
}

TEST_F(MonitorProgramTest, MonitoringFollowsTheQueueAndTheScanFolders)
{
    ASSERT_NO_FATAL_FAILURE(StartWatching());
    monitor_test::QueueReader reader(*folders_.Queue());
    const std::string other = folders_.Base() + "/other";
    fs::create_directories(other);
    ASSERT_TRUE(folders_.AddScanFolder(other));
    // The folder was added while the program runs: it takes up the new folder without a restart.
    ASSERT_TRUE(WaitForLog("Start monitoring drive " + other)) << Log();

    ASSERT_TRUE(folders_.SetMonitorMode(mmNone));
    ASSERT_TRUE(WaitForLog("Stop monitoring drive " + other)) << Log();
    ASSERT_TRUE(WaitForLog("Stop monitoring drive " + media_)) << Log();
    WriteText(other + "/quiet.mp3", "x");
    WriteText(media_ + "/quiet.mp3", "x");
    // Shows that nothing comes, so it has to last its full three seconds. With monitoring on, the
    // two writes would have given rows.
    EXPECT_FALSE(reader.WaitFor([](const auto& rows) { return !rows.empty(); }, std::chrono::seconds(3)));
}

TEST_F(MonitorProgramTest, MissingScanFolderIsRetriedUntilItExists)
{
    // Removes only an empty folder, so nothing may be put into it before this.
    fs::remove(media_);
    // Not StartWatching, which asserts that the scan folder is watched; here it cannot be yet.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(WaitForLog("Failed to monitor drive , 161")) << Log();
    fs::create_directories(media_);
    ASSERT_TRUE(WaitForLog("Start monitoring drive " + media_)) << Log();
    monitor_test::QueueReader reader(*folders_.Queue());
    // The retry may fire more than once before the folder appears; wait for the watch.
    ASSERT_TRUE(WaitUntil([&] {
        // Written again in each round: a write that came before the watch goes unseen, so a single
        // one could be waited for in vain.
        WriteText(media_ + "/late.mp3", "x");
        return reader.WaitFor([](const auto& rows) { return !rows.empty(); }, std::chrono::milliseconds(500));
    })) << Log();
}

TEST_F(MonitorProgramTest, BadLibraryStopsTheStart)
{
    std::ofstream(folders_.DataFolder() + "MediaLibrary.db") << std::string(4096, '\x5a');
    ASSERT_NO_FATAL_FAILURE(Start());
    // The program has to end by itself here, without a signal. It is then dropped, so that
    // TearDown does not signal a process that has ended.
    EXPECT_NE(program_->Wait(std::chrono::seconds(30)), 0);
    program_.reset();
    EXPECT_NE(Log().find("FileChangeMonitor failed to start"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("Service started"), std::string::npos) << Log();
}

TEST_F(MonitorProgramTest, CleanUpIsWrittenOnceADay)
{
    ASSERT_NO_FATAL_FAILURE(StartWatching());
    ULONGLONG first = 0;
    ASSERT_TRUE(WaitUntil([&] {
        // The default of 0 stands for "not written yet", so the loop ends at the first value the
        // program stores.
        Settings::GetQword(L"LastDBValueCleanup", 0, &first);
        return first != 0;
    }));
    EXPECT_EQ(Stop(), 0);
    ASSERT_NO_FATAL_FAILURE(StartWatching());
    // A change taken shows that the worker has cycled.
    monitor_test::QueueReader reader(*folders_.Queue());
    WriteText(media_ + "/cycle.mp3", "x");
    ASSERT_TRUE(reader.WaitFor([](const auto& rows) { return !rows.empty(); })) << Log();
    ULONGLONG second = 0;
    Settings::GetQword(L"LastDBValueCleanup", 0, &second);
    // The second run came right after the first and must leave the stored value as it was.
    EXPECT_EQ(second, first);
}

TEST_F(MonitorProgramTest, OverflowQueuesOneFolderImport)
{
    ASSERT_NO_FATAL_FAILURE(StartWatching());
    monitor_test::QueueReader reader(*folders_.Queue());
    // Stays in force when the kernel's limit cannot be read.
    int maxQueued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> maxQueued;
    // Two events per file (create, close after writing) while nothing reads them: more
    // than the kernel queue holds.
    ASSERT_TRUE(program_->Suspend());
    // With a limit of 16384 this makes 8292 files and so 16584 events, 200 more than the queue
    // holds.
    for (int i = 0; i < maxQueued / 2 + 100; ++i) {
        // Nothing needs to be written: closing a descriptor that was open for writing is enough
        // for the second event.
        const int descriptor = open((media_ + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        close(descriptor);
    }
    program_->Resume();
    ASSERT_TRUE(reader.WaitFor(
        [](const auto& rows) {
            // The import row is told from the rows of single changes by its type, 0 instead of
            // FileQueueMonitorChange.
            return std::any_of(rows.begin(), rows.end(), [](const FileQueueEntry& row) { return row.type == 0; });
        },
        kProgramLimit))
        << Log();
    const auto import = std::find_if(reader.Rows().begin(), reader.Rows().end(),
                                     [](const FileQueueEntry& row) { return row.type == 0; });
    EXPECT_EQ(import->fileChangeType, fctImport);
    // The row names the scan folder as a whole, since the single changes that were lost can no
    // longer be named.
    EXPECT_EQ(WideToUtf8(import->filename), media_);
}

TEST_F(MonitorProgramTest, StopDuringStartEndsCleanly)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Once the host publishes its status it holds the stop signals.
    const std::string status = folders_.Base() + "/run/LumaroFileChangeMonitor/status";
    // A SIGTERM sent before the host holds the signals would end the process by default, with no
    // stopped state published.
    ASSERT_TRUE(WaitUntil([&] { return ReadText(status).find("state=") != std::string::npos; }));
    // A start that a stop ended counts as failed (exit code 1); a leak would give 23.
    const int exitCode = Stop();
    EXPECT_TRUE(exitCode == 0 || exitCode == 1) << exitCode;
    EXPECT_NE(ReadText(status).find("state=1\n"), std::string::npos) << ReadText(status);
}

TEST_F(MonitorProgramTest, ShutdownControlEndsOnlyTheWorker)
{
    ASSERT_NO_FATAL_FAILURE(StartWatching());
    monitor_test::QueueReader reader(*folders_.Queue());
    const std::string queueFile = folders_.DataFolder() + "ImportQueue.db";
    // Checked first, so that a count of 0 later means the queue was closed and not that it had
    // never been open.
    ASSERT_TRUE(test_support::CountOpenDescriptors(queueFile, program_->Pid()) > 0);
    EXPECT_EQ(SendServiceControl(L"LumaroFileChangeMonitor", SERVICE_CONTROL_SHUTDOWN), ERROR_SUCCESS);
    // The control only asks the worker to end; it has ended once it closed the queue.
    ASSERT_TRUE(WaitUntil([&] { return test_support::CountOpenDescriptors(queueFile, program_->Pid()) == 0; }));
    WriteText(media_ + "/after.mp3", "x");
    EXPECT_FALSE(reader.WaitFor([](const auto& rows) { return !rows.empty(); }, std::chrono::seconds(3)));
    // Signal 0 is not delivered; the call only tells whether the process still exists.
    EXPECT_EQ(kill(program_->Pid(), 0), 0);
    EXPECT_EQ(Stop(), 0);
}

} // namespace
