/*
 * Turns a word list, descriptor moves and an optional environment into a single posix_spawn call.
 * Both public functions go through one helper and differ in whether the standard streams are
 * redirected and in the flag for a session or a process group. The helper queues file actions,
 * sets attributes and then builds the pointer arrays; the child carries out the file actions in
 * the order they were queued.
 */
#include "platform/service/ServiceProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>

extern char** environ;

namespace {

// Ties the two spawn objects to a scope, so each return from Spawn frees them. Copying is disabled
// because a copy would be destroyed a second time.
class SpawnSettings {
public:
    SpawnSettings()
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

// extraFlags: POSIX_SPAWN_SETSID or POSIX_SPAWN_SETPGROUP (the child's own group), or 0.
pid_t Spawn(const std::vector<std::string>& arguments, bool quiet, int extraFlags,
            const std::vector<std::pair<int, int>>& moves, const std::vector<std::string>* environment)
{
    if (arguments.empty()) {
        errno = EINVAL;
        return -1;
    }
    SpawnSettings settings;
    for (int stream = 0; quiet && stream <= 2; ++stream)
        posix_spawn_file_actions_addopen(&settings.actions_, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    // One past the highest target: a move {7, 3} gives max(3, 3 + 1) = 4, so the child keeps 3 and
    // loses 7.
    int firstToClose = 3;
    for (const auto& [from, to] : moves) {
        posix_spawn_file_actions_adddup2(&settings.actions_, from, to);
        firstToClose = std::max(firstToClose, to + 1);
    }
    // Nothing else of the starter's reaches the child, however it opened it.
    posix_spawn_file_actions_addclosefrom_np(&settings.actions_, firstToClose);
    sigset_t none;
    sigemptyset(&none);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    posix_spawnattr_setsigmask(&settings.attributes_, &none);
    posix_spawnattr_setsigdefault(&settings.attributes_, &stopSignals);
    // Group 0 means a group numbered after the child itself; it counts only when extraFlags holds
    // POSIX_SPAWN_SETPGROUP.
    posix_spawnattr_setpgroup(&settings.attributes_, 0);
    posix_spawnattr_setflags(&settings.attributes_,
                             static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extraFlags));

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> variables;
    if (environment != nullptr) {
        for (const std::string& variable : *environment)
            variables.push_back(const_cast<char*>(variable.c_str()));
        variables.push_back(nullptr);
    }
    pid_t pid = -1;
    // The program is argv[0] taken as a path, with no search through PATH.
    const int result = posix_spawn(&pid, argv[0], &settings.actions_, &settings.attributes_, argv.data(),
                                   environment != nullptr ? variables.data() : environ);
    if (result != 0) {
        // posix_spawn returns its error number, so it is copied to errno for the callers.
        errno = result;
        return -1;
    }
    return pid;
}

}

pid_t SpawnQuietProcess(const std::vector<std::string>& arguments, const std::vector<std::pair<int, int>>& moves,
                        bool newSession, const std::vector<std::string>* environment)
{
    return Spawn(arguments, true, newSession ? POSIX_SPAWN_SETSID : 0, moves, environment);
}

pid_t SpawnProcess(const std::vector<std::string>& arguments, bool ownProcessGroup,
                   const std::vector<std::string>* environment)
{
    return Spawn(arguments, false, ownProcessGroup ? POSIX_SPAWN_SETPGROUP : 0, {}, environment);
}
