#pragma once
// The key tree of one hive file, through the calling thread's own connection.
// Every write is one immediate transaction, so writers in several processes wait
// for each other (up to the busy time-out) instead of failing.
#include "platform/com/HResult.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

struct HiveFile {
    std::string path;
    unsigned fileMode;
    unsigned folderMode;
    // Commits go to a write-ahead log beside the file, synced only when the log is
    // copied back; otherwise to a rollback journal, synced at every commit.
    bool writeAheadLog = false;
};

// "UserHive.db" in the config folder, owner only, with a write-ahead log.
HiveFile UserHiveFile();
// "MachineHive.db" in the data folder, readable by every account. It keeps the
// rollback journal: a write-ahead log needs its index file writable by every reader,
// and other accounts may only read this hive.
HiveFile MachineHiveFile();
// Creates every missing folder of the hive's path with its folder mode; a Win32 error.
LONG CreateHiveFolder(const HiveFile& hive);

using KeyId = std::int64_t;
constexpr KeyId RootKeyId = 1;

struct RegistryValue {
    std::wstring name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct RegistrySubkey;

struct RegistryTree {
    std::vector<RegistryValue> values;
    std::vector<RegistrySubkey> subkeys;
};

struct RegistrySubkey {
    std::wstring name;
    std::wstring keyClass;
    RegistryTree tree;
};

class HiveDatabase {
public:
    // ERROR_FILE_NOT_FOUND when the hive does not exist yet (it reads as empty).
    static LONG ForReading(const HiveFile& hive, HiveDatabase** database);
    // With createMissing the hive and its folder are created when missing;
    // otherwise a missing hive gives ERROR_FILE_NOT_FOUND. A hive the caller may
    // not write gives ERROR_ACCESS_DENIED.
    static LONG ForWriting(const HiveFile& hive, bool createMissing, HiveDatabase** database);

    HiveDatabase() = default;
    ~HiveDatabase();
    HiveDatabase(const HiveDatabase&) = delete;
    HiveDatabase& operator=(const HiveDatabase&) = delete;

    LONG FindKey(KeyId start, const std::vector<std::wstring>& path, KeyId* key);
    LONG CreateKey(KeyId start, const std::vector<std::wstring>& path, std::wstring_view keyClass, KeyId* key,
                   bool* created);
    // Deletes start\path: with its whole subtree, or only when it has no subkeys.
    LONG DeleteKey(KeyId start, const std::vector<std::wstring>& path, bool withSubkeys);
    // Deletes every subkey and value of the key.
    LONG ClearKey(KeyId key);

    LONG QueryValue(KeyId key, std::wstring_view name, RegistryValue* value);
    LONG SetValue(KeyId key, std::wstring_view name, DWORD type, const BYTE* data, DWORD size);
    LONG DeleteValue(KeyId key, std::wstring_view name);

    // ERROR_NO_MORE_ITEMS past the last entry. The subkey's tree is left empty.
    LONG EnumKey(KeyId key, DWORD index, RegistrySubkey* subkey);
    LONG EnumValue(KeyId key, DWORD index, RegistryValue* value);

    LONG ReadTree(KeyId key, RegistryTree* tree);
    // What a tree's value does to a value of the same name that is already there.
    enum class ExistingValues { Replace, Keep };
    // Adds the tree's subkeys and values below start\path (the keys of the path made
    // where missing), in one transaction.
    LONG MergeTree(KeyId start, const std::vector<std::wstring>& path, const RegistryTree& tree,
                   ExistingValues existing);

private:
    class Query;
    class Transaction;
    struct ConnectionCloser {
        void operator()(sqlite3* connection) const;
    };
    struct StatementFinalizer {
        void operator()(sqlite3_stmt* statement) const;
    };

    enum class Use { Read, Write, Create };
    static LONG Acquire(const HiveFile& hive, Use use, HiveDatabase** database);

    LONG Open(const HiveFile& hive);
    LONG LoadSchema(bool create);
    bool IsReadOnly() const;

    LONG KeyExists(KeyId key);
    LONG MissingResult(KeyId key, LONG notFound);
    LONG FindChild(KeyId parent, const std::wstring& name, KeyId* child);
    LONG CreateChild(KeyId parent, const std::wstring& name, std::wstring_view keyClass, KeyId* child);
    LONG DeleteSubtree(KeyId key, bool keepKey);
    LONG ReadTreeRows(KeyId key, RegistryTree* tree);
    LONG FindOrCreateChild(KeyId parent, const std::wstring& name, std::wstring_view keyClass, KeyId* child);
    LONG MergeTreeRows(KeyId key, const RegistryTree& tree, ExistingValues existing);
    LONG SetValueRow(KeyId key, std::wstring_view name, DWORD type, const BYTE* data, DWORD size);
    LONG AddValueRow(KeyId key, std::wstring_view name, DWORD type, const BYTE* data, DWORD size);

    sqlite3_stmt* Statement(std::string_view sql, int* result);

    std::unique_ptr<sqlite3, ConnectionCloser> connection_;
    std::map<std::string_view, std::unique_ptr<sqlite3_stmt, StatementFinalizer>> statements_;
    bool hasSchema_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    int processId_ = 0;
};
