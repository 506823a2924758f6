/*
 * Exercises a queue of file changes kept in two files side by side: a block of 1088 bytes with the
 * counter, mode, flags, session and two names, and an SQLite database with the entries. The
 * fixture opens a new queue in a temporary folder and stores a session. The tests then drive the
 * queue and check the outcome from outside as well, in the raw bytes of the block or through a
 * second database connection. Most tests therefore depend on the exact byte offsets and table
 * texts, and a change of layout has to be made here too.
 */
#include "common/FileQueue.h"

#include "FileQueueTestHelpers.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

using namespace queue_test;

namespace {

// Byte offsets into the block. The 16 bytes of the session run from 548 to 563, so the imported
// name starts right behind them at 564.
constexpr std::size_t MonitorModeOffset = 16;
constexpr std::size_t PausedOffset = 20;
constexpr std::size_t SessionOffset = 548;
constexpr std::size_t ImportedOffset = 564;

// Members are destroyed in reverse order, so the queue is closed before the folder it lives in
// goes away.
class FileQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use queue
        // without checking it.
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_EQ(OpenFileQueue(folder.Base(), &queue), S_OK);
        ASSERT_TRUE(queue);
        // GetFirst and the other calls that take a session compare it with the stored one, so it
        // has to be stored before a test makes them.
        ASSERT_EQ(queue->SetSession(session), S_OK);
    }

    // The file is read again on each call. A copy taken before a queue call does not show what
    // that call changed.
    std::vector<unsigned char> Block() const { return ReadBytes(folder.File("ImportQueue.dat")); }
    std::string DatabasePath() const { return folder.File("ImportQueue.db"); }

    // Uses EXPECT because the ASSERT macros need a function returning void. An empty queue answers
    // S_FALSE and so fails here too.
    FileQueueEntry First()
    {
        FileQueueEntry entry;
        EXPECT_EQ(queue->GetFirst(session, &entry), S_OK);
        return entry;
    }

    TemporaryFolder folder;
    FileQueuePtr queue;
    const GUID session = Session(1);
};

}

TEST_F(FileQueueTest, NewBasePathCreatesBothFilesAndNumbersFromZero)
{
    struct stat status {};
    ASSERT_EQ(stat(DatabasePath().c_str(), &status), 0);
    ASSERT_EQ(stat(folder.File("ImportQueue.dat").c_str(), &status), 0);
    // The second stat overwrote the first result, so this looks at the block file. The mask 0007
    // covers read, write and execute for others.
    EXPECT_EQ(status.st_mode & 0007, 0u) << "no account outside the data group opens the block";

    std::vector<unsigned char> block = Block();
    ASSERT_EQ(block.size(), 1088u);
    // Only the session just set is not zero.
    for (std::size_t i = 0; i < block.size(); ++i) {
        // Skips bytes 548 to 563. The id counter at 8 is among the bytes that must be zero.
        if (i < SessionOffset || i >= SessionOffset + 16) {
            ASSERT_EQ(block[i], 0) << "byte " << i;
        }
    }

    QueueDatabase database(DatabasePath());
    // Without a row Integer gives -1, so a missing key 0 fails here.
    EXPECT_EQ(database.Integer("select Value from FileProp where Id = 0"), 1);
    // A missing key 1 reads as 0.
    EXPECT_EQ(database.Integer("select Value from FileProp where Id = 1", 0), 0);

    ASSERT_EQ(queue->Add(L"/media/a.mp3", L"", fctNew, FileQueueMonitorChange), S_OK);
    // An entry gets the counter's value from before the Add, so the first one is 0.
    EXPECT_EQ(First().id, 0);
}

TEST_F(FileQueueTest, BlockCounterAndDatabaseAgreeAndReopeningContinues)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(queue->Add(L"/media/" + std::to_wstring(i), L"", fctNew, FileQueueMonitorChange), S_OK);
    // Ids 0, 1 and 2 are taken; both places hold the next free one.
    EXPECT_EQ(Int64At(Block(), NextIdOffset), 3);
    QueueDatabase database(DatabasePath());
    EXPECT_EQ(database.Integer("select Value from FileProp where Id = 1"), 3);

    // Every open reloads the counter from the database, whatever the block says.
    queue.reset();
    std::vector<unsigned char> block = Block();
    // The counter is stored low byte first, so changing its first byte turns 3 into 99.
    block[NextIdOffset] = 99;
    WriteBytes(folder.File("ImportQueue.dat"), block);
    ASSERT_EQ(OpenFileQueue(folder.Base(), &queue), S_OK);
    // Had the open kept 99, the next entry would be numbered 99 instead of 3.
    EXPECT_EQ(Int64At(Block(), NextIdOffset), 3);

    ASSERT_EQ(queue->Add(L"/media/3", L"", fctNew, FileQueueMonitorChange), S_OK);
    EXPECT_EQ(database.Rows("select Id, Filename from Queue order by Id"),
              "0|/media/0;1|/media/1;2|/media/2;3|/media/3;");
    EXPECT_EQ(database.Integer("select Value from FileProp where Id = 1"), 4);
}

TEST_F(FileQueueTest, StaleSessionIsRefusedExceptByGetCount)
{
    // With an entry present, a refusal can only come from the session. On an empty queue GetFirst
    // would find nothing anyway.
    ASSERT_EQ(queue->Add(L"/media/a.mp3", L"", fctNew, FileQueueMonitorChange), S_OK);
    const GUID stale = Session(2);
    FileQueueEntry entry;
    BOOL exists = TRUE;
    // Each call is paired with its name so that a failure in the loop tells which one it was. The
    // closures run only there, against the locals captured by reference.
    const struct {
        const char* name;
        std::function<HRESULT()> call;
    } calls[] = {
        {"GetFirst", [&] { return queue->GetFirst(stale, &entry); }},
        {"UpdateEntry", [&] { return queue->UpdateEntry(stale, 0, L"/media/a.mp3", 1); }},
        {"Exists", [&] { return queue->Exists(stale, 0, &exists); }},
        {"RemoveForSession", [&] { return queue->RemoveForSession(stale, 0); }},
        {"CheckSession", [&] { return queue->CheckSession(stale); }},
    };
    for (const auto& c : calls)
        EXPECT_EQ(c.call(), E_INVALIDARG) << c.name;

    // Starts at -1, so the 0 below shows that GetCount wrote it. A stale session gets success and
    // a count of 0, not an error.
    LONG count = -1;
    EXPECT_EQ(queue->GetCount(stale, &count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(queue->GetCount(session, &count), S_OK);
    EXPECT_EQ(count, 1);
    // Reading the entry also shows that the stale RemoveForSession left it in place.
    EXPECT_EQ(First().filenameCurrent, L"") << "the stale update changed nothing";
}

TEST_F(FileQueueTest, GetFirstReadsEveryFieldAndUpdateEntryIsReadBack)
{
    FileQueueEntry entry;
    // S_FALSE is a success code, so SUCCEEDED alone does not tell an empty queue from a filled
    // one.
    EXPECT_EQ(queue->GetFirst(session, &entry), S_FALSE);

    // U+1F600 lies above U+FFFF and takes a surrogate pair in UTF-16 and four bytes in UTF-8, so a
    // conversion that handles single units only would damage these names.
    const std::wstring from = L"/media/Ünïcode \U0001F600/a.mp3";
    const std::wstring to = L"/media/Ünïcode \U0001F600/b.mp3";
    ASSERT_EQ(queue->Add(from, to, fctRename, FileQueueMonitorChange), S_OK);
    entry = First();
    EXPECT_EQ(entry.id, 0);
    EXPECT_EQ(entry.filename, from);
    EXPECT_EQ(entry.filenameNew, to);
    EXPECT_EQ(entry.filenameCurrent, L"");
    EXPECT_EQ(entry.fileChangeType, fctRename);
    EXPECT_EQ(entry.type, FileQueueMonitorChange);
    EXPECT_EQ(entry.count, 0);

    // Only the current name and the count are replaced; the original name stays as it was added.
    ASSERT_EQ(queue->UpdateEntry(session, entry.id, L"/media/current \U0001F600", 17), S_OK);
    entry = First();
    EXPECT_EQ(entry.filenameCurrent, L"/media/current \U0001F600");
    EXPECT_EQ(entry.count, 17);
    EXPECT_EQ(entry.filename, from);
}

TEST_F(FileQueueTest, ExistsAnswersFalseResultWhenPresent)
{
    ASSERT_EQ(queue->Add(L"/media/a.mp3", L"", fctNew, FileQueueRequest), S_OK);
    BOOL exists = FALSE;
    // The return code runs against intuition: S_FALSE for a present entry, S_OK for a missing one.
    // Both count as success, so callers have to read the BOOL.
    EXPECT_EQ(queue->Exists(session, 0, &exists), S_FALSE);
    EXPECT_TRUE(exists);
    EXPECT_EQ(queue->Exists(session, 1, &exists), S_OK);
    EXPECT_FALSE(exists);

    EXPECT_EQ(queue->RemoveForSession(session, 0), S_OK);
    EXPECT_EQ(queue->Exists(session, 0, &exists), S_OK);
    EXPECT_FALSE(exists);
    EXPECT_EQ(queue->Remove(42), S_OK) << "removing a missing entry is no error";
}

TEST_F(FileQueueTest, ReplaceSessionNeedsTheCurrentSession)
{
    const GUID replacement = Session(3);
    // Replacing works like a compare and swap: a wrong old session is refused and the stored one
    // stays in force.
    EXPECT_EQ(queue->ReplaceSession(Session(2), replacement), E_INVALIDARG);
    EXPECT_EQ(queue->CheckSession(session), S_OK);

    GUID current{};
    EXPECT_EQ(queue->GetSession(&current), S_OK);
    EXPECT_EQ(current, session);

    EXPECT_EQ(queue->ReplaceSession(session, replacement), S_OK);
    EXPECT_EQ(queue->CheckSession(session), E_INVALIDARG);
    EXPECT_EQ(queue->CheckSession(replacement), S_OK);
    EXPECT_EQ(queue->GetSession(&current), S_OK);
    EXPECT_EQ(current, replacement);

    // Stored as its 16 bytes in GUID memory order.
    const std::vector<unsigned char> block = Block();
    // Data1 to Data3 lie low byte first, Data4 byte by byte. Session(3) has Data1 0x1F2E3D4F, so
    // byte 548 is 0x4F; Data2 0x5B6A gives 0x6A at 552 and 0x5B at 553.
    EXPECT_EQ(Int32At(block, SessionOffset), replacement.Data1);
    EXPECT_EQ(block[SessionOffset + 4], replacement.Data2 & 0xFF);
    EXPECT_EQ(block[SessionOffset + 5], replacement.Data2 >> 8);
    EXPECT_EQ(block[SessionOffset + 6], replacement.Data3 & 0xFF);
    EXPECT_EQ(block[SessionOffset + 7], replacement.Data3 >> 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(block[SessionOffset + 8 + i], replacement.Data4[i]);
}

TEST_F(FileQueueTest, MonitorModeNoneDropsMonitorChangesOnly)
{
    ASSERT_EQ(queue->Add(L"/media/request", L"", fctImport, FileQueueRequest), S_OK);
    ASSERT_EQ(queue->Add(L"/media/change1", L"", fctNew, FileQueueMonitorChange), S_OK);
    ASSERT_EQ(queue->Add(L"/media/change2", L"", fctDelete, FileQueueMonitorChange), S_OK);

    MonitorMode mode = mmNone;
    EXPECT_EQ(queue->SetMonitorMode(mmFolder), S_OK);
    EXPECT_EQ(queue->GetMonitorMode(&mode), S_OK);
    EXPECT_EQ(mode, mmFolder);
    EXPECT_EQ(Int32At(Block(), MonitorModeOffset), 1u);
    QueueDatabase database(DatabasePath());
    // Setting a mode other than mmNone deletes nothing.
    EXPECT_EQ(database.Integer("select count(*) from Queue"), 3);

    EXPECT_EQ(queue->SetMonitorMode(mmNone), S_OK);
    EXPECT_EQ(queue->GetMonitorMode(&mode), S_OK);
    EXPECT_EQ(mode, mmNone);
    // The two dropped entries had different change types, so what counts is that they are monitor
    // changes.
    EXPECT_EQ(database.Rows("select Filename from Queue"), "/media/request;");
}

TEST_F(FileQueueTest, TrimDropsMonitorChangesFromTheMillionthOn)
{
    ASSERT_EQ(queue->Add(L"/media/request", L"", fctImport, FileQueueRequest), S_OK);
    QueueDatabase database(DatabasePath());
    // Filled in one transaction of another connection: a million Adds would take long.
    ASSERT_EQ(database.Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1048575) "
                            "insert into Queue (Id, Filename, FilenameNew, FilenameCurrent, FileChangeType, "
                            "Count, Type) select 100 + i, '/media/' || i, '', '', 1, 0, 1 from n"),
              SQLITE_OK);

    // The table now has 1048576 rows, but one is a request. Only the 1048575 monitor changes
    // count, one short of the limit, so nothing goes.
    EXPECT_EQ(queue->TrimMonitorEntries(), S_OK);
    EXPECT_EQ(database.Integer("select count(*) from Queue where Type = 1"), 1048575);

    // This Add gets id 1, and the rows inserted above have ids from 101 on, so the primary keys do
    // not clash. It brings the monitor changes to 1048576.
    ASSERT_EQ(queue->Add(L"/media/one more", L"", fctNew, FileQueueMonitorChange), S_OK);
    EXPECT_EQ(queue->TrimMonitorEntries(), S_OK);
    // Trimming does not cut back to the limit: all monitor changes go at once and the request
    // stays.
    EXPECT_EQ(database.Rows("select Filename from Queue"), "/media/request;");
}

TEST_F(FileQueueTest, TestAndSetFlagsAnswersOncePerBit)
{
    BOOL allClear = FALSE;
    EXPECT_EQ(queue->TestAndSetFlags(1u << 2, &allClear), S_OK);
    EXPECT_TRUE(allClear);
    EXPECT_EQ(queue->TestAndSetFlags(1u << 2, &allClear), S_OK);
    EXPECT_FALSE(allClear);
    EXPECT_EQ(queue->TestAndSetFlags(1u << 25, &allClear), S_OK);
    EXPECT_TRUE(allClear);
    // Bit 25 is already set, so the answer is FALSE although bit 0 was clear. Bit 0 is set all the
    // same, as the stored value 33554437 shows.
    EXPECT_EQ(queue->TestAndSetFlags((1u << 25) | 1u, &allClear), S_OK);
    EXPECT_FALSE(allClear);
    EXPECT_EQ(Int32At(Block(), FlagsOffset), (1u << 25) | (1u << 2) | 1u);
}

TEST_F(FileQueueTest, PausedFlagIsShared)
{
    // A second queue object on the same base path, which sees the change without being opened
    // again.
    FileQueuePtr other;
    ASSERT_EQ(OpenFileQueue(folder.Base(), &other), S_OK);
    BOOL paused = TRUE;
    EXPECT_EQ(other->IsImportPaused(&paused), S_OK);
    EXPECT_FALSE(paused);
    EXPECT_EQ(queue->SetImportPaused(TRUE), S_OK);
    EXPECT_EQ(other->IsImportPaused(&paused), S_OK);
    EXPECT_TRUE(paused);
    EXPECT_EQ(Int32At(Block(), PausedOffset), 1u);
}

TEST_F(FileQueueTest, NamesKeepAtMost259UnitsAndNeverHalfAPair)
{
    // The limit counts UTF-16 units, and the emoji takes two. After 258 letters it would fill
    // units 259 and 260, so it is dropped whole and 258 units remain. After 257 letters it fills
    // 258 and 259 and just fits.
    const std::wstring ascii300(300, L'x');
    const std::wstring pairAt259 = std::wstring(258, L'a') + L"\U0001F600" + L"tail";
    const std::wstring pairEndingAt259 = std::wstring(257, L'b') + L"\U0001F600" + L"tail";
    // The order matters: the short and the empty name are written over longer ones, so leftovers
    // of those would show in the block.
    const struct {
        const char* name;
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {"300 characters", ascii300, ascii300.substr(0, 259)},
        {"pair across unit 259", pairAt259, std::wstring(258, L'a')},
        {"pair ending at unit 259", pairEndingAt259, std::wstring(257, L'b') + L"\U0001F600"},
        {"short non-ASCII", L"/media/Ä \U0001F600.mp3", L"/media/Ä \U0001F600.mp3"},
        {"empty after a long one", L"", L""},
    };
    // Both names go through the same cases. Each has room for 260 units, 520 bytes, which puts the
    // importing name at bytes 24 to 543, right before the flags.
    const struct {
        const char* field;
        std::size_t offset;
        std::function<HRESULT(std::wstring_view)> set;
        std::function<HRESULT(std::wstring*)> get;
    } fields[] = {
        {"importing", ImportingOffset, [&](std::wstring_view t) { return queue->SetImportingFilename(t); },
         [&](std::wstring* t) { return queue->GetImportingFilename(t); }},
        {"imported", ImportedOffset, [&](std::wstring_view t) { return queue->SetImportedFilename(t); },
         [&](std::wstring* t) { return queue->GetImportedFilename(t); }},
    };
    for (const auto& field : fields) {
        for (const auto& c : cases) {
            ASSERT_EQ(field.set(c.text), S_OK);
            std::wstring read;
            ASSERT_EQ(field.get(&read), S_OK);
            EXPECT_EQ(read, c.expected) << field.field << ": " << c.name;

            // On disk: UTF-16, zero after the name up to unit 259.
            const std::vector<unsigned char> block = Block();
            // Asks for one unit more than a name may have. If unit 260 were not zero, 260 units
            // would come back and the comparison below would fail.
            const std::u16string units = UnitsAt(block, field.offset, 260);
            EXPECT_EQ(Utf16ToWide(units), c.expected) << field.field << ": " << c.name;
            // Counts from zero, so it covers the units from the end of the name up to the 259th.
            // For the empty name that is all 259.
            for (std::size_t unit = units.size(); unit < 259; ++unit)
                ASSERT_EQ(block[field.offset + 2 * unit] | block[field.offset + 2 * unit + 1], 0)
                    << field.field << ": " << c.name << " unit " << unit;
        }
    }
}

TEST_F(FileQueueTest, FilenamesCompareWithoutCase)
{
    ASSERT_EQ(queue->Add(L"C:\\A.MP3", L"", fctNew, FileQueueMonitorChange), S_OK);
    QueueDatabase database(DatabasePath());
    // The comparison uses the collation named in the column's declaration. QueueDatabase registers
    // it; without that SQLite would reject the query.
    EXPECT_EQ(database.Integer("select count(*) from Queue where Filename = 'c:\\a.mp3'"), 1);
    // A name that is only a prefix must not match.
    EXPECT_EQ(database.Integer("select count(*) from Queue where Filename = 'c:\\a.mp'"), 0);
}

TEST_F(FileQueueTest, ListImportRequestsGivesRequestsInOrder)
{
    ASSERT_EQ(queue->Add(L"/media/first", L"", fctImport, FileQueueRequest), S_OK);
    ASSERT_EQ(queue->Add(L"/media/change", L"", fctNew, FileQueueMonitorChange), S_OK);
    ASSERT_EQ(queue->Add(L"/media/second \U0001F600", L"", fctNew, FileQueueRequest), S_OK);

    // An element put in beforehand shows whether the call clears the list.
    std::vector<ImportRequest> list{{99, L"kept"}};
    EXPECT_EQ(queue->ListImportRequests(&list), S_OK);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].filename, L"kept") << "the list is appended to";
    EXPECT_EQ(list[1].id, 0);
    EXPECT_EQ(list[1].filename, L"/media/first");
    // The monitor change in between took id 1, so the ids in the list have gaps.
    EXPECT_EQ(list[2].id, 2);
    EXPECT_EQ(list[2].filename, L"/media/second \U0001F600");

    EXPECT_EQ(queue->Clear(), S_OK);
    FileQueueEntry entry;
    EXPECT_EQ(queue->GetFirst(session, &entry), S_FALSE);
    // Clear removes the entries but leaves the counter at 3.
    ASSERT_EQ(queue->Add(L"/media/after clear", L"", fctNew, FileQueueRequest), S_OK);
    EXPECT_EQ(First().id, 3) << "numbers are never given twice";
}

TEST_F(FileQueueTest, SqliteMasterHoldsTheCreateTextsWithTheirTabs)
{
    QueueDatabase database(DatabasePath());
    // SQLite keeps the texts as given, except that it writes the leading keywords in
    // upper case.
    EXPECT_EQ(database.Rows("select name, sql from sqlite_master where sql is not null order by rowid"),
              "FileProp|CREATE TABLE FileProp\t\t\t(Id int NOT NULL PRIMARY KEY, Value);"
              "Queue|CREATE TABLE Queue\t\t\t(Id int NOT NULL PRIMARY KEY, Filename not NULL collate stringcmp, "
              "FilenameNew not NULL, FilenameCurrent not NULL, FileChangeType int not NULL, Count int not NULL, "
              "Type int not NULL);"
              "Queue_Type_idx|CREATE INDEX Queue_Type_idx on Queue (Type);");
    // 1 stands for full auto-vacuum. SQLite takes it up only when it is set before the first table
    // is created, or through a later VACUUM.
    EXPECT_EQ(database.Integer("pragma auto_vacuum"), 1);
}

TEST_F(FileQueueTest, RelativeAndAbsoluteBasePathsShareOneMutex)
{
    // The working directory belongs to the whole process, so it is put back before the result of
    // the open is checked. A failed ASSERT returns at once and would leave later tests in the
    // temporary folder.
    const std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    FileQueuePtr relative;
    const HRESULT opened = OpenFileQueue(L"./ImportQueue", &relative, FileQueueTimeouts{50, 50});
    ASSERT_EQ(chdir(before.c_str()), 0);
    ASSERT_EQ(opened, S_OK);
    // The session was stored through the absolute path, so both paths lead to the same block.
    EXPECT_EQ(relative->CheckSession(session), S_OK);

    // Another thread holds the mutex named after the absolute path.
    std::promise<void> held;
    // The first promise reports that the holder has the mutex, the second tells it to let go. The
    // guard lives across the wait, so the mutex is held during the check in between.
    std::promise<void> done;
    std::thread holder([&] {
        NamedMutex mutex(QueueMutexName(folder.File("ImportQueue.dat")));
        if (SUCCEEDED(mutex.Wait(5000))) {
            MutexGuard guard(&mutex);
            held.set_value();
            done.get_future().wait();
        }
    });
    ASSERT_EQ(held.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // E_PENDING is the answer when the short wait set at opening runs out. A mutex named after the
    // relative path would be free and give S_OK.
    EXPECT_EQ(relative->CheckSession(session), E_PENDING);
    done.set_value();
    // Only after the join is it certain that the holder has left the guard's scope.
    holder.join();
    EXPECT_EQ(relative->CheckSession(session), S_OK);
}
