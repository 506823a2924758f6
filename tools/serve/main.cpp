// lumaro-serve: a developer tool that fills a library from a folder of media and
// serves it until Ctrl-C. It starts the file change monitor and the media server
// as its children, in the foreground as systemd would, and the import launcher as
// soon as the monitor runs (the import does not wait for the media server), and stops
// all of them in order on SIGINT or SIGTERM. With --ui it runs the main
// program in the foreground instead of the import launcher, passes the stop signals
// on to it, and stops the services when it ends; without a display it serves the
// library only. Not installed.
#include "Lumaro/shell/ImportQueue.h"
#include "common/ProgramNames.h"
#include "common/Settings.h"
#include "platform/fs/KnownFolders.h"
#include "platform/net/LocalAddressList.h"
#include "platform/screen/DisplayProbe.h"
#include "platform/text/Utf.h"
#include "serve/DemoMedia.h"
#include "serve/ImportQueueReport.h"
#include "serve/ImportRequest.h"
#include "serve/RunSetup.h"
#include "serve/ServiceChild.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Options {
    std::string media;
    bool lan = false;
    bool ui = false;
};

constexpr auto kReadinessLimit = std::chrono::seconds(60);
constexpr auto kStopLimit = std::chrono::seconds(60);
constexpr int kQueuePollMilliseconds = 250;
constexpr size_t kLogTailLines = 20;

bool ParseOptions(int argc, char** argv, Options* options)
{
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--media" && index + 1 < argc) {
            options->media = argv[++index];
        } else if (argument == "--lan") {
            options->lan = true;
        } else if (argument == "--ui") {
            options->ui = true;
        } else {
            return false;
        }
    }
    return true;
}

// Run by make, the tool shares make's process group, and the terminal's Ctrl-C would
// reach make too, which then fails whatever the tool does. So the tool takes the
// terminal's foreground in a group of its own, and gives it back at the end.
class TerminalForeground {
public:
    TerminalForeground()
    {
        if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp() || getpgrp() == getpid())
            return;
        previous_ = getpgrp();
        if (setpgid(0, 0) != 0)
            return;
        taken_ = SetForeground(getpgrp());
    }
    ~TerminalForeground()
    {
        if (taken_)
            SetForeground(previous_);
    }
    TerminalForeground(const TerminalForeground&) = delete;
    TerminalForeground& operator=(const TerminalForeground&) = delete;

private:
    // A process outside the foreground group is stopped by SIGTTOU when it changes
    // the foreground, unless it blocks the signal.
    static bool SetForeground(pid_t group)
    {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigset_t previous;
        pthread_sigmask(SIG_BLOCK, &ttou, &previous);
        const bool set = tcsetpgrp(STDIN_FILENO, group) == 0;
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return set;
    }

    pid_t previous_ = -1;
    bool taken_ = false;
};

// SIGINT and SIGTERM arrive on a descriptor; blocked before any thread starts, so
// every thread inherits the block and none is interrupted by them.
int StopSignalDescriptor()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    return signalfd(-1, &stopSignals, SFD_CLOEXEC);
}

std::string MediaFolder(const Options& options)
{
    std::error_code error;
    if (options.media.empty()) {
        const std::string demo = std::string(LUMARO_RUN_FOLDER) + "/demo-media";
        if (!std::filesystem::is_directory(demo, error))
            std::printf("Making the demo folder %s with ffmpeg\n", demo.c_str());
        return serve::EnsureDemoMedia(demo) ? demo : std::string();
    }
    const std::filesystem::path folder = std::filesystem::canonical(options.media, error);
    return !error && std::filesystem::is_directory(folder, error) ? folder.string() : std::string();
}

void PrintDeviceDescriptions()
{
    Settings::Record record;
    Settings::LoadUpnpSettings(record);
    std::vector<std::uint32_t> addresses;
    GetLocalAddressList(addresses, false);
    for (const std::uint32_t address : addresses) {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof(text));
        std::printf("Device description: http://%s:%u/\n", text, static_cast<unsigned>(record.upnpBasePort));
    }
}

// Stops the services in the reverse order of their start and waits for each.
void StopServices(std::vector<std::unique_ptr<serve::ServiceChild>>& services)
{
    for (auto service = services.rbegin(); service != services.rend(); ++service)
        (*service)->Stop();
    for (const auto& service : services) {
        if (!service->Wait(kStopLimit)) {
            std::fprintf(stderr, "%s did not stop; killing it\n", WideToUtf8(service->Name()).c_str());
            kill(service->Id(), SIGKILL);
            service->Wait(kStopLimit);
        }
    }
}

// True when a stop signal came; false when a service ended on its own.
bool Serve(int stopSignals, const std::vector<std::unique_ptr<serve::ServiceChild>>& services,
           serve::ImportQueueReport& report)
{
    for (;;) {
        pollfd stop{stopSignals, POLLIN, 0};
        if (poll(&stop, 1, kQueuePollMilliseconds) > 0)
            return true;
        for (const auto& service : services) {
            if (service->HasEnded()) {
                std::fprintf(stderr, "%s ended (exit code %d)\n", WideToUtf8(service->Name()).c_str(),
                             service->ExitCode());
                service->PrintLogTail(kLogTailLines);
                return false;
            }
        }
        report.Check();
    }
}

// Ends the import launcher's session first, so a running scanner finishes its file and
// exits, then stops the services and waits for the scanner.
void StopAll(ImportQueue& launcher, std::vector<std::unique_ptr<serve::ServiceChild>>& services)
{
    launcher.Stop();
    StopServices(services);
    if (launcher.WaitForScanner(kStopLimit) == -1)
        std::fprintf(stderr, "The scanner did not end\n");
}

// The server-only run: the import launcher, started with the services, keeps the
// library up to date until a stop signal comes or a service ends. The exit code.
int ServeLibrary(int stopSignals, const std::wstring& dataFolder, ImportQueue& launcher,
                 std::vector<std::unique_ptr<serve::ServiceChild>>& services)
{
    PrintDeviceDescriptions();
    std::fflush(stdout);

    bool stopped = false;
    {
        serve::ImportQueueReport report(dataFolder);
        stopped = Serve(stopSignals, services, report);
    }
    StopAll(launcher, services);
    return stopped ? 0 : 1;
}

// The interface run: the main program in the foreground, whose own import launcher owns
// the session; the queue is reported on as in the server-only run. A stop signal is
// passed on to it once (it is in a group of its own, so the terminal's Ctrl-C reaches
// only this tool); a service that ends meanwhile is reported and the interface keeps
// running. When the program ends the services stop, and its exit code is the run's.
int RunInterface(int stopSignals, const std::string& programs, const std::wstring& dataFolder,
                 std::vector<std::unique_ptr<serve::ServiceChild>>& services)
{
    // A restart, standby or power-off chosen in the interface is only logged.
    setenv("LUMARO_SYSTEM_ACTIONS", "0", 1);
    const std::string name = WideToUtf8(ProgramName::MainProgram);
    serve::ServiceChild program(ProgramName::MainProgram, programs + name);
    if (!program.Start()) {
        std::fprintf(stderr, "%s did not start: %s\n", name.c_str(), std::strerror(errno));
        StopServices(services);
        return 1;
    }
    PrintDeviceDescriptions();
    std::fflush(stdout);
    std::vector<bool> reported(services.size(), false);
    serve::ImportQueueReport report(dataFolder);
    while (!program.HasEnded()) {
        pollfd stop{stopSignals, POLLIN, 0};
        if (poll(&stop, 1, kQueuePollMilliseconds) > 0) {
            signalfd_siginfo signal{};
            if (read(stopSignals, &signal, sizeof(signal)) == sizeof(signal))
                program.Signal(static_cast<int>(signal.ssi_signo));
        }
        for (size_t index = 0; index < services.size(); ++index) {
            if (!reported[index] && services[index]->HasEnded()) {
                reported[index] = true;
                std::fprintf(stderr, "%s ended (exit code %d)\n", WideToUtf8(services[index]->Name()).c_str(),
                             services[index]->ExitCode());
                services[index]->PrintLogTail(kLogTailLines);
            }
        }
        report.Check();
    }
    if (program.ExitCode() != 0)
        std::fprintf(stderr, "%s ended (exit code %d)\n", name.c_str(), program.ExitCode());
    StopServices(services);
    return program.ExitCode();
}
}

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fprintf(stderr, "usage: lumaro-serve [--media DIR] [--lan] [--ui]\n");
        return 2;
    }
    const bool showInterface = options.ui && CanOpenDisplay();
    if (options.ui && !showInterface) {
        std::printf("The interface needs a display: serving the library only "
                    "(xvfb-run -a make run shows the interface headless)\n");
        std::fflush(stdout);
    }
    const TerminalForeground terminal;
    const int stopSignals = StopSignalDescriptor();
    if (stopSignals < 0 || !serve::PrepareRunFolders(LUMARO_RUN_FOLDER) || !serve::ApplyRunSettings(options.lan))
        return 1;
    const std::string media = MediaFolder(options);
    if (media.empty()) {
        std::fprintf(stderr, "No media folder: %s\n",
                     options.media.empty() ? "the demo folder could not be made" : options.media.c_str());
        return 1;
    }
    const std::string data = GetDataFolder();
    std::printf("Media folder: %s\nData folder: %s\n", media.c_str(), data.c_str());
    const std::wstring dataFolder = Utf8ToWide(data);
    if (const HRESULT hr = serve::RequestFolderImport(dataFolder, Utf8ToWide(media)); FAILED(hr)) {
        std::fprintf(stderr, "Cannot ask for the import of %s: 0x%08X\n", media.c_str(), static_cast<unsigned>(hr));
        return 1;
    }

    const std::string programs = GetExecutableFolder();
    std::vector<std::unique_ptr<serve::ServiceChild>> services;
    ImportQueue launcher;
    for (const wchar_t* name : {ProgramName::FileChangeMonitor, ProgramName::MediaServer}) {
        auto service = std::make_unique<serve::ServiceChild>(name, programs + WideToUtf8(name));
        const bool started = service->Start();
        services.push_back(std::move(service));
        if (!started || !services.back()->WaitUntilRunning(kReadinessLimit)) {
            std::fprintf(stderr, "%s did not start\n", WideToUtf8(name).c_str());
            services.back()->PrintLogTail(kLogTailLines);
            StopAll(launcher, services);
            return 1;
        }
        // The import starts once the monitor watches the folders (the art the scanner
        // writes is among what it reports), while the media server is still starting.
        if (!showInterface && name == ProgramName::FileChangeMonitor)
            launcher.Start(Utf8ToWide(programs), dataFolder);
    }
    const int exitCode = showInterface ? RunInterface(stopSignals, programs, dataFolder, services)
                                       : ServeLibrary(stopSignals, dataFolder, launcher, services);
    close(stopSignals);
    return exitCode;
}
