// The home folder maker every suite starts through: a fresh home with its XDG folders,
// removed after the run, the program's status passed on, the processor time of the
// program's processes reported and, as root, a /dev/shm of the run's own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct HomeRun {
    // Stays -1 when popen fails or the shell that popen starts does not exit normally, so no
    // expected exit code can match by accident.
    int exitCode = -1;
    // What the program wrote, then what fresh-home reported after it: its last line.
    std::string output;
    std::string report;
};

// The command is placed between single quotes, so it must contain none itself, and root goes in
// unquoted, so it must hold no spaces. Standard error joins the pipe, which puts what fresh-home
// reports behind the program's own output.
HomeRun RunWithFreshHome(const std::string& root, const std::string& command)
{
    const std::string line = std::string(LUMARO_FRESH_HOME) + " " + root + " /bin/sh -c '" + command + "' 2>&1";
    FILE* pipe = popen(line.c_str(), "r");
    HomeRun run;
    if (pipe == nullptr)
        return run;
    char buffer[256];
    for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.output.append(buffer, read);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The search starts one character before the final newline, so it finds the end of the line
    // before the last. "a\nb\n" has size 4: the search from 2 finds the newline at 1, the report
    // becomes "b\n" and the output "a\n". With a single line nothing is found and all of it is the
    // report.
    const std::size_t lastLine = run.output.rfind('\n', run.output.size() >= 2 ? run.output.size() - 2 : 0);
    const std::size_t reportStart = lastLine == std::string::npos ? 0 : lastLine + 1;
    run.report = run.output.substr(reportStart);
    run.output.resize(reportStart);
    return run;
}

class FreshHomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart. The folder is only
        // cleared, not made, so the first run gets a root that does not exist yet.
        root_ = std::filesystem::temp_directory_path() / ("fresh-home-test." + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path root_;
};

}

TEST_F(FreshHomeTest, GivesEachRunAnEmptyHomeWithItsFoldersAndRemovesIt)
{
    // The single quotes around the command leave the variables to the program's shell, which sees
    // the fresh values. The file "left" makes the home non-empty, so its removal has to cope with
    // leftovers.
    const char* command = "echo $HOME; for d in $XDG_DATA_HOME $XDG_CONFIG_HOME $XDG_CACHE_HOME $XDG_RUNTIME_DIR; do "
                          "stat -c %a $d; ls -A $d | wc -l; done; ls -A $HOME | wc -l; touch $HOME/left; exit 5";
    std::string homes[2];
    for (std::string& home : homes) {
        const HomeRun run = RunWithFreshHome(root_.string(), command);
        EXPECT_EQ(run.exitCode, 5) << run.output;
        std::istringstream lines(run.output);
        std::getline(lines, home);
        EXPECT_EQ(std::filesystem::path(home).parent_path(), root_) << run.output;
        std::string rest((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
        // Mode 700 and no entries for each of the four folders, then four entries in the home.
        EXPECT_EQ(rest, "700\n0\n700\n0\n700\n0\n700\n0\n4\n") << run.output;
        EXPECT_FALSE(std::filesystem::exists(home));
    }
    EXPECT_NE(homes[0], homes[1]);
}

// The backslashes keep the outer shell from expanding $i inside the double quotes, so the inner
// one counts.
TEST_F(FreshHomeTest, ReportsTheProcessorTimeOfTheProgramAndTheProcessesItStarted)
{
    // The program's child counts: a shell that counts, for some hundredths of a second.
    const HomeRun run =
        RunWithFreshHome(root_.string(), "sh -c \"i=0; while [ \\$i -lt 100000 ]; do i=\\$((i+1)); done\"");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "");
    std::smatch figures;
    ASSERT_TRUE(std::regex_match(
        run.report, figures,
        std::regex("fresh-home: processor time ([0-9]+\\.[0-9]{2}) s user, [0-9]+\\.[0-9]{2} s system\n")))
        << run.report;
    // With two decimals, a much shorter loop could read 0.00.
    EXPECT_GT(std::atof(figures[1].str().c_str()), 0.0) << run.report;
}

TEST_F(FreshHomeTest, ReportsAProgramThatASignalEnded)
{
    EXPECT_EQ(RunWithFreshHome(root_.string(), "kill -TERM $$").exitCode, 128 + SIGTERM);
    // is_empty throws on a missing path, so the root must outlive the home.
    EXPECT_TRUE(std::filesystem::is_empty(root_));
}

TEST_F(FreshHomeTest, GivesRootARunASharedMemoryFolderOfItsOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root gets a /dev/shm of its own";
    const std::string name = "fresh-home-test." + std::to_string(getpid());
    // The listing shows the new file alone, so the folder began empty.
    const HomeRun run = RunWithFreshHome(root_.string(), "touch /dev/shm/" + name + "; ls -A /dev/shm");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, name + "\n");
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + name));
}
