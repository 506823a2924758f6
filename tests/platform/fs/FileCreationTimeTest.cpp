/*
 * Compares GetFileCreationTime with what statx reports for the same file, so the test holds both
 * on file systems that keep a birth time and on those that do not.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "IsolatedFolders.h"
#include "platform/fs/FileAttributes.h"
#include "platform/fs/FileCreationTime.h"
#include "platform/text/Utf.h"

namespace {

TEST(FileCreationTimeTest, BirthTimeWhenKeptElseLastWriteTime)
{
    folder_test::TemporaryFolder folder;
    const std::string file = folder.Path() + "clip.avi";
    std::ofstream(file) << "RIFF";
    // An old write time tells the two apart on file systems that keep a birth time.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    struct statx status {};
    ASSERT_EQ(::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME | STATX_MTIME, &status), 0);
    // The returned mask, not the requested one, tells whether the file system supplied a birth
    // time.
    const statx_timestamp& expected = (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime;

    FILETIME creation{};
    ASSERT_TRUE(GetFileCreationTime(Utf8ToWide(file).c_str(), &creation));
    EXPECT_EQ(
        FileTimeToUInt64(creation),
        FileTimeFromTimespec(timespec{static_cast<time_t>(expected.tv_sec), static_cast<long>(expected.tv_nsec)}));
}

TEST(FileCreationTimeTest, MissingPathFails)
{
    FILETIME creation{};
    EXPECT_FALSE(GetFileCreationTime(L"/nonexistent/lumaro/clip.avi", &creation));
    // A null path must be refused as a failure, like a missing one.
    EXPECT_FALSE(GetFileCreationTime(nullptr, &creation));
}

} // namespace
