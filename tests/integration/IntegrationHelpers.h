#pragma once
// The integration suite's harness: lumaro-serve run on a media folder generated in a
// temporary folder (LUMARO_* point into it, the sanitizers of the programs log into
// it), outside clients run to their end or in the background, and an SSDP listener.
// Nothing here asserts; every wait polls against a generous deadline.
#include "support/TemporaryFolder.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace integration {

constexpr auto kDeadline = std::chrono::seconds(90);

// Polls until the test holds or the limit passes, every step.
bool WaitUntil(const std::function<bool()>& test, std::chrono::milliseconds limit = kDeadline,
               std::chrono::milliseconds step = std::chrono::milliseconds(50));

struct ClientRun {
    int exitCode = -1;
    std::string output; // standard output, then standard error
};

// Runs the program to its end with its output captured; killed after the limit.
ClientRun RunClient(const std::vector<std::string>& commandLine, std::chrono::seconds limit = kDeadline);

// A client left running with its output going to a file, stopped by its process id.
class BackgroundClient {
public:
    BackgroundClient(const std::vector<std::string>& commandLine, std::string outputPath);
    ~BackgroundClient();
    BackgroundClient(const BackgroundClient&) = delete;
    BackgroundClient& operator=(const BackgroundClient&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    std::string Output() const;
    std::vector<std::string> Lines() const;
    // SIGTERM, then SIGKILL when it does not end.
    void Stop();

private:
    pid_t pid_ = -1;
    std::string outputPath_;
};

// Everything an SSDP listener on lo heard, as (NT, NTS) pairs of NOTIFY datagrams.
class SsdpListener {
public:
    SsdpListener();
    ~SsdpListener();
    SsdpListener(const SsdpListener&) = delete;
    SsdpListener& operator=(const SsdpListener&) = delete;

    bool Listening() const { return socket_ >= 0; }
    // The NT values of the NOTIFYs heard with that NTS ("ssdp:alive", "ssdp:byebye").
    std::vector<std::string> NotificationTypes(const std::string& nts) const;

private:
    void Run();

    int socket_ = -1;
    int stop_ = -1;
    mutable std::mutex lock_;
    std::vector<std::pair<std::string, std::string>> heard_;
    std::thread thread_;
};

// One run of lumaro-serve over its own folders.
class ServedLibrary {
public:
    ServedLibrary();
    ~ServedLibrary();
    ServedLibrary(const ServedLibrary&) = delete;
    ServedLibrary& operator=(const ServedLibrary&) = delete;

    const std::string& Folder() const { return folder_.Path(); }
    std::string Media() const { return folder_.Path() + "/media"; }
    // Files are made here and then copied into the media folder, as a user would.
    std::string Staging() const { return folder_.Path() + "/staging"; }
    std::string DataFolder() const { return folder_.Path() + "/data/"; }

    // Imports the tracks into a shared container of their own under the root, in
    // transactions of 250, before the server starts. The container's title.
    bool ImportTrackContainer(const std::wstring& title, int tracks);

    // Starts lumaro-serve (or a copy of it) on Media() or the given folder, with the
    // further options, and waits for this run's device description line (the output of
    // every run of the library goes into one file).
    bool Start(const std::string& media = {}, const std::vector<std::string>& options = {},
               const std::string& program = LUMARO_SERVE_PROGRAM);
    pid_t Pid() const { return pid_; }
    // Sends lumaro-serve the signal.
    void Signal(int number) const;
    // Waits for lumaro-serve to end on its own; its exit code, -1 when it did not end in
    // time.
    int WaitForEnd();
    // Waits until lumaro-serve printed a line holding the text `times` times.
    bool WaitForOutput(const std::string& text, int times = 1, std::chrono::milliseconds limit = kDeadline);
    std::string Output() const;
    // How many lines of the output so far hold the text.
    int OutputLinesWith(const std::string& text) const;
    // SIGTERM to lumaro-serve; its exit code, -1 when it did not end in time.
    int Stop();

    // After the stop: processes of this run that are still there, named objects of the
    // run left in /dev/shm, and sanitizer reports the programs wrote.
    std::vector<std::string> RemainingProcesses() const;
    std::vector<std::string> RemainingNamedObjects() const;
    std::vector<std::string> SanitizerReports() const;

private:
    test_support::TemporaryFolder folder_{"lumaro-integration"};
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    pid_t pid_ = -1;
};

// The response body of a SOAP action on the ContentDirectory (lumaro-serve's, unless the
// control address names another), posted with curl and saved into `file`; false when curl
// failed.
bool PostContentDirectoryAction(const std::string& action, const std::string& arguments, const std::string& file,
                                const std::string& control = "http://127.0.0.1:61210/ContentDirectory/control");
// The arguments of a Search from "0" with the criteria (escaped here).
std::string SearchArguments(const std::string& criteria);

// The folder of the client scripts.
std::string ClientScript(const std::string& name);

} // namespace integration
