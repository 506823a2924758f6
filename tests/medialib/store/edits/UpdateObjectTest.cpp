// Property edits of an existing object, as a ContentDirectory UpdateObject makes them.
#include "medialib/store/MediaStore.h"
#include "medialib/store/StoreResult.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace import_test;
using namespace store_test;

namespace {

// Narrow text for pasting into SQL. Text below gives the wide form that UpdateObject takes as an
// object id.
std::string Id(std::int64_t id)
{
    return std::to_string(id);
}

// A library with a shared music track, a copy with a locked title, a track without a
// title and a track that is not shared.
struct Library {
    Library()
    {
        // The store is opened first, then db opens the same database file to look at the stored
        // rows directly.
        EXPECT_EQ(OpenStore(folder, &store), S_OK);
        db = std::make_unique<LibraryDatabase>(folder.File("MediaLibrary.db"));
        const std::int64_t allMedia = store->GetPredefinedContainerId(PredefinedAllMedia);
        std::int64_t folderId = -1;
        EXPECT_EQ(store->ImportDidl(allMedia, Didl(L"<container><dc:title>F</dc:title></container>").c_str(), nullptr,
                                    &folderId),
                  S_OK);
        // The title flag 1 makes the title of the second track locked, and the third is imported
        // without any title.
        track = ImportTrack(folderId, 0, true);
        locked = ImportTrack(folderId, 1, true);
        untitled = ImportTrack(folderId, 0, false);
        // What makes this track unshared is its place under the CD container. Its content equals
        // that of the first track.
        unshared = ImportTrack(store->GetPredefinedContainerId(PredefinedCd), 0, true);
    }

    // The order of the elements here fixes the order of the rows, which kTrack and the indexes
    // used in the cases rely on. Change them together.
    std::int64_t ImportTrack(std::int64_t parent, DWORD titleFlags, bool titled)
    {
        std::vector<std::unique_ptr<MediaElement>> elements;
        if (titled)
            elements.push_back(MakeElement(L"dc:title", L"Song", {}, titleFlags));
        // Two values of the same property, so an edit has to pick its row by value and not by name
        // alone.
        elements.push_back(MakeElement(L"upnp:genre", L"Rock"));
        elements.push_back(MakeElement(L"upnp:genre", L"Pop"));
        elements.push_back(MakeElement(L"upnp:artist", L"A", {{L"role", L"Composer"}}));
        elements.push_back(MakeElement(L"res", L"/m/song.mp3", {{L"protocolInfo", L"http-get:*:audio/mpeg:*"}}));
        elements.push_back(MakeElement(L"upnp:albumArtURI", L"/m/art.jpg"));
        const auto object = MakeObject(false, L"object.item.audioItem.musicTrack", std::move(elements));
        std::int64_t id = -1;
        EXPECT_EQ(store->ImportDidl(parent, nullptr, object.get(), &id), S_OK);
        return id;
    }

    // The object's properties as "name=text" in row order.
    std::vector<std::string> Properties(std::int64_t id)
    {
        // The left joins keep a property that has no text. It is listed as "name=" instead of
        // dropping out of the result.
        return db->Texts("select n.Name || '=' || ifnull(v.Value, '') from Edge as ep join Name as n on n.Id = "
                         "ep.NameId left join Edge as ev on ev.ParentId = ep.Id and ev.NameId = -1 left join Value "
                         "as v on v.Id = ev.ValueId where ep.ParentId = "
                         + Id(id) + " order by ep.Id");
    }
    std::string ClassOf(std::int64_t id)
    {
        return db->Text("select c.FullName from EdgeClass as ec, Class as c where ec.Id = " + Id(id)
                        + " and c.Id = ec.ClassId");
    }
    std::int64_t UpdateIdOf(std::int64_t id) { return db->Integer("select UpdateId from Edge where Id = " + Id(id)); }

    // Members are destroyed in reverse order, so db and store are closed before the folder that
    // holds their file goes.
    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    std::unique_ptr<LibraryDatabase> db;
    std::int64_t track = -1;
    std::int64_t locked = -1;
    std::int64_t untitled = -1;
    std::int64_t unshared = -1;
};

// One edit position: a current and a new element, either of them missing.
struct Edit {
    // Null adds the replacement as a new property. When replacement is null instead, the current
    // property is deleted.
    std::unique_ptr<MediaElement> current;
    std::unique_ptr<MediaElement> replacement;
};

std::unique_ptr<MediaElement> Element(const std::wstring& name, const std::wstring& value,
                                      const Attributes& attributes = {})
{
    return MakeElement(name, value, attributes);
}

// Splits the edits into the two parallel arrays that UpdateObject expects, where entry i of both
// belongs to the same edit. The edits are taken by value, so the elements live until the call has
// returned.
HRESULT Update(Library& library, const std::wstring& idText, bool trusted, bool overrideLocked, std::vector<Edit> edits)
{
    std::vector<MediaElement*> current;
    std::vector<MediaElement*> replacements;
    for (const Edit& edit : edits) {
        // An empty unique_ptr gives a null pointer here, which is how a missing side reaches the
        // store.
        current.push_back(edit.current.get());
        replacements.push_back(edit.replacement.get());
    }
    return library.store->UpdateObject(nullptr, idText.c_str(), trusted, overrideLocked, current.data(),
                                       replacements.data(), edits.size());
}

// The edit is pushed rather than listed in braces for the vector, since an initializer list would
// have to copy the unique pointers.
std::vector<Edit> One(std::unique_ptr<MediaElement> current, std::unique_ptr<MediaElement> replacement)
{
    std::vector<Edit> edits;
    edits.push_back({std::move(current), std::move(replacement)});
    return edits;
}

std::wstring Text(std::int64_t id)
{
    return std::to_wstring(id);
}

// The properties of the imported track in row order. The successful cases copy this and change one
// entry, for example index 2 for the genre Pop.
const std::vector<std::string> kTrack = {
    "dc:title=Song", "upnp:genre=Rock", "upnp:genre=Pop",
    "upnp:artist=A", "res=/m/song.mp3", "upnp:albumArtURI=/m/art.jpg",
};

TEST(UpdateObjectTest, EditsAndRefusals)
{
    // One call on a library with the result it must give. The run function gets its library as an
    // argument because the loop below decides which one it works on.
    struct Case {
        const char* what;
        std::function<HRESULT(Library&)> run;
        HRESULT expected;
        // For a success: what the edited object holds afterwards, and whether its
        // update id rose.
        std::function<void(Library&)> check = {};
        // Looked at only for successes. True means that the update ids of the four tracks rise by
        // one in total, false that none of them moves.
        bool raisesUpdateId = false;
    };
    // A null argument leaves that side of the edit out. An empty string is different: it makes an
    // element with empty text, which matches an object without a title but not one that has a
    // title.
    const auto title = [](const wchar_t* current, const wchar_t* replacement) {
        return One(current ? Element(L"dc:title", current) : nullptr,
                   replacement ? Element(L"dc:title", replacement) : nullptr);
    };
    // The refusals come first, then the successes. In the Update calls the first flag is trusted
    // and the second overrides locked properties. A locked title without the override is listed as
    // a success: the call returns S_OK, but the title and the update id stay as they were.
    const Case cases[] = {
        {"an id with a suffix",
         [&](Library& l) { return Update(l, Text(l.track) + L"-5", true, false, title(L"Song", L"X")); },
         STORE_E_RESTRICTED},
        {"a non-numeric id of a trusted caller",
         [&](Library& l) { return Update(l, L"/m/song.mp3", true, false, title(L"Song", L"X")); }, STORE_E_RESTRICTED},
        {"a non-numeric id of a network caller",
         [&](Library& l) { return Update(l, L"/m/song.mp3", false, false, title(L"Song", L"X")); }, E_INVALIDARG},
        {"no id",
         [&](Library& l) {
             // A pair of null elements is passed along with a count of 1, and the missing id has
             // to be refused as an invalid argument.
             MediaElement* none = nullptr;
             return l.store->UpdateObject(nullptr, nullptr, true, false, &none, &none, 1);
         },
         E_INVALIDARG},
        {"a predefined container, trusted",
         [&](Library& l) {
             // Being trusted does not help here, while it does open the unshared track further
             // down.
             return Update(l, Text(l.store->GetPredefinedContainerId(PredefinedAllMedia)), true, false,
                           title(L"All Media", L"X"));
         },
         STORE_E_RESTRICTED},
        {"a missing object", [&](Library& l) { return Update(l, L"987654", true, false, title(L"Song", L"X")); },
         STORE_E_NO_SUCH_OBJECT},
        {"an unshared object, untrusted",
         [&](Library& l) { return Update(l, Text(l.unshared), false, false, title(L"Song", L"X")); },
         STORE_E_RESTRICTED},
        {"names that differ",
         [&](Library& l) {
             // The current value does match the track. The edit fails because both sides must name
             // the same property.
             return Update(l, Text(l.track), false, false,
                           One(Element(L"dc:title", L"Song"), Element(L"upnp:genre", L"X")));
         },
         STORE_E_INVALID_NEW_TAG},
        {"a resource",
         [&](Library& l) {
             // Both flags are set and the current element matches what was imported, so it is the
             // property itself that cannot be edited.
             return Update(l, Text(l.track), true, true,
                           One(Element(L"res", L"/m/song.mp3", {{L"protocolInfo", L"http-get:*:audio/mpeg:*"}}),
                               Element(L"res", L"/m/other.mp3")));
         },
         E_INVALIDARG},
        {"album art",
         [&](Library& l) {
             // Art cannot be deleted this way even with both flags set. Adding it is possible, as
             // the next test shows.
             return Update(l, Text(l.track), true, true, One(Element(L"upnp:albumArtURI", L"/m/art.jpg"), nullptr));
         },
         E_INVALIDARG},
        {"a current value that is not there",
         [&](Library& l) { return Update(l, Text(l.track), false, false, title(L"Other", L"X")); },
         STORE_E_INVALID_CURRENT_TAG},
        {"attributes that differ",
         [&](Library& l) {
             // The stored artist has the role Composer. A current element with the same text but
             // no attributes does not match it.
             return Update(l, Text(l.track), false, false,
                           One(Element(L"upnp:artist", L"A"), Element(L"upnp:artist", L"B")));
         },
         STORE_E_INVALID_CURRENT_TAG},
        {"an empty title on a titled object",
         [&](Library& l) { return Update(l, Text(l.track), false, false, title(L"", L"X")); },
         STORE_E_INVALID_CURRENT_TAG},
        {"a class change from the wrong class",
         [&](Library& l) {
             // The track is a musicTrack, so naming its base class audioItem is not enough. The
             // failure is reported as an invalid new tag, not as an invalid current one.
             return Update(
                 l, Text(l.track), false, false,
                 One(Element(L"upnp:class", L"object.item.audioItem"), Element(L"upnp:class", L"object.item")));
         },
         STORE_E_INVALID_NEW_TAG},
        {"an undeclared prefix",
         [&](Library& l) { return Update(l, Text(l.track), false, false, One(nullptr, Element(L"zz:rating", L"5"))); },
         STORE_E_UNDECLARED_PREFIX},
        {"a good edit before a bad one",
         [&](Library& l) {
             // The first edit alone would succeed, but the track has no genre Jazz to delete. The
             // loop compares the whole library afterwards, so the new title must not remain
             // either: the edits apply together or not at all.
             std::vector<Edit> edits = title(L"Song", L"New");
             edits.push_back({Element(L"upnp:genre", L"Jazz"), nullptr});
             return Update(l, Text(l.track), false, false, std::move(edits));
         },
         STORE_E_INVALID_CURRENT_TAG},

        {"a title replaced",
         [&](Library& l) { return Update(l, Text(l.track), false, false, title(L"Song", L"New Song")); }, S_OK,
         [](Library& l) {
             auto expected = kTrack;
             expected[0] = "dc:title=New Song";
             EXPECT_EQ(l.Properties(l.track), expected);
         },
         true},
        {"a property added",
         [&](Library& l) {
             return Update(l, Text(l.track), false, false, One(nullptr, Element(L"upnp:genre", L"Jazz")));
         },
         S_OK,
         [](Library& l) {
             // An added property becomes a new row, so it is listed after all the others.
             auto expected = kTrack;
             expected.push_back("upnp:genre=Jazz");
             EXPECT_EQ(l.Properties(l.track), expected);
         },
         true},
        {"a property deleted",
         [&](Library& l) {
             return Update(l, Text(l.track), false, false, One(Element(L"upnp:genre", L"Pop"), nullptr));
         },
         S_OK,
         [](Library& l) {
             auto expected = kTrack;
             // Index 2 is Pop. The other genre, Rock at index 1, has to stay.
             expected.erase(expected.begin() + 2);
             EXPECT_EQ(l.Properties(l.track), expected);
         },
         true},
        {"attributes that match in any order",
         [&](Library& l) {
             return Update(l, Text(l.track), false, false,
                           One(Element(L"upnp:artist", L"A", {{L"role", L"Composer"}}),
                               Element(L"upnp:artist", L"B", {{L"role", L"Performer"}})));
         },
         S_OK,
         [](Library& l) {
             // A replaced property keeps its place in the row order, so only the text at index 3
             // changes.
             auto expected = kTrack;
             expected[3] = "upnp:artist=B";
             EXPECT_EQ(l.Properties(l.track), expected);
             // Properties does not list attributes, so the role is read here on its own. It has to
             // be replaced together with the text.
             EXPECT_EQ(l.db->Text("select v.Value from Edge as ep, Edge as ea, Name as n, Value as v where "
                                  "ep.ParentId = "
                                  + Id(l.track)
                                  + " and ea.ParentId = ep.Id and n.Id = ea.NameId and "
                                    "n.Name = 'role' and v.Id = ea.ValueId"),
                       "Performer");
         },
         true},
        {"an empty title on an object without one",
         [&](Library& l) { return Update(l, Text(l.untitled), false, false, title(L"", L"First")); }, S_OK,
         [](Library& l) {
             // The track was imported without a title, so the expected list loses its first entry.
             // The title then arrives as a new row at the end.
             auto expected = kTrack;
             expected.erase(expected.begin());
             expected.push_back("dc:title=First");
             EXPECT_EQ(l.Properties(l.untitled), expected);
         },
         true},
        {"a class change from the right class",
         [&](Library& l) {
             // The new class name has spaces on both sides, and it must be stored without them.
             return Update(l, Text(l.track), false, false,
                           One(Element(L"upnp:class", L"object.item.audioItem.musicTrack"),
                               Element(L"upnp:class", L" object.item.audioItem.audioBook ")));
         },
         S_OK, [](Library& l) { EXPECT_EQ(l.ClassOf(l.track), "object.item.audioItem.audioBook"); }, true},
        {"a locked title without overriding",
         [&](Library& l) { return Update(l, Text(l.locked), false, false, title(L"Song", L"New")); }, S_OK,
         [](Library& l) { EXPECT_EQ(l.Properties(l.locked), kTrack); }, false},
        {"a locked title overridden",
         [&](Library& l) { return Update(l, Text(l.locked), false, true, title(L"Song", L"New")); }, S_OK,
         [](Library& l) {
             // The same edit as in the case before, but now with the override, so the locked title
             // does change.
             auto expected = kTrack;
             expected[0] = "dc:title=New";
             EXPECT_EQ(l.Properties(l.locked), expected);
         },
         true},
        {"an unshared object, trusted",
         [&](Library& l) { return Update(l, Text(l.unshared), true, false, title(L"Song", L"Mine")); }, S_OK,
         [](Library& l) { EXPECT_EQ(l.Properties(l.unshared)[0], "dc:title=Mine"); }, true},
        {"no values", [&](Library& l) { return Update(l, Text(l.track), false, false, {}); }, S_OK,
         [](Library& l) { EXPECT_EQ(l.Properties(l.track), kTrack); }, false},
    };
    // A refusal leaves the library as it was (checked below), so the refusals share one
    // library; each success gets a fresh one.
    Library refusals;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so the library of a success is destroyed at the end of its
        // round and no edit carries over into the next case.
        std::optional<Library> own;
        // The expected result picks the library, not the actual one. A refusal that wrongly
        // succeeds would change the shared library, and the dump taken at the start of each round
        // keeps later cases comparable.
        Library& library = FAILED(c.expected) ? refusals : own.emplace();
        const std::string before = DumpLibrary(*library.db);
        // All four tracks are recorded, not just the edited one, so a rise on the wrong object
        // cannot go unnoticed when none is expected.
        const std::int64_t updateIds[] = {library.UpdateIdOf(library.track), library.UpdateIdOf(library.locked),
                                          library.UpdateIdOf(library.untitled), library.UpdateIdOf(library.unshared)};
        const HRESULT hr = c.run(library);
        EXPECT_EQ(hr, c.expected) << std::hex << hr;
        // Checked after refusals and successes alike: the call must not leave a transaction open
        // behind it.
        EXPECT_TRUE(library.store->CanBeginTransaction());
        if (FAILED(c.expected)) {
            EXPECT_EQ(DumpLibrary(*library.db), before);
            // The refusals set no check, and calling an empty std::function would throw.
            continue;
        }
        c.check(library);
        const std::int64_t after[] = {library.UpdateIdOf(library.track), library.UpdateIdOf(library.locked),
                                      library.UpdateIdOf(library.untitled), library.UpdateIdOf(library.unshared)};
        int raised = 0;
        for (int i = 0; i < 4; ++i) {
            // Keeps the sum below honest. Without it a rise of 2 on one track and a fall of 1 on
            // another would add up to 1 and pass.
            EXPECT_GE(after[i], updateIds[i]);
            raised += static_cast<int>(after[i] - updateIds[i]);
        }
        // The sum also catches an object that is raised twice by a single update.
        EXPECT_EQ(raised, c.raisesUpdateId ? 1 : 0);
    }
}

TEST(UpdateObjectTest, ReplacedValuesAreCountedAndIndexed)
{
    Library library;
    // The genre values of items and of the category containers that copy them.
    const std::string genre = "select cRef from Value where PropId = (select Id from Name where Name = 'upnp:genre') "
                              "and Value = ";
    // The starting count is read rather than assumed, because other tracks and containers refer to
    // the same value.
    const std::int64_t rock = library.db->Integer(genre + "'Rock'");
    std::vector<Edit> edits = One(Element(L"upnp:genre", L"Rock"), Element(L"upnp:genre", L"Metal"));
    ASSERT_EQ(Update(library, Text(library.track), false, false, std::move(edits)), S_OK);
    // Only the edited track lets go of Rock, so the count falls by exactly one and the value stays
    // for the others.
    EXPECT_EQ(library.db->Integer(genre + "'Rock'"), rock - 1);
    // Metal was not in the library before, so the edited track is the single reference to it.
    EXPECT_EQ(library.db->Integer(genre + "'Metal'"), 1);
    // An added album art path is indexed as the import indexes it.
    edits = One(nullptr, Element(L"upnp:albumArtURI", L"/art/new.jpg"));
    // The current side is null, so this adds a second art value beside the imported /m/art.jpg.
    ASSERT_EQ(Update(library, Text(library.untitled), true, false, std::move(edits)), S_OK);
    std::vector<std::int64_t> values;
    ASSERT_EQ(library.store->FindSubPath(-1, L"/art/new.jpg", &values), S_OK);
    // One value is found for the path, so it was indexed once.
    EXPECT_EQ(values.size(), 1u);
}

}
