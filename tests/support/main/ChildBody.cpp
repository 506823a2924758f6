/*
 * Runs a named function in a fresh process of the same executable. The constructor files the
 * function under its name in a map. Run starts the executable again with an option word, that name
 * and the arguments. There RunChildBodyOfCommandLine looks the name up in the new process's own
 * map and hands back the exit code.
 */
#include "support/ChildBody.h"

#include "support/ChildProcess.h"

#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

namespace test_support {

namespace {

constexpr std::string_view kChildBodyOption = "--child-body";

// The map is built at its first use, so static objects of different source files can register in
// whatever order they are constructed.
std::map<std::string, ChildBodyFunction, std::less<>>& Bodies()
{
    static std::map<std::string, ChildBodyFunction, std::less<>> bodies;
    return bodies;
}

} // namespace

ChildBody::ChildBody(const char* name, ChildBodyFunction body) : name_(name)
{
    if (!Bodies().emplace(name, body).second) {
        std::fprintf(stderr, "Two child bodies are named %s\n", name);
        std::abort();
    }
}

int ChildBody::Run(const ChildArguments& arguments, std::chrono::milliseconds limit) const
{
    std::vector<std::string> words{std::string(kChildBodyOption), name_};
    words.insert(words.end(), arguments.begin(), arguments.end());
    SpawnVectors vectors("/proc/self/exe", words, {});
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, vectors.Argv(), vectors.Envp()) != 0)
        return -1;
    return WaitChild(pid, limit);
}

bool RunChildBodyOfCommandLine(int argc, char** argv, int* exitCode)
{
    // Anything shorter than program, option and name is an ordinary test run, which the caller
    // goes on with.
    if (argc < 3 || argv[1] != kChildBodyOption)
        return false;
    const auto body = Bodies().find(std::string_view(argv[2]));
    if (body == Bodies().end()) {
        std::fprintf(stderr, "No child body is named %s\n", argv[2]);
        *exitCode = ChildFailed;
        return true;
    }
    // A child outlives neither its test nor two minutes.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    alarm(120);
    *exitCode = body->second(ChildArguments(argv + 3, argv + argc));
    return true;
}

} // namespace test_support
