/*
 * Builds objects and properties for tests by inserting rows directly, while ids, names, values and
 * classes are taken from the store. Each store step that writes runs in its own committed
 * transaction, and the inserts then go through a second connection to the same file. Trees are
 * built from the root down, because an object's ancestor rows are copied from those of its parent.
 */
#include "medialib/store/RowBuilderHelpers.h"

#include "common/sqlite/TransactionGuard.h"

#include <gtest/gtest.h>

namespace store_test {

namespace {

// Runs one store step in a transaction of its own, as every writing step must.
template <typename Step>
void InTransaction(MediaStore& store, Step step)
{
    // Failures are recorded with EXPECT, so a failed step does not stop the commit or the test.
    TransactionGuard guard(&store);
    EXPECT_EQ(guard.Begin(), S_OK);
    EXPECT_TRUE(SUCCEEDED(step()));
    EXPECT_EQ(guard.Commit(), S_OK);
}

std::string Sql(std::int64_t value)
{
    return std::to_string(value);
}

}

RowBuilder::RowBuilder(MediaStore& store, const std::string& databaseFile) : store(store), database(databaseFile)
{
    EXPECT_TRUE(database.IsOpen());
}

std::int64_t RowBuilder::NewId()
{
    std::int64_t id = -1;
    InTransaction(store, [&] { return store.AllocateId(IdCounter::Object, &id); });
    return id;
}

std::int64_t RowBuilder::NameId(std::wstring_view name)
{
    std::int64_t id = -1;
    // An unknown name is a success that leaves the id at -1, so the id decides whether the name
    // must be created.
    EXPECT_TRUE(SUCCEEDED(store.FindNameId(name, &id)));
    if (id != -1)
        return id;
    // The part before the colon selects the namespace: "upnp:genre" looks up "upnp", while
    // "container" has no colon and looks up the empty prefix.
    const size_t colon = name.find(L':');
    std::int64_t uriId = -1;
    EXPECT_TRUE(
        SUCCEEDED(store.FindUriIdByPrefix(colon == std::wstring_view::npos ? L"" : name.substr(0, colon), &uriId)));
    InTransaction(store, [&] { return store.GetOrCreateName(true, name, uriId, &id); });
    return id;
}

// Must be called outside InTransaction: the insert uses the second connection, and SQLite lets one
// connection write at a time.
void RowBuilder::InsertEdge(std::int64_t id, std::int64_t parentId, std::int64_t nameId, std::int64_t valueId,
                            std::int64_t flags, std::int64_t sharingMode)
{
    EXPECT_EQ(database.Exec("insert into Edge (Id, ParentId, NameId, ValueId, UpdateId, Flags, SharingMode) values ("
                            + Sql(id) + ", " + Sql(parentId) + ", " + Sql(nameId) + ", " + Sql(valueId) + ", 0, "
                            + Sql(flags) + ", " + Sql(sharingMode) + ")"),
              SQLITE_OK);
}

std::int64_t RowBuilder::Object(std::int64_t parentId, std::wstring_view className, int sharingMode)
{
    const bool container = className.starts_with(L"object.container");
    std::int64_t classId = -1;
    InTransaction(store, [&] { return store.FindClassByFullName(true, className, &classId); });
    const std::int64_t id = NewId();
    InsertEdge(id, parentId, NameId(container ? L"container" : L"item"), -1, 0, sharingMode);
    InTransaction(store, [&] { return store.SetEdgeClass(id, classId, container); });
    // The parent comes first and its own ancestors follow. Below a folder 5 that lies under the
    // root, the new object gets the rows 5 and 0.
    EXPECT_EQ(database.Exec("insert into Ancestor (Id, AncestorId) values (" + Sql(id) + ", " + Sql(parentId) + ")"),
              SQLITE_OK);
    EXPECT_EQ(database.Exec("insert into Ancestor (Id, AncestorId) select " + Sql(id)
                            + ", AncestorId from Ancestor where Id = " + Sql(parentId)),
              SQLITE_OK);
    return id;
}

std::int64_t RowBuilder::Property(std::int64_t objectId, std::wstring_view name, std::wstring_view text, int flags)
{
    const std::int64_t nameId = NameId(name);
    std::int64_t valueId = -1;
    InTransaction(store, [&] { return store.GetOrCreateValue(true, nameId, -1, text, &valueId); });
    const std::int64_t elementId = NewId();
    InsertEdge(elementId, objectId, nameId, -1, flags, 0);
    // The element itself holds no value (-1); its text is a row of its own below it, with -1 as
    // the name id.
    InsertEdge(NewId(), elementId, -1, valueId, 0, 0);
    // The rows bypass the store, so the value's holder count is raised here. The delete trigger
    // takes one off for each row that holds the value, and the count would otherwise end too low.
    EXPECT_EQ(database.Exec("update Value set cRef = cRef + 1 where Id = " + Sql(valueId)), SQLITE_OK);
    return elementId;
}

std::int64_t RowBuilder::TextValueOf(std::int64_t elementId)
{
    // Attributes are also rows below the element, but under their own name ids, so -1 picks out
    // the text.
    return database.Integer("select ValueId from Edge where NameId = -1 and ParentId = " + Sql(elementId));
}

std::int64_t RowBuilder::SharingMode(std::int64_t objectId)
{
    return database.Integer("select SharingMode from Edge where Id = " + Sql(objectId));
}

}
