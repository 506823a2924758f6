#include <gtest/gtest.h>

#include "Lumaro/shell/ImportQueue.h"
#include "common/FileQueue.h"
#include "common/UpnpValue.h"
#include "platform/text/Utf.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"
#include "support/MonitorFolders.h"
#include "support/ScannerLauncher.h"
#include "support/TemporaryFolder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using test_support::ScannerLauncher;
using test_support::TemporaryFolder;

// The scanner runs at idle priority: on a busy machine it waits as long as the
// launcher's other waits allow.
bool WaitUntil(const std::function<bool()>& test)
{
    return monitor_test::WaitUntil(test, ScannerLauncher::StuckLimit);
}

std::wstring FolderOf(const std::string& program)
{
    return Utf8ToWide(std::filesystem::path(program).parent_path().string() + "/");
}

// No child of this process is left, running or unreaped.
bool NoChildLeft()
{
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Asks for an import of the folder through the queue at the given base.
const test_support::ChildBody kRequestImport("request-import", [](const test_support::ChildArguments& baseAndFolder) {
    FileQueuePtr queue;
    return baseAndFolder.size() == 2 && SUCCEEDED(OpenFileQueue(Utf8ToWide(baseAndFolder[0]), &queue))
            && SUCCEEDED(queue->Add(Utf8ToWide(baseAndFolder[1]), L"", fctImport, FileQueueRequest))
        ? ChildOk
        : ChildFailed;
});

class ImportQueueTest : public ::testing::Test {
protected:
    ScannerLauncher folders_{LUMARO_MEDIASCAN_PROGRAM};
    TemporaryFolder media_{"lumaro-import-media"};
};

TEST_F(ImportQueueTest, StartsTheScannerForAnEntryFromAnotherProcessAndEndsItsSessionAtStop)
{
    GUID first{};
    {
        ImportQueue launcher;
        ASSERT_EQ(launcher.Start(FolderOf(LUMARO_MEDIASCAN_PROGRAM), folders_.WideDataFolder()), S_OK);
        ASSERT_TRUE(WaitUntil([&] { return launcher.Session() != GUID_NULL; }));
        first = launcher.Session();

        ASSERT_EQ(kRequestImport.Run({folders_.DataFolder() + "ImportQueue", media_.Path()}), ChildOk);
        // The scanner is the only one who takes entries: an empty queue means it ran.
        LONG count = -1;
        ASSERT_TRUE(WaitUntil([&] {
            return SUCCEEDED(folders_.Queue()->GetCount(first, &count)) && count == 0
                && folders_.LogText().find("LumaroMediaScan") != std::string::npos;
        }));

        launcher.Stop();
        EXPECT_NE(launcher.Session(), first);
        EXPECT_EQ(folders_.Queue()->CheckSession(first), E_INVALIDARG);
        EXPECT_EQ(launcher.WaitForScanner(std::chrono::seconds(60)), 0);
        EXPECT_TRUE(NoChildLeft());
    }
    ImportQueue second;
    ASSERT_EQ(second.Start(FolderOf(LUMARO_MEDIASCAN_PROGRAM), folders_.WideDataFolder()), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return second.Session() != GUID_NULL; }));
    EXPECT_NE(second.Session(), first);
    second.Stop();
    EXPECT_EQ(second.WaitForScanner(std::chrono::seconds(1)), 0) << "no scanner ran for an empty queue";
}

// A scanner that records its process id and command line, then outlives any session.
TEST_F(ImportQueueTest, StopLeavesARunningScannerThatGotTheSessionAndNothingElse)
{
    TemporaryFolder programs{"lumaro-import-programs"};
    const std::string record = programs.File("started");
    {
        std::ofstream script(programs.File("LumaroMediaScan"));
        script << "#!/bin/sh\necho \"$$ $1\" > " << record << ".part\nmv " << record << ".part " << record
               << "\nexec sleep 600\n";
    }
    std::filesystem::permissions(programs.File("LumaroMediaScan"), std::filesystem::perms::owner_all);
    ASSERT_EQ(folders_.Queue()->Add(Utf8ToWide(media_.Path()), L"", fctImport, FileQueueRequest), S_OK);
    // A descriptor the test leaves open for inheritance must not reach the scanner.
    TemporaryFolder scratch{"lumaro-import-scratch"};
    const int inheritable = open(scratch.Path().c_str(), O_RDONLY);
    ASSERT_GE(inheritable, 3);

    ImportQueue launcher;
    ASSERT_EQ(launcher.Start(Utf8ToWide(programs.Path() + "/"), folders_.WideDataFolder()), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(record); }));
    pid_t scanner = 0;
    std::string session;
    const std::vector<unsigned char> recorded = test_support::ReadBytes(record);
    std::istringstream(std::string(recorded.begin(), recorded.end())) >> scanner >> session;
    EXPECT_EQ(session, WideToUtf8(UpnpValue::FormatGuid(launcher.Session())));
    ASSERT_TRUE(WaitUntil([&] {
        return std::filesystem::read_symlink("/proc/" + std::to_string(scanner) + "/exe").filename() == "sleep";
    }));
    EXPECT_EQ(sched_getscheduler(scanner), SCHED_IDLE);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(scanner) + "/fd")) {
        std::error_code gone;
        EXPECT_NE(std::filesystem::read_symlink(entry.path(), gone).string(), scratch.Path()) << entry.path();
    }
    close(inheritable);

    const GUID running = launcher.Session();
    launcher.Stop();
    EXPECT_NE(launcher.Session(), running);
    EXPECT_EQ(launcher.WaitForScanner(std::chrono::milliseconds(0)), -1) << "the stop leaves the scanner running";
    kill(scanner, SIGKILL);
    EXPECT_EQ(launcher.WaitForScanner(std::chrono::seconds(60)), 128 + SIGKILL);
    EXPECT_TRUE(NoChildLeft());
}

}
