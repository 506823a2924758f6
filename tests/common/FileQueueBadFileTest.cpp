// Damaged or missing queue files give failure codes and never crash or spoil data.
#include "common/FileQueue.h"

#include "FileQueueTestHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>

using namespace queue_test;

TEST(FileQueueBadFileTest, RandomDatabaseFailsAndStaysAsItWas)
{
    TemporaryFolder folder;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(1088);
    std::vector<unsigned char> bytes(16384);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    WriteBytes(folder.File("ImportQueue.db"), bytes);

    FileQueuePtr queue;
    EXPECT_TRUE(FAILED(OpenFileQueue(folder.Base(), &queue)));
    EXPECT_FALSE(queue);
    // A refused open must not recreate or repair the file: every byte is compared.
    EXPECT_EQ(ReadBytes(folder.File("ImportQueue.db")), bytes);

    // Another queue of the same process is not disturbed.
    FileQueuePtr healthy;
    ASSERT_EQ(OpenFileQueue(folder.Base("Other"), &healthy), S_OK);
    EXPECT_EQ(healthy->Add(L"/media/a.mp3", L"", fctNew, FileQueueRequest), S_OK);
}

TEST(FileQueueBadFileTest, ForeignDatabaseFails)
{
    TemporaryFolder folder;
    {
        // The inner block closes this connection before the queue opens the same file. The
        // database is valid SQLite and has a FileProp table, but no Queue table.
        QueueDatabase foreign(folder.File("ImportQueue.db"));
        ASSERT_EQ(foreign.Exec("create table FileProp (Id int NOT NULL PRIMARY KEY, Value);"
                               "insert into FileProp values (0, 2)"),
                  SQLITE_OK);
    }
    FileQueuePtr queue;
    EXPECT_TRUE(FAILED(OpenFileQueue(folder.Base(), &queue)));
    EXPECT_FALSE(queue);
    QueueDatabase database(folder.File("ImportQueue.db"));
    // The foreign row is still the only one, so the failed open added no rows of its own to
    // FileProp.
    EXPECT_EQ(database.Rows("select Id, Value from FileProp"), "0|2;");
}

TEST(FileQueueBadFileTest, ShortBlockGrowsWithZeros)
{
    TemporaryFolder folder;
    const std::string name = "ShortBlockName";
    std::vector<unsigned char> bytes(100, 0);
    // A name that runs up to byte 100, where the file ends.
    for (std::size_t i = 0; ImportingOffset + 2 * i + 1 < bytes.size(); ++i)
        bytes[ImportingOffset + 2 * i] = static_cast<unsigned char>(name[i % name.size()]);
    WriteBytes(folder.File("ImportQueue.dat"), bytes);

    FileQueuePtr queue;
    ASSERT_EQ(OpenFileQueue(folder.Base(), &queue), S_OK);
    const std::vector<unsigned char> block = ReadBytes(folder.File("ImportQueue.dat"));
    ASSERT_EQ(block.size(), 1088u);
    for (std::size_t i = 100; i < block.size(); ++i)
        ASSERT_EQ(block[i], 0) << "byte " << i;

    std::wstring read;
    EXPECT_EQ(queue->GetImportingFilename(&read), S_OK);
    // The name has no terminator within the old 100 bytes; the zeros added behind it end it, so it
    // has exactly the characters that fitted before byte 100.
    EXPECT_EQ(read.size(), (100 - ImportingOffset) / 2);
    EXPECT_EQ(read.substr(0, name.size()), std::wstring(name.begin(), name.end()));
}

TEST(FileQueueBadFileTest, LongerBlockUsesItsFirst1088Bytes)
{
    TemporaryFolder folder;
    // The filler 0xAB after byte 1088 would show any write that went past the block.
    std::vector<unsigned char> bytes(2000, 0xAB);
    std::fill(bytes.begin(), bytes.begin() + 1088, 0);
    bytes[FlagsOffset] = 1u << 3;
    WriteBytes(folder.File("ImportQueue.dat"), bytes);

    FileQueuePtr queue;
    ASSERT_EQ(OpenFileQueue(folder.Base(), &queue), S_OK);
    BOOL allClear = TRUE;
    // Bit 3 was already set in the file, so the answer is FALSE, which proves that the existing
    // block was read and not reset.
    EXPECT_EQ(queue->TestAndSetFlags(1u << 3, &allClear), S_OK);
    EXPECT_FALSE(allClear);
    // A name of 400 characters would take 800 bytes, enough to run past a field or the block if it
    // were not bounded.
    EXPECT_EQ(queue->SetImportedFilename(std::wstring(400, L'z')), S_OK);
    EXPECT_EQ(queue->Add(L"/media/a.mp3", L"", fctNew, FileQueueRequest), S_OK);
    queue.reset();

    const std::vector<unsigned char> block = ReadBytes(folder.File("ImportQueue.dat"));
    ASSERT_EQ(block.size(), 2000u);
    // The 912 bytes are what remains of 2000 after the first 1088.
    EXPECT_EQ(std::vector<unsigned char>(block.begin() + 1088, block.end()), std::vector<unsigned char>(912, 0xAB));
}

TEST(FileQueueBadFileTest, MissingFolderFails)
{
    TemporaryFolder folder;
    FileQueuePtr queue;
    EXPECT_TRUE(FAILED(OpenFileQueue(folder.Base("missing/ImportQueue"), &queue)));
    EXPECT_FALSE(queue);
    struct stat status {};
    // The failed open must not have created the missing folder either.
    EXPECT_NE(stat(folder.File("missing").c_str(), &status), 0);
}
