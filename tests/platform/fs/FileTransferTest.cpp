/*
 * Copies and moves real files and checks content, mode, time, progress calls and the Windows error
 * numbers left behind. MakeSource prepares a file with a known mode and an old time, and the
 * fixture's callbacks either count progress or cancel at the first call. A move is tried within
 * one file system, where it is a rename, and across two, where it has to copy and then remove the
 * source.
 */
#include "platform/fs/FileTransfer.h"

#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using test_support::TemporaryFolder;

std::string ReadBytes(const std::string& path)
{
    const std::vector<unsigned char> bytes = test_support::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Reads the file back, so a failed write shows here and not later as a failed copy.
bool WriteBytes(const std::string& path, const std::string& bytes)
{
    test_support::WriteBytes(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    return ReadBytes(path) == bytes;
}

// A folder made under another parent than the temporary folder, removed with its content.
class FolderUnder {
public:
    explicit FolderUnder(const std::string& parent)
    {
        std::string pattern = parent + "/lumaro-transfer-XXXXXX";
        // On failure path_ stays empty, which callers can test and which keeps the destructor from
        // removing anything.
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~FolderUnder()
    {
        std::error_code ignored;
        // The overload with an error code is used so that a failed removal does not throw out of
        // the destructor.
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// 2.5 blocks of bytes that differ from block to block.
std::string LargeContent()
{
    // 2621440 bytes, two whole blocks of 1 MiB and a half one, hence the three progress calls the
    // tests expect.
    std::string bytes((5u << 20) / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 4096);
    return bytes;
}

// Writes the file with mode 0640 and a modification time in the past.
void MakeSource(const std::string& path, const std::string& bytes)
{
    ASSERT_TRUE(WriteBytes(path, bytes));
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    // The first entry is the access time and the second the modification time. They differ, so a
    // copy that mixed them up would be noticed.
    const timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
}

struct stat Status(const std::string& path)
{
    struct stat status {};
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; on
    // failure the zeroed structure is returned.
    EXPECT_EQ(0, stat(path.c_str(), &status)) << path;
    return status;
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// A folder on another file system than the temporary folder, when one is writable.
std::string OtherFileSystem(const std::string& near)
{
    for (const char* candidate : {"/dev/shm", "/var/tmp", "/tmp"}) {
        struct stat other {};
        // Different device numbers mean different file systems, between which rename cannot work.
        if (stat(candidate, &other) == 0 && other.st_dev != Status(near).st_dev && access(candidate, W_OK) == 0)
            return candidate;
    }
    return {};
}

class FileTransferTest : public ::testing::Test {
protected:
    TemporaryFolder folder{"lumaro-transfer"};
    const std::string content = LargeContent();
    int progressCalls = 0;
    CopyProgressRoutine count = [this](ULONGLONG, ULONGLONG) {
        ++progressCalls;
        return PROGRESS_CONTINUE;
    };
    // Expects to be called first after exactly 1 MiB of the 2.5 MiB, so it fits only sources made
    // from content.
    CopyProgressRoutine cancelAtOnce = [](ULONGLONG transferred, ULONGLONG total) {
        EXPECT_EQ(1u << 20, transferred);
        EXPECT_EQ((5u << 20) / 2, total);
        return PROGRESS_CANCEL;
    };
};

}

TEST_F(FileTransferTest, CopyKeepsContentTimeAndModeAndReplacesTheDestination)
{
    const std::string source = folder.File("source.bin");
    const std::string destination = folder.File("copy.bin");
    MakeSource(source, content);
    // The destination exists beforehand with other bytes, so the copy has to replace it.
    ASSERT_TRUE(WriteBytes(destination, "older and shorter"));
    ASSERT_TRUE(CopyFileEx(Utf8ToWide(source), Utf8ToWide(destination), count));
    // One call for each block, at 1, 2 and 2.5 MiB.
    EXPECT_EQ(3, progressCalls);
    EXPECT_EQ(content, ReadBytes(destination));
    EXPECT_EQ(1200000000, Status(destination).st_mtim.tv_sec);
    EXPECT_EQ(0640u, Status(destination).st_mode & 07777);
    EXPECT_EQ(content, ReadBytes(source));
}

TEST_F(FileTransferTest, FailuresCarryTheWindowsNumbers)
{
    const std::string source = folder.File("source.bin");
    MakeSource(source, "bytes");
    struct Case {
        const char* name;
        std::string from;
        std::string to;
        DWORD error;
    };
    const Case cases[] = {
        {"missing source", folder.File("none.bin"), folder.File("copy.bin"), ERROR_FILE_NOT_FOUND},
        {"missing destination folder", source, folder.File("missing/copy.bin"), ERROR_PATH_NOT_FOUND},
        {"path through a file", source, folder.File("source.bin/copy.bin"), ERROR_DIRECTORY},
        {"onto itself", source, source, ERROR_SHARING_VIOLATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the error, so that a number left by the row before cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(CopyFileEx(Utf8ToWide(c.from), Utf8ToWide(c.to), count));
        EXPECT_EQ(c.error, GetLastError());
        // The error code fills the low 16 bits: ERROR_FILE_NOT_FOUND, 2, becomes 0x80070002.
        EXPECT_EQ(0x80070000u | c.error, static_cast<DWORD>(HRESULT_FROM_WIN32(GetLastError())));
    }
    // Copying a file onto itself must be refused before the destination is truncated, as that
    // would empty the source.
    EXPECT_EQ("bytes", ReadBytes(source));
    EXPECT_FALSE(MoveFileWithProgress(Utf8ToWide(source), Utf8ToWide(folder.File("missing/moved.bin")), count));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    EXPECT_TRUE(Exists(source));
}

TEST_F(FileTransferTest, ACancelledCopyLeavesNoDestinationAndTheSourceIntact)
{
    const std::string source = folder.File("source.bin");
    const std::string destination = folder.File("copy.bin");
    MakeSource(source, content);
    EXPECT_FALSE(CopyFileEx(Utf8ToWide(source), Utf8ToWide(destination), cancelAtOnce));
    EXPECT_EQ(ERROR_REQUEST_ABORTED, GetLastError());
    // ERROR_REQUEST_ABORTED is 1235, or 0x4D3, which gives the low part of this HRESULT.
    EXPECT_EQ(static_cast<HRESULT>(0x800704D3), HRESULT_FROM_WIN32(GetLastError()));
    // The cancel came after the first block, so a partly written destination had to be removed.
    EXPECT_FALSE(Exists(destination));
    EXPECT_EQ(content, ReadBytes(source));
}

TEST_F(FileTransferTest, MoveWithinAndAcrossFileSystems)
{
    const std::string source = folder.File("source.bin");
    const std::string renamed = folder.File("renamed.bin");
    MakeSource(source, content);
    ASSERT_TRUE(MoveFileWithProgress(Utf8ToWide(source), Utf8ToWide(renamed), count));
    // A rename within one file system copies no bytes and so reports no progress.
    EXPECT_EQ(0, progressCalls);
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(content, ReadBytes(renamed));

    const std::string other = OtherFileSystem(folder.Path());
    // Skips only the crossing part; the checks of the rename above have already run.
    if (other.empty())
        GTEST_SKIP() << "no second writable file system";
    FolderUnder away(other);
    ASSERT_FALSE(away.Path().empty());
    const std::string crossing = away.Path() + "/moved.bin";
    EXPECT_FALSE(MoveFileWithProgress(Utf8ToWide(renamed), Utf8ToWide(crossing), cancelAtOnce));
    EXPECT_EQ(ERROR_REQUEST_ABORTED, GetLastError());
    EXPECT_FALSE(Exists(crossing));
    // The source may be removed only after a complete copy, so a cancelled move leaves it whole.
    EXPECT_EQ(content, ReadBytes(renamed));

    ASSERT_TRUE(MoveFileWithProgress(Utf8ToWide(renamed), Utf8ToWide(crossing), count));
    // The counter was still 0, since the rename made no calls and cancelAtOnce does not count, so
    // the three calls come from this move.
    EXPECT_EQ(3, progressCalls);
    EXPECT_FALSE(Exists(renamed));
    EXPECT_EQ(content, ReadBytes(crossing));
    EXPECT_EQ(1200000000, Status(crossing).st_mtim.tv_sec);
}
