/*
 * Gives service tests private folders, builds and starts the test program's command, and watches
 * the service from outside through its published status and its log file. Both kinds of wait run
 * on one polling loop with one time limit and report a timeout as false, leaving the verdict to
 * the test. A ServiceFolders object must exist before a service is started, because a child
 * process takes over the environment that the object sets.
 */
#include "platform/service/ServiceTestHelpers.h"

#include "platform/service/ServicePublication.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace service_test {

namespace {

constexpr auto WaitLimit = std::chrono::seconds(30);
constexpr auto PollInterval = std::chrono::milliseconds(5);

bool WaitUntil(const std::function<bool()>& test)
{
    // A steady clock keeps the limit right when the system time is changed. The test runs before
    // the deadline is looked at, so it runs at least once, and a condition met during the last
    // sleep still counts.
    const auto end = std::chrono::steady_clock::now() + WaitLimit;
    while (!test()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(PollInterval);
    }
    return true;
}

}

ServiceFolders::ServiceFolders() : folder_("lumaro-service")
{
    chmod(folder_.Path().c_str(), 0755);
    // The last argument replaces a value that is already set. The environment belongs to the whole
    // process, so two of these objects alive together would redirect each other.
    setenv("LUMARO_RUNTIME_DIR", folder_.File("run").c_str(), 1);
    setenv("LUMARO_DATA_DIR", folder_.File("data").c_str(), 1);
    setenv("LUMARO_CONFIG_DIR", folder_.File("config").c_str(), 1);
}

ServiceFolders::~ServiceFolders()
{
    // A test that failed half-way leaves no service running: a stop is no failure,
    // so no supervisor starts it again.
    std::error_code error;
    // With the error code a missing run folder gives an empty loop instead of an exception out of
    // a destructor.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.File("run"), error)) {
        const std::wstring name = Utf8ToWide(entry.path().filename().string());
        const SERVICE_STATUS_PROCESS status = Status(name);
        // Process id 0 must not reach kill, which would then signal the test's own process group.
        if (status.dwCurrentState != SERVICE_STOPPED && status.dwProcessId != 0) {
            kill(static_cast<pid_t>(status.dwProcessId), SIGTERM);
            // The wait comes before the variables are unset and before folder_ deletes the files,
            // as the service and the status query may still need both.
            WaitForState(name, SERVICE_STOPPED);
        }
    }
    unsetenv("LUMARO_RUNTIME_DIR");
    unsetenv("LUMARO_DATA_DIR");
    unsetenv("LUMARO_CONFIG_DIR");
}

std::string ServiceFolders::LogFile(const std::wstring& service) const
{
    return folder_.File(WideToUtf8(service) + ".log");
}

std::vector<std::string> ServiceCommand(const ServiceFolders& folders, const std::wstring& name,
                                        const std::vector<std::string>& settings)
{
    std::vector<std::string> command{LUMARO_TEST_SERVICE_PROGRAM, WideToUtf8(name), "log=" + folders.LogFile(name)};
    command.insert(command.end(), settings.begin(), settings.end());
    return command;
}

std::wstring ServiceCommandLine(const std::vector<std::string>& command)
{
    // Each word is quoted, so a b and c become "a b" "c". Quotes inside a word are not escaped, so
    // words must not contain them.
    std::wstring line;
    for (const std::string& word : command)
        line += (line.empty() ? L"\"" : L" \"") + Utf8ToWide(word) + L"\"";
    return line;
}

pid_t StartForeground(const std::vector<std::string>& command)
{
    // The pointers refer to the caller's strings. The array is complete before the fork, which
    // leaves the child nothing to do but execv.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        // Only a failed execv gets here. _exit skips the exit handlers and buffered output that
        // the child copied from the test process.
        _exit(127);
    }
    return pid;
}

SERVICE_STATUS_PROCESS Status(const std::wstring& name)
{
    return QueryPublishedStatus(name);
}

bool WaitForStatus(const std::wstring& name, const std::function<bool(const SERVICE_STATUS_PROCESS&)>& test,
                   SERVICE_STATUS_PROCESS* last)
{
    // Kept outside the lambda so that the last status read reaches the caller after a timeout too.
    SERVICE_STATUS_PROCESS status{};
    const bool held = WaitUntil([&] {
        status = Status(name);
        return test(status);
    });
    if (last != nullptr)
        *last = status;
    return held;
}

bool WaitForState(const std::wstring& name, DWORD state, SERVICE_STATUS_PROCESS* last)
{
    return WaitForStatus(
        name, [state](const SERVICE_STATUS_PROCESS& status) { return status.dwCurrentState == state; }, last);
}

std::vector<std::string> LogLines(const std::string& file)
{
    // A file that does not exist yet gives no lines, so waiting may begin before the service has
    // written its log.
    std::vector<std::string> lines;
    std::ifstream log(file);
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

bool WaitForLogLine(const std::string& file, const std::string& line)
{
    return WaitUntil([&] {
        const std::vector<std::string> lines = LogLines(file);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
}

}
