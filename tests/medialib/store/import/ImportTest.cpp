// DIDL-Lite import into the store: objects from text and replayed from MediaObjects,
// the rows they become, and the documents that are refused without a trace.
#include "common/sqlite/TransactionGuard.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/UpdateTracker.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/text/Utf.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace import_test;
using namespace store_test;

namespace {

// Each test gets a fresh store in a temporary folder plus db, a second handle that reads the same
// library file with plain SQL. Checks therefore look at the rows themselves and not at what the
// store reports. The members are public because the check lambdas reach them through an
// ImportTest&, which protected access would refuse even inside the derived ImportCases.
class ImportTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so the tests may rely on store, db,
        // allMedia and folderId being valid.
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        db = std::make_unique<LibraryDatabase>(folder.File("MediaLibrary.db"));
        ASSERT_TRUE(db->IsOpen());
        allMedia = store->GetPredefinedContainerId(PredefinedAllMedia);
        ASSERT_NE(allMedia, -1);
        // The working folder sits directly below "All Media", which gives the objects imported
        // into it a known ancestor chain: folderId, allMedia, 0.
        ASSERT_EQ(store->ImportDidl(allMedia, Didl(L"<container><dc:title>Folder</dc:title></container>").c_str(),
                                    nullptr, &folderId),
                  S_OK);
    }

    // Imports from text only; the null argument is the object that would be replayed instead. The
    // id means something only after S_OK, since a refused import leaves it as it was.
    HRESULT Import(std::int64_t parent, const std::wstring& didl, std::int64_t* id)
    {
        return store->ImportDidl(parent, didl.c_str(), nullptr, id);
    }
    std::string ClassOf(std::int64_t id)
    {
        // An object's class is not a column of its Edge row: EdgeClass links the object's id to a
        // Class row that holds the full name.
        return db->Text("select c.FullName from EdgeClass as ec, Class as c where ec.Id = " + Id(id)
                        + " and c.Id = ec.ClassId");
    }
    // The text of the object's first property of that name.
    std::string PropertyText(std::int64_t id, const std::string& name)
    {
        // A property takes two levels of Edge rows. The first is a child of the object and names
        // the property through NameId; its text is a child of that row, marked by NameId -1, and
        // points to the Value row with the string.
        return db->Text("select v.Value from Edge as ep, Name as n, Edge as ev, Value as v where ep.ParentId = "
                        + Id(id) + " and n.Id = ep.NameId and n.Name = '" + name
                        + "' and ev.ParentId = ep.Id and ev.NameId = -1 and v.Id = ev.ValueId order by ep.Id");
    }
    std::int64_t PropertyFlags(std::int64_t id, const std::string& name)
    {
        // Flags are read from the property's own row, not from its text row. The order by Id picks
        // the first in document order when a name occurs more than once.
        return db->Integer("select ep.Flags from Edge as ep, Name as n where ep.ParentId = " + Id(id)
                           + " and n.Id = ep.NameId and n.Name = '" + name + "' order by ep.Id");
    }
    std::int64_t UpdateIdOf(std::int64_t id) { return db->Integer("select UpdateId from Edge where Id = " + Id(id)); }
    DWORD ChangeCounter()
    {
        DWORD counter = 0;
        // EXPECT_EQ is needed because the ASSERT macros return without a value and cannot stand in
        // a function that returns one. If the access fails, the counter stays 0.
        EXPECT_EQ(store->AccessSharedBlock([&](SharedBlock& block) { counter = block.changeCounter; }), S_OK);
        return counter;
    }

    // Declared first so that it is destroyed last: members go in reverse order, so db and store
    // are gone before the folder that holds their file.
    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    std::unique_ptr<LibraryDatabase> db;
    std::int64_t allMedia = -1;
    std::int64_t folderId = -1;
};

// One object in two forms with one check for both, so a difference between parsing text and
// replaying a MediaObject shows up as a failure of the same expectations.
struct ImportCase {
    const char* what;
    // One object element.
    std::wstring text;
    // The same object; null when it cannot be replayed.
    std::function<std::unique_ptr<MediaObject>()> object;
    // The last argument tells which form was imported, for the few results that must differ: flags
    // can be set on a MediaObject, while the text of that case has none.
    std::function<void(ImportTest& test, std::int64_t id, bool replayed)> check;
};

class ImportCases : public ImportTest {
protected:
    void Run(const ImportCase& c, bool replayed);
    std::vector<ImportCase> Cases();
};

// Fatal assertions return from this method only, so one failing case does not keep the loop in
// TextAndReplay from running the rest.
void ImportCases::Run(const ImportCase& c, bool replayed)
{
    SCOPED_TRACE(testing::Message() << c.what << (replayed ? " (replayed)" : " (text)"));
    std::int64_t id = -1;
    if (replayed) {
        // The import gets a bare pointer, so the object is held here until the call is over.
        const auto object = c.object();
        ASSERT_EQ(store->ImportDidl(folderId, nullptr, object.get(), &id), S_OK);
    } else {
        ASSERT_EQ(Import(folderId, Didl(c.text), &id), S_OK);
    }
    // The folder was imported earlier and ids grow, so a new object must lie above it. This also
    // catches an id that was never set and is still -1.
    ASSERT_GT(id, folderId);
    c.check(*this, id, replayed);
}

std::vector<ImportCase> ImportCases::Cases()
{
    // The cases share one store and one folder, so rows of earlier cases are still there. A check
    // must start from the id it is given; queries with "Id >= id" work because the check runs
    // before anything newer is imported.
    return {
        {"an item without a class", L"<item><dc:title>A</dc:title></item>", [] { return MakeObject(false, L"", {}); },
         [](ImportTest& t, std::int64_t id, bool) { EXPECT_EQ(t.ClassOf(id), "object.item"); }},
        {"a container without a class", L"<container><dc:title>A</dc:title></container>",
         [] { return MakeObject(true, L"", {}); },
         [](ImportTest& t, std::int64_t id, bool) { EXPECT_EQ(t.ClassOf(id), "object.container"); }},
        {"a title in blanks and line breaks",
         L"<item><dc:title> \r\n\t Song  \n</dc:title>"
         L"<upnp:class>\n object.item.audioItem.musicTrack </upnp:class></item>",
         [] {
             // The object is given the same surrounding blanks as the text, so trimming is
             // expected for both forms, in the title as well as in the class.
             std::vector<std::unique_ptr<MediaElement>> elements;
             elements.push_back(MakeElement(L"dc:title", L" \r\n\t Song  \n"));
             return MakeObject(false, L"\n object.item.audioItem.musicTrack ", std::move(elements));
         },
         [](ImportTest& t, std::int64_t id, bool) {
             EXPECT_EQ(t.PropertyText(id, "dc:title"), "Song");
             EXPECT_EQ(t.ClassOf(id), "object.item.audioItem.musicTrack");
         }},
        {"desc markup",
         L"<item><desc id=\"d\" nameSpace=\"urn:x\"><x:a xmlns:x=\"urn:x\" k=\"1 &amp; &quot;2&quot;\">a &lt; b</x:a>"
         L"<y/></desc></item>",
         [] {
             std::vector<std::unique_ptr<MediaElement>> elements;
             // This markup already has the form that the text version is stored in: no xmlns
             // declaration, and the empty element written as a pair. Both forms can then share one
             // expected string.
             elements.push_back(MakeElement(L"desc", L"<x:a k=\"1 &amp; &quot;2&quot;\">a &lt; b</x:a><y></y>",
                                            {{L"id", L"d"}, {L"nameSpace", L"urn:x"}}));
             return MakeObject(false, L"", std::move(elements));
         },
         [](ImportTest& t, std::int64_t id, bool) {
             // The content of desc is stored as markup in one text value. Compared with the source
             // text, the xmlns:x declaration is gone and <y/> has become <y></y>, while the
             // escapes for ampersand, quote and less-than remain.
             EXPECT_EQ(t.PropertyText(id, "desc"), "<x:a k=\"1 &amp; &quot;2&quot;\">a &lt; b</x:a><y></y>");
             const std::string desc = Id(t.db->Integer("select ep.Id from Edge as ep, Name as n where ep.ParentId = "
                                                       + Id(id) + " and n.Id = ep.NameId and n.Name = 'desc'"));
             // The attributes of desc are rows below the desc row, in document order, and not part
             // of the stored markup.
             EXPECT_EQ(t.db->Texts("select n.Name || '=' || v.Value from Edge as ea, Name as n, Value as v "
                                   "where ea.ParentId = "
                                   + desc
                                   + " and n.Id = ea.NameId and v.Id = ea.ValueId "
                                     "order by ea.Id"),
                       (std::vector<std::string>{"id=d", "nameSpace=urn:x"}));
         }},
        {"flagged and locked elements", L"<item><dc:title>Locked</dc:title><res>/m/picture.jpg</res></item>",
         [] {
             std::vector<std::unique_ptr<MediaElement>> elements;
             elements.push_back(MakeElement(L"dc:title", L"Locked", {}, 1));
             elements.push_back(MakeElement(L"res", L"/m/picture.jpg", {}, 16));
             auto object = MakeObject(false, L"", std::move(elements));
             // The object itself gets a value different from the 1 and 16 of its elements, so
             // flags written to the wrong row would be noticed.
             static_cast<MediaElement&>(*object).flags = 5;
             return object;
         },
         [](ImportTest& t, std::int64_t id, bool replayed) {
             // A replay keeps each number as it was given, while the same item read from text gets
             // 0 everywhere.
             EXPECT_EQ(t.PropertyFlags(id, "dc:title"), replayed ? 1 : 0);
             EXPECT_EQ(t.PropertyFlags(id, "res"), replayed ? 16 : 0);
             EXPECT_EQ(t.db->Integer("select Flags from Edge where Id = " + Id(id)), replayed ? 5 : 0);
             // Attribute and text rows never carry flags.
             EXPECT_EQ(t.db->Integer("select count(*) from Edge as ep, Edge as ec where ep.ParentId = " + Id(id)
                                     + " and ec.ParentId = ep.Id and not ec.Flags = 0"),
                       0);
         }},
        {"a prefix declared on its own element",
         L"<item><res xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\" dlna:profileID=\"MP3\" "
         L"protocolInfo=\"http-get:*:audio/mpeg:*\">/m/x.mp3</res></item>",
         nullptr,
         [](ImportTest& t, std::int64_t id, bool) {
             // The join through UriId shows which namespace each attribute name was stored under:
             // the prefixed one under the URI declared on its own element, the unprefixed
             // protocolInfo under the DIDL-Lite URI.
             EXPECT_EQ(t.db->Texts("select n.Name || '=' || v.Value || ' ' || u.Uri from Edge as ep, Edge as ea, "
                                   "Name as n, Value as v, Uri as u where ep.ParentId = "
                                   + Id(id)
                                   + " and ea.ParentId = ep.Id and n.Id = ea.NameId and v.Id = ea.ValueId "
                                     "and u.Id = n.UriId order by ea.Id"),
                       (std::vector<std::string>{
                           "dlna:profileID=MP3 urn:schemas-dlna-org:metadata-1-0/",
                           "protocolInfo=http-get:*:audio/mpeg:* urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/"}));
         }},
        {"ancestors and row order",
         L"<item id=\"ignored\" parentID=\"7\" restricted=\"1\" extra=\"e\"><dc:title>T</dc:title>"
         L"<res protocolInfo=\"p\" size=\"5\">/m/o.mp3</res></item>",
         [] {
             std::vector<std::unique_ptr<MediaElement>> elements;
             elements.push_back(MakeElement(L"dc:title", L"T"));
             elements.push_back(MakeElement(L"res", L"/m/o.mp3", {{L"protocolInfo", L"p"}, {L"size", L"5"}}));
             auto object = MakeObject(false, L"", std::move(elements));
             object->SetAttribute(L"extra", L"e");
             // An id and a parent named by the object are set to show that they have no effect:
             // the store gives its own id, and the parent passed to the import counts.
             object->objectId.SetText(L"ignored");
             object->parentId.SetText(L"7");
             return object;
         },
         [](ImportTest& t, std::int64_t id, bool) {
             // Ancestor holds one row for each level above the object. In order of insertion they
             // run from the nearest container up to the root, 0.
             EXPECT_EQ(t.db->Integers("select AncestorId from Ancestor where Id = " + Id(id) + " order by rowid"),
                       (std::vector<std::int64_t>{t.folderId, t.allMedia, 0}));
             // Ids in document order: object, its attribute, title, title text, res, its
             // two attributes, res text.
             const std::vector<std::int64_t> parents = {t.folderId, id, id, id + 2, id, id + 4, id + 4, id + 4};
             EXPECT_EQ(t.db->Integers("select ParentId from Edge where Id >= " + Id(id) + " order by Id"), parents);
             EXPECT_EQ(t.db->Integer("select ParentId from Edge where Id = " + Id(id)), t.folderId);
             // Only "extra" becomes a row. The id, parentID and restricted attributes of the text
             // form leave none.
             EXPECT_EQ(t.db->Texts("select v.Value from Edge as ea, Value as v where ea.ParentId = " + Id(id)
                                   + " and v.Id = ea.ValueId"),
                       (std::vector<std::string>{"e"}));
         }},
        {"one value twice", L"<item><upnp:genre>Rock</upnp:genre><upnp:genre>Rock</upnp:genre></item>",
         [] {
             std::vector<std::unique_ptr<MediaElement>> elements;
             elements.push_back(MakeElement(L"upnp:genre", L"Rock"));
             elements.push_back(MakeElement(L"upnp:genre", L"Rock"));
             return MakeObject(false, L"", std::move(elements));
         },
         [](ImportTest& t, std::int64_t id, bool) {
             // Equal texts of one property share a Value row, and cRef counts the Edge rows that
             // point to it. The query is limited to the genre's PropId so that "Rock" under
             // another property would not be counted.
             const std::string rock = "select cRef from Value where Value = 'Rock' and PropId = "
                 + Id(t.store->GetWellKnownIds()[WellKnownName::Genre]);
             EXPECT_EQ(t.db->Integer(rock), 2);
             TransactionGuard guard(t.store.get());
             ASSERT_EQ(guard.Begin(), S_OK);
             // Removing the object has to give back both references. The count is then 0 again,
             // which also lets the replayed run of this case start over and expect 2.
             ASSERT_EQ(t.store->RemoveObjectRows(id), S_OK);
             ASSERT_EQ(guard.Commit(), S_OK);
             EXPECT_EQ(t.db->Integer(rock), 0);
             // The query starts at the object's id, so it also covers attribute, property and text
             // rows that would be left behind without their object.
             EXPECT_EQ(t.db->Integer("select count(*) from Edge where Id >= " + Id(id)), 0);
         }},
    };
}

TEST_F(ImportCases, TextAndReplay)
{
    for (const ImportCase& c : Cases()) {
        Run(c, false);
        // An empty function marks a case that exists only as text.
        if (c.object)
            Run(c, true);
    }
}

TEST_F(ImportTest, RaisesTheParentsUpdateIdAndTheChangeCounter)
{
    const std::int64_t bookmarks = store->GetPredefinedContainerId(PredefinedBookmarks);
    for (const std::int64_t parent : {folderId, bookmarks}) {
        SCOPED_TRACE(parent);
        // The tracker is made anew for each parent and before its import, so the list of changes
        // holds this import alone and neither the set-up nor the previous round.
        std::unique_ptr<UpdateTracker> tracker;
        ASSERT_EQ(store->CreateUpdateTracker(&tracker), S_OK);
        const std::int64_t before = UpdateIdOf(parent);
        const DWORD counter = ChangeCounter();
        std::int64_t id = -1;
        ASSERT_EQ(Import(parent, Didl(L"<item><dc:title>New</dc:title></item>"), &id), S_OK);
        // "Bookmarks" publishes without storing.
        EXPECT_EQ(UpdateIdOf(parent), parent == bookmarks ? before : before + 1);
        // One import moves the counter by exactly one, however many rows it writes.
        EXPECT_EQ(ChangeCounter(), counter + 1);
        ASSERT_EQ(tracker->CollectChanges(), S_OK);
        std::vector<ContainerUpdate> changes;
        ASSERT_EQ(tracker->TakeChanges(&changes), S_OK);
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].containerId, parent);
        // The published id is one higher for both parents. For "Bookmarks" it thus differs from
        // the UpdateId column, which was just seen to keep its old value.
        EXPECT_EQ(changes[0].updateId, static_cast<DWORD>(before + 1));
    }
}

TEST_F(ImportTest, PathsAreIndexedExactly)
{
    std::int64_t upper = -1;
    std::int64_t lower = -1;
    ASSERT_EQ(Import(folderId, Didl(L"<item><res>/m/A.mp3</res><upnp:albumArtURI>/m/art.jpg</upnp:albumArtURI></item>"),
                     &upper),
              S_OK);
    ASSERT_EQ(Import(folderId, Didl(L"<item><res>/m/a.mp3</res></item>"), &lower), S_OK);
    EXPECT_NE(upper, lower);
    // The first two paths differ only in the case of one letter and must lead to different owners.
    // The third shows that album art is indexed as well as res.
    for (const auto& [path, owner] : {std::pair{L"/m/A.mp3", upper}, {L"/m/a.mp3", lower}, {L"/m/art.jpg", upper}}) {
        SCOPED_TRACE(WideToUtf8(path));
        std::vector<std::int64_t> values;
        ASSERT_EQ(store->FindSubPath(-1, path, &values), S_OK);
        ASSERT_EQ(values.size(), 1u);
        // Goes from the value found to the text row that holds it, then to the property row, whose
        // parent is the object.
        EXPECT_EQ(db->Integer("select ep.ParentId from Edge as ev, Edge as ep where ev.ValueId = " + Id(values[0])
                              + " and ep.Id = ev.ParentId"),
                  owner);
    }
}

TEST_F(ImportTest, NewObjectsQueueTheirPictures)
{
    // A new container is queued itself; a picture item queues its storage folder.
    std::int64_t container = -1;
    std::int64_t picture = -1;
    ASSERT_EQ(Import(folderId, Didl(L"<container><dc:title>Sub</dc:title></container>"), &container), S_OK);
    // From here folderId names the new storage folder instead of the one made in SetUp, because
    // the picture needs a parent of that class.
    ASSERT_EQ(store->ImportDidl(allMedia,
                                Didl(L"<container><dc:title>Pictures</dc:title><upnp:class>"
                                     L"object.container.storageFolder</upnp:class></container>")
                                    .c_str(),
                                nullptr, &folderId),
              S_OK);
    // The containers imported so far have queued themselves. Emptying the table leaves only what
    // the next imports add.
    ASSERT_EQ(db->Exec("delete from ThumbDirty"), 0);
    ASSERT_EQ(Import(folderId,
                     Didl(L"<item><upnp:class>object.item.imageItem.photo</upnp:class>"
                          L"<res>/p/1.jpg</res></item>"),
                     &picture),
              S_OK);
    // Only the folder is listed; the picture's own id is not queued.
    EXPECT_EQ(db->Integers("select Id from ThumbDirty"), std::vector<std::int64_t>{folderId});
    ASSERT_EQ(Import(folderId, Didl(L"<container><dc:title>Inner</dc:title></container>"), &container), S_OK);
    // The folder is still waiting from the picture import and appears once. It comes first because
    // the new container has the higher id.
    EXPECT_EQ(db->Integers("select Id from ThumbDirty order by Id"), (std::vector<std::int64_t>{folderId, container}));
}

// Builds a DOCTYPE in which each entity refers ten times to the one below: l1 is 10 times "lol",
// l2 is 100 times, and l9 would be a billion times, about 3 GB from a very short text. The caller
// adds the root element that uses l9.
std::string BillionLaughs()
{
    std::string document = "<!DOCTYPE DIDL-Lite [<!ENTITY l0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        document += "<!ENTITY l" + std::to_string(level) + " \"";
        for (int i = 0; i < 10; ++i)
            document += "&l" + std::to_string(level - 1) + ";";
        document += "\">";
    }
    return document + "]>";
}

TEST_F(ImportTest, RefusedDocumentsLeaveNoTrace)
{
    std::int64_t item = -1;
    ASSERT_EQ(Import(folderId, Didl(L"<item><dc:title>An item</dc:title></item>"), &item), S_OK);
    const std::string secretFile = folder.File("secret.txt");
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before a document refers to it.
    std::ofstream(secretFile) << "TOPSECRET";
    const std::wstring secretUrl = Utf8ToWide("file://" + secretFile);

    // Text is used unless an object maker is given. The two switches choose the parent: the item
    // made above, an id that does not exist, or by default the folder.
    struct Case {
        const char* what;
        std::wstring text;
        std::function<std::unique_ptr<MediaObject>()> object;
        HRESULT expected;
        bool toItem = false;
        bool toMissing = false;
    };
    const auto unknownPrefix = [] {
        std::vector<std::unique_ptr<MediaElement>> elements;
        elements.push_back(MakeElement(L"zz:title", L"x"));
        return MakeObject(false, L"", std::move(elements));
    };
    const auto unknownAttributePrefix = [] {
        std::vector<std::unique_ptr<MediaElement>> elements;
        elements.push_back(MakeElement(L"dc:title", L"x", {{L"zz:lang", L"en"}}));
        return MakeObject(false, L"", std::move(elements));
    };
    // A valid title comes before the broken desc, so the comparison afterwards also shows that
    // nothing of the title stayed.
    const auto badDesc = [] {
        std::vector<std::unique_ptr<MediaElement>> elements;
        elements.push_back(MakeElement(L"dc:title", L"x"));
        elements.push_back(MakeElement(L"desc", L"<a>unclosed"));
        return MakeObject(false, L"", std::move(elements));
    };
    // Several cases carry a valid title or res ahead of the fault. A refusal must undo these too,
    // and not merely stop at the point where the fault is found.
    const Case cases[] = {
        {"root DIDL", L"<DIDL><item><dc:title>x</dc:title></item></DIDL>", nullptr, E_INVALIDARG},
        {"a property as object", Didl(L"<dc:title>x</dc:title>"), nullptr, E_INVALIDARG},
        {"parent is an item", Didl(L"<item><dc:title>x</dc:title></item>"), nullptr, STORE_E_NO_SUCH_CONTAINER, true},
        {"parent is missing", Didl(L"<item><dc:title>x</dc:title></item>"), nullptr, STORE_E_NO_SUCH_CONTAINER, false,
         true},
        {"undeclared element prefix", Didl(L"<item><dc:title>x</dc:title><zz:title>x</zz:title></item>"), nullptr,
         STORE_E_UNDECLARED_PREFIX},
        {"undeclared attribute prefix", Didl(L"<item><dc:title zz:lang=\"en\">x</dc:title></item>"), nullptr,
         STORE_E_UNDECLARED_PREFIX},
        {"undeclared object prefix", L"<DIDL-Lite><zz:item/></DIDL-Lite>", nullptr, E_INVALIDARG},
        {"unknown prefix replayed", L"", unknownPrefix, STORE_E_UNDECLARED_PREFIX},
        {"unknown attribute prefix replayed", L"", unknownAttributePrefix, STORE_E_UNDECLARED_PREFIX},
        {"malformed desc replayed", L"", badDesc, E_FAIL},
        {"two objects",
         Didl(L"<item><dc:title>1</dc:title><res>/m/1.mp3</res></item><item><dc:title>2</dc:title></item>"), nullptr,
         E_INVALIDARG},
        {"no object", Didl(L""), nullptr, E_INVALIDARG},
        {"xmlns:upnp bound to another URI",
         L"<DIDL-Lite xmlns:upnp=\"urn:example:other\"><item><upnp:genre>x</upnp:genre></item></DIDL-Lite>", nullptr,
         E_INVALIDARG},
        {"another default namespace", L"<DIDL-Lite xmlns=\"urn:example:other\"><item/></DIDL-Lite>", nullptr,
         E_INVALIDARG},
        {"a class without a parent", Didl(L"<item><upnp:class>foo</upnp:class><res>/m/c.mp3</res></item>"), nullptr,
         E_INVALIDARG},
        {"malformed XML", Didl(L"<item><dc:title>x</dc:title><res>/m/m.mp3</res>"), nullptr, E_FAIL},
        {"billion laughs", Utf8ToWide(BillionLaughs()) + Didl(L"<item><dc:title>&l9;</dc:title></item>"), nullptr,
         E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, so a trace left by one case is reported there and does not
        // make the following ones fail too.
        const std::string before = DumpLibrary(*db);
        const std::int64_t parent = c.toItem ? item : c.toMissing ? 987654 : folderId;
        // A value that the import would not produce, so any write to id on a refused import is
        // noticed.
        std::int64_t id = -5;
        const auto object = c.object ? c.object() : nullptr;
        const HRESULT hr = store->ImportDidl(parent, object ? nullptr : c.text.c_str(), object.get(), &id);
        // E_FAIL in the table means any failure code, because the exact code of a parse error is
        // not part of the expectation. The other codes must match exactly.
        if (c.expected == E_FAIL)
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        else
            EXPECT_EQ(hr, c.expected) << std::hex << hr;
        EXPECT_EQ(id, -5);
        EXPECT_EQ(DumpLibrary(*db), before);
        // A refusal must also end the import's own transaction, or the store would stay blocked
        // for the next caller.
        EXPECT_TRUE(store->CanBeginTransaction());
    }

    // An external entity is never read: the document fails or stores no secret.
    const std::wstring external = L"<!DOCTYPE DIDL-Lite [<!ENTITY xxe SYSTEM \"" + secretUrl + L"\">]>"
        + Didl(L"<item><dc:title>&xxe;</dc:title></item>");
    const std::string before = DumpLibrary(*db);
    std::int64_t id = -1;
    // Both outcomes are accepted. If the document is refused it must change nothing; if it is
    // stored, the search below makes sure that the file's content did not come in with it.
    if (FAILED(Import(folderId, external, &id))) {
        EXPECT_EQ(DumpLibrary(*db), before);
    }
    EXPECT_EQ(DumpLibrary(*db).find("TOPSECRET"), std::string::npos);
}

TEST_F(ImportTest, NamesOfARolledBackImportAreCreatedAgain)
{
    // Counts Edge rows whose NameId has no Name row. Text rows are left out because their -1
    // refers to no name.
    const std::string orphans = "select count(*) from Edge as e left join Name as n on n.Id = e.NameId "
                                "where not e.NameId = -1 and n.Id isnull";
    std::int64_t id = -1;
    // The first object's new name goes with the refused document...
    ASSERT_EQ(Import(folderId, Didl(L"<item><upnp:rating>5</upnp:rating></item><item/>"), &id), E_INVALIDARG);
    // If the store still remembered the id of the name that was undone, this import would succeed
    // but write a NameId without a Name row.
    ASSERT_EQ(Import(folderId, Didl(L"<item><upnp:rating>5</upnp:rating></item>"), &id), S_OK);
    // ... and with an outer transaction that rolls back.
    {
        // The import inside succeeds and returns S_OK, but its rows depend on the outer
        // transaction. The name must therefore be forgotten at the outer rollback, not only when
        // an import fails.
        TransactionGuard outer(store.get());
        ASSERT_EQ(outer.Begin(), S_OK);
        ASSERT_EQ(Import(folderId, Didl(L"<item><upnp:mood>calm</upnp:mood></item>"), &id), S_OK);
        ASSERT_EQ(outer.Rollback(), S_OK);
    }
    ASSERT_EQ(Import(folderId, Didl(L"<item><upnp:mood>calm</upnp:mood></item>"), &id), S_OK);
    EXPECT_EQ(db->Integer(orphans), 0);
    // Exactly one row for each name: created again after the rollback, and not twice.
    EXPECT_EQ(db->Integer("select count(*) from Name where Name in ('upnp:rating', 'upnp:mood')"), 2);
}

TEST_F(ImportTest, ImportsInsideOneTransactionKeepTheValueCountsAndThePathIndex)
{
    // Every value's count is the number of rows that hold it.
    const std::string miscounted = "select count(*) from Value as v where not v.cRef = "
                                   "(select count(*) from Edge as e where e.ValueId = v.Id)";
    // For number 1 this gives the title T1 and the path /m/album/1.mp3. Genre and art path are the
    // same for several tracks, so their values gather counts across imports.
    const auto track = [](int number, const wchar_t* genre) {
        const std::wstring n = std::to_wstring(number);
        return Didl(L"<item><dc:title>T" + n + L"</dc:title><upnp:genre>" + genre + L"</upnp:genre><res>/m/album/" + n
                    + L".mp3</res><upnp:albumArtURI>/m/album/folder.jpg</upnp:albumArtURI></item>");
    };
    std::int64_t id = -1;
    {
        // Track 0 is undone before the real run, so counts, values or path parts remembered from
        // it would distort the results below.
        TransactionGuard outer(store.get());
        ASSERT_EQ(outer.Begin(), S_OK);
        ASSERT_EQ(Import(folderId, track(0, L"Rock"), &id), S_OK);
        ASSERT_EQ(outer.Rollback(), S_OK);
    }
    std::vector<std::int64_t> ids;
    {
        TransactionGuard outer(store.get());
        ASSERT_EQ(outer.Begin(), S_OK);
        for (int number = 1; number <= 3; ++number) {
            ASSERT_EQ(Import(folderId, track(number, L"Rock"), &id), S_OK);
            ids.push_back(id);
        }
        // The collections inside the transaction see the rows written before them.
        ASSERT_EQ(store->CollectUnusedValues(), S_OK);
        ASSERT_EQ(store->CollectUnusedPathValues(), S_OK);
        // The collation finds "rock" equal to "Rock"; it is a value of its own.
        ASSERT_EQ(Import(folderId, track(4, L"rock"), &id), S_OK);
        ids.push_back(id);
        ASSERT_EQ(outer.Commit(), S_OK);
    }
    EXPECT_EQ(db->Integer(miscounted), 0);
    // Tracks 1 to 3 give 3 and track 4 gives 1. Without "collate binary" the column's own
    // collation would match both spellings.
    EXPECT_EQ(db->Integer("select cRef from Value where Value = 'Rock' collate binary"), 3);
    EXPECT_EQ(db->Integer("select cRef from Value where Value = 'rock' collate binary"), 1);
    EXPECT_EQ(db->Integer("select count(*) from Value where Value like 'T0'"), 0);
    for (int number = 1; number <= 4; ++number) {
        std::vector<std::int64_t> values;
        ASSERT_EQ(store->FindSubPath(-1, L"/m/album/" + std::to_wstring(number) + L".mp3", &values), S_OK);
        ASSERT_EQ(values.size(), 1u);
        // Track numbers start at 1 and the vector at 0, hence the minus one.
        EXPECT_EQ(db->Integer("select ep.ParentId from Edge as ev, Edge as ep where ev.ValueId = " + Id(values[0])
                              + " and ep.Id = ev.ParentId"),
                  ids[static_cast<size_t>(number - 1)]);
    }
    std::vector<std::int64_t> art;
    ASSERT_EQ(store->FindSubPath(-1, L"/m/album/folder.jpg", &art), S_OK);
    ASSERT_EQ(art.size(), 1u);
    // The art path is one value shared by the four committed tracks; the undone track 0 must not
    // raise it to 5.
    EXPECT_EQ(db->Integer("select cRef from Value where Id = " + Id(art[0])), 4);
    // The folder name is one entry in the path index, although every track has two paths that run
    // through it.
    EXPECT_EQ(db->Integer("select count(*) from SubPath where LongPath = 'album'"), 1);
}

TEST_F(ImportTest, ListingsFoundInsideOneTransactionFollowTheRowsThatChangeThem)
{
    const std::int64_t artist = store->GetWellKnownIds()[WellKnownName::Artist];
    // Asks whether the object lists the text as an artist. With exact set, upper and lower case
    // matter: for the stored "A", the text "a" is found only when exact is false.
    const auto lists = [&](std::int64_t id, const wchar_t* text, bool exact) {
        bool listed = false;
        EXPECT_EQ(store->ListsPropertyValue(id, artist, text, exact, &listed), S_OK);
        return listed;
    };
    const auto item = [](const wchar_t* name) {
        return Didl(L"<item><dc:title>T</dc:title><upnp:artist>" + std::wstring(name) + L"</upnp:artist></item>");
    };
    std::int64_t id = -1;
    {
        TransactionGuard outer(store.get());
        ASSERT_EQ(outer.Begin(), S_OK);
        ASSERT_EQ(Import(folderId, item(L"A"), &id), S_OK);
        // Asked twice: the second answer may come from what the first found.
        for (int ask = 0; ask < 2; ++ask) {
            EXPECT_TRUE(lists(id, L"A", true));
            EXPECT_TRUE(lists(id, L"a", false));
            EXPECT_FALSE(lists(id, L"a", true));
        }
        const auto current = MakeElement(L"upnp:artist", L"A", {});
        const auto replacement = MakeElement(L"upnp:artist", L"B", {});
        // The update takes two parallel arrays of bare pointers, so the elements above must live
        // until the call returns.
        MediaElement* currents[] = {current.get()};
        MediaElement* replacements[] = {replacement.get()};
        ASSERT_EQ(store->UpdateObject(&id, nullptr, true, false, currents, replacements, 1), S_OK);
        // The answer for "A" was true a moment ago in the same transaction. An answer kept from
        // then would be wrong here, and likewise after the removal below.
        EXPECT_FALSE(lists(id, L"A", true));
        EXPECT_TRUE(lists(id, L"B", true));
        ASSERT_EQ(store->RemoveObjectRows(id), S_OK);
        EXPECT_FALSE(lists(id, L"B", true));
        ASSERT_EQ(outer.Commit(), S_OK);
    }
    {
        TransactionGuard outer(store.get());
        ASSERT_EQ(outer.Begin(), S_OK);
        ASSERT_EQ(Import(folderId, item(L"C"), &id), S_OK);
        EXPECT_TRUE(lists(id, L"C", true));
        ASSERT_EQ(outer.Rollback(), S_OK);
    }
    // The id still names the object that the rollback removed. The question is put once outside a
    // transaction and once inside a new one, since neither may answer from what was found before
    // the rollback.
    EXPECT_FALSE(lists(id, L"C", true));
    TransactionGuard next(store.get());
    ASSERT_EQ(next.Begin(), S_OK);
    EXPECT_FALSE(lists(id, L"C", true));
}

TEST_F(ImportTest, ReplayedPrefixesComeFromTheStore)
{
    // Once a document declared "dlna", a replayed object may use it.
    std::int64_t id = -1;
    ASSERT_EQ(Import(folderId,
                     Didl(L"<item xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\">"
                          L"<res dlna:profileID=\"MP3\">/m/d.mp3</res></item>"),
                     &id),
              S_OK);
    std::vector<std::unique_ptr<MediaElement>> elements;
    // The object carries no declaration for "dlna", so the import has to find the prefix among
    // those already stored. "xml:lang" is added to see it dropped.
    elements.push_back(MakeElement(L"res", L"/m/e.mp3", {{L"dlna:profileID", L"JPEG_TN"}, {L"xml:lang", L"en"}}));
    const auto object = MakeObject(false, L"", std::move(elements));
    ASSERT_EQ(store->ImportDidl(folderId, nullptr, object.get(), &id), S_OK);
    // Attributes in the XML namespace are never stored.
    EXPECT_EQ(db->Texts("select n.Name from Edge as ep, Edge as ea, Name as n where ep.ParentId = " + Id(id)
                        + " and ea.ParentId = ep.Id and n.Id = ea.NameId"),
              std::vector<std::string>{"dlna:profileID"});
    // The replay uses the existing Uri row for the prefix and adds no second one.
    EXPECT_EQ(db->Integer("select count(*) from Uri where Prefix = 'dlna'"), 1);
}

}

namespace {

// Refuses every write, as a full disk or a client gone away does.
class FullStream final : public ComObject<ISequentialStream> {
public:
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    // The specific code matters: the test below expects the import to return this very value and
    // not a general failure.
    HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_MEDIUMFULL; }
};

TEST_F(ImportTest, TheNewObjectIsBrowsedBeforeTheCommit)
{
    const std::wstring didl = Didl(L"<item><dc:title>Browsed</dc:title><upnp:lmrrating>4</upnp:lmrrating>"
                                   L"<upnp:class>object.item.audioItem</upnp:class></item>");
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    std::unique_ptr<MediaObject> browsed;
    std::int64_t id = -1;
    // The last two arguments ask for the new object both as a MediaObject and as DIDL-Lite text in
    // the stream.
    ASSERT_EQ(store->ImportDidl(folderId, didl.c_str(), nullptr, &id, &browsed, stream.Get()), S_OK);
    ASSERT_NE(browsed, nullptr);
    EXPECT_EQ(browsed->objectId.id, id);
    EXPECT_EQ(browsed->elements.front()->value.GetText(), L"Browsed");
    // STATFLAG_NONAME leaves out the stream's name, which the caller would otherwise have to free.
    // Only the size is needed, to make the string large enough.
    STATSTG stat{};
    ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    std::string text(static_cast<std::size_t>(stat.cbSize.QuadPart), '\0');
    LARGE_INTEGER start{};
    // Writing left the position at the end, so without going back the read would return no bytes.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    ASSERT_EQ(stream->Read(text.data(), static_cast<ULONG>(text.size()), &read), S_OK);
    // Searching backwards from position 0 can match only at the very start, so this checks what
    // the text begins with.
    EXPECT_EQ(text.rfind("<DIDL-Lite", 0), 0u) << text;
    EXPECT_NE(text.find("<item id=\"" + Id(id) + "\" parentID=\"" + Id(folderId) + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("Browsed"), std::string::npos);
    // Private properties stay out of the text.
    EXPECT_EQ(text.find("upnp:lmr"), std::string::npos);

    // A stream that takes nothing fails the import, which leaves nothing behind.
    const std::string before = DumpLibrary(*db);
    // The output has to be written before the commit for this to work: a failed write can then
    // still roll the import back.
    ComPtr<FullStream> full = MakeComObject<FullStream>();
    std::int64_t failedId = -5;
    EXPECT_EQ(store->ImportDidl(folderId, didl.c_str(), nullptr, &failedId, nullptr, full.Get()), STG_E_MEDIUMFULL);
    EXPECT_EQ(failedId, -5);
    EXPECT_EQ(DumpLibrary(*db), before);
    EXPECT_TRUE(store->CanBeginTransaction());
}

}
