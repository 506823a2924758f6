/*
 * Starts programs for integration tests, collects what they print and checks what a media server
 * does and leaves behind. Each program goes through Spawn, which sends its output to a file, and
 * is ended and reaped through WaitFor, so tests see output by reading that file again.
 * ServedLibrary sets up folders and environment variables first, then fills the store, starts the
 * server and waits for its ready line. After the server ends, it can look for surviving processes,
 * named objects and sanitizer reports. SsdpListener gathers multicast announcements on its own
 * thread, sharing its list with the test under a lock.
 */
#include "integration/IntegrationHelpers.h"

#include "MusicTrackGenerator.h"
#include "common/SystemQueries.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/text/Utf.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Spawn reads this at each call, so the variables ServedLibrary sets with setenv reach programs
// started afterwards.
extern char** environ;

namespace integration {

namespace {

// A file that is absent or can't be opened gives an empty text, not an error, so callers can poll
// a log before it exists. Reading to the end of the stream also suits files under /proc, which
// report a size of zero.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts the program with its standard output and error going to the file, and the
// extra "NAME=value" entries in its environment; it gets SIGTERM when this thread's
// process ends. The process id, or -1.
pid_t Spawn(const std::vector<std::string>& commandLine, const std::string& outputPath,
            const std::vector<std::string>& environment = {})
{
    // The argument list needs writable, null-ended char pointers. They point into these copies, so
    // the vector must not grow once the pointers are taken.
    std::vector<std::string> texts = commandLine;
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // The name keeps its '=', so a new "A=1" replaces an inherited "A=0" but leaves "AB=0"
        // alone.
        const std::string name = std::string(*entry).substr(0, std::string(*entry).find('=') + 1);
        const bool replaced = std::any_of(variables.begin(), variables.end(),
                                          [&](const std::string& variable) { return variable.starts_with(name); });
        if (!replaced)
            envp.push_back(*entry);
    }
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // Appending keeps the output of earlier runs in the same file, which ServedLibrary::Start
    // counts on. Close-on-exec keeps these descriptors out of the program, while the copies dup2
    // makes below stay open in it.
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (output < 0 || input < 0) {
        for (const int descriptor : {output, input}) {
            if (descriptor >= 0)
                close(descriptor);
        }
        return -1;
    }
    // A test that dies on an assertion or a sanitizer report takes its programs with it.
    const pid_t pid = fork();
    if (pid == 0) {
        // The kernel ties this signal to the thread that forked, so a program spawned from a
        // short-lived thread would be told to end when that thread does.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        // The argument and environment arrays were built before the fork, because in a child of a
        // process with several threads the heap may be locked by a thread that no longer exists.
        execvpe(argv[0], argv.data(), envp.data());
        // A program that can't be started therefore shows up as exit code 127, not as a failed
        // Spawn. _exit leaves out the exit handlers and buffered output copied from the test
        // process.
        _exit(127);
    }
    close(output);
    close(input);
    return pid;
}

// The exit code, 128 + the signal, or -1 when it did not end within the limit.
int WaitFor(pid_t pid, std::chrono::milliseconds limit)
{
    // Stays -1 if the limit passes. The process is then still unreaped, and the caller must either
    // kill and reap it or keep its id for a later wait.
    int exitCode = -1;
    WaitUntil(
        [&] {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) != pid)
                return false;
            // An exit with 3 gives 3, and an end by SIGTERM, signal 15, gives 128 + 15 = 143, so
            // neither can be mistaken for the -1 of a timeout.
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        limit);
    return exitCode;
}

// A final newline adds no empty line: "a\nb\n" gives two lines. A last line still being written is
// returned as it stands, and a '\r' stays on its line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

// Works in one pass over the input, so the ampersands it adds are not escaped again. Apostrophes
// pass unchanged, which is fine in element text.
std::string XmlEscape(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

// Tests before it looks at the clock, so even a zero limit gives one try and a condition met
// during the last sleep still counts. The wait can overrun the limit by about one step plus the
// time of the test. The steady clock keeps changes of the system time out of it.
bool WaitUntil(const std::function<bool()>& test, std::chrono::milliseconds limit, std::chrono::milliseconds step)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!test()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

ClientRun RunClient(const std::vector<std::string>& commandLine, std::chrono::seconds limit)
{
    test_support::TemporaryFolder folder{"lumaro-client"};
    const std::string output = folder.File("output");
    ClientRun run;
    const pid_t pid = Spawn(commandLine, output);
    if (pid < 0)
        return run;
    run.exitCode = WaitFor(pid, limit);
    // SIGKILL can't be caught, so the blocking wait after it ends and leaves no zombie. The exit
    // code stays -1 to report the timeout, and what was printed until then is still read below.
    if (run.exitCode == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    run.output = ReadText(output);
    return run;
}

BackgroundClient::BackgroundClient(const std::vector<std::string>& commandLine, std::string outputPath)
        : outputPath_(std::move(outputPath))
{
    pid_ = Spawn(commandLine, outputPath_);
}

BackgroundClient::~BackgroundClient()
{
    Stop();
}

std::string BackgroundClient::Output() const
{
    return ReadText(outputPath_);
}

std::vector<std::string> BackgroundClient::Lines() const
{
    return SplitLines(Output());
}

void BackgroundClient::Stop()
{
    // The check matters beyond saving work: kill with 0 would signal the test's own process group,
    // and with -1 every process it may signal. Resetting the id below makes a second Stop, such as
    // the one in the destructor, do nothing.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    if (WaitFor(pid_, std::chrono::seconds(10)) == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

// Joins the SSDP multicast group on the loopback interface, so it hears announcements sent there.
// If any step fails, no thread starts and the list of heard types stays empty.
SsdpListener::SsdpListener()
{
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Address reuse has to be set before bind, so that port 1900 can be shared with other sockets
    // that set it too.
    const int on = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(1900);
    ip_mreq membership{};
    inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
    inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
    if (socket_ < 0 || setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0
        || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) != 0) {
        if (socket_ >= 0)
            close(socket_);
        socket_ = -1;
        return;
    }
    stop_ = eventfd(0, EFD_CLOEXEC);
    // Started last, because Run reads both descriptors without the lock.
    thread_ = std::thread(&SsdpListener::Run, this);
}

SsdpListener::~SsdpListener()
{
    if (thread_.joinable()) {
        // Adding to the eventfd's counter makes it readable, which wakes the endless poll in Run.
        // The join comes before the closing below, so the thread never polls a closed descriptor.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(stop_, &one, sizeof(one));
        thread_.join();
    }
    for (const int descriptor : {socket_, stop_}) {
        if (descriptor >= 0)
            close(descriptor);
    }
}

// Gives each type once, in sorted order, though announcements are usually repeated, so a test can
// compare the result with a fixed list. The nts text must match exactly, including case.
std::vector<std::string> SsdpListener::NotificationTypes(const std::string& nts) const
{
    std::lock_guard lock(lock_);
    std::vector<std::string> types;
    for (const auto& [nt, heardNts] : heard_) {
        if (heardNts == nts && std::find(types.begin(), types.end(), nt) == types.end())
            types.push_back(nt);
    }
    std::sort(types.begin(), types.end());
    return types;
}

void SsdpListener::Run()
{
    for (;;) {
        pollfd waits[2] = {{socket_, POLLIN, 0}, {stop_, POLLIN, 0}};
        // The stop event is looked at before the socket, so pending datagrams can't delay the end
        // of the thread.
        if (poll(waits, 2, -1) < 0 || (waits[1].revents & POLLIN) != 0)
            return;
        char datagram[4096];
        const ssize_t size = recv(socket_, datagram, sizeof(datagram), 0);
        if (size <= 0 || std::string_view(datagram, static_cast<size_t>(size)).substr(0, 7) != "NOTIFY ")
            continue;
        std::string nt;
        std::string nts;
        for (std::string line : SplitLines(std::string(datagram, static_cast<size_t>(size)))) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Splitting at the first colon keeps later ones in the value: "Nt: upnp:rootdevice"
            // gives the name "NT" and the value "upnp:rootdevice". The request line "NOTIFY *
            // HTTP/1.1" has no colon and is passed over.
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            std::string name = line.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
            const size_t start = line.find_first_not_of(' ', colon + 1);
            const std::string value = start == std::string::npos ? "" : line.substr(start);
            if (name == "NT")
                nt = value;
            else if (name == "NTS")
                nts = value;
        }
        // Held just for the append, so a test asking for types never waits for the network.
        std::lock_guard lock(lock_);
        heard_.emplace_back(nt, nts);
    }
}

ServedLibrary::ServedLibrary()
{
    for (const char* leaf : {"media", "staging", "data", "config", "runtime", "sanitizer"})
        std::filesystem::create_directories(Folder() + "/" + leaf);
    const std::pair<const char*, std::string> variables[] = {
        {"LUMARO_DATA_DIR", DataFolder()},
        {"LUMARO_CONFIG_DIR", Folder() + "/config/"},
        {"LUMARO_RUNTIME_DIR", Folder() + "/runtime/"},
    };
    // Remembers whether each variable was unset as well as its old value, so that the destructor
    // can remove it again and not leave it empty.
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name);
        savedEnvironment_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
}

ServedLibrary::~ServedLibrary()
{
    // The server has to end before the environment is put back, and leaving it running would
    // outlive the object that knows its id.
    if (pid_ > 0)
        Stop();
    for (const auto& [name, value] : savedEnvironment_) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

// Blocks until the thread has finished, which is why its lambda may capture by reference. Any
// early return inside leaves the result false.
bool ServedLibrary::ImportTrackContainer(const std::wstring& title, int tracks)
{
    bool imported = false;
    // The store belongs to the thread that opens it and closes when the thread ends,
    // so the server's run finds no connection of this process.
    std::thread([&] {
        const std::wstring data = Utf8ToWide(DataFolder());
        RegisterMediaStorePath(0, data + L"MediaLibrary.db", data, GetDatabaseLcid(), 60000);
        MediaStore* store = GetMediaStore(0);
        if (store == nullptr)
            return;
        const std::int64_t container = bench::ImportStorageFolder(*store, 0, title);
        if (container == -1 || FAILED(store->SetSharingMode(container, TRUE)))
            return;
        imported = bench::ImportMusicTracks(*store, container, tracks);
    }).join();
    return imported;
}

// An earlier run must have been ended with Stop or WaitForEnd, since pid_ holds one process. When
// the ready line doesn't come in time this returns false but keeps pid_, so Stop can still end the
// server.
bool ServedLibrary::Start(const std::string& media, const std::vector<std::string>& options, const std::string& program)
{
    const std::string reports = Folder() + "/sanitizer/";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const char* ubsan = std::getenv("UBSAN_OPTIONS");
    // The log path is added after options already set, so those stay in force: "detect_leaks=1"
    // becomes "detect_leaks=1:log_path=" and the path. Reports then land in files that
    // SanitizerReports can list.
    const std::vector<std::string> environment = {
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? std::string(asan) + ":" : "") + "log_path=" + reports + "asan",
        "UBSAN_OPTIONS=" + std::string(ubsan != nullptr ? std::string(ubsan) + ":" : "") + "log_path=" + reports
            + "ubsan",
    };
    std::vector<std::string> commandLine{program, "--media", media.empty() ? Media() : media};
    commandLine.insert(commandLine.end(), options.begin(), options.end());
    const std::string ready = "Device description: http://127.0.0.1:";
    // The log is appended to across runs, so old ready lines must be counted before the new
    // program starts. After one earlier run the count is 1, and the wait is for a second line.
    const int earlierRuns = OutputLinesWith(ready);
    pid_ = Spawn(commandLine, Folder() + "/serve.log", environment);
    return pid_ > 0 && WaitForOutput(ready, earlierRuns + 1);
}

void ServedLibrary::Signal(int number) const
{
    if (pid_ > 0)
        kill(pid_, number);
}

// Follows a Signal or a server that ends by itself. It returns -1 both with no server and on a
// timeout, but a timeout keeps pid_ so that Stop can still kill the process.
int ServedLibrary::WaitForEnd()
{
    if (pid_ <= 0)
        return -1;
    const int exitCode = WaitFor(pid_, kDeadline);
    if (exitCode != -1)
        pid_ = -1;
    return exitCode;
}

// Counts lines, not occurrences, over the whole log including earlier runs, so a test that
// restarts the server must raise the number accordingly.
bool ServedLibrary::WaitForOutput(const std::string& text, int times, std::chrono::milliseconds limit)
{
    return WaitUntil([&] { return OutputLinesWith(text) >= times; }, limit);
}

int ServedLibrary::OutputLinesWith(const std::string& text) const
{
    int found = 0;
    for (const std::string& line : SplitLines(Output()))
        found += line.find(text) != std::string::npos ? 1 : 0;
    return found;
}

std::string ServedLibrary::Output() const
{
    return ReadText(Folder() + "/serve.log");
}

// Returns the server's own exit code, or -1 if there was none to stop or it had to be killed after
// the deadline. In each case no process is left to reap.
int ServedLibrary::Stop()
{
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    const int exitCode = WaitFor(pid_, kDeadline);
    if (exitCode == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    return exitCode;
}

std::vector<std::string> ServedLibrary::RemainingProcesses() const
{
    // Every program of the run carries the run's data folder in its environment.
    const std::string mark = "LUMARO_DATA_DIR=" + DataFolder();
    std::vector<std::string> remaining;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Process folders are named by digits alone; testing that first keeps std::stoi from
        // throwing on names such as "self". The test process itself is left out.
        if (!std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })
            || std::stoi(name) == getpid())
            continue;
        std::string environment = ReadText(entry.path().string() + "/environ");
        // Entries in environ end with a null character. As lines they can be matched whole, so a
        // folder whose path merely begins with this one doesn't count; the first entry has no
        // newline before it and needs its own check. An unreadable or vanished process gives an
        // empty text and no match.
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        if (environment.find("\n" + mark + "\n") != std::string::npos || environment.starts_with(mark + "\n"))
            remaining.push_back(name + " " + ReadText(entry.path().string() + "/comm"));
    }
    return remaining;
}

std::vector<std::string> ServedLibrary::RemainingNamedObjects() const
{
    // Shared memory and named semaphores appear as files in /dev/shm on Linux. The match relies on
    // object names containing the last part of the folder path, which must not end in a slash, or
    // the mark would be empty and match everything.
    const std::string mark = std::filesystem::path(Folder()).filename().string();
    std::vector<std::string> remaining;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        if (entry.path().filename().string().find(mark) != std::string::npos)
            remaining.push_back(entry.path().filename().string());
    }
    return remaining;
}

// An empty list means no sanitizer wrote a report. The folder must still exist, because this
// iterator throws when it can't open it.
std::vector<std::string> ServedLibrary::SanitizerReports() const
{
    std::vector<std::string> reports;
    for (const auto& entry : std::filesystem::directory_iterator(Folder() + "/sanitizer"))
        reports.push_back(entry.path().filename().string() + ":\n" + ReadText(entry.path().string()));
    return reports;
}

// The arguments go into the envelope as they are, so values in them must already be escaped, as
// SearchArguments does. The answer's body is written to the given file.
bool PostContentDirectoryAction(const std::string& action, const std::string& arguments, const std::string& file,
                                const std::string& control)
{
    const std::string envelope =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:"
        + action + " xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">" + arguments + "</u:" + action
        + "></s:Body></s:Envelope>";
    // No shell is involved, so the quotes reach curl literally. With -f curl exits with an error
    // on HTTP status 400 and above, so a SOAP fault, sent with status 500, makes this return
    // false.
    const ClientRun run =
        RunClient({"curl", "-s", "-f", "-o", file, "-H", "Content-Type: text/xml; charset=\"utf-8\"", "-H",
                   "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#" + action + "\"", "--data-binary",
                   envelope, control});
    return run.exitCode == 0;
}

// Searches from the root container, 0, and a requested count of 0 asks for all matches. The
// criteria usually hold quotes and comparison signs, hence the escaping.
std::string SearchArguments(const std::string& criteria)
{
    return "<ContainerID>0</ContainerID><SearchCriteria>" + XmlEscape(criteria)
        + "</SearchCriteria><Filter>*</Filter><StartingIndex>0</StartingIndex><RequestedCount>0</RequestedCount>"
          "<SortCriteria></SortCriteria>";
}

// Doesn't check that the script exists; a wrong name shows up later as a failed run.
std::string ClientScript(const std::string& name)
{
    return std::string(LUMARO_SOURCE_DIR) + "/tests/integration/clients/" + name;
}

} // namespace integration
