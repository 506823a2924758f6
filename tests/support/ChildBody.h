#pragma once
// Child bodies: code that a test runs in another process of its own program. The child
// is started by exec, not by fork alone, so it is safe however many threads the test
// runs (a child forked while another thread holds an allocator lock can hang for good).
// A body is registered when its program starts, under a name unique in that program,
// and takes its arguments as text; it reports only through its exit code.
#include <chrono>
#include <string>
#include <vector>

namespace test_support {

using ChildArguments = std::vector<std::string>;
using ChildBodyFunction = int (*)(const ChildArguments& arguments);

class ChildBody {
public:
    ChildBody(const char* name, ChildBodyFunction body);

    // Runs the body in a new process and answers as WaitChild does: its exit code,
    // 128 + the signal that killed it, or -1 when it did not start or did not end
    // within the time (it is killed then).
    int Run(const ChildArguments& arguments = {}, std::chrono::milliseconds limit = std::chrono::seconds(120)) const;

private:
    const char* name_;
};

// For the main of the test programs: when the command line asks for a child body, runs
// it and stores its exit code in *exitCode.
bool RunChildBodyOfCommandLine(int argc, char** argv, int* exitCode);

} // namespace test_support
