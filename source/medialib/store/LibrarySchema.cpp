#include "medialib/store/LibrarySchema.h"

#include "medialib/store/SortKeySchema.h"

#include "common/sqlite/SqliteConnection.h"
#include "common/sqlite/SqliteStatement.h"
#include "common/sqlite/TransactionState.h"
#include "platform/text/Utf.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace {

// The integer keys are the tables' rowids: a lookup by id is one search, and no
// separate key index is kept up. Libraries made before keep the form they were made
// with, which gives the same results.
constexpr std::array<std::string_view, 15> kTables = {
    "create table FileProp (Id INTEGER NOT NULL PRIMARY KEY, Value)",
    "create table Edge (Id INTEGER NOT NULL PRIMARY KEY, ParentId int NOT NULL, NameId int NOT NULL, "
    "ValueId int NOT NULL, UpdateId int NOT NULL, Flags int NOT NULL, SharingMode int NOT NULL)",
    "create table Name (Id INTEGER NOT NULL PRIMARY KEY, Name NOT NULL, UriId int NOT NULL)",
    "create table Value (Id INTEGER NOT NULL PRIMARY KEY, Value NOT NULL collate localecmp, "
    "PropId int NOT NULL, AttribId int NOT NULL, cRef int NOT NULL)",
    "create table Uri (Id INTEGER NOT NULL PRIMARY KEY, Uri NOT NULL, Prefix NOT NULL UNIQUE)",
    "create table Ancestor (Id int NOT NULL, AncestorId int NOT NULL)",
    "create table Class (Id INTEGER NOT NULL PRIMARY KEY, ParentId int NOT NULL, Name NOT NULL, "
    "FullName NOT NULL)",
    "create table ClassAncestor (Id int NOT NULL, AncestorId int NOT NULL)",
    "create table EdgeClass (Id INTEGER NOT NULL PRIMARY KEY, ClassId int NOT NULL)",
    // File paths compare exactly: two files that differ only in case are two keys.
    "create table Blacklist (Path NOT NULL PRIMARY KEY)",
    "create table SubPath (Id INTEGER NOT NULL PRIMARY KEY, LongPath NOT NULL, ShortPath NOT NULL, "
    "ParentId int NOT NULL)",
    "create table PathValue (ValueId INTEGER NOT NULL PRIMARY KEY, Id int NOT NULL)",
    "create table MediaScan (Path NOT NULL PRIMARY KEY, AutoType int NOT NULL, Type int NOT NULL, "
    "ScanFormat NOT NULL, FileFormat NOT NULL, Additional NOT NULL, Dir int NOT NULL)",
    "create table ThumbGen (Id int NOT NULL, IdRes int NOT NULL)",
    "create table ThumbDirty (Id int NOT NULL)",
};

struct IndexDefinition {
    std::string_view create;
    std::string_view drop;
};

// Indexes that libraries made before were narrower: an open makes the wide index and
// drops the narrow ones of every earlier form.
struct WidenedIndex {
    std::string_view name;
    std::string_view create;
    std::array<std::string_view, 2> earlierDrops;
};

// The objects below a container, read from the index alone: a search below a container
// reads no Ancestor row.
constexpr WidenedIndex kAncestorIndex = {"Ancestor_AncestorId_Id_idx",
                                         "create index Ancestor_AncestorId_Id_idx on Ancestor (AncestorId, Id)",
                                         {"drop index if exists Ancestor_AncestorId_idx"}};
// An object's or element's rows with their values and flags, read from the index alone:
// sort keys and the rows of a page's objects read no Edge row for them. The id ahead of
// the flags keeps the rows of one (parent, name, value) in id order, as before the flags
// were added.
constexpr WidenedIndex kEdgeParentIndex = {
    "Edge_ParentId_NameId_ValueId_Id_Flags_idx",
    "create index Edge_ParentId_NameId_ValueId_Id_Flags_idx on Edge (ParentId, NameId, ValueId, Id, Flags)",
    {"drop index if exists Edge_ParentId_NameId_ValueId_idx", "drop index if exists Edge_ParentId_NameId_idx"}};
constexpr std::array<WidenedIndex, 2> kWidenedIndexes = {kAncestorIndex, kEdgeParentIndex};

constexpr IndexDefinition Index(std::string_view create, std::string_view drop = {})
{
    return {create, drop};
}

constexpr std::array<IndexDefinition, 23> kIndexes = {
    Index(kEdgeParentIndex.create),
    Index("create index Edge_ValueId_NameId_idx on Edge (ValueId, NameId)"),
    Index("create index Edge_Id_NameId_idx on Edge (Id, NameId)"),
    Index("create index Edge_Id_SharingMode_idx on Edge (Id, SharingMode)"),
    Index("create index Name_Name_UriId_idx on Name (Name, UriId)", "drop index Name_Name_UriId_idx"),
    Index("create index Value_PropId_AttribId_Value_idx on Value (PropId, AttribId, Value)",
          "drop index Value_PropId_AttribId_Value_idx"),
    Index("create index Value_Id_Value_idx on Value (Id, Value)", "drop index Value_Id_Value_idx"),
    Index("create index Value_cRef_idx on Value (cRef)"),
    Index("create index Uri_Prefix_idx on Uri (Prefix)", "drop index Uri_Prefix_idx"),
    Index("create index Ancestor_Id_AncestorId_idx on Ancestor (Id, AncestorId)"),
    Index(kAncestorIndex.create),
    Index("create index Class_ParentId_Name_idx on Class (ParentId, Name)", "drop index Class_ParentId_Name_idx"),
    Index("create index Class_FullName_idx on Class (FullName)", "drop index Class_FullName_idx"),
    Index("create index ClassAncestor_Id_AncestorId_idx on ClassAncestor (Id, AncestorId)"),
    Index("create index ClassAncestor_AncestorId_idx on ClassAncestor (AncestorId)"),
    Index("create index EdgeClass_ClassId_idx on EdgeClass (ClassId)"),
    Index("create index SubPath_ParentId_ShortPath_idx on SubPath (ParentId, ShortPath)",
          "drop index SubPath_ParentId_ShortPath_idx"),
    Index("create index SubPath_ParentId_LongPath_idx on SubPath (ParentId, LongPath)",
          "drop index SubPath_ParentId_LongPath_idx"),
    Index("create index PathValue_Id_idx on PathValue (Id)"),
    Index("create index MediaScan_TypePath_Id_idx on MediaScan (Type, Path)", "drop index MediaScan_TypePath_Id_idx"),
    Index("create index ThumbGen_Id_idx on ThumbGen (Id)"),
    Index("create index ThumbGen_IdRes_idx on ThumbGen (IdRes)"),
    Index("create index ThumbDirty_Id_idx on ThumbDirty (Id)"),
};

// The value counts drop by one per row that holds the value, so an object holding
// one value twice gives back both references. The rows are counted from the
// deleted row's side (by ParentId): a value such as "44100" is held by nearly every
// track, and counting its holders by value would read the whole library.
constexpr std::string_view kEdgeDeleteTrigger =
    "create trigger Edge_Delete before delete on Edge for each row begin "
    "update Value set cRef = cRef - 1 where id in (select e.ValueId from Edge as e where e.Id = old.Id); "
    "update Value set cRef = cRef - held.Uses from (select e.ValueId as ValueId, count(*) as Uses from Edge as e "
    "where e.ParentId = old.Id group by e.ValueId) as held where Value.Id = held.ValueId; "
    "update Value set cRef = cRef - held.Uses from (select e2.ValueId as ValueId, count(*) as Uses "
    "from Edge as e1, Edge as e2 where e1.ParentId = old.Id and e2.ParentId = e1.Id group by e2.ValueId) as held "
    "where Value.Id = held.ValueId; "
    "delete from Edge where Id in (select e2.Id from Edge as e1, Edge as e2 where e1.Id = e2.ParentId and e1.ParentId "
    "= old.Id); "
    "delete from Edge where ParentId = old.Id; "
    "delete from Ancestor where Id = old.Id; "
    "insert into ThumbDirty (Id) select Id from ThumbGen where IdRes = old.Id; "
    "delete from ThumbGen where Id = old.Id; "
    "delete from ThumbDirty where Id = old.Id; "
    "end";

// Whether the file's Edge_Delete is the one that CreateLibrarySchema makes. SQLite
// keeps a trigger's text as given, apart from its opening words in upper case.
int HasCurrentTrigger(sqlite3* connection, bool* current)
{
    *current = false;
    constexpr std::string_view kOpening = "create trigger";
    const std::string expected = "CREATE TRIGGER" + std::string(kEdgeDeleteTrigger.substr(kOpening.size()));
    SqliteStatement select;
    int result = select.Prepare(connection, "select sql from sqlite_master where name = 'Edge_Delete'");
    if (result != SQLITE_OK)
        return result;
    result = select.Step();
    if (result == SQLITE_ROW) {
        *current = select.ColumnText(0) == Utf8ToWide(expected);
        return SQLITE_OK;
    }
    return result == SQLITE_DONE ? SQLITE_OK : result;
}

// Whether the file holds the index of that name.
int HasIndex(sqlite3* connection, std::string_view name, bool* present)
{
    *present = false;
    SqliteStatement select;
    int result = select.Prepare(connection, "select 1 from sqlite_master where type = 'index' and name = ?");
    if (result == SQLITE_OK)
        result = select.BindText(1, Utf8ToWide(name));
    if (result != SQLITE_OK)
        return result;
    result = select.Step();
    *present = result == SQLITE_ROW;
    return result == SQLITE_DONE || result == SQLITE_ROW ? SQLITE_OK : result;
}

struct SchemaUpgradeState {
    bool currentTrigger = false;
    std::array<bool, kWidenedIndexes.size()> widened{};
    bool currentSortKeys = false;

    bool Current() const
    {
        return currentTrigger && currentSortKeys
            && std::all_of(widened.begin(), widened.end(), [](bool present) { return present; });
    }
};

int ReadSchemaState(sqlite3* connection, std::int64_t titleNameId, SchemaUpgradeState* state)
{
    int result = HasCurrentTrigger(connection, &state->currentTrigger);
    for (std::size_t i = 0; i < kWidenedIndexes.size() && result == SQLITE_OK; ++i)
        result = HasIndex(connection, kWidenedIndexes[i].name, &state->widened[i]);
    if (result == SQLITE_OK)
        result = SortKeysCurrent(connection, titleNameId, &state->currentSortKeys);
    return result;
}

// Brings what the state lacks up to date, inside the caller's transaction.
int UpgradeParts(sqlite3* connection, std::int64_t titleNameId, const SchemaUpgradeState& state)
{
    int result = SQLITE_OK;
    if (!state.currentTrigger && (result = StepOnce(connection, "drop trigger if exists Edge_Delete")) == SQLITE_OK)
        result = StepOnce(connection, kEdgeDeleteTrigger);
    for (std::size_t i = 0; i < kWidenedIndexes.size() && result == SQLITE_OK; ++i) {
        if (state.widened[i] || (result = StepOnce(connection, kWidenedIndexes[i].create)) != SQLITE_OK)
            continue;
        for (const std::string_view drop : kWidenedIndexes[i].earlierDrops) {
            if (!drop.empty() && result == SQLITE_OK)
                result = StepOnce(connection, drop);
        }
    }
    if (result == SQLITE_OK && !state.currentSortKeys)
        result = UpgradeSortKeys(connection, titleNameId);
    return result;
}
}

void CreateLibrarySchema(sqlite3* connection)
{
    EnableAutoVacuum(connection);
    for (const auto table : kTables)
        StepOnce(connection, table);
    for (const auto& index : kIndexes)
        StepOnce(connection, index.create);
    StepOnce(connection, kEdgeDeleteTrigger);
    CreateSortKeySchema(connection);
}

void RebuildLocaleIndexes(sqlite3* connection)
{
    for (const auto& index : kIndexes) {
        if (!index.drop.empty())
            StepOnce(connection, index.drop);
    }
    for (const auto& index : kIndexes) {
        if (!index.drop.empty())
            StepOnce(connection, index.create);
    }
    RebuildSortKeyIndex(connection);
}

int UpgradeLibrarySchema(sqlite3* connection, std::int64_t titleNameId)
{
    SchemaUpgradeState state;
    int result = ReadSchemaState(connection, titleNameId, &state);
    if (result != SQLITE_OK || state.Current())
        return result;
    if (sqlite3_db_readonly(connection, "main") == 1)
        return SQLITE_READONLY;
    if ((result = StepOnce(connection, kBeginTransactionSql)) != SQLITE_OK)
        return result;
    // Another process may have upgraded it while this one waited for the write lock.
    result = ReadSchemaState(connection, titleNameId, &state);
    if (result == SQLITE_OK)
        result = UpgradeParts(connection, titleNameId, state);
    if (result == SQLITE_OK)
        result = StepOnce(connection, kCommitTransactionSql);
    if (result != SQLITE_OK)
        StepOnce(connection, kRollbackTransactionSql);
    return result;
}
