#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/HiveDatabase.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryTestHelpers.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using registry_test::ReadValue;
using registry_test::SetDword;

using registry_test::ProductKey;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

unsigned FileMode(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The hive's own check of its pages and indexes: "ok" when it is whole.
std::string IntegrityCheck(const std::string& path)
{
    sqlite3* connection = nullptr;
    std::string answer;
    if (sqlite3_open_v2(path.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(connection, "pragma integrity_check", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            answer = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return answer;
}

// The journal mode a hive file's header records: 1 rollback journal, 2 write-ahead log.
int HeaderJournalMode(const std::string& path)
{
    const std::string header = ReadFile(path).substr(0, 20);
    return header.size() == 20 ? header[18] : -1;
}

class RegistryProcessesTest : public testing::Test {
protected:
    folder_test::IsolatedFolders folders;
};

TEST_F(RegistryProcessesTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // Both writers open the key first and start writing together on one signal.
    constexpr int valuesPerProcess = 150;
    SignalPipe go;
    pid_t writers[2];
    for (int writer = 0; writer < 2; ++writer) {
        writers[writer] = StartChild([writer, &go] {
            RegistryKey key;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, ProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                                nullptr)
                != ERROR_SUCCESS)
                return 2;
            if (!go.Await())
                return 4;
            for (int i = 0; i < valuesPerProcess; ++i) {
                std::wstring name = L"W" + std::to_wstring(writer) + L"-" + std::to_wstring(i);
                if (SetDword(key.Get(), name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS)
                    return 3;
            }
            return 0;
        });
        ASSERT_GE(writers[writer], 0);
    }
    go.Signal(2);
    for (pid_t writer : writers)
        EXPECT_EQ(WaitChild(writer), 0);

    RegistryKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ProductKey, 0, KEY_READ, key.Put()), ERROR_SUCCESS);
    int count = 0;
    wchar_t name[32];
    DWORD length = 32;
    while (RegEnumValueW(key.Get(), count, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        ++count;
        length = 32;
    }
    EXPECT_EQ(count, 2 * valuesPerProcess);
    for (int writer = 0; writer < 2; ++writer) {
        DWORD value = 0;
        DWORD size = sizeof(value);
        std::wstring last = L"W" + std::to_wstring(writer) + L"-" + std::to_wstring(valuesPerProcess - 1);
        EXPECT_EQ(RegQueryValueExW(key.Get(), last.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, static_cast<DWORD>(valuesPerProcess - 1));
    }
}

// A writer killed at any moment keeps every write it was told had succeeded, in a hive
// that is whole, and the next writer goes on from there. Each write is a subkey with two
// values, as the file change monitor keeps its pending changes; the writer reports each
// done write through a pipe and is killed after a varying number of them, so the kill
// lands in the middle of later writes.
TEST_F(RegistryProcessesTest, AWriterKilledAtAnyMomentLosesNoFinishedWrite)
{
    const std::wstring parent = std::wstring(ProductKey) + L"\\FileQueue";
    int next = 0;
    for (const int killAfter : {1, 3, 17, 60, 151}) {
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const int first = next;
        const pid_t writer = StartChild([&] {
            ::close(done[0]);
            RegistryKey key;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, parent.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(),
                                nullptr)
                != ERROR_SUCCESS)
                return 2;
            for (int i = first;; ++i) {
                RegistryKey change;
                const std::wstring name = L"C" + std::to_wstring(i);
                if (RegCreateKeyExW(key.Get(), name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, change.Put(),
                                    nullptr)
                        != ERROR_SUCCESS
                    || registry_test::SetString(change.Get(), L"n", L"/music/" + name + L".mp3") != ERROR_SUCCESS
                    || SetDword(change.Get(), L"t", static_cast<DWORD>(i)) != ERROR_SUCCESS)
                    return 3;
                if (::write(done[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i))
                    return 4;
            }
        });
        ASSERT_GT(writer, 0);
        ::close(done[1]);
        int last = first - 1;
        for (int read = 0; read < killAfter; ++read)
            ASSERT_EQ(::read(done[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
        ::kill(writer, SIGKILL);
        EXPECT_EQ(WaitChild(writer), 128 + SIGKILL);
        // Writes the pipe still holds were finished too.
        for (int more = 0; ::read(done[0], &more, sizeof more) == static_cast<ssize_t>(sizeof more);)
            last = more;
        ::close(done[0]);

        ASSERT_EQ(IntegrityCheck(folders.UserHivePath()), "ok") << "killed after " << killAfter;
        for (int i = first; i <= last; ++i) {
            const std::wstring name = parent + L"\\C" + std::to_wstring(i);
            RegistryKey change;
            ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, name.c_str(), 0, KEY_READ, change.Put()), ERROR_SUCCESS)
                << "write " << i << " of the writer killed after " << killAfter;
            DWORD type = 0;
            std::vector<BYTE> data;
            EXPECT_EQ(ReadValue(change.Get(), L"t", &type, &data), ERROR_SUCCESS);
            EXPECT_EQ(data, (std::vector<BYTE>{static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), 0, 0}));
            EXPECT_EQ(ReadValue(change.Get(), L"n", &type, &data), ERROR_SUCCESS);
        }
        // A key the writer made but had not reported may be there; the next one goes on past it.
        next = last + 2;
    }
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, L"After", 1), ERROR_SUCCESS);
    EXPECT_EQ(IntegrityCheck(folders.UserHivePath()), "ok");
}

// A writer killed while it adds trees to the machine hive (each a key of 40 values and a
// subkey, in one transaction, as a first start writes its rows) leaves every tree whole
// or not there at all, in a hive that is whole: each tree it reported is there.
TEST_F(RegistryProcessesTest, AWriterKilledInATreeWriteLeavesEachTreeWholeOrAbsent)
{
    constexpr int kValues = 40;
    const std::wstring parent = std::wstring(ProductKey) + L"\\Trees";
    const auto treeOf = [](int number) {
        RegistryTree rows;
        for (int value = 0; value < kValues; ++value)
            rows.values.push_back(
                {std::to_wstring(value), REG_DWORD, {static_cast<BYTE>(number), static_cast<BYTE>(value), 0, 0}});
        rows.subkeys.push_back({L"Sub", L"", {{{L"n", REG_DWORD, {static_cast<BYTE>(number), 0, 0, 0}}}, {}}});
        RegistryTree tree;
        tree.subkeys.push_back({L"T" + std::to_wstring(number), L"", rows});
        return tree;
    };
    int next = 0;
    for (const int killAfter : {1, 4, 13}) {
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const int first = next;
        const pid_t writer = StartChild([&] {
            ::close(done[0]);
            for (int i = first;; ++i) {
                if (RegAddTreeW(HKEY_LOCAL_MACHINE, parent.c_str(), treeOf(i)) != ERROR_SUCCESS)
                    return 3;
                if (::write(done[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i))
                    return 4;
            }
        });
        ASSERT_GT(writer, 0);
        ::close(done[1]);
        int last = first - 1;
        for (int read = 0; read < killAfter; ++read)
            ASSERT_EQ(::read(done[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
        ::kill(writer, SIGKILL);
        EXPECT_EQ(WaitChild(writer), 128 + SIGKILL);
        for (int more = 0; ::read(done[0], &more, sizeof more) == static_cast<ssize_t>(sizeof more);)
            last = more;
        ::close(done[0]);

        // The tree after the last reported one was being written when the kill came; the
        // first read rolls its journal back.
        for (int i = first; i <= last + 1; ++i) {
            RegistryKey tree;
            const std::wstring name = parent + L"\\T" + std::to_wstring(i);
            const LONG opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_READ, tree.Put());
            if (i > last && opened == ERROR_FILE_NOT_FOUND)
                continue;
            ASSERT_EQ(opened, ERROR_SUCCESS) << "tree " << i << " of the writer killed after " << killAfter;
            const std::string dump = registry_test::Dump(tree.Get());
            EXPECT_NE(dump.find(std::to_string(kValues - 1) + "=4:"), std::string::npos) << dump;
            EXPECT_NE(dump.find("Sub(){n=4:"), std::string::npos) << dump;
        }
        ASSERT_EQ(IntegrityCheck(folders.MachineHivePath()), "ok") << "killed after " << killAfter;
        next = last + 2;
    }
}

// The user hive commits to a write-ahead log (no sync per commit); the machine hive,
// which other accounts read without write access to anything beside it, keeps its
// rollback journal.
TEST_F(RegistryProcessesTest, TheUserHiveLogsItsWritesAndTheMachineHiveJournalsThem)
{
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, L"Value", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(HKEY_LOCAL_MACHINE, L"Value", 1), ERROR_SUCCESS);
    EXPECT_EQ(HeaderJournalMode(folders.UserHivePath()), 2);
    EXPECT_EQ(HeaderJournalMode(folders.MachineHivePath()), 1);
}

TEST_F(RegistryProcessesTest, AFileThatIsNotADatabaseIsReportedAndLeftAlone)
{
    const std::string garbage(2048, 'x');
    {
        std::ofstream file(folders.UserHivePath(), std::ios::binary);
        file << garbage;
    }
    RegistryKey key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, ProductKey, 0, KEY_READ, key.Put()), ERROR_BADDB);
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, L"Value", nullptr, nullptr, nullptr, nullptr), ERROR_BADDB);
    wchar_t name[32];
    DWORD length = 32;
    EXPECT_EQ(RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_BADDB);
    EXPECT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, ProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
        ERROR_BADDB);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, L"Value", 1), ERROR_BADDB);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, L"Software"), ERROR_BADDB);

    EXPECT_EQ(ReadFile(folders.UserHivePath()), garbage);
    for (const char* beside : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(std::filesystem::exists(folders.UserHivePath() + beside)) << beside;
}

TEST_F(RegistryProcessesTest, HivesGetTheirModesWhateverTheUmask)
{
    mode_t old = ::umask(077);
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, L"Value", 1), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(HKEY_LOCAL_MACHINE, L"Value", 1), ERROR_SUCCESS);
    ::umask(old);
    EXPECT_EQ(FileMode(folders.UserHivePath()), 0600u);
    EXPECT_EQ(FileMode(folders.MachineHivePath()), 0644u);
    // The user hive's log and its index, which hold its latest writes, are the owner's only.
    for (const char* beside : {"-wal", "-shm"})
        EXPECT_EQ(FileMode(folders.UserHivePath() + beside), 0600u) << beside;
}

TEST_F(RegistryProcessesTest, AnotherAccountReadsTheMachineHiveButCannotWriteIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch a child to another account";
    {
        RegistryKey key;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key.Get(), L"UPnPBasePort", 4711), ERROR_SUCCESS);
    }
    int result = RunChild([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 10;
        RegistryKey key;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_ALL_ACCESS, key.Put()) != ERROR_SUCCESS)
            return 11;
        DWORD type = 0;
        std::vector<BYTE> data;
        if (ReadValue(key.Get(), L"UPnPBasePort", &type, &data) != ERROR_SUCCESS || type != REG_DWORD
            || data != std::vector<BYTE>{0x67, 0x12, 0, 0})
            return 12;
        if (SetDword(key.Get(), L"UPnPBasePort", 1) != ERROR_ACCESS_DENIED)
            return 13;
        RegistryKey created;
        if (RegCreateKeyExW(key.Get(), L"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, created.Put(), nullptr)
            != ERROR_ACCESS_DENIED)
            return 14;
        if (RegDeleteValueW(key.Get(), L"UPnPBasePort") != ERROR_ACCESS_DENIED)
            return 15;
        return 0;
    });
    EXPECT_EQ(result, 0);
    DWORD value = 0;
    DWORD size = sizeof(value);
    RegistryKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, ProductKey, 0, KEY_READ, key.Put()), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"UPnPBasePort", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 4711u);
}

}
