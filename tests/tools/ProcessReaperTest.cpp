// The reaper every test case runs through: it ends what a program left running, however
// the program ended, and passes the program's status on.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace {

struct ReaperRun {
    int exitCode = -1;
    std::string output;
};

// Runs a shell command through the reaper and reads its output to the end: the end
// comes only once every process holding the output is gone.
ReaperRun RunThroughReaper(const std::string& command)
{
    const std::string line = std::string(LUMARO_PROCESS_REAPER) + " /bin/sh -c '" + command + "' 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    ReaperRun run;
    if (pipe == nullptr)
        return run;
    char buffer[256];
    for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, read);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool ProcessExists(const std::string& output)
{
    const pid_t pid = static_cast<pid_t>(std::stol(output));
    return kill(pid, 0) == 0 || errno != ESRCH;
}

}

TEST(ProcessReaperTest, EndsWhatTheProgramLeftRunningAndKeepsItsStatus)
{
    struct Case {
        const char* what;
        const char* command;
        int exitCode;
    };
    // Each command prints the process id of a sleeper that holds the output open.
    const Case cases[] = {
        {"a background child", "sleep 300 & echo $!; exit 3", 3},
        {"an orphan of a subshell", "(sleep 300 & echo $!); exit 0", 0},
        {"a child in a session of its own", "setsid sleep 300 & echo $!; exit 0", 0},
        {"a program that aborts", "sleep 300 & echo $!; kill -ABRT $$", 128 + SIGABRT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ReaperRun run = RunThroughReaper(c.command);
        EXPECT_EQ(run.exitCode, c.exitCode);
        ASSERT_FALSE(run.output.empty());
        EXPECT_FALSE(ProcessExists(run.output));
        EXPECT_NE(run.output.find("reaper: ended 1 process(es)"), std::string::npos) << run.output;
    }
}

TEST(ProcessReaperTest, SaysNothingWhenNothingIsLeft)
{
    const ReaperRun run = RunThroughReaper("echo done");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "done\n");
}
