/*
 * Sets up a store for lookup tests, together with a second handle on its library file. Folders and
 * items go in through the store's import, while the checks read the tables with SQL, so they don't
 * depend on the lookups under test. Import failures are reported as test failures at the call, and
 * the returned id is what the checks take.
 */
#include "medialib/store/LookupTestHelpers.h"

#include "medialib/store/paths/FolderPath.h"
#include "platform/text/Utf.h"

#include <filesystem>
#include <fstream>

using namespace import_test;
using namespace store_test;

namespace lookup_test {

namespace {

// Hides import_test::Id in this namespace: names from a using directive are looked up as if they
// were global, so this nearer one is found first and the call isn't ambiguous.
std::string Id(std::int64_t id)
{
    return std::to_string(id);
}

}

void LibraryTest::SetUp()
{
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    db = std::make_unique<LibraryDatabase>(folder.File("MediaLibrary.db"));
    ASSERT_TRUE(db->IsOpen());
    allMedia = store->GetPredefinedContainerId(PredefinedAllMedia);
    // Fatal, so that no test goes on to import under a parent of -1.
    ASSERT_NE(allMedia, -1);
}

std::int64_t LibraryTest::Folder(std::int64_t parentId, const std::wstring& path, const std::wstring& className)
{
    std::vector<std::unique_ptr<MediaElement>> elements;
    const std::wstring name = LastPathComponent(path);
    // A path with no last component would give an empty title, so the whole path takes its place.
    elements.push_back(MakeElement(L"dc:title", name.empty() ? path : name));
    elements.push_back(MakeElement(L"res", path));
    const auto object = MakeObject(true, className, std::move(elements));
    std::int64_t id = -1;
    // The object is passed in place of a DIDL-Lite text, which is null here; it stays owned by
    // this function and is freed on return.
    EXPECT_EQ(store->ImportDidl(parentId, nullptr, object.get(), &id), S_OK);
    return id;
}

std::int64_t LibraryTest::Item(std::int64_t parentId, const std::wstring& path, const std::wstring& className,
                               std::vector<std::unique_ptr<MediaElement>> more)
{
    std::vector<std::unique_ptr<MediaElement>> elements;
    elements.push_back(MakeElement(L"dc:title", LastPathComponent(path)));
    // Items get this audio type whatever their class; further elements come from the caller and
    // follow the title and the resource.
    elements.push_back(MakeElement(L"res", path, {{L"protocolInfo", L"http-get:*:audio/mpeg:*"}}));
    for (auto& element : more)
        elements.push_back(std::move(element));
    const auto object = MakeObject(false, className, std::move(elements));
    std::int64_t id = -1;
    EXPECT_EQ(store->ImportDidl(parentId, nullptr, object.get(), &id), S_OK);
    return id;
}

void LibraryTest::WriteFile(const std::string& path)
{
    // Opening a stream doesn't create folders, so missing parents are made first. The unnamed
    // stream closes at the end of its statement, so the file is complete on return.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "data";
}

std::wstring LibraryTest::PathOf(const std::string& name) const
{
    return Utf8ToWide(folder.File(name));
}

bool LibraryTest::Exists(std::int64_t objectId)
{
    // Property edges share the Edge table with objects, so an Edge row alone proves nothing. The
    // class row is required as well, and an object that lost either of them counts as gone.
    return db->Integer("select count(*) from Edge as e, EdgeClass as ec where e.Id = " + Id(objectId)
                       + " and ec.Id = e.Id")
        == 1;
}

std::int64_t LibraryTest::ParentOf(std::int64_t objectId)
{
    return db->Integer("select ParentId from Edge where Id = " + Id(objectId));
}

std::string LibraryTest::ClassOf(std::int64_t objectId)
{
    return db->Text("select c.FullName from EdgeClass as ec, Class as c where ec.Id = " + Id(objectId)
                    + " and c.Id = ec.ClassId");
}

std::int64_t LibraryTest::UpdateIdOf(std::int64_t objectId)
{
    return db->Integer("select UpdateId from Edge where Id = " + Id(objectId));
}

std::vector<std::int64_t> LibraryTest::AncestorsOf(std::int64_t objectId)
{
    // Sorted by id and not by distance, so expected lists have to be in ascending order.
    return db->Integers("select AncestorId from Ancestor where Id = " + Id(objectId) + " order by AncestorId");
}

std::vector<std::string> LibraryTest::ResourcesOf(std::int64_t objectId)
{
    return db->Texts("select v.Value from Edge as ep, Name as n, Edge as ev, Value as v where ep.ParentId = "
                     + Id(objectId)
                     + " and n.Id = ep.NameId and n.Name = 'res' and ev.ParentId = ep.Id and ev.NameId = -1 "
                       "and v.Id = ev.ValueId order by ep.Id");
}

std::string LibraryTest::TitleOf(std::int64_t objectId)
{
    return db->Text("select v.Value from Edge as ep, Name as n, Edge as ev, Value as v where ep.ParentId = "
                    + Id(objectId)
                    + " and n.Id = ep.NameId and n.Name = 'dc:title' and ev.ParentId = ep.Id and ev.NameId = -1 "
                      "and v.Id = ev.ValueId");
}

std::string LibraryTest::Counts()
{
    // One line such as "Edge=12 EdgeClass=3 ", to be compared before and after a call. It holds
    // row counts only, so a changed parent or an update that keeps the number of rows doesn't
    // show.
    std::string counts;
    for (const char* table :
         {"Edge", "EdgeClass", "Value", "Ancestor", "MediaScan", "Blacklist", "SubPath", "PathValue", "ThumbDirty"})
        counts += std::string(table) + "=" + Id(db->Integer(std::string("select count(*) from ") + table)) + " ";
    return counts;
}

}
