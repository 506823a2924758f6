#pragma once
// Shared pieces of the file-change queue tests. Nothing here asserts, so forked
// children may use it too.
#include "common/sqlite/SqliteConnection.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "support/TemporaryFolder.h"

#include <cstddef>
#include <string>
#include <vector>

namespace queue_test {

using test_support::ReadBytes;
using test_support::WriteBytes;

// Where the queue file's header keeps the next id, the file being imported and its flags.
constexpr std::size_t NextIdOffset = 8;
constexpr std::size_t ImportingOffset = 24;
constexpr std::size_t FlagsOffset = 544;

class TemporaryFolder : public test_support::TemporaryFolder {
public:
    TemporaryFolder() : test_support::TemporaryFolder("lumaro-queue") {}

    // The folder + "/" + name, as the queue takes it.
    std::wstring Base(const std::string& name = "ImportQueue") const;
};

LONGLONG Int64At(const std::vector<unsigned char>& bytes, std::size_t offset);
DWORD Int32At(const std::vector<unsigned char>& bytes, std::size_t offset);
// The UTF-16 units at the offset up to the first zero, at most count.
std::u16string UnitsAt(const std::vector<unsigned char>& bytes, std::size_t offset, std::size_t count);

// A second connection to a queue database, as another program would have it.
class QueueDatabase {
public:
    explicit QueueDatabase(const std::string& path);
    bool IsOpen() const { return connection != nullptr; }
    int Exec(const std::string& sql);
    // The first column of the first row as an integer; fallback without a row.
    LONGLONG Integer(const std::string& sql, LONGLONG fallback = -1);
    // Every row of the query, columns joined by "|", rows ended by ";".
    std::string Rows(const std::string& sql);
    // Both tables in full: equal snapshots mean an unchanged database.
    std::string Snapshot();

private:
    SqliteConnection connection;
};

// The name of the queue mutex for the block file at the full path.
std::wstring QueueMutexName(const std::string& blockPath);

// A session identifier that differs for each n.
GUID Session(std::uint32_t n);

}
