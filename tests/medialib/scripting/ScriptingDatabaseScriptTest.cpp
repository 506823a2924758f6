/*
 * Runs a script against a real library database, so that calls travel through the script engine
 * instead of coming straight from C++. The script creates, browses, searches, renames, shares and
 * destroys a track, then rolls another one back, logging what it sees on the way. The C++ side
 * offers the database under the name the script uses, calls its entry function and compares the
 * joined log with one string. Once the engine is gone, it checks that no reference is left behind.
 */
#include "medialib/scripting/LumaroDatabase.h"

#include "medialib/store/LookupTestHelpers.h"
#include "platform/script/ScriptTestHelpers.h"

#include <gtest/gtest.h>

namespace {

// An id of "-1" stands for no object, hence the first log entry. The last entry tests an error
// number: script numbers are doubles, so 0x80070057 is 2147942487, and taking off 0x100000000
// gives -2147024809, which is E_INVALIDARG as a signed 32-bit value.
constexpr const wchar_t* kScript = LR"(
function TitleOf(o) {
    for (var i = 0; i < o.GetElementCount(); ++i)
        if (o.GetElement(i).name == "dc:title") return o.GetElement(i).text;
    return null;
}
function Titles(result) {
    var titles = [];
    for (var e = new Enumerator(result); !e.atEnd(); e.moveNext()) titles.push(TitleOf(e.item()));
    return titles.sort().join(",");
}
function Create(folderId, text) {
    var obj = database.NewObject();
    obj.Class = "object.item.audioItem.musicTrack";
    var title = database.NewElement();
    title.name = "dc:title";
    title.text = text;
    obj.AddElement(title);
    return database.CreateObject(folderId, obj);
}
function TitleElement(text) {
    var element = database.NewElement();
    element.name = "dc:title";
    element.text = text;
    return element;
}
function Run(folderId) {
    var log = [];
    var id = Create(folderId, "Scripted");
    log.push(id != "-1");
    var meta = database.BrowseObjects(id, false, "*", "", 0, 0);
    log.push(meta.Count + " " + TitleOf(meta.Item(0)));
    log.push(Titles(database.BrowseObjects(folderId, true, "*", "", 0, 0)));
    var below = database.SearchObjects(folderId, "*", "*", "", 0, 0);
    log.push(below.Count + "/" + below.total + " " + Titles(below));
    var current = database.NewElementList();
    current.AddElement(TitleElement("Scripted"));
    var renamed = database.NewElementList();
    renamed.AddElement(TitleElement("Renamed"));
    database.UpdateObject(id, false, current, renamed, 1);
    log.push(Titles(database.SearchObjects(folderId, 'dc:title = "Renamed"', "*", "", 0, 0)));
    database.ShareObject(id, true);
    log.push(database.IsObjectShared(id));
    database.ShareObject(id, false);
    log.push(database.IsObjectShared(id));
    database.DestroyObject(id);
    log.push(database.SearchObjects(folderId, "*", "*", "", 0, 0).Count);
    database.BeginTran();
    Create(folderId, "Rolled back");
    database.RollbackTran();
    log.push(database.SearchObjects(folderId, "*", "*", "", 0, 0).Count);
    try { database.CreateObject("abc", database.NewObject()); } catch (e) { log.push(e.number == 0x80070057 - 0x100000000); }
    return log.join(";");
}
)";

class ScriptingDatabaseScriptTest : public lookup_test::LibraryTest {};

TEST_F(ScriptingDatabaseScriptTest, AScriptWorksOnTheLibrary)
{
    std::int64_t folderId = Folder(allMedia, PathOf("music"));
    ComPtr<ILumaroDatabase> database;
    ASSERT_EQ(LumaroDatabase::Open(L"", store.get(), &database), S_OK);
    const std::string rows = Counts();
    {
        // The inner block ends the fixture's life before the reference count below is taken.
        ScriptFixture script;
        script.site->items[L"database"] = ComPtr<IUnknown>(database.Get());
        ASSERT_EQ(script.engine->AddNamedItem(L"database", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE), S_OK);
        ASSERT_EQ(script.Parse(kScript), S_OK);
        ASSERT_EQ(script.Start(), S_OK);
        Variant result;
        // The id goes in as text, the form in which the database methods take ids.
        ASSERT_EQ(script.CallGlobal(L"Run", {Variant(std::to_wstring(folderId))}, &result), S_OK);
        // Ten log entries; the two zeros are the counts after the destroy and after the rollback.
        EXPECT_EQ(BstrView(result.bstrVal), L"true;1 Scripted;Scripted;1/1 Scripted;Renamed;true;false;0;0;true");
        EXPECT_TRUE(script.site->errors.empty());
    }
    EXPECT_EQ(ReferenceCount(database.Get()), 1u) << "the engine released the database";
}

} // namespace
