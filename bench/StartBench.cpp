// The main program's start as a user meets it: the real program "Lumaro" started on an
// X server of the bench's own at 1920 x 1080 (xvfb-run), full screen, in a private
// network namespace (re-running itself through the namespace launcher), until the home
// page's first complete frame. The program logs each stage of its start with the
// milliseconds since its process started ("Start stage: theme loaded, 412"); the bench
// reads them from its log and prints them, beside the goal and the machine's load:
// - warm: a data folder that a run before already used, over a library of generated
//   music tracks (10,000 by default) whose files are real MP3s: <= 1.5 s;
// - cold: an empty data folder (it holds only the switch that turns the log on): <= 2 s.
// The user settings (full screen, no online lookups, the display method the program's
// own probe chose in a first run that is not measured) are the same for every run. Two
// rounds of a warm and a cold run; each run ends the program with SIGTERM, as a user's
// confirmed close does.
// Argument: the number of tracks (10,000 by default).
#include "MachineLoad.h"
#include "MusicLibraryFiles.h"
#include "PrivateNetworkMain.h"

#include "common/ProgramNames.h"
#include "common/Settings.h"
#include "platform/registry/RegistryKey.h"
#include "platform/shell/ShellProcess.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kDefaultTracks = 10000;
constexpr int kRounds = 2;
constexpr const char* kScreen = "-screen 0 1920x1080x24";
constexpr const char* kOnXServer = "LUMARO_BENCH_ON_XVFB";
constexpr long kWarmGoal = 1500;
constexpr long kColdGoal = 2000;
constexpr auto kStartLimit = 60s;
constexpr auto kStopLimit = 30s;
constexpr const char* kStageMark = "Start stage: ";
constexpr const char* kCompleteStage = "home page complete";

struct Stage {
    std::string name;
    long milliseconds = 0;
};

bool SetDword(HKEY root, const wchar_t* name, DWORD value)
{
    RegistryKey key;
    return RegCreateKeyExW(root, Settings::ProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Put(), nullptr)
        == ERROR_SUCCESS
        && RegSetValueExW(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value))
        == ERROR_SUCCESS;
}

// The user settings of every run: full screen on the monitor, and no online lookups
// (the bench's namespace reaches no other machine; a lookup would only fail, slowly).
bool PrepareConfigFolder(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    setenv("LUMARO_CONFIG_DIR", folder.c_str(), 1);
    bool written = SetDword(HKEY_CURRENT_USER, L"WindowF", 1);
    for (const wchar_t* lookup : {L"UseAmazon", L"UseAMG", L"UseAudioScrobbler"})
        written = SetDword(HKEY_CURRENT_USER, lookup, 0) && written;
    return written;
}

// A data folder whose machine settings turn the program's log on.
bool PrepareDataFolder(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    setenv("LUMARO_DATA_DIR", folder.c_str(), 1);
    return SetDword(HKEY_LOCAL_MACHINE, (std::wstring(ProgramName::MainProgram) + L"Log").c_str(), 1);
}

// The stage lines of the program's log ("I:<time> Start stage: <name>, <ms>") from the
// offset on, where the run's own lines begin.
std::vector<Stage> ReadStages(const std::string& logPath, std::uintmax_t offset)
{
    std::vector<Stage> stages;
    std::ifstream log(logPath);
    log.seekg(static_cast<std::streamoff>(offset));
    std::string line;
    while (std::getline(log, line)) {
        const size_t mark = line.find(kStageMark);
        const size_t comma = line.rfind(", ");
        if (mark == std::string::npos || comma == std::string::npos || comma < mark)
            continue;
        const size_t nameStart = mark + std::strlen(kStageMark);
        stages.push_back({line.substr(nameStart, comma - nameStart), std::atol(line.c_str() + comma + 2)});
    }
    return stages;
}

bool HasComplete(const std::vector<Stage>& stages)
{
    for (const Stage& stage : stages)
        if (stage.name == kCompleteStage)
            return true;
    return false;
}

// One start of the program over the folders, until its home page is complete (or the
// limit), then its close. The stages it logged; empty when it did not start.
std::vector<Stage> RunProgram(const std::string& workFolder, const std::string& dataFolder,
                              const std::string& configFolder)
{
    const std::string runtimeFolder = workFolder + "/runtime/";
    std::filesystem::create_directories(runtimeFolder);
    const std::string output = workFolder + "/program-output.txt";
    // The log of a used data folder holds the runs before.
    const std::string logPath = dataFolder + WideToUtf8(ProgramName::MainProgram) + ".log";
    std::error_code error;
    const std::uintmax_t logSize = std::filesystem::file_size(logPath, error);
    const std::uintmax_t offset = error ? 0 : logSize;
    SpawnVectors vectors(LUMARO_MAIN_PROGRAM, {},
                         {"LUMARO_DATA_DIR=" + dataFolder, "LUMARO_CONFIG_DIR=" + configFolder,
                          "LUMARO_RUNTIME_DIR=" + runtimeFolder, "LUMARO_LOOPBACK_ONLY=1", "LUMARO_SYSTEM_ACTIONS=0"});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    if (posix_spawn(&pid, LUMARO_MAIN_PROGRAM, &actions, nullptr, vectors.Argv(), vectors.Envp()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0)
        return {};
    const auto end = std::chrono::steady_clock::now() + kStartLimit;
    std::vector<Stage> stages;
    int exitCode = 0;
    while (!HasComplete(stages) && std::chrono::steady_clock::now() < end && !HasEnded(pid, &exitCode)) {
        std::this_thread::sleep_for(20ms);
        stages = ReadStages(logPath, offset);
    }
    kill(pid, SIGTERM);
    if (WaitChild(pid, kStopLimit) == -1) {
        std::printf("    the program did not end within %lld s of SIGTERM; killed\n",
                    static_cast<long long>(kStopLimit.count()));
        kill(pid, SIGKILL);
        WaitChild(pid, kStopLimit);
    }
    return ReadStages(logPath, offset);
}

void PrintRun(const char* name, int round, const std::vector<Stage>& stages, long goal, double loadBefore)
{
    std::printf("  %s run %d (load average %.2f before, %.2f after):\n", name, round, loadBefore, bench::LoadAverage());
    if (stages.empty()) {
        std::printf("    failed: the program logged no stage\n");
        return;
    }
    std::printf("    %-28s %6d ms\n", "process start", 0);
    for (const Stage& stage : stages) {
        if (stage.name == kCompleteStage)
            std::printf("    %-28s %6ld ms  (goal <= %ld ms: %s)\n", stage.name.c_str(), stage.milliseconds, goal,
                        stage.milliseconds <= goal ? "met" : "not met");
        else
            std::printf("    %-28s %6ld ms\n", stage.name.c_str(), stage.milliseconds);
    }
    if (!HasComplete(stages))
        std::printf("    %-28s  not within %lld s (goal <= %ld ms: not met)\n", kCompleteStage,
                    static_cast<long long>(kStartLimit.count()), goal);
}

int Measure(int tracks)
{
    const test_support::TemporaryFolder work("lumaro-start-bench");
    if (work.Path().empty()) {
        std::printf("start_bench: no temporary folder\n");
        return 1;
    }
    const std::string config = work.Path() + "/config/";
    const std::string warm = work.Path() + "/warm/data/";
    const std::string media = work.Path() + "/warm/media/";
    std::filesystem::create_directories(media);
    if (!PrepareConfigFolder(config) || !PrepareDataFolder(warm)) {
        std::printf("start_bench: the settings could not be written\n");
        return 1;
    }
    if (!bench::BuildMusicLibraryFiles(warm, media, tracks))
        return 1;
    std::printf("start_bench: Lumaro from process start to the home page's first complete frame, full screen at "
                "1920 x 1080 on Xvfb, warm over a library of %d tracks and cold with an empty data folder\n",
                tracks);
    std::fflush(stdout);
    // The first run in the settings lets the program's probe choose the display method
    // and leaves the warm data folder as a used one.
    if (!HasComplete(RunProgram(work.Path(), warm, config))) {
        std::printf("start_bench: the first run did not show the home page\n");
        return 1;
    }
    for (int round = 1; round <= kRounds; ++round) {
        double load = bench::LoadAverage();
        PrintRun("warm", round, RunProgram(work.Path(), warm, config), kWarmGoal, load);
        const std::string cold = work.Path() + "/cold-" + std::to_string(round) + "/data/";
        if (!PrepareDataFolder(cold)) {
            std::printf("start_bench: the cold data folder could not be made\n");
            return 1;
        }
        load = bench::LoadAverage();
        PrintRun("cold", round, RunProgram(work.Path(), cold, config), kColdGoal, load);
        std::fflush(stdout);
    }
    return 0;
}

// Outside the bench's own X server: runs again on one (xvfb-run), with the arguments.
int RunOnOwnXServer(char** argv)
{
    const std::string xvfbRun = FindOnPath("xvfb-run");
    if (xvfbRun.empty()) {
        std::printf("start_bench: skipped: xvfb-run is not installed (Debian package xvfb)\n");
        return 0;
    }
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::perror("readlink");
        return 1;
    }
    std::vector<std::string> texts{xvfbRun, "-a", "-s", kScreen, "env", "-u", "WAYLAND_DISPLAY"};
    texts.push_back(std::string(kOnXServer) + "=1");
    texts.emplace_back(self, static_cast<size_t>(length));
    for (char** argument = argv + 1; *argument != nullptr; ++argument)
        texts.emplace_back(*argument);
    std::vector<char*> arguments;
    for (std::string& text : texts)
        arguments.push_back(text.data());
    arguments.push_back(nullptr);
    std::fflush(stdout);
    execv(xvfbRun.c_str(), arguments.data());
    std::perror(xvfbRun.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    const int tracks = argc > 1 ? std::max(10, std::atoi(argv[1])) : kDefaultTracks;
    return bench::RunInPrivateNetwork("start_bench", LUMARO_NAMESPACE_LAUNCHER, argv, [&] {
        if (std::getenv(kOnXServer) == nullptr)
            return RunOnOwnXServer(argv);
        return Measure(tracks);
    });
}
