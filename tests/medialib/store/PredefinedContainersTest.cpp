// The 34 predefined containers that a new library gets, and how later opens find them.
#include "medialib/store/PredefinedContainers.h"
#include "medialib/store/MediaStore.h"

#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace store_test;

namespace {

// Checks the predefined containers by asking a store for their ids and reading the rows behind
// those ids through a second connection. The first test walks all container numbers in a new file
// and compares parent, title, class, sharing and ancestor rows with the built-in table. The second
// test opens the same file again, expects the same ids and an unchanged row count, then renames
// one title and opens once more.
std::string Id(std::int64_t id)
{
    return std::to_string(id);
}

// Cuts each wide character to one char, which is right for ASCII texts alone; a title with another
// character would need a real conversion.
std::string Utf8(std::wstring_view text)
{
    return std::string(text.begin(), text.end());
}

TEST(PredefinedContainersTest, ANewLibraryHasAllOfThem)
{
    TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    LibraryDatabase db(folder.File("MediaLibrary.db"));
    std::int64_t previous = 0;
    for (int number = 0; number < PredefinedContainerCount; ++number) {
        SCOPED_TRACE(number);
        const PredefinedContainer& container = GetPredefinedContainer(number);
        const std::int64_t id = store->GetPredefinedContainerId(number);
        // Ids must rise with the container number, and the start value 0 also rules out the root's
        // id.
        EXPECT_GT(id, previous);
        previous = id;
        EXPECT_TRUE(store->IsPredefinedContainer(id));
        // A negative parent number stands for the root, whose object id is 0.
        const std::int64_t parent = container.parent < 0 ? 0 : store->GetPredefinedContainerId(container.parent);
        EXPECT_EQ(db.Integer("select ParentId from Edge where Id = " + Id(id)), parent);
        // The title lies two levels down: ep is the property element below the container, ev its
        // text row, and v the value that the text row names. The one-element list also proves that
        // no second property holds a value.
        EXPECT_EQ(db.Texts("select v.Value from Edge as ep, Name as n, Edge as ev, Value as v where ep.ParentId = "
                           + Id(id) + " and n.Id = ep.NameId and ev.ParentId = ep.Id and v.Id = ev.ValueId"),
                  std::vector<std::string>{Utf8(container.title)});
        // Child containers are rows below the container too, but they have a class row and so drop
        // out here; what remains are its properties.
        EXPECT_EQ(db.Texts("select n.Name from Edge as ep, Name as n where ep.ParentId = " + Id(id)
                           + " and n.Id = ep.NameId and not exists (select Id from EdgeClass where Id = ep.Id)"),
                  std::vector<std::string>{"dc:title"});
        EXPECT_EQ(db.Text("select c.FullName from EdgeClass as ec, Class as c where ec.Id = " + Id(id)
                          + " and c.Id = ec.ClassId"),
                  Utf8(container.createdClass));
        const bool unshared = number == PredefinedCd || number == PredefinedDvd;
        EXPECT_EQ(db.Integer("select SharingMode from Edge where Id = " + Id(id)), unshared ? 0 : 1);
        EXPECT_EQ(db.Integer("select count(*) from ThumbDirty where Id = " + Id(id)), 1);
        // The expected list runs from the nearest ancestor up to the root. A container directly
        // below the root gets {0}; one whose parent is below the root gets {parent, 0}. Reading by
        // rowid checks that the rows were written in that order.
        std::vector<std::int64_t> ancestors{parent};
        for (int up = container.parent; up >= 0; up = GetPredefinedContainer(up).parent) {
            const int grandparent = GetPredefinedContainer(up).parent;
            ancestors.push_back(grandparent < 0 ? 0 : store->GetPredefinedContainerId(grandparent));
        }
        EXPECT_EQ(db.Integers("select AncestorId from Ancestor where Id = " + Id(id) + " order by rowid"), ancestors);
    }
    EXPECT_FALSE(store->IsPredefinedContainer(0));
    // The one extra class row belongs to the root.
    EXPECT_EQ(db.Integer("select count(*) from EdgeClass"), PredefinedContainerCount + 1);
}

TEST(PredefinedContainersTest, LaterOpensFindThemByTitle)
{
    TemporaryFolder folder;
    std::vector<std::int64_t> ids;
    {
        std::unique_ptr<MediaStore> store;
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        for (int number = 0; number < PredefinedContainerCount; ++number)
            ids.push_back(store->GetPredefinedContainerId(number));
    }
    LibraryDatabase db(folder.File("MediaLibrary.db"));
    // Taken after the first open, so that a second set of containers made by a later open would
    // show as a higher count.
    const std::int64_t edges = db.Integer("select count(*) from Edge");
    {
        std::unique_ptr<MediaStore> store;
        ASSERT_EQ(OpenStore(folder, &store), S_OK);
        for (int number = 0; number < PredefinedContainerCount; ++number)
            EXPECT_EQ(store->GetPredefinedContainerId(number), ids[static_cast<size_t>(number)]) << number;
    }
    EXPECT_EQ(db.Integer("select count(*) from Edge"), edges);

    // A renamed "All Media" is no longer found, and nothing takes its place.
    const std::int64_t allMedia = ids[PredefinedAllMedia];
    // A text row carries the name id -1 below its property element, which is how the subquery gets
    // from the container to the value of its title.
    ASSERT_EQ(db.Exec("update Value set Value = 'Renamed' where Id = (select ev.ValueId from Edge as ep, Edge as ev "
                      "where ep.ParentId = "
                      + Id(allMedia) + " and ev.ParentId = ep.Id and ev.NameId = -1)"),
              0);
    std::unique_ptr<MediaStore> store;
    ASSERT_EQ(OpenStore(folder, &store), S_OK);
    EXPECT_EQ(store->GetPredefinedContainerId(PredefinedAllMedia), -1);
    EXPECT_FALSE(store->IsPredefinedContainer(0));
    EXPECT_FALSE(store->IsPredefinedContainer(allMedia));
    EXPECT_TRUE(store->IsPredefinedContainer(ids[PredefinedMusic]));
    // With All Media not found, both Music and the root itself still count as inside it.
    EXPECT_EQ(store->IsInAllMedia(ids[PredefinedMusic]), S_OK);
    EXPECT_EQ(store->IsInAllMedia(0), S_OK);
    EXPECT_EQ(db.Integer("select count(*) from Edge"), edges);
}

}
