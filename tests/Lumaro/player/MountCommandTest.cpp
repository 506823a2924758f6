/*
 * Runs RunMountCommand against real scripts and programs and checks what it hands over, what it
 * refuses and how long it waits. The first two tests use a script that records its arguments in
 * the file named first on its command line, so the record shows both what arrived and whether the
 * program ran at all. The last test uses its own script, which outlives the call, and follows that
 * process until it is gone.
 */
#include <gtest/gtest.h>

#include "Lumaro/player/MountCommand.h"
#include "platform/com/UniqueFd.h"
#include "platform/text/Utf.h"
#include "support/RecordingScript.h"
#include "support/TemporaryFolder.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Blanks, quotes, ";", "$" and a "%" of its own: none may change what runs.
const std::wstring kMountImagePath = L"/media/films/My Disc 100%d; rm \"x\" $HOME.iso";

TEST(MountCommandTest, ImagePathReachesTheProgramAsOneArgument)
{
    test_support::TemporaryFolder folder;
    const std::string script = test_support::WriteArgumentRecorder(folder.File("record.sh"));
    const std::string image = WideToUtf8(kMountImagePath);
    struct Case {
        std::string commandLine;
        std::vector<std::string> arguments;
    };
    // The path replaces %s even inside a word: --image=%s arrives as one argument, blanks
    // included. The "%d" within the path is not read as a placeholder.
    const Case cases[] = {
        {"\"" + script + "\" " + folder.File("plain") + " %s", {image}},
        // A program name without "/" is found on PATH; quotes group words.
        {"sh " + script + " " + folder.File("options") + " --image=%s \"two words\" -x",
         {"--image=" + image, "two words", "-x"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.commandLine);
        EXPECT_EQ(RunMountCommand(Utf8ToWide(test.commandLine), kMountImagePath), S_OK);
    }
    // The program had ended when the call returned: each record is complete.
    EXPECT_EQ(test_support::ReadRecordedArguments(folder.File("plain")), cases[0].arguments);
    EXPECT_EQ(test_support::ReadRecordedArguments(folder.File("options")), cases[1].arguments);
}

TEST(MountCommandTest, CommandsThatCannotRunAreRefused)
{
    test_support::TemporaryFolder folder;
    const std::string script = test_support::WriteArgumentRecorder(folder.File("record.sh"));
    const std::string record = folder.File("record");
    struct Case {
        std::string commandLine;
        HRESULT result;
    };
    // Any % other than a plain %s is refused, also a lone one at the end after a valid %s. A
    // program that cannot be found gives E_FAIL instead.
    const Case cases[] = {
        {script + " " + record + " %d", E_INVALIDARG},  {script + " " + record + " %s 100%", E_INVALIDARG},
        {script + " " + record + " %%s", E_INVALIDARG}, {"   ", E_INVALIDARG},
        {folder.File("missing") + " %s", E_FAIL},       {"lumaro-no-such-mount-program %s", E_FAIL},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.commandLine);
        EXPECT_EQ(RunMountCommand(Utf8ToWide(test.commandLine), kMountImagePath), test.result);
    }
    // Refusal comes before the start: a script that had run would have left this record.
    EXPECT_FALSE(std::filesystem::exists(record));
}

TEST(MountCommandTest, AProgramStillRunningAfterTenSecondsIsLeftRunningAndReapedWhenItEnds)
{
    test_support::TemporaryFolder folder;
    const std::string script = folder.File("sleep.sh");
    const std::string pidFile = folder.File("pid");
    // The rename makes the pid file appear only once complete, and exec keeps the shell's pid, so
    // the number written is that of the sleep.
    std::ofstream(script) << "#!/bin/sh\n"
                             "printf %s $$ > \"$1.part\" && mv \"$1.part\" \"$1\"\n"
                             "exec sleep 15\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    ASSERT_EQ(RunMountCommand(Utf8ToWide(script + " " + pidFile), kMountImagePath), S_OK);

    // The call returned while the program still ran.
    const pid_t pid = std::stoi(test_support::ReadText(pidFile));
    // A pidfd stays bound to this process even if its number is reused, and polls readable once
    // the process ends.
    const UniqueFd ending(static_cast<int>(syscall(SYS_pidfd_open, pid, 0U)));
    ASSERT_TRUE(ending);
    pollfd running{ending.Get(), POLLIN, 0};
    ASSERT_EQ(poll(&running, 1, 0), 0);

    // Once it ends it is reaped, not left as a zombie: a zombie still answers a null
    // signal, a reaped process no longer exists.
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // The pidfd reports the end even before the reaping, hence the separate wait below.
    pollfd ended{ending.Get(), POLLIN, 0};
    ASSERT_EQ(poll(&ended, 1, 30000), 1);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
