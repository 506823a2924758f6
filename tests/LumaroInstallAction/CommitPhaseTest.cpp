// "/Commit" as a real process: the data folder's sharing, the library upgrade, the
// monitor's restart and the script engine check, with their dialogs on a terminal.
#include "LumaroInstallAction/InstallActionTestHelpers.h"
#include "LumaroInstallAction/ServiceSettings.h"
#include "common/ProductKeyValues.h"
#include "medialib/store/StoreResult.h"
#include "platform/service/ServiceTestHelpers.h"
#include "platform/text/Utf.h"
#include "support/FileAcl.h"
#include "support/TerminalProgram.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace install_test;

// Moves on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs the install action against temporary folders, with a service registered under the monitor's
// name where a test needs one. The process started first is kept in running_, against which a
// restart is judged.
class CommitPhaseTest : public ::testing::Test {
protected:
    // A running monitor that stops at once, or as the stop setting ("stop-delay=<ms>":
    // with progress; "stop-hold=<ms>": without) says. Its stop control gives the wait
    // hint the monitor's does, so the restart waits for a stop that a loaded machine
    // slows, as it does for the monitor.
    void StartTestMonitor(const std::string& stopSetting = "stop-delay=0")
    {
        ASSERT_TRUE(RegisterService(MonitorServiceName,
                                    {LUMARO_TEST_SERVICE_PROGRAM, WideToUtf8(MonitorServiceName),
                                     "log=" + folders_.Base() + "/monitor.log", "stop-hint=10000", stopSetting}));
        StartMonitor();
    }

    // The service must be registered before. The wait fills running_ with the status that holds
    // the process id ExpectRestarted compares with.
    void StartMonitor()
    {
        ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        ServiceHandle monitor(OpenServiceW(manager.Get(), MonitorServiceName, SERVICE_START));
        ASSERT_TRUE(StartServiceW(monitor.Get(), 0, nullptr));
        ASSERT_TRUE(service_test::WaitForState(MonitorServiceName, SERVICE_RUNNING, &running_));
    }

    // The monitor runs again in a process other than the one started before.
    void ExpectRestarted()
    {
        SERVICE_STATUS_PROCESS last{};
        EXPECT_TRUE(service_test::WaitForStatus(
            MonitorServiceName,
            [&](const SERVICE_STATUS_PROCESS& status) {
                // The state alone would not do: the old process is in the running state too until
                // it is told to stop.
                return status.dwCurrentState == SERVICE_RUNNING && status.dwProcessId != running_.dwProcessId;
            },
            &last))
            << "state " << last.dwCurrentState << ", process " << last.dwProcessId;
    }

    InstallFolders folders_;
    SERVICE_STATUS_PROCESS running_{};
};

TEST_F(CommitPhaseTest, TheDataFolderIsSharedWithTheDataGroupOnly)
{
    const group* nogroup = getgrnam("nogroup");
    // Not every system has the group "nogroup"; the test then uses the group it runs under.
    const std::string name = nogroup != nullptr ? "nogroup" : getgrgid(getgid())->gr_name;
    settings_test::WriteString(HKEY_LOCAL_MACHINE, L"DataGroup", Utf8ToWide(name));
    const std::string data = folders_.Data();
    const std::string hive = data + "MachineHive.db";
    struct stat hiveBefore {};
    ASSERT_EQ(stat(hive.c_str(), &hiveBefore), 0);

    ASSERT_EQ(RunInstallAction({"/Commit", "2"}), 0);
    struct stat folder {};
    ASSERT_EQ(stat(data.c_str(), &folder), 0);
    // The set-group-ID bit makes new files in the folder take over its group.
    EXPECT_NE(folder.st_mode & S_ISGID, 0u);
    const std::string acl = test_support::ReadAcl(data);
    // The leading line break matters: without it the default entry, which ends in the same text,
    // would match as well.
    EXPECT_NE(acl.find("\ngroup:" + name + ":rwx\n"), std::string::npos) << acl;
    EXPECT_NE(acl.find("\ndefault:group:" + name + ":rwx\n"), std::string::npos) << acl;
    EXPECT_NE(acl.find("\nother::r-x\n"), std::string::npos) << acl;
    // The hive lies inside the shared folder but must be left out of the sharing, so neither an
    // entry for the group nor a changed mode may show up.
    EXPECT_EQ(test_support::ReadAcl(hive).find("group:" + name), std::string::npos) << test_support::ReadAcl(hive);
    struct stat hiveAfter {};
    ASSERT_EQ(stat(hive.c_str(), &hiveAfter), 0);
    EXPECT_EQ(hiveAfter.st_mode, hiveBefore.st_mode);

    const std::string created = data + "Later.xml";
    // A umask of 022 would normally take write access from the group. Where the folder has a
    // default ACL, the umask is not applied: the shell creates the file with 0666, so the mask
    // becomes rw- and others go from r-x to r--.
    ASSERT_EQ(std::system(("sh -c 'umask 022; echo x > \"" + created + "\"'").c_str()), 0);
    const std::string later = test_support::ReadAcl(created);
    EXPECT_NE(later.find("group:" + name + ":rw"), std::string::npos) << later;
    EXPECT_NE(later.find("mask::rw-"), std::string::npos) << later;
    EXPECT_NE(later.find("other::r--"), std::string::npos) << later;
}

TEST_F(CommitPhaseTest, AnOldLibraryIsUpgradedWithoutADialogAtLevelTwo)
{
    // Needed although the test is about the library: without a monitor to restart, the action
    // shows a failure dialog even at level 2.
    StartTestMonitor();
    ASSERT_TRUE(MakeOldLibrary(folders_.Data()));
    // Makes sure that the library is refused beforehand, so that opening it later proves the
    // upgrade.
    ASSERT_EQ(OpenLibraryPlain(folders_.Data()), STORE_E_REBUILD_REQUIRED);
    auto program = StartOnTerminal({"/Commit", "2"});
    EXPECT_EQ(program->Wait(), 0);
    EXPECT_FALSE(ShowsADialog(program->Output())) << program->Output();
    EXPECT_EQ(OpenLibraryPlain(folders_.Data()), S_OK);
}

TEST_F(CommitPhaseTest, EitherAnswerOfTheUpgradeDialogUpgrades)
{
    StartTestMonitor();
    for (const char* answer : {"1", "2"}) {
        // Made old again for each answer, since the round before has upgraded it.
        ASSERT_TRUE(MakeOldLibrary(folders_.Data()));
        auto program = StartOnTerminal({"/Commit", "5"});
        ASSERT_TRUE(program->WaitForOutput(DialogMessage(143))) << program->Output();
        program->Type(answer);
        EXPECT_EQ(program->Wait(), 0);
        EXPECT_EQ(OpenLibraryPlain(folders_.Data()), S_OK) << answer;
        EXPECT_EQ(Count(program->Output(), DialogMessage(137)), 0u) << program->Output();
    }
}

// The real monitor runs at idle priority; the suite of the case that restarts it runs alone.
class CommitPhaseMonitorRestartTest : public CommitPhaseTest {};

TEST_F(CommitPhaseMonitorRestartTest, TheRunningMonitorIsRestarted)
{
    ASSERT_TRUE(RegisterService(MonitorServiceName, {LUMARO_MONITOR_PROGRAM}));
    StartMonitor();
    ASSERT_EQ(RunInstallAction({"/Commit", "2"}), 0);
    ExpectRestarted();
}

TEST_F(CommitPhaseTest, AMonitorThatStopsSlowlyWithProgressIsWaitedFor)
{
    StartTestMonitor("stop-delay=2400");
    ASSERT_EQ(RunInstallAction({"/Commit", "2"}), 0);
    ExpectRestarted();
    const std::vector<std::string> lines = service_test::LogLines(folders_.Base() + "/monitor.log");
    const auto post = std::find(lines.begin(), lines.end(), "post");
    ASSERT_NE(post, lines.end());
    // Searched from the first "post" on, so the "pre" of the first process does not count; only a
    // start logged after that "post" does.
    EXPECT_NE(std::find(post, lines.end(), "pre"), lines.end());
}

TEST_F(CommitPhaseTest, AMonitorStillStoppingAfterItsWaitHintIsStartedAnywayAndTheFailureShown)
{
    StartTestMonitor("stop-hold=8000");
    auto program = StartOnTerminal({"/Commit", "2"});
    ASSERT_TRUE(program->WaitForOutput(DialogMessage(137))) << program->Output();
    program->Type("1");
    EXPECT_EQ(program->Wait(), 0);
    // The start came while the old process still held on.
    EXPECT_EQ(service_test::Status(MonitorServiceName).dwProcessId, running_.dwProcessId);
}

// No service is registered in this test, so there is nothing that could be restarted.
TEST_F(CommitPhaseTest, AMonitorThatCannotBeRestartedIsShownAtEveryLevel)
{
    for (const char* level : {"2", "5"}) {
        auto program = StartOnTerminal({"/Commit", level});
        ASSERT_TRUE(program->WaitForOutput(DialogMessage(137))) << program->Output();
        program->Type("1");
        EXPECT_EQ(program->Wait(), 0);
        EXPECT_EQ(Count(program->Output(), DialogMessage(137)), 1u) << program->Output();
    }
}

TEST_F(CommitPhaseTest, AnOldScriptEngineIsShownOnlyWhenAUserIsThere)
{
    // A failed restart shows the same message as the old engine does. With a monitor that
    // restarts, the dialog can only come from the engine check.
    StartTestMonitor();
    auto quiet = StartOnTerminal({"/Commit", "2"}, {}, LUMARO_OLD_ENGINE_PROGRAM);
    EXPECT_EQ(quiet->Wait(), 0);
    EXPECT_FALSE(ShowsADialog(quiet->Output())) << quiet->Output();

    auto shown = StartOnTerminal({"/Commit", "5"}, {}, LUMARO_OLD_ENGINE_PROGRAM);
    ASSERT_TRUE(shown->WaitForOutput(DialogMessage(137))) << shown->Output();
    shown->Type("1");
    EXPECT_EQ(shown->Wait(), 0);

    // The same level without the old engine shows no dialog, so it was the engine and not the
    // level alone that brought it up.
    auto current = StartOnTerminal({"/Commit", "5"});
    EXPECT_EQ(current->Wait(), 0);
    EXPECT_FALSE(ShowsADialog(current->Output())) << current->Output();
}

}
