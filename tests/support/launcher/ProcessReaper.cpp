// Runs a test program and, once it has ended, ends every process it left behind:
// "reaper program arguments...". Every test case runs through it. A case that dies while
// servers it started still run would otherwise leave them holding ctest's output pipe,
// and ctest would wait for its time-out instead of reporting the failure. The reaper is
// the subreaper of the program's tree, so orphans of any depth (daemons, new sessions)
// become its children and none outlives its case. It exits with the program's status,
// 128 + the signal number for a program that a signal ended, as a shell reports it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<pid_t> ChildrenOfThisProcess()
{
    // The reaper has one thread, so its children are that thread's.
    std::ifstream list("/proc/self/task/" + std::to_string(getpid()) + "/children");
    std::vector<pid_t> children;
    for (pid_t child = 0; list >> child;)
        children.push_back(child);
    return children;
}

// Kills the children until none is left; a killed child's own children become ours on
// its exit, before the wait for it returns.
int EndLeftoverProcesses()
{
    int ended = 0;
    for (;;) {
        for (pid_t child : ChildrenOfThisProcess()) {
            if (kill(child, SIGKILL) == 0)
                ++ended;
        }
        if (waitpid(-1, nullptr, 0) < 0 && errno == ECHILD)
            return ended;
    }
}

int ExitCodeOf(int status)
{
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: reaper program [arguments...]\n", stderr);
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::perror("prctl(PR_SET_CHILD_SUBREAPER)");
        return 127;
    }
    // The reaper runs no thread, so a plain fork is safe here.
    const pid_t program = fork();
    if (program < 0) {
        std::perror("fork");
        return 127;
    }
    if (program == 0) {
        execv(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    int status = 0;
    for (;;) {
        int childStatus = 0;
        const pid_t ended = waitpid(-1, &childStatus, 0);
        if (ended == program) {
            status = childStatus;
            break;
        }
        if (ended < 0 && errno != EINTR) {
            std::perror("waitpid");
            return 127;
        }
    }
    if (const int leftovers = EndLeftoverProcesses(); leftovers > 0)
        std::fprintf(stderr, "reaper: ended %d process(es) that %s left running\n", leftovers, argv[1]);
    return ExitCodeOf(status);
}
