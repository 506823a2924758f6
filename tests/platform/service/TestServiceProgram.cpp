// A service for the tests: LumaroTestService <name> [log=<file>] [start-delay=<ms>]
// [stop-hint=<ms>] [stop-delay=<ms>] [stop-hold=<ms>] [start-result=<hex HRESULT>]
// Its hooks follow the system's services: the pre-message-loop starts a worker
// thread and waits up to start-delay for the stop event; the stop control reports
// stop-pending (with the wait hint stop-hint), posts WM_QUIT to the service thread
// and sets the stop event; the shutdown control only sets the event; the
// post-message-loop reports stop-pending four times over stop-delay (or once with a
// wait hint of 1000 ms, then holds for stop-hold without progress) and ends the
// worker. Control code 128 kills the process, as a crash would. Each hook and the
// host's own lines go to the log; the last line counts the threads left when the
// host has returned.
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"
#include "platform/service/ServiceHost.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"
#include "platform/window/WorkerThread.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <unistd.h>

namespace {

constexpr DWORD CrashControl = 128;

class TestService : public ServiceHost {
public:
    TestService(const std::wstring& name, std::map<std::string, std::string> settings)
            : ServiceHost(name, [this](const wchar_t* line) { Log(WideToUtf8(line)); }),
              settings_(std::move(settings))
    {}
    ~TestService() override { CloseHandle(stop_); }

    void Log(const std::string& line)
    {
        const auto log = settings_.find("log");
        if (log == settings_.end())
            return;
        std::ofstream(log->second, std::ios::app) << line << "\n";
    }

protected:
    HRESULT PreMessageLoop() override
    {
        Log("pre");
        serviceThread_ = GetCurrentThreadId();
        if (FAILED(worker_.Start(WorkerLoop, nullptr)))
            return E_FAIL;
        if (WaitForSingleObject(stop_, Setting("start-delay")) == WAIT_OBJECT_0)
            return E_FAIL;
        const auto result = settings_.find("start-result");
        return result != settings_.end() ? static_cast<HRESULT>(std::stoul(result->second, nullptr, 16)) : S_OK;
    }

    void PostMessageLoop() override
    {
        Log("post");
        const DWORD stopDelay = Setting("stop-delay");
        for (int step = 0; step < 4 && stopDelay > 0; ++step) {
            ReportStatus(SERVICE_STOP_PENDING, stopDelay);
            Sleep(stopDelay / 4);
        }
        if (const DWORD stopHold = Setting("stop-hold"); stopHold > 0) {
            ReportStatus(SERVICE_STOP_PENDING, 1000);
            Sleep(stopHold);
        }
        worker_.StopAndWait();
    }

    void Handler(DWORD control) override
    {
        Log("handler " + std::to_string(control));
        if (control == CrashControl)
            kill(getpid(), SIGKILL);
        ServiceHost::Handler(control);
    }

    void OnStop() override
    {
        ReportStatus(SERVICE_STOP_PENDING, Setting("stop-hint"));
        PostThreadMessageW(serviceThread_, WM_QUIT, 0, 0);
        SetEvent(stop_);
    }

    void OnShutdown() override { SetEvent(stop_); }

private:
    static DWORD WorkerLoop(void*)
    {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        }
        return 0;
    }

    DWORD Setting(const std::string& name) const
    {
        const auto found = settings_.find(name);
        return found != settings_.end() ? static_cast<DWORD>(std::stoul(found->second)) : 0;
    }

    std::map<std::string, std::string> settings_;
    HANDLE stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> serviceThread_{0};
    WorkerThread worker_;
};

long ThreadCount()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
}

}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::map<std::string, std::string> settings;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        const std::size_t equals = argument.find('=');
        if (equals != std::string::npos)
            settings[argument.substr(0, equals)] = argument.substr(equals + 1);
    }
    TestService service(Utf8ToWide(argv[1]), settings);
    const int exitCode = service.Run();
    // Threads whose handles were signalled are leaving; one still blocked never would.
    long threads = 0;
    for (int look = 0; look < 500 && (threads = ThreadCount()) > 1; ++look)
        Sleep(10);
    service.Log("threads " + std::to_string(threads));
    return exitCode;
}
