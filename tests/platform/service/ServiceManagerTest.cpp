/*
 * Drives services through the Windows style service API: registering, configuring, starting,
 * stopping and restarting after failures. The fixture opens one manager handle and registers the
 * test service under a name of the test's choice, with settings that slow its start or stop.
 * Control goes through service handles, while WaitForState and Status read the published status by
 * name, so both views are checked against each other. The tests depend on real processes and
 * delays: a delay must be long enough for a passing state to be seen, and a wait longer than any
 * restart that must not happen.
 */
#include "platform/service/ServiceTestHelpers.h"

#include "platform/service/ServiceHandle.h"
#include "platform/service/ServiceManager.h"
#include "platform/service/ServicePublication.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace service_test;

namespace {

class ServiceManagerTest : public ::testing::Test {
protected:
    // Registers the test service to be started on demand, with its name also used as display name.
    // The caller owns the returned handle and wraps it in a ServiceHandle; it is null on failure,
    // with the reason in GetLastError.
    SC_HANDLE Register(const std::wstring& name, const std::vector<std::string>& settings = {})
    {
        const std::wstring commandLine = ServiceCommandLine(ServiceCommand(folders_, name, settings));
        return CreateServiceW(manager_.Get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                              SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr,
                              nullptr, nullptr, nullptr);
    }

    // Takes the actions by value because the structure needs a pointer to non-const elements. The
    // reset period is in seconds, the delay of an action in milliseconds. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    static void SetFailureActions(SC_HANDLE service, std::vector<SC_ACTION> actions, DWORD resetPeriod = 60)
    {
        SERVICE_FAILURE_ACTIONSW failureActions{resetPeriod, nullptr, nullptr, static_cast<DWORD>(actions.size()),
                                                actions.data()};
        ASSERT_TRUE(ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failureActions));
    }

    // Asks through the handle, whereas Status reads by name. If the query fails the test goes on
    // with a zeroed status, since ASSERT cannot be used in a function that returns a value.
    static SERVICE_STATUS_PROCESS Query(SC_HANDLE service)
    {
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                         sizeof status, &needed));
        return status;
    }

    // ControlService may return while the stop is still pending, so the stopped state is awaited
    // separately.
    static void StopAndWait(SC_HANDLE service, const std::wstring& name)
    {
        SERVICE_STATUS status{};
        EXPECT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
        EXPECT_TRUE(WaitForState(name, SERVICE_STOPPED));
    }

    // Long enough for a restart that should not come.
    static void OutwaitRestartDelay() { std::this_thread::sleep_for(std::chrono::milliseconds(900)); }

    ServiceFolders folders_;
    ServiceHandle manager_{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)};
};

TEST_F(ServiceManagerTest, RegistrationAndConfigurationReadBack)
{
    ServiceHandle service(Register(L"Registered"));
    ASSERT_NE(service.Get(), nullptr);
    EXPECT_EQ(Register(L"Registered"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
    EXPECT_EQ(OpenServiceW(manager_.Get(), L"Unknown", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // A name with path parts is refused as invalid, not merely reported as unknown.
    EXPECT_EQ(OpenServiceW(manager_.Get(), L"../Registered", SERVICE_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);

    wchar_t text[] = L"Shares the library";
    SERVICE_DESCRIPTIONW description{text};
    ASSERT_TRUE(ChangeServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, &description));
    SetFailureActions(service.Get(), {{SC_ACTION_RESTART, 3000}, {SC_ACTION_RESTART, 3000}, {SC_ACTION_NONE, 0}}, 10);

    ServiceHandle reader(OpenServiceW(manager_.Get(), L"Registered", GENERIC_READ));
    ASSERT_NE(reader.Get(), nullptr);
    DWORD needed = 0;
    // The first call passes no buffer and is meant to fail; it only yields the size needed.
    EXPECT_FALSE(QueryServiceConfig2W(reader.Get(), SERVICE_CONFIG_DESCRIPTION, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // Elements of max_align_t make the buffer suitably aligned for the structure placed at its
    // start. The division rounds down, hence the extra element: with 32-byte elements, 40 bytes
    // needed give 1 + 1 = 2 elements, or 64 bytes.
    std::vector<std::max_align_t> buffer(needed / sizeof(std::max_align_t) + 1);
    auto* bytes = reinterpret_cast<BYTE*>(buffer.data());
    ASSERT_TRUE(QueryServiceConfig2W(reader.Get(), SERVICE_CONFIG_DESCRIPTION, bytes, needed, &needed));
    EXPECT_STREQ(reinterpret_cast<SERVICE_DESCRIPTIONW*>(bytes)->lpDescription, text);

    EXPECT_FALSE(QueryServiceConfig2W(reader.Get(), SERVICE_CONFIG_FAILURE_ACTIONS, nullptr, 0, &needed));
    buffer.assign(needed / sizeof(std::max_align_t) + 1, {});
    // The assign may have moved the buffer, so the pointer is taken again. The description read
    // above is gone from here on.
    bytes = reinterpret_cast<BYTE*>(buffer.data());
    ASSERT_TRUE(QueryServiceConfig2W(reader.Get(), SERVICE_CONFIG_FAILURE_ACTIONS, bytes, needed, &needed));
    const auto* actions = reinterpret_cast<SERVICE_FAILURE_ACTIONSW*>(bytes);
    EXPECT_EQ(actions->dwResetPeriod, 10u);
    // Texts that were set as null read back as null, not as empty strings.
    EXPECT_EQ(actions->lpRebootMsg, nullptr);
    EXPECT_EQ(actions->lpCommand, nullptr);
    ASSERT_EQ(actions->cActions, 3u);
    EXPECT_EQ(actions->lpsaActions[1].Type, SC_ACTION_RESTART);
    EXPECT_EQ(actions->lpsaActions[1].Delay, 3000u);
    EXPECT_EQ(actions->lpsaActions[2].Type, SC_ACTION_NONE);

    // The read-only handle may not change or start anything.
    EXPECT_FALSE(ChangeServiceConfig2W(reader.Get(), SERVICE_CONFIG_DESCRIPTION, &description));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(StartServiceW(reader.Get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    EXPECT_TRUE(DeleteService(service.Get()));
    // The name is gone at once, although the service and reader handles are still open.
    EXPECT_EQ(OpenServiceW(manager_.Get(), L"Registered", SERVICE_ALL_ACCESS), nullptr);
}

TEST_F(ServiceManagerTest, StartRunsTheServiceAndStopEndsIt)
{
    const std::wstring name = L"Started";
    // The slow start keeps the service in the start pending state long enough for the query that
    // follows StartServiceW.
    ServiceHandle service(Register(name, {"start-delay=300"}));
    ASSERT_NE(service.Get(), nullptr);
    EXPECT_EQ(Query(service.Get()).dwWin32ExitCode, ERROR_SERVICE_NEVER_STARTED);

    ASSERT_TRUE(StartServiceW(service.Get(), 0, nullptr));
    EXPECT_EQ(Query(service.Get()).dwCurrentState, SERVICE_START_PENDING);
    SERVICE_STATUS_PROCESS status{};
    ASSERT_TRUE(WaitForState(name, SERVICE_RUNNING, &status));
    EXPECT_NE(status.dwProcessId, 0u);
    // Signal 0 delivers nothing and only tells whether the process exists.
    EXPECT_EQ(kill(static_cast<pid_t>(status.dwProcessId), 0), 0);

    EXPECT_FALSE(StartServiceW(service.Get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

    StopAndWait(service.Get(), name);
    EXPECT_EQ(Query(service.Get()).dwWin32ExitCode, 0u);
    SERVICE_STATUS after{};
    EXPECT_FALSE(ControlService(service.Get(), SERVICE_CONTROL_STOP, &after));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    // The status is filled in even though the control was refused.
    EXPECT_EQ(after.dwCurrentState, SERVICE_STOPPED);
}

TEST_F(ServiceManagerTest, AStartRightAfterAReportedStopWaitsForTheOldInstanceToLetGo)
{
    // An old instance that has reported its stop but not yet let go of the service.
    const std::wstring name = L"Restarted";
    ServiceHandle service(Register(name));
    ASSERT_NE(service.Get(), nullptr);
    ASSERT_TRUE(CreateServiceFolder(name));
    ServiceLock oldInstance;
    // The test process takes the service's lock itself and so plays the old instance.
    ASSERT_TRUE(oldInstance.Acquire(name));
    SERVICE_STATUS_PROCESS stopped{};
    stopped.dwCurrentState = SERVICE_STOPPED;
    stopped.dwProcessId = static_cast<DWORD>(getpid());
    // The published state already says stopped, so only the held lock can keep the new instance
    // waiting.
    ASSERT_TRUE(WriteServiceStatus(name, stopped));
    // The lock is let go 300 ms later, while StartServiceW is under way. A start that did not wait
    // for it would fail or be turned away.
    std::thread lettingGo([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        oldInstance.Release();
    });
    const BOOL started = StartServiceW(service.Get(), 0, nullptr);
    // Read before the join, which could change the last error. The join in turn comes before the
    // ASSERT, because leaving the test with a joinable thread would end the whole process.
    const DWORD error = GetLastError();
    lettingGo.join();
    ASSERT_TRUE(started) << error;
    EXPECT_TRUE(WaitForState(name, SERVICE_RUNNING));
    StopAndWait(service.Get(), name);
}

TEST_F(ServiceManagerTest, SlowStopReportsARisingCheckpoint)
{
    const std::wstring name = L"SlowStop";
    ServiceHandle service(Register(name, {"stop-delay=1200"}));
    ASSERT_TRUE(StartServiceW(service.Get(), 0, nullptr));
    ASSERT_TRUE(WaitForState(name, SERVICE_RUNNING));
    // The status pointer may be null when the caller has no use for it.
    ASSERT_TRUE(ControlService(service.Get(), SERVICE_CONTROL_STOP, nullptr));

    std::vector<DWORD> checkpoints;
    SERVICE_STATUS_PROCESS status{};
    WaitForStatus(
        name,
        [&](const SERVICE_STATUS_PROCESS& now) {
            // Polling can see the same report several times, so a checkpoint is kept only when it
            // differs from the last one: 1, 1, 2, 3, 3 is stored as 1, 2, 3. The wait hint, equal
            // to the stop delay set above, picks out the reports of the slow stop.
            if (now.dwCurrentState == SERVICE_STOP_PENDING && now.dwWaitHint == 1200
                && (checkpoints.empty() || checkpoints.back() != now.dwCheckPoint))
                checkpoints.push_back(now.dwCheckPoint);
            return now.dwCurrentState == SERVICE_STOPPED;
        },
        &status);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    // The checkpoint goes back to 0 once nothing is pending.
    EXPECT_EQ(status.dwCheckPoint, 0u);
    ASSERT_GE(checkpoints.size(), 2u);
    // Neighbours are never equal in this list, so sorted here means strictly rising.
    EXPECT_TRUE(std::is_sorted(checkpoints.begin(), checkpoints.end()));
}

TEST_F(ServiceManagerTest, AnotherAccountMayQueryButNotStop)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to another account";
    const std::wstring name = L"OtherAccount";
    ServiceHandle service(Register(name));
    ASSERT_TRUE(StartServiceW(service.Get(), 0, nullptr));
    ASSERT_TRUE(WaitForState(name, SERVICE_RUNNING));

    // The change of account cannot be undone, so it happens in a child process. Each step that can
    // fail has its own exit code, which tells the parent where it went wrong.
    const int result = RunChild([&] {
        // The group goes first: after setuid the process no longer has the right to change it.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 10;
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, GENERIC_READ);
        // Opening with the stop right succeeds for the other account; the refusal comes only when
        // the control is sent.
        SC_HANDLE other = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS | SERVICE_STOP);
        if (other == nullptr)
            return 11;
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        if (!QueryServiceStatusEx(other, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                  &needed)
            || status.dwCurrentState != SERVICE_RUNNING)
            return 12;
        if (ControlService(other, SERVICE_CONTROL_STOP, nullptr) || GetLastError() != ERROR_ACCESS_DENIED)
            return 13;
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Status(name).dwCurrentState, SERVICE_RUNNING);
    StopAndWait(service.Get(), name);
}

TEST_F(ServiceManagerTest, FailureActionDecidesWhetherAKilledServiceRunsAgain)
{
    for (const SC_ACTION_TYPE action : {SC_ACTION_RESTART, SC_ACTION_NONE}) {
        SCOPED_TRACE(action);
        // The action's number becomes part of the name, so that the two rounds use separate
        // services.
        const std::wstring name = L"Killed" + std::to_wstring(action);
        ServiceHandle service(Register(name));
        SetFailureActions(service.Get(), {{action, 300}});
        ASSERT_TRUE(StartServiceW(service.Get(), 0, nullptr));
        SERVICE_STATUS_PROCESS first{};
        ASSERT_TRUE(WaitForState(name, SERVICE_RUNNING, &first));

        kill(static_cast<pid_t>(first.dwProcessId), SIGKILL);
        SERVICE_STATUS_PROCESS aborted{};
        // The 300 ms before the restart leave time to see the stopped state in between.
        ASSERT_TRUE(WaitForState(name, SERVICE_STOPPED, &aborted));
        EXPECT_EQ(aborted.dwWin32ExitCode, ERROR_PROCESS_ABORTED);
        // Without a restart the aborted code stays as the last word; after a restart and an
        // orderly stop it is replaced by 0.
        DWORD exitCodeAtEnd = ERROR_PROCESS_ABORTED;
        if (action == SC_ACTION_RESTART) {
            SERVICE_STATUS_PROCESS second{};
            ASSERT_TRUE(WaitForState(name, SERVICE_RUNNING, &second));
            EXPECT_NE(second.dwProcessId, first.dwProcessId);
            // A stop is no failure: the service stays stopped.
            StopAndWait(service.Get(), name);
            exitCodeAtEnd = 0;
        }
        // The 900 ms waited are three times the restart delay, so a wrong restart would show up in
        // the status read next.
        OutwaitRestartDelay();
        const SERVICE_STATUS_PROCESS end = Status(name);
        EXPECT_EQ(end.dwCurrentState, SERVICE_STOPPED);
        EXPECT_EQ(end.dwWin32ExitCode, exitCodeAtEnd);
    }
}

TEST_F(ServiceManagerTest, FailuresAreCountedUntilTheResetPeriodPasses)
{
    const std::wstring name = L"Counted";
    ServiceHandle service(Register(name));
    // First failure: restart; second within the reset period: nothing. The period is
    // measured from the last failure, so it must outlast a restart up to the running
    // state, which on a machine full of sanitizer builds takes well over a second.
    constexpr DWORD resetSeconds = 4;
    SetFailureActions(service.Get(), {{SC_ACTION_RESTART, 100}, {SC_ACTION_NONE, 0}}, resetSeconds);
    ASSERT_TRUE(StartServiceW(service.Get(), 0, nullptr));
    SERVICE_STATUS_PROCESS status{};
    // Kills the current process and waits for a running one with another ID. The ID must be
    // compared because the status of the killed process may still be read as running. The new
    // status is stored in the shared variable, so the next call hits the new process.
    const auto killAndAwaitRestart = [&] {
        const DWORD killed = status.dwProcessId;
        kill(static_cast<pid_t>(killed), SIGKILL);
        return WaitForStatus(
            name,
            [&](const SERVICE_STATUS_PROCESS& now) {
                return now.dwCurrentState == SERVICE_RUNNING && now.dwProcessId != killed;
            },
            &status);
    };
    ASSERT_TRUE(WaitForState(name, SERVICE_RUNNING, &status));
    // This is the first failure, which selects the restart after 100 ms.
    ASSERT_TRUE(killAndAwaitRestart());
    // Once the reset period has passed without a failure, the count starts again.
    std::this_thread::sleep_for(std::chrono::seconds(resetSeconds) + std::chrono::milliseconds(500));
    // Had the count not started again, this would be the second failure, whose action is none, and
    // the wait for a new process would fail.
    ASSERT_TRUE(killAndAwaitRestart());

    // This kill follows within the reset period and so counts as the second failure, which leaves
    // the service stopped.
    kill(static_cast<pid_t>(status.dwProcessId), SIGKILL);
    ASSERT_TRUE(WaitForState(name, SERVICE_STOPPED));
    OutwaitRestartDelay();
    EXPECT_EQ(Status(name).dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(Status(name).dwWin32ExitCode, ERROR_PROCESS_ABORTED);
}

TEST_F(ServiceManagerTest, ServicesOfDifferentNamesRunSideBySide)
{
    ServiceHandle first(Register(L"SideA"));
    ServiceHandle second(Register(L"SideB"));
    ASSERT_TRUE(StartServiceW(first.Get(), 0, nullptr));
    ASSERT_TRUE(StartServiceW(second.Get(), 0, nullptr));
    SERVICE_STATUS_PROCESS a{};
    SERVICE_STATUS_PROCESS b{};
    ASSERT_TRUE(WaitForState(L"SideA", SERVICE_RUNNING, &a));
    ASSERT_TRUE(WaitForState(L"SideB", SERVICE_RUNNING, &b));
    // Both services are running at this point, each in a process of its own.
    EXPECT_NE(a.dwProcessId, b.dwProcessId);
    StopAndWait(first.Get(), L"SideA");
    // Stopping one service must not reach the other.
    EXPECT_EQ(Status(L"SideB").dwCurrentState, SERVICE_RUNNING);
    StopAndWait(second.Get(), L"SideB");
}

}
