// The database file that a new store creates, its trigger and collation, and how
// Open treats the schema states.
#include "avvocab/UpnpSearchCriteria.h"
#include "avvocab/UpnpSortCriteria.h"
#include "medialib/didl/WellKnownIds.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/StoreStatements.h"
#include "medialib/store/query/SearchRequest.h"
#include "platform/text/Utf.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace store_test;

namespace {

// Creates library files in a temporary folder and checks them through a second SQLite connection:
// tables, indexes, triggers, first rows, query plans and value counts. Tests of existing files
// share one pattern: make a library, close the store, put the file into an earlier or damaged
// state, open it again and compare what is there. The store belongs to the fixture, so a test
// resets it before it alters the file. The trigger text kept here must match the installed one
// word for word, since SQLite stores it as given.
const std::string kTrigger =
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

// The trigger as SQLite keeps it: the text as given, apart from the upper-case opening words.
const std::string kStoredTrigger = "CREATE TRIGGER" + kTrigger.substr(std::string("create trigger").size());

// Values whose count differs from the number of rows that hold them.
constexpr const char* kMiscountedValues =
    "select count(*) from Value as v where not v.cRef = (select count(*) from Edge as e where e.ValueId = v.Id)";

// The statements between the trigger's "begin" and "end", with old.Id as a parameter.
std::vector<std::string> TriggerStatements(const std::string& trigger)
{
    // The last " end" closes the body, so it ends with the semicolon of its last statement and the
    // loop leaves nothing over. Splitting at each semicolon works because no statement has one
    // inside a literal.
    const size_t begin = trigger.find(" begin ") + std::string(" begin ").size();
    const std::string body = trigger.substr(begin, trigger.rfind(" end") - begin);
    std::vector<std::string> statements;
    size_t start = 0;
    for (size_t end = body.find(';'); end != std::string::npos; start = end + 1, end = body.find(';', start)) {
        std::string statement = body.substr(start, end - start);
        // old.Id has a meaning inside a trigger alone; with ?1 in its place the statement can be
        // prepared and explained by itself. The shorter text goes in at the same position, so the
        // search can continue from there.
        for (size_t at = statement.find("old.Id"); at != std::string::npos; at = statement.find("old.Id", at))
            statement.replace(at, std::string("old.Id").size(), "?1");
        statements.push_back(statement);
    }
    return statements;
}

// The lines of the query plan that SQLite chooses for the statement.
std::vector<std::string> QueryPlan(sqlite3* connection, const std::string& statement)
{
    std::vector<std::string> lines;
    sqlite3_stmt* explain = nullptr;
    // A statement that does not prepare comes back as a line of its own, which the callers' checks
    // reject; an empty plan could pass for one without table scans.
    if (sqlite3_prepare_v2(connection, ("explain query plan " + statement).c_str(), -1, &explain, nullptr) != SQLITE_OK)
        return {"unprepared: " + std::string(sqlite3_errmsg(connection))};
    // Explaining does not run the statement, so its parameters can stay unbound. Column 3 holds
    // the readable description of the step.
    while (sqlite3_step(explain) == SQLITE_ROW)
        lines.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(explain, 3)));
    sqlite3_finalize(explain);
    return lines;
}

std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : ",") + part;
    return text;
}

// The folder is declared before the store, so the store is destroyed first and has closed its
// files when the folder object goes.
class SchemaTest : public ::testing::Test {
protected:
    // A failed ASSERT here leaves OpenNew alone and not the calling test, which then goes on
    // without an open store.
    void OpenNew() { ASSERT_EQ(OpenStore(folder, &store), S_OK); }
    std::string LibraryPath() const { return folder.File("MediaLibrary.db"); }

    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
};

TEST_F(SchemaTest, NewFileHoldsTheTablesIndexesAndTrigger)
{
    OpenNew();
    LibraryDatabase db(LibraryPath());
    ASSERT_TRUE(db.IsOpen());

    EXPECT_EQ(Joined(db.Texts("select name from sqlite_master where type = 'table' order by name")),
              "Ancestor,Blacklist,Class,ClassAncestor,Edge,EdgeClass,FileProp,MediaScan,Name,PathValue,SortKey,"
              "SubPath,ThumbDirty,ThumbGen,Uri,Value");

    // Each entry gives the table and the columns in index order. The order matters as much as the
    // set: an index on (ParentId, NameId) finds rows by ParentId or by both, but cannot search by
    // NameId alone.
    const std::map<std::string, std::string> indexes = {
        {"Edge_ParentId_NameId_ValueId_Id_Flags_idx", "Edge:ParentId,NameId,ValueId,Id,Flags"},
        {"Edge_ValueId_NameId_idx", "Edge:ValueId,NameId"},
        {"Edge_Id_NameId_idx", "Edge:Id,NameId"},
        {"Edge_Id_SharingMode_idx", "Edge:Id,SharingMode"},
        {"Name_Name_UriId_idx", "Name:Name,UriId"},
        {"Value_PropId_AttribId_Value_idx", "Value:PropId,AttribId,Value"},
        {"Value_Id_Value_idx", "Value:Id,Value"},
        {"Value_cRef_idx", "Value:cRef"},
        {"Uri_Prefix_idx", "Uri:Prefix"},
        {"Ancestor_Id_AncestorId_idx", "Ancestor:Id,AncestorId"},
        {"Ancestor_AncestorId_Id_idx", "Ancestor:AncestorId,Id"},
        {"Class_ParentId_Name_idx", "Class:ParentId,Name"},
        {"Class_FullName_idx", "Class:FullName"},
        {"ClassAncestor_Id_AncestorId_idx", "ClassAncestor:Id,AncestorId"},
        {"ClassAncestor_AncestorId_idx", "ClassAncestor:AncestorId"},
        {"EdgeClass_ClassId_idx", "EdgeClass:ClassId"},
        {"SubPath_ParentId_ShortPath_idx", "SubPath:ParentId,ShortPath"},
        {"SubPath_ParentId_LongPath_idx", "SubPath:ParentId,LongPath"},
        {"PathValue_Id_idx", "PathValue:Id"},
        {"MediaScan_TypePath_Id_idx", "MediaScan:Type,Path"},
        {"ThumbGen_Id_idx", "ThumbGen:Id"},
        {"ThumbGen_IdRes_idx", "ThumbGen:IdRes"},
        {"ThumbDirty_Id_idx", "ThumbDirty:Id"},
        {"SortKey_AncestorId_Value_Id_idx", "SortKey:AncestorId,Value,Id,NameId,SharingMode"},
        {"SortKey_Id_AncestorId_idx", "SortKey:Id,AncestorId"},
    };
    std::map<std::string, std::string> found;
    // Indexes that SQLite makes by itself for unique columns have no sql text and are left out, as
    // their names are not chosen by the schema.
    for (const auto& name : db.Texts("select name from sqlite_master where type = 'index' and sql is not null")) {
        const std::string table = db.Text("select tbl_name from sqlite_master where name = '" + name + "'");
        found[name] =
            table + ":" + Joined(db.Texts("select name from pragma_index_info('" + name + "') order by seqno"));
    }
    EXPECT_EQ(found, indexes);

    EXPECT_EQ(db.Texts("select sql from sqlite_master where type = 'trigger' and name = 'Edge_Delete'"),
              std::vector<std::string>{kStoredTrigger});
    EXPECT_EQ(Joined(db.Texts("select name from sqlite_master where type = 'trigger' order by name")),
              "Edge_Delete,SortKey_AncestorDelete,SortKey_Sharing,SortKey_TextDelete,SortKey_TextUpdate");
    // Mode 1 is full auto-vacuum. SQLite has to be told before the first table is created, so a
    // wrong order of the creation steps would show here.
    EXPECT_EQ(db.Integer("pragma auto_vacuum"), 1);
    EXPECT_EQ(db.Text("pragma encoding"), "UTF-8");
}

TEST_F(SchemaTest, NewFileIsReadyWithItsRootAndFlushedCounters)
{
    OpenNew();
    LibraryDatabase db(LibraryPath());
    // FileProp is a small table of numbers: row 0 is the schema state, where 2 means ready, and
    // row 1 is the locale. Rows 2 to 8 are the counters, among them 2 for edges, 3 for names, 5
    // for namespaces and 6 for classes.
    EXPECT_EQ(db.Integer("select Value from FileProp where Id = 0"), 2);
    EXPECT_EQ(db.Integer("select Value from FileProp where Id = 1"), 1033);
    EXPECT_EQ(db.Integers("select Id from FileProp where Id between 2 and 8 order by Id"),
              (std::vector<std::int64_t>{2, 3, 4, 5, 6, 7, 8}));
    // Every committed id lies below its persisted counter.
    EXPECT_EQ(db.Integer("select Value from FileProp where Id = 2"), 1 + db.Integer("select max(Id) from Edge"));
    EXPECT_EQ(db.Integer("select Value from FileProp where Id = 3"), 1 + db.Integer("select max(Id) from Name"));
    EXPECT_EQ(db.Integer("select Value from FileProp where Id = 5"), 1 + db.Integer("select max(Id) from Uri"));
    EXPECT_EQ(db.Integer("select Value from FileProp where Id = 6"), 1 + db.Integer("select max(Id) from Class"));

    // The root is object 0 with parent -1, no value (-1) and sharing mode 2. The query joins its
    // name and class, so a missing class row would give an empty text.
    EXPECT_EQ(db.Text("select e.Id || ',' || e.ParentId || ',' || n.Name || ',' || e.ValueId || ',' || e.SharingMode"
                      " || ',' || c.FullName from Edge as e, Name as n, EdgeClass as ec, Class as c"
                      " where e.NameId = n.Id and ec.Id = e.Id and c.Id = ec.ClassId and e.ParentId = -1"),
              "0,-1,container,-1,2,object.container");
    EXPECT_EQ(db.Integer("select count(*) from Edge where ParentId = -1"), 1);
}

TEST_F(SchemaTest, WellKnownIdsExistWithTheClassClosure)
{
    OpenNew();
    const WellKnownIds& ids = store->GetWellKnownIds();
    LibraryDatabase db(LibraryPath());
    // The three loops turn 0 to Count - 1 into enum values, so each enum must stay without gaps
    // and keep Count as its last entry.
    for (int i = 0; i < static_cast<int>(WellKnownUri::Count); ++i) {
        const auto& known = GetWellKnownNamespace(static_cast<WellKnownUri>(i));
        EXPECT_EQ(db.Integer("select Id from Uri where Prefix = '" + WideToUtf8(known.prefix) + "' and Uri = '"
                             + WideToUtf8(known.uri) + "'"),
                  ids[static_cast<WellKnownUri>(i)]);
    }
    for (int i = 0; i < static_cast<int>(WellKnownName::Count); ++i) {
        const auto name = static_cast<WellKnownName>(i);
        // A name is identified together with its namespace id, as the same local text may exist
        // under several namespaces.
        EXPECT_EQ(db.Integer("select Id from Name where Name = '" + WideToUtf8(GetWellKnownName(name))
                             + "' and UriId = " + std::to_string(ids[GetWellKnownNameNamespace(name)])),
                  ids[name])
            << WideToUtf8(GetWellKnownName(name));
    }
    for (int i = 0; i < static_cast<int>(WellKnownClass::Count); ++i) {
        const auto classId = static_cast<WellKnownClass>(i);
        EXPECT_EQ(db.Integer("select Id from Class where FullName = '" + WideToUtf8(GetWellKnownClass(classId)) + "'"),
                  ids[classId]);
    }
    EXPECT_EQ(db.Integer("select ParentId from Class where FullName = 'object'"), -1);

    // Each class's ancestors are itself and its parent's ancestors.
    for (const auto classId : db.Integers("select Id from Class")) {
        const std::string id = std::to_string(classId);
        // For "object" the parent is -1, which has no ancestor rows, so the expected set is the
        // class alone. For "object.container" it is the class itself and "object".
        const std::int64_t parent = db.Integer("select ParentId from Class where Id = " + id);
        std::set<std::int64_t> expected{classId};
        for (const auto ancestor :
             db.Integers("select AncestorId from ClassAncestor where Id = " + std::to_string(parent)))
            expected.insert(ancestor);
        const auto rows = db.Integers("select AncestorId from ClassAncestor where Id = " + id);
        EXPECT_EQ(std::set<std::int64_t>(rows.begin(), rows.end()), expected) << "class " << id;
        // The set comparison would hide a row that is stored twice; comparing the number of rows
        // catches it.
        EXPECT_EQ(rows.size(), expected.size()) << "class " << id;
    }
}

TEST_F(SchemaTest, DeletingAnObjectReleasesItsValuesRowsAndArt)
{
    OpenNew();
    store.reset();
    LibraryDatabase db(LibraryPath());
    // The test's rows stand alone: the predefined containers go first.
    ASSERT_EQ(db.Exec("delete from Edge where not Id = 0; delete from Value; delete from Ancestor;"
                      "delete from ThumbDirty"),
              SQLITE_OK);
    // Object 10 holds "Rock" twice and one attribute value; child object 20 has its own property.
    ASSERT_EQ(db.Exec("insert into Value (Id, Value, PropId, AttribId, cRef) values "
                      "(100, 'Rock', 1, -1, 2), (101, 'http-get:*:audio/mpeg:*', 2, 3, 1), (102, 'Jazz', 1, -1, 1);"
                      "insert into Edge (Id, ParentId, NameId, ValueId, UpdateId, Flags, SharingMode) values "
                      "(10, 0, 1, -1, 0, 0, 0), (11, 10, 5, -1, 0, 0, 0), (12, 11, -1, 100, 0, 0, 0),"
                      "(13, 10, 5, -1, 0, 0, 0), (14, 13, -1, 100, 0, 0, 0), (15, 11, 6, 101, 0, 0, 0),"
                      "(20, 10, 1, -1, 0, 0, 0), (21, 20, 5, -1, 0, 0, 0), (22, 21, -1, 102, 0, 0, 0);"
                      "insert into Ancestor (Id, AncestorId) values (10, 0), (10, 10), (20, 10), (20, 20);"
                      "insert into ThumbGen (Id, IdRes) values (30, 10), (10, 40);"
                      "insert into ThumbDirty (Id) values (10);"),
              SQLITE_OK);

    // The trigger works from the counts to the rows: it must read which values the rows hold
    // before it deletes them. It lowers counts for the row itself, its children and its
    // grandchildren, then deletes grandchildren before children, because the grandchildren are
    // found through the children.
    ASSERT_EQ(db.Exec("delete from Edge where Id = 10"), SQLITE_OK);

    // Value 100 is held by the rows 12 and 14 and drops from 2 to 0 in one update. That needs the
    // grouped count of uses: an update that merely matched the value's id would run once for the
    // row and leave 1.
    EXPECT_EQ(db.Integer("select cRef from Value where Id = 100"), 0);
    EXPECT_EQ(db.Integer("select cRef from Value where Id = 101"), 0);
    // The two levels below the object go, a child object and its properties included;
    // what lies deeper stays, and its value keeps its count, which is why subtree
    // removal deletes children first.
    EXPECT_EQ(db.Integers("select Id from Edge order by Id"), (std::vector<std::int64_t>{0, 22}));
    EXPECT_EQ(db.Integer("select cRef from Value where Id = 102"), 1);
    // Both remaining rows belong to object 20: the trigger clears the ancestor rows of the deleted
    // object, not those of a child that goes with it.
    EXPECT_EQ(db.Integers("select Id from Ancestor order by Id"), (std::vector<std::int64_t>{20, 20}));
    // Object 30 had its art from object 10 and is marked for renewal, while the deleted object's
    // own mark is gone.
    EXPECT_EQ(db.Integers("select Id from ThumbDirty"), std::vector<std::int64_t>{30});
    // The row of object 30 stays and still names object 10 as its source; the row that the deleted
    // object had for itself is removed.
    EXPECT_EQ(db.Integers("select IdRes from ThumbGen"), std::vector<std::int64_t>{10});
}

// Values such as a sample rate are held by nearly every track: a deletion that
// counted a value's holders by the value would read the whole library. Every table
// the trigger reaches must be searched by the deleted row's side.
TEST_F(SchemaTest, TheTriggerSearchesOnlyTheDeletedRowsOwnRows)
{
    OpenNew();
    store.reset();
    LibraryDatabase db(LibraryPath());
    // The text is read from the file, so the plans are those of the installed trigger and not of
    // the constant above.
    const auto statements =
        TriggerStatements(db.Text("select sql from sqlite_master where type = 'trigger' and name = 'Edge_Delete'"));
    // A fixed number guards the splitting: a trigger that was cut wrongly or gained a statement
    // fails here before the plans are read.
    ASSERT_EQ(statements.size(), 9u);
    for (const std::string& statement : statements) {
        // Subqueries that SQLite works out first into a temporary table. A scan is allowed for
        // these alone, as they hold just the values used by the deleted row's children or
        // grandchildren. The MATERIALIZE line comes before the scan, so one pass over the plan is
        // enough.
        std::set<std::string> materialized;
        for (const std::string& line : QueryPlan(db.Get(), statement)) {
            // Each plan line must fit one branch. A search through an index of Edge has to start
            // from ParentId: a start from ValueId would visit all holders of that value. Searches
            // elsewhere, and those by primary key, must compare for equality, and a kind of line
            // not listed here fails.
            SCOPED_TRACE(statement + "\n    " + line);
            if (line.rfind("MATERIALIZE ", 0) == 0)
                materialized.insert(line.substr(std::string("MATERIALIZE ").size()));
            else if (line.rfind("SCAN ", 0) == 0)
                EXPECT_TRUE(materialized.count(line.substr(std::string("SCAN ").size())));
            else if (line.rfind("SEARCH ", 0) == 0 && line.find(" INDEX Edge_") != std::string::npos)
                EXPECT_NE(line.find("(ParentId=?"), std::string::npos);
            else if (line.rfind("SEARCH ", 0) == 0)
                EXPECT_NE(line.find("=?)"), std::string::npos);
            else
                EXPECT_TRUE(line.rfind("LIST SUBQUERY", 0) == 0 || line.rfind("USE TEMP B-TREE", 0) == 0);
        }
    }
}

// Removing and writing one object's properties, as a rescan of a file does, must cost
// what that object holds: each statement on that path finds its rows by a key and walks
// no table, whatever the library's size.
TEST_F(SchemaTest, TheStatementsOfAnEditOfOneObjectWalkNoTable)
{
    OpenNew();
    store.reset();
    LibraryDatabase db(LibraryPath());
    // A statement that joins the path of such an edit has to be added to this list by hand;
    // nothing else brings it into the check.
    for (const StoreSql statement :
         {StoreSql::SelectNamedProperties, StoreSql::SelectFlaggedNamedProperties, StoreSql::SelectEdgeRow,
          StoreSql::DeleteEdge, StoreSql::SelectLibraryObject, StoreSql::SelectObjectOfClass,
          StoreSql::SelectOwnUpdateId, StoreSql::SelectParentUpdateId, StoreSql::UpdateUpdateId,
          StoreSql::AddValueReference}) {
        const std::string text(StoreSqlText(statement));
        const std::vector<std::string> plan = QueryPlan(db.Get(), text);
        SCOPED_TRACE(text + "\n    " + Joined(plan));
        // Without a line the loop below would check nothing and the test would pass.
        EXPECT_FALSE(plan.empty());
        for (const std::string& line : plan) {
            EXPECT_EQ(line.rfind("unprepared", 0), std::string::npos);
            EXPECT_EQ(line.rfind("SCAN ", 0), std::string::npos);
            // An equality is required: a search by a range alone, such as (Id>?), may still visit
            // a large part of the table.
            if (line.rfind("SEARCH ", 0) == 0) {
                EXPECT_NE(line.find("=?"), std::string::npos);
            }
        }
    }
}

// Whether an object lists a value is asked from the object's side or from the value's,
// whichever holds fewer rows; each statement must search from its own end, or the lookup
// walks every holder of a genre or every artist of a compilation. An object's properties
// of one name are read by the name, not among all its properties.
TEST_F(SchemaTest, LookupsOfAnObjectsValuesSearchFromTheirOwnEnd)
{
    OpenNew();
    store.reset();
    LibraryDatabase db(LibraryPath());
    // The expected searches are given in plan order, outermost first, and are compared as parts of
    // the lines, so table aliases in the plan do not matter. SelectHolderOfValue, for example,
    // starts from the rows that hold the value and then reads one row by its rowid.
    const struct {
        StoreSql statement;
        std::vector<std::string> searches;
    } cases[] = {
        {StoreSql::CountPropertiesUpTo, {"Edge_ParentId_NameId_ValueId_Id_Flags_idx (ParentId=? AND NameId=?)"}},
        {StoreSql::SelectPropertyValueIds,
         {"Edge_ParentId_NameId_ValueId_Id_Flags_idx (ParentId=? AND NameId=?)",
          "Edge_ParentId_NameId_ValueId_Id_Flags_idx (ParentId=? AND NameId=?)"}},
        {StoreSql::SelectHolderOfValue,
         {"Edge_ValueId_NameId_idx (ValueId=? AND NameId=?)", "INTEGER PRIMARY KEY (rowid=?)"}},
        {StoreSql::SelectPropertiesByName,
         {"Name_Name_UriId_idx (Name=?)", "Edge_ParentId_NameId_ValueId_Id_Flags_idx (ParentId=? AND NameId=?)",
          "INTEGER PRIMARY KEY (rowid=?)", "Edge_ParentId_NameId_ValueId_Id_Flags_idx (ParentId=? AND NameId=?)",
          "INTEGER PRIMARY KEY (rowid=?)"}},
    };
    for (const auto& c : cases) {
        const std::string text(StoreSqlText(c.statement));
        std::vector<std::string> searches;
        for (const std::string& line : QueryPlan(db.Get(), text)) {
            // Other lines, such as those for subqueries or sorting, are skipped. A table scan is
            // skipped too, but it then shows as a missing search in the count below.
            if (line.rfind("SEARCH ", 0) == 0)
                searches.push_back(line);
        }
        SCOPED_TRACE(text + "\n    " + Joined(searches));
        // An ASSERT, because the loop indexes both lists with the same number.
        ASSERT_EQ(searches.size(), c.searches.size());
        for (std::size_t i = 0; i < searches.size(); ++i)
            EXPECT_NE(searches[i].find(c.searches[i]), std::string::npos);
    }
}

// A path is looked up one component at a time under its parent, by its long or its
// short name: each branch must search its own (ParentId, name) index, or every lookup
// reads all the children of the folder above, a whole collection's artists at the top.
TEST_F(SchemaTest, APathComponentIsFoundByItsParentAndNameTogether)
{
    OpenNew();
    store.reset();
    LibraryDatabase db(LibraryPath());
    const std::vector<std::string> plan = QueryPlan(db.Get(), std::string(StoreSqlText(StoreSql::SelectSubPathByName)));
    SCOPED_TRACE(Joined(plan));
    // One line is expected for the long name and one for the short name. A branch that used just
    // the first column would end in "(ParentId=?)", would not be counted, and would leave 1.
    EXPECT_EQ(std::count_if(plan.begin(), plan.end(),
                            [](const std::string& line) {
                                return line.find("SEARCH SubPath USING INDEX SubPath_ParentId_") != std::string::npos
                                    && (line.ends_with("(ParentId=? AND LongPath=?)")
                                        || line.ends_with("(ParentId=? AND ShortPath=?)"));
                            }),
              2);
}

TEST_F(SchemaTest, ValueCountsFollowTheirRowsThroughRemovalsAndRewrites)
{
    OpenNew();
    const std::int64_t folderId =
        library_test::Import(*store, 0, true, L"object.container.storageFolder", {{L"dc:title", L"Music"}});
    // Each track lists "Band" twice on purpose, so that one object holds the same value through
    // two rows, and all tracks share the genre, the protocol and the sample rate.
    const auto track = [&](const std::wstring& title, const std::wstring& path) {
        return library_test::Import(
            *store, folderId, false, L"object.item.audioItem.musicTrack",
            {{L"dc:title", title},
             {L"upnp:artist", L"Band"},
             {L"upnp:artist", L"Band"},
             {L"upnp:genre", L"Rock"},
             {L"res", path, {{L"protocolInfo", L"http-get:*:audio/mpeg:*"}, {L"sampleFrequency", L"44100"}}}});
    };
    const std::int64_t first = track(L"One", L"/m/1.mp3");
    const std::int64_t second = track(L"Two", L"/m/2.mp3");
    const std::int64_t third = track(L"Three", L"/m/3.mp3");
    for (const std::int64_t id : {folderId, first, second, third})
        ASSERT_NE(id, -1);
    LibraryDatabase db(LibraryPath());
    ASSERT_EQ(db.Integer(kMiscountedValues), 0);
    // Three tracks with two artist rows each make 6.
    ASSERT_EQ(db.Integer("select cRef from Value where Value = 'Band'"), 6);

    const auto res = import_test::MakeElement(
        L"res", L"/m/1.flac", {{L"protocolInfo", L"http-get:*:audio/flac:*"}, {L"sampleFrequency", L"44100"}});
    const auto rock = import_test::MakeElement(L"upnp:genre", L"Rock");
    const auto jazz = import_test::MakeElement(L"upnp:genre", L"Jazz");
    // UpdateObject takes a list of current elements and a list of new ones. Here a null current
    // element with a new one adds, and a current element with a new one replaces.
    MediaElement* const noCurrent = nullptr;
    MediaElement* const addedRes = res.get();
    MediaElement* const currentGenre = rock.get();
    MediaElement* const newGenre = jazz.get();
    BOOL allLocked = FALSE;
    // The edits run in this order and build on each other: the res added second takes the place of
    // the one removed first. They are stored as functions so that the counts can be compared after
    // each step, and the name tells which step broke them.
    const std::vector<std::pair<std::string, std::function<HRESULT()>>> edits = {
        {"remove res", [&] { return store->RemoveNamedProperties(first, L"res", FALSE, TRUE, &allLocked); }},
        {"add res", [&] { return store->UpdateObject(&first, nullptr, true, false, &noCurrent, &addedRes, 1); }},
        {"replace genre",
         [&] { return store->UpdateObject(&second, nullptr, true, false, &currentGenre, &newGenre, 1); }},
        {"remove both artists",
         [&] { return store->RemoveNamedProperties(second, L"upnp:artist", FALSE, TRUE, &allLocked); }},
        {"remove object", [&] { return store->RemoveObjectRows(third); }},
    };
    for (const auto& [name, edit] : edits) {
        ASSERT_EQ(edit(), S_OK) << name;
        EXPECT_EQ(db.Integer(kMiscountedValues), 0) << name;
    }
    // From 6, two go with the artists of the second track and two with the third track, which
    // leaves the two of the first.
    EXPECT_EQ(db.Integer("select cRef from Value where Value = 'Band'"), 2);
    // From 3, the first track's res takes one away, its new res brings one back, and the third
    // track's removal leaves 2.
    EXPECT_EQ(db.Integer("select cRef from Value where Value = '44100'"), 2);
    // From 3, the first track changes to the flac protocol and the third is removed, so the second
    // track is the last holder.
    EXPECT_EQ(db.Integer("select cRef from Value where Value = 'http-get:*:audio/mpeg:*'"), 1);
}

// A library made by an earlier version gets today's trigger when it is opened, its
// rows untouched.
TEST_F(SchemaTest, AnEarlierLibraryGetsTodaysTriggerAtOpen)
{
    OpenNew();
    const std::int64_t item = library_test::Import(*store, 0, false, L"object.item.audioItem.musicTrack",
                                                   {{L"dc:title", L"One"}, {L"upnp:genre", L"Rock"}});
    ASSERT_NE(item, -1);
    store.reset();
    // The dump outlives the inner block, while the connection that altered the file closes with
    // it, before the store opens the file again.
    std::string rows;
    {
        LibraryDatabase db(LibraryPath());
        ASSERT_EQ(InstallEarlierTrigger(db), SQLITE_OK);
        // Makes sure that the file really has another trigger now; otherwise the comparison after
        // the open would prove nothing.
        ASSERT_NE(db.Text("select sql from sqlite_master where name = 'Edge_Delete'"), kStoredTrigger);
        rows = import_test::DumpLibrary(db);
    }

    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    LibraryDatabase db(LibraryPath());
    EXPECT_EQ(db.Texts("select sql from sqlite_master where type = 'trigger' and name = 'Edge_Delete'"),
              std::vector<std::string>{kStoredTrigger});
    EXPECT_EQ(import_test::DumpLibrary(db), rows);
    std::unique_ptr<MediaObject> loaded;
    // Beyond equal rows, the item must still load through the store with its genre.
    ASSERT_EQ(library_test::LoadStoredObject(*store, db, item, LoadRequest{}, &loaded), S_OK);
    EXPECT_EQ(library_test::ElementValues(*loaded, L"upnp:genre"), std::vector<std::wstring>{L"Rock"});
    BOOL allLocked = FALSE;
    // A removal after the upgrade runs the new trigger on rows written before it. The genre has
    // this one holder, so its count must reach 0.
    ASSERT_EQ(store->RemoveNamedProperties(item, L"upnp:genre", FALSE, FALSE, &allLocked), S_OK);
    EXPECT_EQ(db.Integer("select cRef from Value where Value = 'Rock'"), 0);
    EXPECT_EQ(db.Integer(kMiscountedValues), 0);
}

// Another program holding the write lock keeps the earlier trigger in place: the open
// still succeeds and the store works, and a later open finishes the upgrade.
TEST_F(SchemaTest, ABusyEarlierLibraryOpensAndIsUpgradedByALaterOpen)
{
    OpenNew();
    store.reset();
    LibraryDatabase writer(LibraryPath());
    ASSERT_EQ(InstallEarlierTrigger(writer), SQLITE_OK);
    const std::string earlier = writer.Text("select sql from sqlite_master where name = 'Edge_Delete'");
    // An immediate transaction takes the write lock at once, without any change, and holds it
    // until the commit. The store opens in between, so it can read the file but cannot replace the
    // trigger.
    ASSERT_EQ(writer.Exec("begin immediate transaction"), SQLITE_OK);
    ASSERT_EQ(OpenStore(folder, &store, false, 20), S_OK);
    ASSERT_EQ(writer.Exec("commit transaction"), SQLITE_OK);
    // Checked after the lock is released: the open has ended by then and does not come back to the
    // upgrade on its own.
    EXPECT_EQ(writer.Text("select sql from sqlite_master where name = 'Edge_Delete'"), earlier);

    const std::int64_t item =
        library_test::Import(*store, 0, false, L"object.item", {{L"dc:title", L"One"}, {L"upnp:genre", L"Rock"}});
    ASSERT_NE(item, -1);
    BOOL allLocked = FALSE;
    ASSERT_EQ(store->RemoveNamedProperties(item, L"upnp:genre", FALSE, FALSE, &allLocked), S_OK);
    // The counts must also be right under the earlier trigger, as a library may be used in this
    // state for a whole session.
    EXPECT_EQ(writer.Integer(kMiscountedValues), 0);

    // The upgrade belongs to opening, so the store has to be closed and opened again with the lock
    // free.
    store.reset();
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    EXPECT_EQ(writer.Text("select sql from sqlite_master where name = 'Edge_Delete'"), kStoredTrigger);
}

// A library made before the title keys (no SortKey table, triggers or rows) answers
// sorted searches the same while another program holds the write lock; a later open
// fills the keys from its objects, as the writes would have made them, and the
// answers stay; no row of its own changes.
TEST_F(SchemaTest, AnEarlierLibraryWithoutTitleKeysGetsThemAtOpen)
{
    OpenNew();
    const std::int64_t folderId =
        library_test::Import(*store, 0, true, L"object.container.storageFolder", {{L"dc:title", L"Shelf"}});
    // The titles cover what a text sort can get wrong: equal texts, texts that differ by case or
    // accent, and numbers, where 9 and 10 sort differently by value than by character.
    for (const wchar_t* title : {L"beta", L"Alpha", L"alpha", L"\u00e9lan", L"Elan", L"10", L"9", L"beta"})
        ASSERT_NE(library_test::Import(*store, folderId, false, L"object.item.audioItem.musicTrack",
                                       {{L"dc:title", title}, {L"upnp:artist", L"Cat"}}),
                  -1);
    // An item without a title, to check that such objects get the same keys and the same place in
    // the answers too.
    ASSERT_NE(library_test::Import(*store, folderId, false, L"object.item.imageItem", {{L"upnp:artist", L"Untitled"}}),
              -1);
    // The keys carry a copy of the sharing mode. Changing it here gives the rebuilt keys a mode to
    // reproduce that was set after the objects were written.
    ASSERT_EQ(store->SetSharingMode(folderId, TRUE), S_OK);
    // Read before the store is closed, for the check of FileProp row 9 at the end.
    const std::int64_t titleId = store->GetWellKnownIds()[WellKnownName::Title];
    store.reset();

    LibraryDatabase writer(LibraryPath());
    const auto keys = [&] {
        // A key may have no value. Joining text with null gives null in SQL, so without coalesce
        // the whole line would be lost and not just this column.
        return writer.Texts("select Id || ' ' || AncestorId || ' ' || coalesce(Value, '-') || ' ' || NameId || ' ' "
                            "|| SharingMode from SortKey order by Id, AncestorId");
    };
    const std::vector<std::string> made = keys();
    // There is one key for each pair of object and ancestor. The check also shows that the list to
    // compare with later is not empty by accident.
    ASSERT_EQ(made.size(), static_cast<std::size_t>(writer.Integer("select count(*) from Ancestor")));
    // Takes the file back to the earlier state: no triggers, no table and no FileProp row 9, which
    // records the name that the keys were made for. The indexes of SortKey go with the table.
    ASSERT_EQ(writer.Exec("drop trigger SortKey_AncestorDelete; "
                          "drop trigger SortKey_Sharing; drop trigger SortKey_TextDelete; "
                          "drop trigger SortKey_TextUpdate; drop table SortKey; delete from FileProp where Id = 9"),
              SQLITE_OK);
    // Dumped after the removal, so it shows the rows of the earlier library and not those of the
    // new one.
    const std::string rows = import_test::DumpLibrary(writer);

    // The ids of the pages sorted by title, up and down, below the folder and of one
    // class below the root.
    const auto answers = [&] {
        // Totals and ids go into one flat list, each search's total before its ids, so two runs
        // compare in one step and a change of order shows as well as a missing object.
        std::vector<std::int64_t> ids;
        for (const auto& [sort, criteria, container] :
             std::vector<std::tuple<std::wstring, std::wstring, std::int64_t>>{
                 {L"+dc:title", L"", folderId},
                 {L"-dc:title", L"", folderId},
                 {L"+dc:title", L"upnp:class derivedfrom \"object.item\"", 0},
                 {L"-dc:title", L"upnp:class = \"object.item.imageItem\"", 0}}) {
            std::vector<SortCriterion> sortCriteria;
            UpnpSortCriteria::Parse(sort, sortCriteria);
            std::vector<SearchCriterion> searchCriteria;
            // An empty text is not parsed; the request then has an empty list of criteria.
            if (!criteria.empty())
                UpnpSearchCriteria::ParseText(criteria, searchCriteria);
            library_test::ObjectCollector sink;
            SearchRequest request;
            request.containerId = container;
            request.criteria = &searchCriteria;
            request.sort = &sortCriteria;
            request.sink = &sink;
            DWORD total = 0;
            DWORD returned = 0;
            EXPECT_EQ(store->Search(request, &total, &returned, nullptr), S_OK);
            ids.push_back(total);
            for (const auto& object : sink.objects)
                ids.push_back(object->objectId.id);
        }
        return ids;
    };

    ASSERT_EQ(writer.Exec("begin immediate transaction"), SQLITE_OK);
    ASSERT_EQ(OpenStore(folder, &store, false, 20), S_OK);
    ASSERT_EQ(writer.Exec("commit transaction"), SQLITE_OK);
    // The open under the lock added nothing, so the answers that follow are made without the keys.
    EXPECT_EQ(writer.Integer("select count(*) from sqlite_master where name = 'SortKey'"), 0);
    const std::vector<std::int64_t> before = answers();
    // Four totals, then 8 and 8 ids for the two pages of the folder, 9 for the items below the
    // root (eight tracks and the untitled image) and 1 for the image class.
    ASSERT_EQ(before.size(), 4u + 8 + 8 + 9 + 1);

    store.reset();
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    // The keys filled in from the objects must equal those that the original writes had left, down
    // to the sharing mode.
    EXPECT_EQ(keys(), made);
    EXPECT_EQ(writer.Integer("select Value from FileProp where Id = 9"), titleId);
    // The same searches can now use the keys, and neither the objects nor their order may differ
    // from the answers given without them.
    EXPECT_EQ(answers(), before);
    std::string upgraded = import_test::DumpLibrary(writer);
    // The dump shows the new FileProp row as "9|", the title's name id and "|". It is the one row
    // that the upgrade may add there, so it is cut out before the dumps are compared.
    const std::string keyName = "9|" + std::to_string(titleId) + "|\n";
    ASSERT_NE(upgraded.find(keyName), std::string::npos);
    upgraded.erase(upgraded.find(keyName), keyName.size());
    EXPECT_EQ(upgraded, rows);
}

// A library made before an index was widened (the objects below a container with
// their ids; an element's rows with their values, and then with their flags) keeps its
// earlier index while another program holds the write lock, and answers as before; a
// later open widens the index, the rows untouched.
TEST_F(SchemaTest, AnEarlierNarrowIndexIsWidenedAtOpen)
{
    // Each case gives the statements that bring back the earlier index and the table's index names
    // before and after the upgrade. The names are in sorted order, as the query below returns
    // them. Edge appears twice because it had two narrower forms.
    const struct {
        const char* table;
        const char* narrowing;
        std::vector<std::string> before;
        std::vector<std::string> after;
    } cases[] = {
        {"Ancestor",
         "drop index Ancestor_AncestorId_Id_idx; create index Ancestor_AncestorId_idx on Ancestor (AncestorId)",
         {"Ancestor_AncestorId_idx", "Ancestor_Id_AncestorId_idx"},
         {"Ancestor_AncestorId_Id_idx", "Ancestor_Id_AncestorId_idx"}},
        {"Edge",
         "drop index Edge_ParentId_NameId_ValueId_Id_Flags_idx; create index Edge_ParentId_NameId_idx on Edge "
         "(ParentId, NameId)",
         {"Edge_Id_NameId_idx", "Edge_Id_SharingMode_idx", "Edge_ParentId_NameId_idx", "Edge_ValueId_NameId_idx"},
         {"Edge_Id_NameId_idx", "Edge_Id_SharingMode_idx", "Edge_ParentId_NameId_ValueId_Id_Flags_idx",
          "Edge_ValueId_NameId_idx"}},
        {"Edge",
         "drop index Edge_ParentId_NameId_ValueId_Id_Flags_idx; create index Edge_ParentId_NameId_ValueId_idx on "
         "Edge (ParentId, NameId, ValueId)",
         {"Edge_Id_NameId_idx", "Edge_Id_SharingMode_idx", "Edge_ParentId_NameId_ValueId_idx",
          "Edge_ValueId_NameId_idx"},
         {"Edge_Id_NameId_idx", "Edge_Id_SharingMode_idx", "Edge_ParentId_NameId_ValueId_Id_Flags_idx",
          "Edge_ValueId_NameId_idx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // One library for the cases, a folder of its own for each.
        OpenNew();
        const std::int64_t folderId = library_test::Import(*store, 0, true, L"object.container.storageFolder",
                                                           {{L"dc:title", Utf8ToWide(c.table)}});
        const std::int64_t item = library_test::Import(*store, folderId, false, L"object.item.audioItem.musicTrack",
                                                       {{L"dc:title", L"One"}, {L"upnp:artist", L"Cat"}});
        ASSERT_NE(item, -1);
        store.reset();
        LibraryDatabase writer(LibraryPath());
        // This drops the wide index by name, so it relies on the file having it: the third case
        // works because the last open of the second case put it back.
        ASSERT_EQ(writer.Exec(c.narrowing), SQLITE_OK);
        const std::string rows = import_test::DumpLibrary(writer);
        const auto tableIndexes = [&] {
            return writer.Texts(std::string("select name from sqlite_master where type = 'index' and tbl_name = '")
                                + c.table + "' and sql is not null order by name");
        };
        // The items below the folder sorted by title, and whether each has its artist.
        const auto itemsBelowFolder = [&] {
            library_test::ObjectCollector sink;
            std::vector<SortCriterion> sort;
            UpnpSortCriteria::Parse(L"+dc:title", sort);
            SearchRequest request;
            request.containerId = folderId;
            // The request asks for all objects below the folder, and the expected answer is the
            // one track of this round.
            request.allObjects = true;
            request.sort = &sort;
            request.sink = &sink;
            DWORD total = 0;
            DWORD returned = 0;
            EXPECT_EQ(store->Search(request, &total, &returned, nullptr), S_OK);
            std::vector<std::pair<std::int64_t, bool>> found;
            for (const auto& object : sink.objects)
                found.emplace_back(object->objectId.id, object->FindElement(L"upnp:artist") != nullptr);
            return found;
        };
        // The artist is checked because it comes from the element rows, which are read through the
        // Edge indexes that two of the cases change.
        const std::vector<std::pair<std::int64_t, bool>> expected = {{item, true}};

        ASSERT_EQ(writer.Exec("begin immediate transaction"), SQLITE_OK);
        ASSERT_EQ(OpenStore(folder, &store, false, 20), S_OK);
        ASSERT_EQ(writer.Exec("commit transaction"), SQLITE_OK);
        // The narrow index is still in place, and the search after it has to give the right answer
        // with it.
        EXPECT_EQ(tableIndexes(), c.before);
        EXPECT_EQ(itemsBelowFolder(), expected);

        store.reset();
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        EXPECT_EQ(tableIndexes(), c.after);
        // Widening replaces an index and must leave the rows alone, so the dumps are equal without
        // any exception.
        EXPECT_EQ(import_test::DumpLibrary(writer), rows);
        EXPECT_EQ(itemsBelowFolder(), expected);
        store.reset();
    }
}

TEST_F(SchemaTest, TextsCollateByLocaleAndPathsCompareExactly)
{
    OpenNew();
    store.reset();
    LibraryDatabase db(LibraryPath());
    // Two pairs that differ as bytes: by case, and by leading zeros of a number. Value compares
    // with the locale collation, under which each pair is equal.
    ASSERT_EQ(
        db.Exec("insert into Value (Id, Value, PropId, AttribId, cRef) values "
                "(100, 'Apple', 1, -1, 0), (101, 'apple', 1, -1, 0), (102, '007', 1, -1, 0), (103, '7', 1, -1, 0)"),
        SQLITE_OK);
    // The collation belongs to the column, so a plain "=" finds both spellings.
    EXPECT_EQ(db.Integers("select Id from Value where Value = 'apple' order by Id"),
              (std::vector<std::int64_t>{100, 101}));
    EXPECT_EQ(db.Integers("select Id from Value where Value = '7' order by Id"), (std::vector<std::int64_t>{102, 103}));

    // Here the two paths differ by case alone. File names can do so on a case-sensitive system, so
    // each must remain a row of its own.
    EXPECT_EQ(db.Exec("insert into Blacklist (Path) values ('/m/A.mp3'), ('/m/a.mp3')"), SQLITE_OK);
    EXPECT_EQ(db.Exec("insert into MediaScan (Path, AutoType, Type, ScanFormat, FileFormat, Additional, Dir) values "
                      "('/m/A.mp3', 0, 0, '', '', '', 1), ('/m/a.mp3', 0, 0, '', '', '', 1)"),
              SQLITE_OK);
    EXPECT_EQ(db.Exec("insert into SubPath (Id, LongPath, ShortPath, ParentId) values "
                      "(1, 'A.mp3', 'A.mp3', 0), (2, 'a.mp3', 'a.mp3', 0)"),
              SQLITE_OK);
    // A count of 2 in any of the three tables would mean that the path column compares by locale.
    EXPECT_EQ(db.Integer("select count(*) from Blacklist where Path = '/m/a.mp3'"), 1);
    EXPECT_EQ(db.Integer("select count(*) from MediaScan where Path = '/m/A.mp3'"), 1);
    EXPECT_EQ(db.Integer("select count(*) from SubPath where LongPath = 'a.mp3'"), 1);
}

TEST_F(SchemaTest, TheLocaleOfANewFileIsConcreteAndKept)
{
    {
        std::unique_ptr<MediaStore> german;
        ASSERT_EQ(MediaStore::Create(&german), S_OK);
        ASSERT_EQ(german->Open(folder.Library("German.db"), folder.DataFolder(), 1031, 5000, false), S_OK);
        std::unique_ptr<MediaStore> defaulted;
        ASSERT_EQ(MediaStore::Create(&defaulted), S_OK);
        // LOCALE_USER_DEFAULT is a placeholder whose meaning depends on the user. The file must
        // get the id it stands for at creation, or its text indexes would be read under another
        // order elsewhere.
        ASSERT_EQ(defaulted->Open(folder.Library("Default.db"), folder.DataFolder(), LOCALE_USER_DEFAULT, 5000, false),
                  S_OK);
        // A later opener's locale does not change the file's.
        std::unique_ptr<MediaStore> later;
        ASSERT_EQ(MediaStore::Create(&later), S_OK);
        // German.db is still open in the first store here, so the locale of the file must win over
        // the one asked for also while another store uses it.
        ASSERT_EQ(later->Open(folder.Library("German.db"), folder.DataFolder(), 1053, 5000, false), S_OK);
    }
    EXPECT_EQ(LibraryDatabase(folder.File("German.db")).Integer("select Value from FileProp where Id = 1"), 1031);
    EXPECT_EQ(LibraryDatabase(folder.File("Default.db")).Integer("select Value from FileProp where Id = 1"),
              ConvertDefaultLocale(LOCALE_USER_DEFAULT));
}

TEST_F(SchemaTest, RebuildStateWithoutPermissionLeavesTheFileUntouched)
{
    OpenNew();
    store.reset();
    // State 1 marks a file whose locale indexes must be rebuilt. The temporary connection closes
    // at the end of the statement, so the bytes read next are the final ones.
    ASSERT_EQ(LibraryDatabase(LibraryPath()).Exec("update FileProp set Value = 1 where Id = 0"), SQLITE_OK);
    const auto bytes = ReadBytes(LibraryPath());
    // Comparing the names as well catches a journal or another file left beside the library, which
    // the bytes of the library would not show.
    const auto names = folder.List();

    std::unique_ptr<MediaStore> refused;
    EXPECT_EQ(OpenStore(folder, &refused), STORE_E_REBUILD_REQUIRED);
    EXPECT_EQ(ReadBytes(LibraryPath()), bytes);
    EXPECT_EQ(folder.List(), names);
    // The store object exists although its open was refused, and closing it must still succeed.
    EXPECT_EQ(refused->Close(), S_OK);
}

TEST_F(SchemaTest, RebuildStateWithPermissionRebuildsTheLocaleIndexes)
{
    OpenNew();
    store.reset();
    {
        // Values sorted by a reversed comparison leave an index that the real
        // collation cannot search.
        SqliteConnection raw;
        ASSERT_EQ(OpenSqliteConnection(LibraryPath(), &raw), SQLITE_OK);
        // Compares b with a, so the order is exactly the reverse of the byte order. The lengths
        // are passed along because SQLite's texts here need not end in a zero.
        const auto reversed = [](void*, int leftLength, const void* left, int rightLength, const void* right) {
            const std::string a(static_cast<const char*>(left), static_cast<size_t>(leftLength));
            const std::string b(static_cast<const char*>(right), static_cast<size_t>(rightLength));
            return b.compare(a);
        };
        // Registered under the name that the Value column asks for, so the inserts below sort
        // their index entries by this function without any change to the schema.
        ASSERT_EQ(sqlite3_create_collation_v2(raw.get(), "localecmp", SQLITE_UTF8, nullptr, reversed, nullptr),
                  SQLITE_OK);
        std::string insert = "insert into Value (Id, Value, PropId, AttribId, cRef) values ";
        // Makes 40 different words with changing letters: "worda0", "wordb1", up to "wordz25",
        // then "worda26" again. Enough entries are out of place for the damage to be certain.
        for (int i = 0; i < 40; ++i)
            insert += (i ? ", (" : "(") + std::to_string(1000 + i) + ", 'word" + static_cast<char>('a' + i % 26)
                + std::to_string(i) + "', 1, -1, 0)";
        ASSERT_EQ(sqlite3_exec(raw.get(), insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw.get(), "update FileProp set Value = 1 where Id = 0", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    // Checked through a connection with the real collation: the index must be out of order now, or
    // the rebuild below would have nothing to repair.
    EXPECT_NE(LibraryDatabase(LibraryPath()).Text("pragma integrity_check"), "ok");

    // The third argument gives the permission to rebuild; without it the same state is refused, as
    // the test before this one shows.
    ASSERT_EQ(OpenStore(folder, &store, true), S_OK);
    store.reset();
    LibraryDatabase db(LibraryPath());
    EXPECT_EQ(db.Text("pragma integrity_check"), "ok");
    EXPECT_EQ(db.Integer("select Value from FileProp where Id = 0"), 2);
    // All 25 indexes listed in the first test are still there, so the rebuild has not dropped one
    // for good.
    EXPECT_EQ(db.Integer("select count(*) from sqlite_master where type = 'index' and sql is not null"), 25);
}

TEST_F(SchemaTest, AnUnknownStateEndsReady)
{
    OpenNew();
    store.reset();
    // 7 is a state that the other tests do not use. The open needs no rebuild permission for it,
    // sets the state to 2 and must not add a second root.
    ASSERT_EQ(LibraryDatabase(LibraryPath()).Exec("update FileProp set Value = 7 where Id = 0"), SQLITE_OK);
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    store.reset();
    LibraryDatabase db(LibraryPath());
    EXPECT_EQ(db.Integer("select Value from FileProp where Id = 0"), 2);
    EXPECT_EQ(db.Integer("select count(*) from Edge where ParentId = -1"), 1);
}

TEST_F(SchemaTest, AFileOfRandomBytesFailsAndStaysUnchanged)
{
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(42);
    std::vector<unsigned char> bytes(8192);
    for (auto& byte : bytes)
        byte = static_cast<unsigned char>(random());
    WriteBytes(LibraryPath(), bytes);
    const auto names = folder.List();

    EXPECT_EQ(OpenStore(folder, &store), E_FAIL);
    // The refused file must not be overwritten by a new library, and the list of names shows that
    // nothing was put beside it either.
    EXPECT_EQ(ReadBytes(LibraryPath()), bytes);
    EXPECT_EQ(folder.List(), names);
}

TEST_F(SchemaTest, ASecondOpenOfAReadyFileCreatesNothing)
{
    OpenNew();
    // A copy and not a reference, because the store that owns the ids is destroyed on the next
    // line.
    const WellKnownIds first = store->GetWellKnownIds();
    store.reset();
    // Any id handed out and saved by the second open would raise one of these numbers.
    const auto counters = LibraryDatabase(LibraryPath()).Integers("select Value from FileProp order by Id");
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    const WellKnownIds& second = store->GetWellKnownIds();
    EXPECT_TRUE(std::equal(std::begin(first.names), std::end(first.names), std::begin(second.names)));
    EXPECT_TRUE(std::equal(std::begin(first.classes), std::end(first.classes), std::begin(second.classes)));
    store.reset();
    // Read after the store is closed, so counters written at closing are covered too.
    EXPECT_EQ(LibraryDatabase(LibraryPath()).Integers("select Value from FileProp order by Id"), counters);
}

}
