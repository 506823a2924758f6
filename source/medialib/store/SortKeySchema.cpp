/*
 * Keeps the SortKey table, which holds one row per object and ancestor with the object's title,
 * name and sharing mode, so that a container's objects can be walked in title order. Triggers
 * follow deleted ancestor rows, sharing changes and changed or deleted title texts; new and moved
 * objects need the insert statements built here. FileProp key 9 holds the Name id of the title,
 * which the SQL reads at run time and which also marks the table as filled. The upgrade brings an
 * older database to this state, and the currency check tells whether that is needed.
 */
#include "medialib/store/SortKeySchema.h"

#include "common/sqlite/SqliteStatement.h"
#include "medialib/store/LibrarySchema.h"
#include "platform/text/Utf.h"

#include <sqlite3.h>

#include <array>
#include <string>
#include <string_view>

namespace {

// No column has a constraint: an insert that cannot fail halfway keeps no statement
// journal.
constexpr std::string_view kTable =
    "create table SortKey (Id int, AncestorId int, Value collate localecmp, NameId int, SharingMode int)";
// The walk of a container's objects by title reads this index alone.
constexpr std::string_view kOrderIndex = "create index SortKey_AncestorId_Value_Id_idx on SortKey "
                                         "(AncestorId, Value, Id, NameId, SharingMode)";
// Has to name the same index as the create statement above, since the rebuild runs the two in
// turn.
constexpr std::string_view kDropOrderIndex = "drop index SortKey_AncestorId_Value_Id_idx";
// An object's rows, for the triggers and the upkeep.
constexpr std::string_view kObjectIndex = "create index SortKey_Id_AncestorId_idx on SortKey (Id, AncestorId)";

// The title's Name id, as FilePropSortKeyNameId holds it.
constexpr std::string_view kTitleNameId = "(select Value from FileProp where Id = 9)";
static_assert(FilePropSortKeyNameId == 9);

// The text of the object's first title element that has one: the element a sorted
// statement keeps for an object with several titles.
std::string TitleOf(std::string_view objectId)
{
    // The argument is SQL text, a column or a parameter, not a number. Title elements are children
    // of the object, and their texts are child rows with NameId -1. An object without a title text
    // gets null, so it still has its rows.
    return "(select v.Value from Edge as es, Edge as esv, Value as v where es.ParentId = " + std::string(objectId)
        + " and es.NameId = " + std::string(kTitleNameId)
        + " and esv.ParentId = es.Id and esv.NameId = -1 and v.Id = esv.ValueId order by es.Id, esv.Id limit 1)";
}

// Updates the rows of the object whose title element is the parent of a text row.
std::string RetitleParentOf(std::string_view textRow)
{
    // Takes "old" or "new", the trigger's row. If the text row's parent is element 50, a title
    // under object 7, the rows of object 7 get a fresh title. If element 50 is not a title, the
    // inner select is null and no row matches.
    return "update SortKey set Value = " + TitleOf("SortKey.Id")
        + " where Id = (select es.ParentId from Edge as es where es.Id = " + std::string(textRow)
        + ".ParentId and es.NameId = " + std::string(kTitleNameId) + "); ";
}

// The name is kept apart from the SQL so that an outdated trigger can be dropped before it is
// created again.
struct Trigger {
    std::string name;
    std::string create;
};

// The sharing trigger compares with "is not", which also notices a change from or to null. The
// text triggers select the title again instead of copying the new text, because another title
// element may be the one that counts.
std::array<Trigger, 4> Triggers()
{
    return {{
        {"SortKey_AncestorDelete",
         "create trigger SortKey_AncestorDelete after delete on Ancestor for each row begin "
         "delete from SortKey where Id = old.Id and AncestorId = old.AncestorId; end"},
        {"SortKey_Sharing",
         "create trigger SortKey_Sharing after update of SharingMode on Edge for each row "
         "when new.SharingMode is not old.SharingMode begin "
         "update SortKey set SharingMode = new.SharingMode where Id = new.Id; end"},
        {"SortKey_TextDelete",
         "create trigger SortKey_TextDelete after delete on Edge for each row "
         "when old.NameId = -1 begin "
             + RetitleParentOf("old") + "end"},
        {"SortKey_TextUpdate",
         "create trigger SortKey_TextUpdate after update of ValueId on Edge for each row "
         "when new.NameId = -1 begin "
             + RetitleParentOf("new") + "end"},
    }};
}

// Joins each ancestor row with its object, so an object with three ancestors gets three rows with
// the same title.
std::string FillSql()
{
    return "insert into SortKey (Id, AncestorId, Value, NameId, SharingMode) select e.Id, a.AncestorId, "
        + TitleOf("e.Id") + ", e.NameId, e.SharingMode from Ancestor as a, Edge as e where e.Id = a.Id";
}

// Whether a row of sqlite_master answers the statement, which binds the text.
int Exists(sqlite3* connection, std::string_view sql, std::string_view text, bool* exists)
{
    *exists = false;
    SqliteStatement select;
    int result = select.Prepare(connection, sql);
    if (result == SQLITE_OK)
        result = select.BindText(1, Utf8ToWide(text));
    if (result != SQLITE_OK)
        return result;
    result = select.Step();
    *exists = result == SQLITE_ROW;
    // Finding no row is an answer, not an error, so both outcomes of the step become SQLITE_OK.
    return result == SQLITE_ROW || result == SQLITE_DONE ? SQLITE_OK : result;
}

// SQLite keeps a trigger's text as given, apart from its opening words in upper case.
int TriggerCurrent(sqlite3* connection, const Trigger& trigger, bool* current)
{
    // Compares the whole text, so editing a trigger's SQL above, even its spacing, makes existing
    // databases replace that trigger on upgrade.
    constexpr std::string_view kOpening = "create trigger";
    const std::string expected = "CREATE TRIGGER" + trigger.create.substr(kOpening.size());
    return Exists(connection, "select 1 from sqlite_master where type = 'trigger' and sql = ?", expected, current);
}

// A missing key and a different Name id both count as not filled, since the stored titles would
// then come from no name or from another one.
int FilledFor(sqlite3* connection, std::int64_t titleNameId, bool* filled)
{
    *filled = false;
    SqliteStatement select;
    int result = select.Prepare(connection, "select Value from FileProp where Id = ?");
    if (result == SQLITE_OK)
        result = select.BindInt64(1, FilePropSortKeyNameId);
    if (result != SQLITE_OK)
        return result;
    result = select.Step();
    *filled = result == SQLITE_ROW && select.ColumnInt64(0) == titleNameId;
    return result == SQLITE_ROW || result == SQLITE_DONE ? SQLITE_OK : result;
}

}

// Parameter 1 is the object id; all its rows are updated, whichever ancestor they belong to.
std::string SortKeyRetitleSql()
{
    return "update SortKey set Value = " + TitleOf("SortKey.Id") + " where Id = ?1";
}

// The object's Edge and Ancestor rows must exist before this runs, as they supply the rows to
// insert.
std::string SortKeyNewObjectSql()
{
    // The title does not depend on the row: it is read once.
    return "insert into SortKey (Id, AncestorId, Value, NameId, SharingMode) select a.Id, a.AncestorId, "
        + TitleOf("?1") + ", e.NameId, e.SharingMode from Ancestor as a, Edge as e where a.Id = ?1 and e.Id = ?1";
}

// Covers the object and everything below it, and adds only the missing pairs. When folder 20 with
// child 21 moves below 6, the pairs 20-6 and 21-6 are added, while 21-20 is still there and is
// skipped. Pairs with former ancestors leave through the delete trigger on Ancestor.
std::string SortKeyMovedSql()
{
    return "insert into SortKey (Id, AncestorId, Value, NameId, SharingMode) select a.Id, a.AncestorId, "
        + TitleOf("a.Id")
        + ", e.NameId, e.SharingMode from Ancestor as a, Edge as e where a.Id in (select ?1 union all select Id "
          "from Ancestor where AncestorId = ?1) and e.Id = a.Id and not exists (select 1 from SortKey as k "
          "where k.Id = a.Id and k.AncestorId = a.AncestorId)";
}

int HasSortKeyTable(sqlite3* connection, bool* present)
{
    return Exists(connection, "select 1 from sqlite_master where type = 'table' and name = ?", "SortKey", present);
}

// Edge and Ancestor must exist already, because SQLite refuses a trigger on a missing table. No
// rows are inserted and key 9 is not written.
void CreateSortKeySchema(sqlite3* connection)
{
    StepOnce(connection, kTable);
    StepOnce(connection, kOrderIndex);
    StepOnce(connection, kObjectIndex);
    for (const Trigger& trigger : Triggers())
        StepOnce(connection, trigger.create);
}

// Builds the title index anew from the rows in the table, which themselves stay untouched.
void RebuildSortKeyIndex(sqlite3* connection)
{
    StepOnce(connection, kDropOrderIndex);
    StepOnce(connection, kOrderIndex);
}

// SQLITE_OK alone does not mean current: a missing table or an outdated trigger returns early with
// the flag still false. The cheap existence test comes first, because the later checks make sense
// only with the table there.
int SortKeysCurrent(sqlite3* connection, std::int64_t titleNameId, bool* current)
{
    *current = false;
    bool present = false;
    int result = HasSortKeyTable(connection, &present);
    if (result != SQLITE_OK || !present)
        return result;
    for (const Trigger& trigger : Triggers()) {
        if ((result = TriggerCurrent(connection, trigger, &present)) != SQLITE_OK || !present)
            return result;
    }
    return FilledFor(connection, titleNameId, current);
}

// Each step looks at what exists, so a repeated call does only what is left. It opens no
// transaction, and the caller has to hold one: key 9 is written before the rows, so an interrupted
// fill would otherwise pass for a finished one.
int UpgradeSortKeys(sqlite3* connection, std::int64_t titleNameId)
{
    bool present = false;
    int result = HasSortKeyTable(connection, &present);
    if (result == SQLITE_OK && !present && (result = StepOnce(connection, kTable)) == SQLITE_OK
        && (result = StepOnce(connection, kOrderIndex)) == SQLITE_OK)
        result = StepOnce(connection, kObjectIndex);
    for (const Trigger& trigger : Triggers()) {
        // After an error the remaining rounds only skip, which carries the first failure out of
        // the loop.
        if (result != SQLITE_OK || (result = TriggerCurrent(connection, trigger, &present)) != SQLITE_OK || present)
            continue;
        if ((result = StepOnce(connection, "drop trigger if exists " + trigger.name)) == SQLITE_OK)
            result = StepOnce(connection, trigger.create);
    }
    bool filled = false;
    if (result != SQLITE_OK || (result = FilledFor(connection, titleNameId, &filled)) != SQLITE_OK || filled)
        return result;
    // The name first: the triggers' statements read it.
    SqliteStatement setName;
    if ((result = setName.Prepare(connection, "insert or replace into FileProp (Id, Value) values (?, ?)")) != SQLITE_OK
        || (result = setName.BindInt64(1, FilePropSortKeyNameId)) != SQLITE_OK
        || (result = setName.BindInt64(2, titleNameId)) != SQLITE_OK)
        return result;
    if ((result = setName.Step()) != SQLITE_DONE)
        return result;
    // The table has no unique constraint, so filling it over old rows would leave every pair
    // twice.
    if ((result = StepOnce(connection, "delete from SortKey")) != SQLITE_OK)
        return result;
    return StepOnce(connection, FillSql());
}
