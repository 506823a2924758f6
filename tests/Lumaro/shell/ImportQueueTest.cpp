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
#include <linux/capability.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// The fields of /proc/<pid>/task/<tid>/stat after the command's closing parenthesis
// start with the state (field 3); the nice value is field 19, the policy field 41.
struct ThreadSchedule {
    int nice = 0;
    int policy = -1;
};

std::vector<ThreadSchedule> ThreadSchedules(pid_t process)
{
    std::vector<ThreadSchedule> threads;
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", gone)) {
        std::ifstream stat(task.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream fields(text.substr(text.rfind(')') + 1));
        std::vector<std::string> after;
        for (std::string field; fields >> field;)
            after.push_back(field);
        if (after.size() > 38)
            threads.push_back({std::stoi(after[16]), std::stoi(after[38])});
    }
    return threads;
}

// The child of this process running the named program, or 0.
pid_t ChildRunning(const std::string& name)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || text.substr(open + 1, close - open - 1) != name)
            continue;
        std::istringstream fields(text.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent && parent == getpid())
            return static_cast<pid_t>(std::stol(pid));
    }
    return 0;
}

// True when the process has ended: gone, or a zombie left for its new parent to reap.
bool ProcessEnded(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || text.compare(close + 1, 3, " Z ") == 0;
}

// Runs the import launcher with the real scanner until it is killed; once the scanner
// has logged its start, records "<own id> <scanner id>" in the file given after the
// data folder.
const test_support::ChildBody
    kLauncherUntilKilled("launcher-until-killed", [](const test_support::ChildArguments& dataAndRecord) {
        ImportQueue launcher;
        if (dataAndRecord.size() != 2
            || launcher.Start(FolderOf(LUMARO_MEDIASCAN_PROGRAM), Utf8ToWide(dataAndRecord[0])) != S_OK)
            return ChildFailed;
        pid_t scanner = 0;
        const std::string log = dataAndRecord[0] + "LumaroMediaScan.log";
        if (!WaitUntil([&] {
                return (scanner = ChildRunning("LumaroMediaScan")) != 0
                    && test_support::ReadText(log).find("LumaroMediaScan") != std::string::npos;
            }))
            return ChildFailed;
        std::ofstream(dataAndRecord[1] + ".part") << getpid() << ' ' << scanner << '\n';
        std::filesystem::rename(dataAndRecord[1] + ".part", dataAndRecord[1]);
        for (;;)
            pause();
    });

// Leaves this process and what it starts as a user's: no CAP_SYS_NICE, and no room in
// RLIMIT_NICE to lower a nice value (or to leave SCHED_IDLE).
void DropNicePrivilege()
{
    prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) == 0) {
        data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
        data[CAP_TO_INDEX(CAP_SYS_NICE)].permitted &= ~CAP_TO_MASK(CAP_SYS_NICE);
        data[CAP_TO_INDEX(CAP_SYS_NICE)].inheritable &= ~CAP_TO_MASK(CAP_SYS_NICE);
        syscall(SYS_capset, &header, data);
    }
    const rlimit none{0, 0};
    setrlimit(RLIMIT_NICE, &none);
}

// Exit codes of kScannerPriority beyond ChildOk and ChildFailed.
constexpr int kScannerNotFound = 2;
constexpr int kScannerIdle = 3;
constexpr int kScannerNotNiced = 4;
constexpr int kScannerNotEnded = 5;
// The scanner's nice value: below every normal program, as its peer's scanner runs.
constexpr int kScannerNice = 15;

// Runs the launcher without the privilege to change priorities and reports how every
// thread of the real scanner it started is scheduled.
const test_support::ChildBody kScannerPriority("scanner-priority", [](const test_support::ChildArguments&) {
    DropNicePrivilege();
    ScannerLauncher folders(LUMARO_MEDIASCAN_PROGRAM);
    TemporaryFolder media("lumaro-import-media");
    if (FAILED(folders.Queue()->Add(Utf8ToWide(media.Path()), L"", fctImport, FileQueueRequest)))
        return ChildFailed;
    ImportQueue launcher;
    if (launcher.Start(FolderOf(LUMARO_MEDIASCAN_PROGRAM), folders.WideDataFolder()) != S_OK)
        return ChildFailed;
    // The scanner logs its start once it has set its priority.
    pid_t scanner = 0;
    if (!WaitUntil([&] {
            return folders.LogText().find("LumaroMediaScan") != std::string::npos
                && (scanner = ChildRunning("LumaroMediaScan")) != 0;
        }))
        return kScannerNotFound;
    const std::vector<ThreadSchedule> threads = ThreadSchedules(scanner);
    launcher.Stop();
    if (launcher.WaitForScanner(ScannerLauncher::StuckLimit) != 0)
        return kScannerNotEnded;
    if (threads.empty())
        return kScannerNotFound;
    for (const ThreadSchedule& thread : threads) {
        if (thread.policy != SCHED_OTHER)
            return kScannerIdle;
        if (thread.nice != kScannerNice)
            return kScannerNotNiced;
    }
    return ChildOk;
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

// The launcher's thread runs at idle priority; the scanner it starts does not, even
// where the process may not raise a priority: it runs at the normal policy below every
// normal program, on each of its threads.
TEST_F(ImportQueueTest, TheScannerRunsBelowNormalButNotAtTheLaunchersIdlePriority)
{
    EXPECT_EQ(kScannerPriority.Run({}, std::chrono::minutes(10)), ChildOk)
        << kScannerNotFound << ": no scanner, " << kScannerIdle << ": a thread at idle priority, " << kScannerNotNiced
        << ": a thread not at nice " << kScannerNice << ", " << kScannerNotEnded << ": the scanner did not end";
}

// A launcher that dies without ending its session (as a crashed program does) leaves no
// scanner behind, and the next launcher's scanner imports as before.
TEST_F(ImportQueueTest, TheScannerEndsWithAKilledLauncherAndTheNextLauncherImports)
{
    ASSERT_EQ(folders_.Queue()->Add(Utf8ToWide(media_.Path()), L"", fctImport, FileQueueRequest), S_OK);
    TemporaryFolder scratch{"lumaro-import-scratch"};
    const std::string record = scratch.File("processes");
    int launcherEnd = -1;
    std::thread run([&] {
        launcherEnd = kLauncherUntilKilled.Run({folders_.DataFolder(), record}, std::chrono::minutes(10));
    });
    pid_t killed = 0;
    pid_t scanner = 0;
    if (WaitUntil([&] { return std::filesystem::exists(record); })) {
        std::ifstream(record) >> killed >> scanner;
        kill(killed, SIGKILL);
    }
    run.join();
    ASSERT_GT(scanner, 0) << "the launcher ended with " << launcherEnd;
    EXPECT_EQ(launcherEnd, 128 + SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return ProcessEnded(scanner); })) << "the scanner runs on alone";

    TemporaryFolder more("lumaro-import-media");
    ASSERT_EQ(kRequestImport.Run({folders_.DataFolder() + "ImportQueue", more.Path()}), ChildOk);
    ImportQueue next;
    ASSERT_EQ(next.Start(FolderOf(LUMARO_MEDIASCAN_PROGRAM), folders_.WideDataFolder()), S_OK);
    LONG count = -1;
    EXPECT_TRUE(WaitUntil([&] {
        return next.Session() != GUID_NULL && SUCCEEDED(folders_.Queue()->GetCount(next.Session(), &count))
            && count == 0;
    }));
    next.Stop();
    EXPECT_EQ(next.WaitForScanner(std::chrono::seconds(60)), 0);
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
    EXPECT_EQ(sched_getscheduler(scanner), SCHED_OTHER) << "a child of the idle launcher thread";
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
