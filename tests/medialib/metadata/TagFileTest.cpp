/*
 * Checks when OpenTagFile hands out a descriptor and when it reports the file as busy instead. The
 * fixture makes a small file with old timestamps, and the tests then hold it open through
 * FileHolder, link to it, or pass paths that cannot be opened as a regular file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "medialib/metadata/TagFile.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"
#include "support/FileHolder.h"

namespace {

class TagFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = folder_.Path() + "song.mp3";
        // The temporary stream closes at the end of this statement, so the fixture itself is no
        // writer by the time a test opens the file.
        std::ofstream(file_) << "ID3";
        // Old enough that only a writer, not the recent-write rule, makes it busy.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        // Has to follow the write, which would set the modification time to now again. 1000000000
        // seconds is September 2001.
        ASSERT_EQ(::utimensat(AT_FDCWD, file_.c_str(), old, 0), 0);
    }

    folder_test::TemporaryFolder folder_;
    std::string file_;
};

TEST_F(TagFileTest, AFileBeingWrittenIsBusyUntilTheWriterCloses)
{
    test_support::FileHolder writer(file_, O_WRONLY);
    ASSERT_TRUE(writer.Started());
    int busy = 0;
    EXPECT_FALSE(OpenTagFile(Utf8ToWide(file_), &busy));
    EXPECT_EQ(busy, 1);
    ASSERT_EQ(writer.Release(), 0);

    // Cleared so that the 1 from the refused open cannot carry over into the check below.
    busy = 0;
    const UniqueFd file = OpenTagFile(Utf8ToWide(file_), &busy);
    EXPECT_TRUE(file);
    EXPECT_EQ(busy, 0);
}

TEST_F(TagFileTest, AReaderDoesNotMakeTheFileBusy)
{
    test_support::FileHolder reader(file_, O_RDONLY);
    ASSERT_TRUE(reader.Started());
    int busy = 0;
    EXPECT_TRUE(OpenTagFile(Utf8ToWide(file_), &busy));
    EXPECT_EQ(busy, 0);
}

TEST_F(TagFileTest, OpensThroughLinksWithoutLeakingIntoChildPrograms)
{
    const std::string link = folder_.Path() + "link.mp3";
    ASSERT_EQ(::symlink(file_.c_str(), link.c_str()), 0);
    int busy = 0;
    const UniqueFd file = OpenTagFile(Utf8ToWide(link), &busy);
    ASSERT_TRUE(file);
    EXPECT_NE(::fcntl(file.Get(), F_GETFD) & FD_CLOEXEC, 0);
    // F_GETFL also returns status flags, so the access mode is masked out before comparing.
    EXPECT_EQ(::fcntl(file.Get(), F_GETFL) & O_ACCMODE, O_RDONLY);
    char bytes[3] = {};
    // The file is exactly three bytes long, so a full read shows that the offset is still at the
    // start.
    EXPECT_EQ(::read(file.Get(), bytes, 3), 3);
}

TEST_F(TagFileTest, OtherFailuresAreNotBusy)
{
    // A plain blocking open of a FIFO for reading waits for a writer, and none comes here, so
    // OpenTagFile must return without waiting.
    const std::string fifo = folder_.Path() + "pipe.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {folder_.Path() + "missing.mp3", folder_.Path(), fifo}) {
        int busy = 0;
        EXPECT_FALSE(OpenTagFile(Utf8ToWide(path), &busy)) << path;
        EXPECT_EQ(busy, 0) << path;
    }
}

} // namespace
