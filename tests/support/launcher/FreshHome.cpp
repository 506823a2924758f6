// Runs a program with a home folder of its own: "fresh-home ROOT program arguments...".
// The folder is made fresh under ROOT for this one run and removed after it, and HOME and
// the XDG folders point into it, so no test reads what the developer or an earlier run left
// in a home folder: a developer's machine fails as a fresh one would. As root, where a
// mount namespace can be made, the program also gets a /dev/shm of its own, where the named
// kernel objects live, so no two suites ever share one. Every suite starts through it: a
// program of its own rather than a script, since a script's dozen helper processes cost
// more processor time than many suites. It prints the processor time the program and every
// process it waited for took, so a run's log tells which suites spend CI's processor
// budget (tools/slowest-tests), and exits with the program's status, 128 + the signal
// number for a program that a signal ended.
#include "support/PrivateSharedMemory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Makes the home folder with its XDG folders under root and points the environment at
// them; the folder's path, or empty with the reason printed.
std::string MakeFreshHome(const std::string& root)
{
    std::error_code error;
    std::filesystem::create_directories(root, error);
    std::string home = root + "/home.XXXXXX";
    if (error || mkdtemp(home.data()) == nullptr) {
        std::fprintf(stderr, "fresh-home: cannot make a home folder under %s: %s\n", root.c_str(),
                     (error ? error.message() : std::string(std::strerror(errno))).c_str());
        return {};
    }
    setenv("HOME", home.c_str(), 1);
    const struct {
        const char* variable;
        const char* folder;
    } xdgFolders[] = {{"XDG_DATA_HOME", "data"},
                      {"XDG_CONFIG_HOME", "config"},
                      {"XDG_CACHE_HOME", "cache"},
                      {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& xdg : xdgFolders) {
        const std::string folder = home + "/" + xdg.folder;
        if (mkdir(folder.c_str(), 0700) != 0) {
            std::fprintf(stderr, "fresh-home: mkdir %s: %s\n", folder.c_str(), std::strerror(errno));
            std::filesystem::remove_all(home, error);
            return {};
        }
        setenv(xdg.variable, folder.c_str(), 1);
    }
    // The developer's desktop bus is theirs too: a test that wants a bus starts its own.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return home;
}

// Runs the program and waits for it; its status as a shell reports it.
int RunProgram(char** argv)
{
    const pid_t program = fork();
    if (program < 0) {
        std::perror("fresh-home: fork");
        return 127;
    }
    if (program == 0) {
        execv(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    while (waitpid(program, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("fresh-home: waitpid");
            return 127;
        }
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: fresh-home root program [arguments...]\n", stderr);
        return 2;
    }
    // Without a mount namespace (not root, or a container that allows none) the program
    // runs on the machine's /dev/shm.
    if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0) {
        if (const std::string failure = MountPrivateSharedMemory(); !failure.empty()) {
            std::fprintf(stderr, "fresh-home: %s\n", failure.c_str());
            return 127;
        }
    }
    const std::string home = MakeFreshHome(argv[1]);
    if (home.empty())
        return 127;
    const int status = RunProgram(argv + 2);
    struct rusage used {};
    if (getrusage(RUSAGE_CHILDREN, &used) == 0)
        std::fprintf(stderr, "fresh-home: processor time %ld.%02ld s user, %ld.%02ld s system\n",
                     long(used.ru_utime.tv_sec), long(used.ru_utime.tv_usec / 10000), long(used.ru_stime.tv_sec),
                     long(used.ru_stime.tv_usec / 10000));
    std::error_code error;
    std::filesystem::remove_all(home, error);
    return status;
}
