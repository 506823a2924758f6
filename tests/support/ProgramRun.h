#pragma once
// A program run to its end, for tests of what it prints and how it exits. Header-only,
// so that tests of any layer can use it without linking; nothing here asserts.
#include "ChildProcess.h"
#include "TemporaryFolder.h"

#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace test_support {

struct ProgramOutput {
    // As WaitChild: the exit status, 128 + the signal that ended it, or -1 when it did
    // not start or did not end in time.
    int exitStatus = -1;
    std::string output;
    std::string errors;
};

// Runs the program with the arguments, this process's environment and no input, and
// returns once it has ended, with what it wrote to standard output and error (kept
// in files, so that neither stream can block the program while the other is read). A
// program still running after the limit is killed (exit status -1).
inline ProgramOutput RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                std::chrono::milliseconds limit = std::chrono::seconds(120))
{
    const TemporaryFolder folder("lumaro-program");
    const std::string outputPath = folder.File("output");
    const std::string errorsPath = folder.File("errors");
    SpawnVectors vectors(program, arguments, {});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (folder.Path().empty()
        || posix_spawn(&pid, program.c_str(), &actions, nullptr, vectors.Argv(), vectors.Envp()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);

    ProgramOutput result;
    result.exitStatus = WaitChild(pid, limit);
    result.output = ReadText(outputPath);
    result.errors = ReadText(errorsPath);
    return result;
}

} // namespace test_support
