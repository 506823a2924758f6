/*
 * Checks the Win32-style attribute query and the FILETIME conversions against files whose size and
 * times the tests set themselves. The fixture gives each test a fresh folder and removes it
 * afterwards, while the conversion test needs no files at all.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/fs/FileAttributes.h"

namespace {

class FileAttributesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/lumaro-attributes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    // Widens byte for byte, which equals decoding UTF-8 as long as the path is ASCII, as the paths
    // built here are.
    std::wstring Utf8ToWide(const std::string& path) const { return std::wstring(path.begin(), path.end()); }

    std::string folder_;
};

TEST_F(FileAttributesTest, GivesWriteTimeAndSizeFollowingLinks)
{
    const std::string file = folder_ + "/picture.jpg";
    std::ofstream(file) << std::string(1234, 'x');
    // 2007-03-05 21:04:09.1234567 UTC.
    const timespec times[2] = {{1173128649, 123456789}, {1173128649, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const std::string link = folder_ + "/link.jpg";
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);

    // The link has a newer write time and another size of its own, so equal results for both paths
    // show that the link was followed.
    for (const std::string& path : {file, link}) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExW(Utf8ToWide(path).c_str(), GetFileExInfoStandard, &data));
        // Adds the seconds from 1601 to 1970, then counts in units of 100 ns: 123456789 ns become
        // 1234567, with the rest cut off.
        EXPECT_EQ(FileTimeToUInt64(data.ftLastWriteTime), (1173128649ull + 11644473600ull) * 10000000ull + 1234567ull);
        EXPECT_EQ(data.nFileSizeLow, 1234u);
        EXPECT_EQ(data.nFileSizeHigh, 0u);
        EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(FileAttributesTest, SizeAboveFourGigabytesKeepsItsHighPart)
{
    const std::string file = folder_ + "/sparse.bin";
    std::ofstream{file};
    // The size is 5 GiB + 7, which splits into one whole 4 GiB in the high part and 1 GiB + 7 in
    // the low part. The file is extended without writing its content.
    std::filesystem::resize_file(file, (5ull << 30) + 7);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(Utf8ToWide(file).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeHigh, 1u);
    EXPECT_EQ(data.nFileSizeLow, (1u << 30) + 7u);
}

TEST_F(FileAttributesTest, FoldersAndMissingPaths)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(Utf8ToWide(folder_).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(GetFileAttributesExW(Utf8ToWide(folder_ + "/missing").c_str(), GetFileExInfoStandard, &data));
    const std::string dangling = folder_ + "/dangling";
    // The link itself exists, but following it ends at a missing target, so the query must fail.
    ASSERT_EQ(::symlink((folder_ + "/missing").c_str(), dangling.c_str()), 0);
    EXPECT_FALSE(GetFileAttributesExW(Utf8ToWide(dangling).c_str(), GetFileExInfoStandard, &data));
}

TEST(FileTimeTest, ConvertsUnixTimesExactly)
{
    EXPECT_EQ(FileTimeFromTimespec({0, 0}), 116444736000000000ull);
    // One second is 10000000 units and 199 ns give one more, as the division rounds down.
    EXPECT_EQ(FileTimeFromTimespec({1, 199}), 116444736010000001ull);
    EXPECT_EQ(FileTimeToUInt64(FileTimeFromUInt64(0x0123456789ABCDEFull)), 0x0123456789ABCDEFull);
}

} // namespace
