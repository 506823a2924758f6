#pragma once
// A library in a temporary folder for the tests of lookups, edits and subtree removal:
// folder and item objects imported with their "res" paths, and reads of the rows.
#include "medialib/store/MediaStore.h"

#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/StoreTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lookup_test {

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A storage folder (or another container class) titled by the path's last
    // component, with the path as its "res".
    std::int64_t Folder(std::int64_t parentId, const std::wstring& path,
                        const std::wstring& className = L"object.container.storageFolder");
    // An item with the path as its "res", and any further elements.
    std::int64_t Item(std::int64_t parentId, const std::wstring& path,
                      const std::wstring& className = L"object.item.audioItem.musicTrack",
                      std::vector<std::unique_ptr<MediaElement>> more = {});
    // A file with a little content; missing folders are made.
    void WriteFile(const std::string& path);
    // The folder's path for the store: the temporary folder + "/" + name.
    std::wstring PathOf(const std::string& name) const;

    bool Exists(std::int64_t objectId);
    std::int64_t ParentOf(std::int64_t objectId);
    std::string ClassOf(std::int64_t objectId);
    std::int64_t UpdateIdOf(std::int64_t objectId);
    std::vector<std::int64_t> AncestorsOf(std::int64_t objectId);
    // The "res" texts of the object.
    std::vector<std::string> ResourcesOf(std::int64_t objectId);
    std::string TitleOf(std::int64_t objectId);
    // Row counts of every table that the edits touch.
    std::string Counts();

    store_test::TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    std::unique_ptr<store_test::LibraryDatabase> db;
    std::int64_t allMedia = -1;
};

}
