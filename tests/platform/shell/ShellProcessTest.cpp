/*
 * Starts real programs with StartProgram and checks that their arguments arrive unchanged, and
 * that a missing file gives -1 and not a process id. The record is read only after the child has
 * ended, as the child writes it while it runs.
 */
#include <gtest/gtest.h>

#include "platform/com/UniqueFd.h"
#include "platform/shell/ShellProcess.h"
#include "support/RecordingScript.h"
#include "support/TemporaryFolder.h"

#include <poll.h>
#include <sys/syscall.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Waits (without a limit: the test's time-out ends a hang) until the child has ended,
// then reaps it.
bool WaitForStartedProgram(pid_t pid)
{
    // The pidfd turns readable when the child ends. It is tested before the poll, because poll
    // ignores a negative descriptor and would then wait for ever.
    const UniqueFd ending(static_cast<int>(syscall(SYS_pidfd_open, pid, 0U)));
    pollfd endPoll{ending.Get(), POLLIN, 0};
    return ending && poll(&endPoll, 1, -1) == 1 && HasProcessEnded(pid);
}

TEST(ShellProcessTest, StartProgramHandsEachArgumentOnAsItStands)
{
    test_support::TemporaryFolder folder;
    const std::string script = test_support::WriteArgumentRecorder(folder.File("record.sh"));
    // A shell would split, expand or drop these arguments; the empty one must arrive too.
    const std::vector<std::string> cases[] = {
        {},
        {"/media/My Disc; rm -rf ~.iso", "*", "$HOME", "\"quoted\"", ""},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const std::string record = folder.File("arguments" + std::to_string(arguments.size()));
        std::vector<std::string> command{record};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const pid_t pid = StartProgram(script, command);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForStartedProgram(pid));
        ASSERT_TRUE(std::filesystem::exists(record));
        EXPECT_EQ(test_support::ReadRecordedArguments(record), arguments);
    }
}

TEST(ShellProcessTest, StartProgramOfAMissingFileStartsNothing)
{
    test_support::TemporaryFolder folder;
    EXPECT_EQ(StartProgram(folder.File("missing"), {"argument"}), -1);
}

} // namespace
