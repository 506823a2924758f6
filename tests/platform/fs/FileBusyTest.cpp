/*
 * Checks IsFileBusy against real processes that hold the file open, and its fallback that judges
 * by the age of the last write. The tests set that age through SetAge, so a file just written by
 * SetUp does not look recent by accident.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <string>

#include "IsolatedFolders.h"
#include "platform/fs/FileBusy.h"
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/FileHolder.h"

namespace {

using test_support::FileHolder;

class IsFileBusyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = folder_.Path() + "track.mp3";
        std::ofstream(file_) << "ID3 and some audio";
    }
    // The chosen method outlives the fixture object, so it is set back for the tests that follow.
    void TearDown() override { SetFileBusyTest(FileBusyTest::Lease); }

    void SetAge(int seconds)
    {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        now.tv_sec -= seconds;
        const timespec times[2] = {now, now};
        ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), times, 0), 0);
    }

    folder_test::TemporaryFolder folder_;
    std::string file_;
};

TEST_F(IsFileBusyTest, BusyExactlyWhileAnotherProcessWrites)
{
    // Makes the file old, so that a busy answer has to come from the open writer and not from a
    // recent write.
    SetAge(60);
    {
        FileHolder writer(file_, O_WRONLY | O_APPEND);
        ASSERT_TRUE(writer.Started());
        EXPECT_TRUE(IsFileBusy(Utf8ToWide(file_)));
        EXPECT_EQ(writer.Release(), 0);
    }
    EXPECT_FALSE(IsFileBusy(Utf8ToWide(file_)));

    FileHolder reader(file_, O_RDONLY);
    ASSERT_TRUE(reader.Started());
    EXPECT_FALSE(IsFileBusy(Utf8ToWide(file_)));
    EXPECT_EQ(reader.Release(), 0);
}

TEST_F(IsFileBusyTest, MissingFileIsNotBusy)
{
    EXPECT_FALSE(IsFileBusy(Utf8ToWide(folder_.Path() + "gone.mp3")));
}

TEST_F(IsFileBusyTest, WithoutLeasesARecentWriteIsBusy)
{
    SetFileBusyTest(FileBusyTest::RecentWrite);
    // The limit for a recent write lies between the two ages tried: 1 s is busy, 3 s is not.
    SetAge(1);
    EXPECT_TRUE(IsFileBusy(Utf8ToWide(file_)));
    SetAge(3);
    EXPECT_FALSE(IsFileBusy(Utf8ToWide(file_)));
}

TEST_F(IsFileBusyTest, WriterOpeningDuringTheLeaseNeitherHangsNorKillsTheReader)
{
    SetAge(60);
    // Opening for writing breaks a lease: the kernel signals its holder, which could kill this
    // process, and blocks the opener until the lease is gone. Both processes loop for 700 ms so
    // that the two meet often.
    const pid_t writer = StartChild([&] {
        // A writer stuck behind a lease for the kernel's 45 s break time ends here.
        ::alarm(10);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
        while (std::chrono::steady_clock::now() < end) {
            const int file = ::open(file_.c_str(), O_WRONLY);
            if (file < 0)
                return 2;
            ::close(file);
        }
        return ChildOk;
    });
    ASSERT_GT(writer, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    int tests = 0;
    while (std::chrono::steady_clock::now() < end) {
        // The answer is ignored, since it depends on whether the writer has the file open at that
        // moment.
        IsFileBusy(Utf8ToWide(file_));
        ++tests;
    }
    EXPECT_EQ(WaitChild(writer), ChildOk) << "128 + n: the writer ended by signal n";
    EXPECT_GT(tests, 0);
}

} // namespace
