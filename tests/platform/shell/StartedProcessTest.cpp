/*
 * Runs small real programs through StartedProcess and checks their arguments, their standard
 * streams, their environment and their exit codes. The Streams value chosen at the start decides
 * whether there is a channel and which way it runs. A test takes the channel, writes or reads it
 * to its end, and then calls Wait for the exit code. A program that cannot be found gives a null
 * pointer.
 */
#include <gtest/gtest.h>

#include "platform/com/UniqueFd.h"
#include "platform/shell/StartedProcess.h"
#include "support/RecordingScript.h"
#include "support/TemporaryFolder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TEST(StartedProcessTest, AQuietProgramGetsEachArgumentAsItStands)
{
    test_support::TemporaryFolder folder;
    const std::string script = test_support::WriteArgumentRecorder(folder.File("record.sh"));
    const std::vector<std::string> cases[] = {
        {},
        {"/media/My Disc; rm -rf ~.iso", "*", "$HOME", "\"quoted\"", ""},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const std::string record = folder.File("arguments" + std::to_string(arguments.size()));
        // The program is the command's first element here, and the record's path is the script's
        // own first argument; the arguments under test follow.
        std::vector<std::string> command{script, record};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const std::unique_ptr<StartedProcess> program = StartedProcess::Start(command, StartedProcess::Streams::Quiet);
        ASSERT_NE(program, nullptr);
        // The test's time-out ends a hang.
        ASSERT_EQ(program->Wait(std::chrono::minutes(10)), 0);
        ASSERT_TRUE(std::filesystem::exists(record));
        EXPECT_EQ(test_support::ReadRecordedArguments(record), arguments);
    }
}

TEST(StartedProcessTest, TheChannelFeedsStandardInputOrReadsStandardOutput)
{
    // Standard input reads the channel to its end; what the program prints goes nowhere.
    const std::unique_ptr<StartedProcess> fed = StartedProcess::Start(
        {"/bin/sh", "-c", "echo lost; read line && [ \"$line\" = fed ] && cat >/dev/null && exit 7"},
        StartedProcess::Streams::QuietFedInput);
    ASSERT_NE(fed, nullptr);
    // Taking the channel hands its descriptor to the caller, so a second take gives an empty one.
    UniqueFd input = fed->TakeChannel();
    ASSERT_TRUE(input);
    EXPECT_FALSE(fed->TakeChannel());
    ASSERT_EQ(write(input.Get(), "fed\n", 4), 4);
    // Closing the writing end is what lets cat see the end of its input. Were it still open, the
    // child would keep reading and Wait would run to its limit.
    input = UniqueFd();
    // The steps are joined by &&, so 7 comes back only if the line read was "fed" and cat reached
    // the end of the input.
    EXPECT_EQ(fed->Wait(std::chrono::minutes(10)), 7);

    // Standard output is the channel, standard input is empty.
    const std::unique_ptr<StartedProcess> reader = StartedProcess::Start(
        {"/bin/sh", "-c", "cat; echo printed; echo other >&2"}, StartedProcess::Streams::QuietReadOutput);
    ASSERT_NE(reader, nullptr);
    const UniqueFd output = reader->TakeChannel();
    ASSERT_TRUE(output);
    std::string printed;
    char buffer[256];
    // Reads until the child's end of the pipe closes, before waiting for the exit. The first cat
    // ends at once on the empty input, and "other" goes to standard error, so just "printed"
    // arrives.
    for (ssize_t got; (got = ::read(output.Get(), buffer, sizeof(buffer))) > 0;)
        printed.append(buffer, static_cast<size_t>(got));
    EXPECT_EQ(printed, "printed\n");
    EXPECT_EQ(reader->Wait(std::chrono::minutes(10)), 0);

    // The other kinds have no channel.
    const std::unique_ptr<StartedProcess> quiet =
        StartedProcess::Start({"/bin/sh", "-c", "true"}, StartedProcess::Streams::Quiet);
    ASSERT_NE(quiet, nullptr);
    EXPECT_FALSE(quiet->TakeChannel());
    EXPECT_EQ(quiet->Wait(std::chrono::minutes(10)), 0);
}

// An environment given replaces the caller's: the child sees its variables and no other.
TEST(StartedProcessTest, AGivenEnvironmentReplacesTheCallers)
{
    // HOME must be set in the caller, or the child's "unset" would prove nothing.
    ASSERT_NE(std::getenv("HOME"), nullptr);
    const std::vector<std::string> environment{"LUMARO_GIVEN=given value"};
    const std::unique_ptr<StartedProcess> child =
        StartedProcess::Start({"/bin/sh", "-c", "echo \"$LUMARO_GIVEN|${HOME-unset}\""},
                              StartedProcess::Streams::QuietReadOutput, &environment);
    ASSERT_NE(child, nullptr);
    const UniqueFd output = child->TakeChannel();
    std::string printed;
    char buffer[256];
    for (ssize_t got; (got = ::read(output.Get(), buffer, sizeof(buffer))) > 0;)
        printed.append(buffer, static_cast<size_t>(got));
    // The shell puts "unset" in place of HOME only when the variable does not exist, so a HOME
    // passed on would show up here as its value.
    EXPECT_EQ(printed, "given value|unset\n");
    EXPECT_EQ(child->Wait(std::chrono::minutes(10)), 0);
}

TEST(StartedProcessTest, AMissingProgramStartsNothing)
{
    test_support::TemporaryFolder folder;
    EXPECT_EQ(StartedProcess::Start({folder.File("missing"), "argument"}, StartedProcess::Streams::Quiet), nullptr);
}

} // namespace
