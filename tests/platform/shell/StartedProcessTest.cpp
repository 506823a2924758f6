#include <gtest/gtest.h>

#include "platform/shell/StartedProcess.h"
#include "support/RecordingScript.h"
#include "support/TemporaryFolder.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

TEST(StartedProcessTest, AMissingProgramStartsNothing)
{
    test_support::TemporaryFolder folder;
    EXPECT_EQ(StartedProcess::Start({folder.File("missing"), "argument"}, StartedProcess::Streams::Quiet), nullptr);
}

} // namespace
