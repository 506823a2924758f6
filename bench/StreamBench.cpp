// Streaming from LumaroDMS against nginx with sendfile, on one 1 GiB file of random
// bytes served from the page cache to curl on 127.0.0.1. Prints the median speed of
// five timed downloads from each server (after one warm-up each, the servers taking
// turns) and their ratio, LumaroDMS over nginx. Run by `make bench` in a private
// network namespace; needs nginx (packages-bench.txt) and curl.
#include "MusicTrackGenerator.h"
#include "common/ProgramNames.h"
#include "common/SystemQueries.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "platform/text/Utf.h"
#include "serve/RunSetup.h"
#include "serve/ServiceChild.h"
#include "support/TemporaryFolder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr std::uint64_t kFileBytes = 1ULL << 30;
constexpr int kTimedRuns = 5;

// Runs the program to its end; its standard output, or nothing when it failed.
std::optional<std::string> Run(const std::vector<std::string>& commandLine)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::vector<std::string> texts = commandLine;
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t size; started && (size = read(ends[0], buffer, sizeof(buffer))) > 0;)
        output.append(buffer, static_cast<size_t>(size));
    close(ends[0]);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// Random bytes written once, then read once so that both servers send from the page cache.
bool MakeRandomFile(const std::string& path)
{
    std::ofstream file(path, std::ios::binary);
    std::mt19937_64 random(20260101);
    std::vector<std::uint64_t> block(1 << 17);
    for (std::uint64_t written = 0; written < kFileBytes && file; written += block.size() * sizeof(block[0])) {
        std::generate(block.begin(), block.end(), std::ref(random));
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
    file.close();
    std::ifstream again(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (again.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
    return static_cast<bool>(file) || file.eof();
}

// The file as one shared audio item in a container of its own below the root.
bool ImportItem(const std::string& dataFolder, const std::string& path)
{
    bool imported = false;
    std::thread([&] {
        const std::wstring data = Utf8ToWide(dataFolder);
        RegisterMediaStorePath(0, data + L"MediaLibrary.db", data, GetDatabaseLcid(), 60000);
        MediaStore* store = GetMediaStore(0);
        const std::int64_t container = store ? bench::ImportStorageFolder(*store, 0, L"Stream") : -1;
        if (container == -1 || FAILED(store->SetSharingMode(container, TRUE)))
            return;
        const std::wstring item =
            L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
            L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
            L"<item><dc:title>Random</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
            L"<res protocolInfo=\"http-get:*:audio/mpeg:*\">"
            + Utf8ToWide(path) + L"</res></item></DIDL-Lite>";
        std::int64_t id = -1;
        imported = SUCCEEDED(store->ImportDidl(container, item.c_str(), nullptr, &id));
    }).join();
    return imported;
}

// The res URL of the first item the root's containers hold, by a Browse through curl.
std::string ItemUrl()
{
    const auto browse = [](const std::string& id) {
        const std::string body =
            "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:Browse "
            "xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><ObjectID>"
            + id
            + "</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag><Filter>*</Filter><StartingIndex>0"
              "</StartingIndex><RequestedCount>0</RequestedCount><SortCriteria></SortCriteria></u:Browse></s:Body>"
              "</s:Envelope>";
        return Run({"curl", "-s", "-f", "-H", "Content-Type: text/xml; charset=\"utf-8\"", "-H",
                    "SOAPACTION: \"urn:schemas-upnp-org:service:ContentDirectory:1#Browse\"", "--data-binary", body,
                    "http://127.0.0.1:61210/ContentDirectory/control"})
            .value_or("");
    };
    const std::string root = browse("0");
    const std::regex container("container id=\"([0-9]+)\"[^&]*&gt;&lt;dc:title&gt;Stream&lt;");
    std::smatch match;
    if (!std::regex_search(root, match, container)) {
        std::fprintf(stderr, "No container \"Stream\" in the root's children:\n%s\n", root.c_str());
        return {};
    }
    const std::string children = browse(match[1]);
    const std::regex url("(http://127\\.0\\.0\\.1:61210/media/[^&<]+)");
    if (!std::regex_search(children, match, url)) {
        std::fprintf(stderr, "No resource URL in the container:\n%s\n", children.c_str());
        return {};
    }
    return match[1].str();
}

int FreePort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    bind(probe, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

// nginx in the foreground from a configuration of its own in the folder.
pid_t StartNginx(const std::string& folder, int port)
{
    std::ofstream(folder + "/nginx.conf")
        << "daemon off;\nmaster_process off;\nworker_processes 1;\npid " << folder << "/nginx.pid;\n"
        << "error_log " << folder << "/nginx-error.log;\nevents { worker_connections 64; }\n"
        << "http {\n  sendfile on;\n  tcp_nopush on;\n  access_log off;\n"
        << "  client_body_temp_path " << folder << "/body;\n  proxy_temp_path " << folder << "/proxy;\n"
        << "  fastcgi_temp_path " << folder << "/fastcgi;\n  uwsgi_temp_path " << folder << "/uwsgi;\n"
        << "  scgi_temp_path " << folder << "/scgi;\n  default_type application/octet-stream;\n"
        << "  server { listen 127.0.0.1:" << port << "; root " << folder << "/www; }\n}\n";
    std::vector<std::string> texts = {
        "nginx", "-p", folder + "/", "-e", folder + "/nginx-error.log", "-c", folder + "/nginx.conf"};
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return posix_spawnp(&pid, "nginx", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Bytes per second of one download, or a negative number when it failed.
double Speed(const std::string& url)
{
    const std::optional<std::string> speed =
        Run({"curl", "-s", "-f", "-o", "/dev/null", "-w", "%{speed_download}", url});
    return speed ? std::atof(speed->c_str()) : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}

int main()
{
    test_support::TemporaryFolder folder{"lumaro-stream-bench"};
    const std::string www = folder.Path() + "/www";
    std::filesystem::create_directories(www);
    if (!serve::PrepareRunFolders(folder.Path()) || !serve::ApplyRunSettings(false))
        return 1;
    const std::string file = www + "/random.bin";
    std::printf("Making %llu bytes of random data in %s\n", static_cast<unsigned long long>(kFileBytes), file.c_str());
    if (!MakeRandomFile(file) || !ImportItem(folder.Path() + "/data/", file)) {
        std::fprintf(stderr, "Cannot make the file or its library\n");
        return 1;
    }
    serve::ServiceChild server(ProgramName::MediaServer, LUMARO_DMS_PROGRAM);
    if (!server.Start() || !server.WaitUntilRunning(std::chrono::seconds(60))) {
        server.PrintLogTail(20);
        return 1;
    }
    const std::string lumaroUrl = ItemUrl();
    const int port = FreePort();
    const pid_t nginx = StartNginx(folder.Path(), port);
    const std::string nginxUrl = "http://127.0.0.1:" + std::to_string(port) + "/random.bin";
    // nginx is ready once it answers.
    for (int attempt = 0; attempt < 200 && !Run({"curl", "-s", "-f", "-I", "-o", "/dev/null", nginxUrl}); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int exitCode = 1;
    if (lumaroUrl.empty() || nginx < 0) {
        std::fprintf(stderr, "No item URL from LumaroDMS or no nginx\n");
    } else {
        std::vector<double> lumaro;
        std::vector<double> reference;
        for (int run = 0; run <= kTimedRuns; ++run) {
            const double fromLumaro = Speed(lumaroUrl);
            const double fromNginx = Speed(nginxUrl);
            // The first round warms both up.
            if (run > 0) {
                lumaro.push_back(fromLumaro);
                reference.push_back(fromNginx);
            }
        }
        if (*std::min_element(lumaro.begin(), lumaro.end()) <= 0
            || *std::min_element(reference.begin(), reference.end()) <= 0) {
            std::fprintf(stderr, "A download failed\n");
        } else {
            const double lumaroMedian = Median(lumaro) / 1e6;
            const double nginxMedian = Median(reference) / 1e6;
            std::printf("LumaroDMS: median %.0f MB/s over %d runs (%s)\n", lumaroMedian, kTimedRuns, lumaroUrl.c_str());
            std::printf("nginx (sendfile): median %.0f MB/s over %d runs\n", nginxMedian, kTimedRuns);
            std::printf("ratio LumaroDMS / nginx: %.2f (goal: at least 0.90)\n", lumaroMedian / nginxMedian);
            exitCode = 0;
        }
    }
    if (nginx > 0) {
        kill(nginx, SIGTERM);
        waitpid(nginx, nullptr, 0);
    }
    server.Stop();
    server.Wait(std::chrono::seconds(60));
    return exitCode;
}
