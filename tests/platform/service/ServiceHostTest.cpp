/*
 * Runs the test service as a foreground child process and checks its life from outside. Each test
 * starts it with ServiceCommand settings, waits for a published state, then sends a signal or a
 * control code and compares the exit code, the final status and the log. The log lines show which
 * hooks ran and in what order. Service names differ from test to test, which keeps their states
 * and logs apart.
 */
#include "platform/service/ServiceTestHelpers.h"

#include "platform/service/ServiceControlChannel.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

using namespace service_test;

namespace {

constexpr DWORD StartFailed = 0x80004005;
constexpr DWORD CrashControl = 128;

bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ServiceHostTest : public ::testing::Test {
protected:
    ServiceFolders folders_;
};

TEST_F(ServiceHostTest, StopSignalsStopTheServiceThroughItsHooks)
{
    for (const int stopSignal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stopSignal);
        const std::wstring name = L"HostSignal" + std::to_wstring(stopSignal);
        // The stop takes 400 ms so that the stop pending state lasts long enough to be seen below.
        const pid_t pid = StartForeground(ServiceCommand(folders_, name, {"stop-delay=400"}));
        SERVICE_STATUS_PROCESS status{};
        ASSERT_TRUE(WaitForState(name, SERVICE_RUNNING, &status));
        EXPECT_EQ(status.dwProcessId, static_cast<DWORD>(pid));
        EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN);

        kill(pid, stopSignal);
        EXPECT_TRUE(WaitForState(name, SERVICE_STOP_PENDING));
        EXPECT_EQ(WaitChild(pid), 0);
        status = Status(name);
        EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
        EXPECT_EQ(status.dwWin32ExitCode, 0u);
        const std::vector<std::string> log = LogLines(folders_.LogFile(name));
        // Both signals arrive at the handler as control 1, which is SERVICE_CONTROL_STOP. The
        // whole log is compared, so an extra or misplaced line fails too.
        EXPECT_EQ(log, (std::vector<std::string>{"pre", "Service started", "handler 1", "post", "threads 1"}));
    }
}

TEST_F(ServiceHostTest, ShutdownAndUnknownCodesLeaveTheLoopRunning)
{
    const std::wstring name = L"HostCodes";
    const pid_t pid = StartForeground(ServiceCommand(folders_, name));
    ASSERT_TRUE(WaitForState(name, SERVICE_RUNNING));

    EXPECT_EQ(SendServiceControl(name, SERVICE_CONTROL_SHUTDOWN), ERROR_SUCCESS);
    EXPECT_EQ(SendServiceControl(name, 200), ERROR_SUCCESS);
    // The log is read without waiting, so this relies on the handler having finished its lines by
    // the time SendServiceControl returns.
    const std::vector<std::string> log = LogLines(folders_.LogFile(name));
    EXPECT_TRUE(Has(log, "handler 5"));
    EXPECT_TRUE(Has(log, "handler 200"));
    EXPECT_TRUE(Has(log, "Bad service request"));
    // No post line yet means that the message loop has not ended.
    EXPECT_FALSE(Has(log, "post"));
    EXPECT_EQ(Status(name).dwCurrentState, SERVICE_RUNNING);

    EXPECT_EQ(SendServiceControl(name, SERVICE_CONTROL_STOP), ERROR_SUCCESS);
    EXPECT_EQ(WaitChild(pid), 0);
    EXPECT_EQ(SendServiceControl(name, SERVICE_CONTROL_STOP), ERROR_SERVICE_NOT_ACTIVE);
}

TEST_F(ServiceHostTest, StopDuringTheStartStillRunsThePostMessageLoop)
{
    const std::wstring name = L"HostStopDuringStart";
    // The start would take a minute, so the signal surely arrives while it is still pending.
    const pid_t pid = StartForeground(ServiceCommand(folders_, name, {"start-delay=60000"}));
    SERVICE_STATUS_PROCESS status{};
    ASSERT_TRUE(WaitForState(name, SERVICE_START_PENDING, &status));
    EXPECT_EQ(status.dwCheckPoint, 1u);
    // The start pending state alone does not show that the pre hook has run. Waiting for its line
    // fixes the order of the log compared below.
    ASSERT_TRUE(WaitForLogLine(folders_.LogFile(name), "pre"));

    kill(pid, SIGTERM);
    EXPECT_EQ(WaitChild(pid), 1);
    status = Status(name);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, StartFailed);
    // The line Service started is absent because the start never completed, yet post still runs.
    EXPECT_EQ(LogLines(folders_.LogFile(name)), (std::vector<std::string>{"pre", "handler 1", "post", "threads 1"}));
}

TEST_F(ServiceHostTest, FailedStartEndsStoppedWithItsResult)
{
    const std::wstring name = L"HostFailedStart";
    // The result is written in hexadecimal without a prefix and comes back as the exit code
    // 0x80070005.
    const pid_t pid = StartForeground(ServiceCommand(folders_, name, {"start-result=80070005"}));
    EXPECT_EQ(WaitChild(pid), 1);
    const SERVICE_STATUS_PROCESS status = Status(name);
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, 0x80070005u);
    EXPECT_EQ(LogLines(folders_.LogFile(name)), (std::vector<std::string>{"pre", "post", "threads 1"}));
}

TEST_F(ServiceHostTest, SecondInstanceExitsWithoutDisturbingTheFirst)
{
    const std::wstring name = L"HostOnce";
    const pid_t first = StartForeground(ServiceCommand(folders_, name));
    SERVICE_STATUS_PROCESS status{};
    ASSERT_TRUE(WaitForState(name, SERVICE_RUNNING, &status));

    const pid_t second = StartForeground(ServiceCommand(folders_, name));
    EXPECT_EQ(WaitChild(second), 1);
    const SERVICE_STATUS_PROCESS after = Status(name);
    EXPECT_EQ(after.dwCurrentState, SERVICE_RUNNING);
    // The same process ID as before shows that the second instance did not replace the published
    // status of the first.
    EXPECT_EQ(after.dwProcessId, status.dwProcessId);

    kill(first, SIGTERM);
    EXPECT_EQ(WaitChild(first), 0);
}

TEST_F(ServiceHostTest, ProcessThatDiesReadsAsAborted)
{
    const std::wstring name = L"HostCrashed";
    const pid_t pid = StartForeground(ServiceCommand(folders_, name));
    ASSERT_TRUE(WaitForState(name, SERVICE_RUNNING));
    // The test service's own crash: its handler kills the process.
    SendServiceControl(name, CrashControl);
    // A child killed by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
    EXPECT_EQ(WaitChild(pid), 128 + SIGKILL);
    const SERVICE_STATUS_PROCESS status = Status(name);
    // The killed process had no chance to report a stop, so its last published state was still
    // running. Reading the status has to yield the stopped state and the aborted code.
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
    EXPECT_EQ(status.dwWin32ExitCode, ERROR_PROCESS_ABORTED);
    EXPECT_EQ(status.dwProcessId, 0u);
}

}
