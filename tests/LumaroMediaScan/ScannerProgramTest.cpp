/*
 * Runs the real scanner as a separate process and checks how it starts, drains its queue, waits
 * and ends. A test prepares the queue or the data folder, starts the program and then watches it
 * from outside through the log text, the queue count and the exit status. The launcher's session
 * ties both sides together: the scanner works on the queue while its session is the current one
 * and is expected to exit with 0 once it is replaced. The fixture's script writes a known log
 * line, which lets a test act only after the scanner has come as far as its loop.
 */
#include <gtest/gtest.h>

#include "LumaroMediaScan/HandOnMark.h"
#include "support/ScannerLauncher.h"
#include "support/TemporaryFolder.h"

#include <sys/random.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::ScannerLauncher;

constexpr auto kPollStep = std::chrono::milliseconds(10);

// Waits until the scanner's log holds the text.
bool AwaitLog(const ScannerLauncher& launcher, const std::string& text,
              std::chrono::milliseconds limit = ScannerLauncher::StuckLimit)
{
    // Reads the whole log again on each pass. A limit of zero returns false without a look at the
    // log.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (launcher.LogText().find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(kPollStep);
    }
    return false;
}

LONG Count(ScannerLauncher& launcher)
{
    // Starts at -1, so that a failed call that leaves it alone cannot pass for a real count.
    LONG count = -1;
    launcher.Queue()->GetCount(launcher.Session(), &count);
    return count;
}

class ScannerProgramTest : public ::testing::Test {
protected:
    // An import script whose Init tells when the loop is about to take its first entry.
    void SetUp() override
    {
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before a test starts the scanner.
        std::ofstream(launcher_.InstallFolder() + "ImportScript.js") << "function Init() { host.alert('ready'); }\n";
    }

    // The log line written once the loop is about to take its first entry.
    static std::string ScriptLine() { return "Lumaro Importer: ready"; }

    ScannerLauncher launcher_{LUMARO_MEDIASCAN_PROGRAM};
};

TEST_F(ScannerProgramTest, WithoutASessionEndsAtOnceAndTouchesNothing)
{
    const std::vector<std::vector<std::string>> commandLines = {{}, {"00000000000000000000000000000000"}, {"{x}"}};
    for (const auto& arguments : commandLines) {
        ASSERT_TRUE(launcher_.Start(arguments));
        EXPECT_EQ(launcher_.Wait(), 0);
    }
    // No log, queue or library may exist afterwards, so the program has to give up before it
    // creates one of them.
    for (const char* name : {"LumaroMediaScan.log", "ImportQueue.db", "ImportQueue.dat", "MediaLibrary.db"})
        EXPECT_FALSE(std::filesystem::exists(launcher_.DataFolder() + name)) << name;
}

TEST_F(ScannerProgramTest, DrainsEntriesThatNeedNoWorkAndLogsSkippedChanges)
{
    launcher_.NewSession();
    FileQueue* queue = launcher_.Queue();
    ASSERT_NE(queue, nullptr);
    ASSERT_EQ(queue->Add(L"/m/crashed.mp3", L"", fctModify, FileQueueMonitorChange), S_OK);
    FileQueueEntry first;
    ASSERT_EQ(queue->GetFirst(launcher_.Session(), &first), S_OK);
    // Done while this is the only entry, so GetFirst cannot return another one. The mark is what
    // the check for /m/crashed.mp3 in the log rests on.
    ASSERT_EQ(queue->UpdateEntry(launcher_.Session(), first.id, first.filename, kHandOnSettled), S_OK);
    ASSERT_EQ(queue->Add(L"/m/a.mp3", L"", fctModify, FileQueueRequest), S_OK);
    ASSERT_EQ(queue->Add(L"/m/b.mp3", L"", fctDelete, FileQueueRequest), S_OK);
    ASSERT_EQ(queue->Add(L"/m/c.mp3", L"/m/d.mp3", fctRename, FileQueueRequest), S_OK);
    ASSERT_EQ(queue->Add(L"/m/e.mp3", L"", fctImport, FileQueueMonitorChange), S_OK);

    ASSERT_TRUE(launcher_.Start());
    ASSERT_TRUE(launcher_.WaitUntilEmpty());
    // Only after the queue is empty: a scanner that loses its session earlier may leave entries
    // behind.
    launcher_.ReplaceSession();
    EXPECT_EQ(launcher_.Wait(), 0);

    const std::string log = launcher_.LogText();
    const std::string stars(40, '*');
    // Each search starts at the previous hit, so three hits prove the order stars, banner, stars.
    // A miss gives npos, and a search from npos misses too.
    const size_t top = log.find(" " + stars + "\r\n");
    const size_t banner = log.find(" LumaroMediaScan 4.2.0505\r\n", top);
    const size_t bottom = log.find(" " + stars + "\r\n", banner);
    EXPECT_TRUE(top != std::string::npos && banner != std::string::npos && bottom != std::string::npos) << log;
    EXPECT_NE(log.find(ScriptLine()), std::string::npos) << log;
    EXPECT_NE(log.find("/m/crashed.mp3"), std::string::npos) << log;
}

TEST_F(ScannerProgramTest, EndsSoonAfterTheSessionIsReplaced)
{
    launcher_.NewSession();
    ASSERT_TRUE(launcher_.Start());
    // Without this wait the session could be replaced during start-up, and the loop's own check
    // would go untested.
    ASSERT_TRUE(AwaitLog(launcher_, ScriptLine()));
    launcher_.ReplaceSession();
    // The idle scanner looks at its session once a second; the wait's limit only
    // catches one that never notices, not how fast an instrumented exit is.
    EXPECT_EQ(launcher_.Wait(), 0);
}

TEST_F(ScannerProgramTest, AStaleSessionRemovesNothing)
{
    launcher_.NewSession();
    ASSERT_EQ(launcher_.Queue()->Add(L"/m/b.mp3", L"", fctDelete, FileQueueRequest), S_OK);
    // This is not the session NewSession made, so the scanner must end by itself, with no
    // ReplaceSession, and leave the entry queued.
    ASSERT_TRUE(launcher_.Start({"0123456789ABCDEF0123456789ABCDEF"}));
    EXPECT_EQ(launcher_.Wait(), 0);
    EXPECT_EQ(Count(launcher_), 1);
}

TEST_F(ScannerProgramTest, APausedQueueKeepsItsEntriesUntilThePauseIsLifted)
{
    launcher_.NewSession();
    FileQueue* queue = launcher_.Queue();
    // Paused before anything is queued or started, so the scanner has no moment in which it could
    // take an entry.
    ASSERT_EQ(queue->SetImportPaused(TRUE), S_OK);
    ASSERT_EQ(queue->Add(L"/m/b.mp3", L"", fctDelete, FileQueueRequest), S_OK);
    ASSERT_EQ(queue->Add(L"/m/c.mp3", L"", fctDelete, FileQueueRequest), S_OK);
    ASSERT_TRUE(launcher_.Start());
    ASSERT_TRUE(AwaitLog(launcher_, ScriptLine()));
    // Nothing signals "still paused": give the scanner two idle passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(Count(launcher_), 2);
    // That the same entries drain now shows that the pause held them and nothing else.
    ASSERT_EQ(queue->SetImportPaused(FALSE), S_OK);
    EXPECT_TRUE(launcher_.WaitUntilEmpty());
}

TEST_F(ScannerProgramTest, EntriesWaitWhileTheLibraryCannotBeOpened)
{
    const std::string library = launcher_.DataFolder() + "MediaLibrary.db";
    std::vector<unsigned char> garbage(8192);
    // getrandom may deliver fewer bytes than asked for, so the full 8192 are checked.
    ASSERT_EQ(getrandom(garbage.data(), garbage.size(), 0), static_cast<ssize_t>(garbage.size()));
    test_support::WriteBytes(library, garbage);

    launcher_.NewSession();
    ASSERT_EQ(launcher_.Queue()->Add(L"/m/b.mp3", L"", fctDelete, FileQueueRequest), S_OK);
    ASSERT_EQ(launcher_.Queue()->Add(L"/m/c.mp3", L"", fctNew, FileQueueMonitorChange), S_OK);
    ASSERT_TRUE(launcher_.Start());
    ASSERT_TRUE(AwaitLog(launcher_, "Media library cannot be opened"));
    // A second pass also finds the library closed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(Count(launcher_), 2);
    // Equal bytes show that the scanner neither repaired nor replaced a library it could not open.
    EXPECT_EQ(test_support::ReadBytes(library), garbage);

    // The scanner is still running and is not restarted: it has to try again by itself, create a
    // new library and then drain both entries.
    std::filesystem::remove(library);
    EXPECT_TRUE(launcher_.WaitUntilEmpty());
    EXPECT_TRUE(std::filesystem::exists(library));
}

} // namespace
