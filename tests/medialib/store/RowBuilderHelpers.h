#pragma once
// Small library trees for the store tests, written as rows (Edge, EdgeClass, Ancestor,
// Value) through a connection of the test's own. Ids, names, values and classes come
// from the store, so they agree with what it hands out itself.
#include "medialib/store/StoreTestHelpers.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace store_test {

class RowBuilder {
public:
    RowBuilder(MediaStore& store, const std::string& databaseFile);

    // An object of the class under the parent ("object.container..." makes a
    // container), with its ancestor rows.
    std::int64_t Object(std::int64_t parentId, std::wstring_view className, int sharingMode = 0);
    // A property element of the object with its text row; the element's id.
    std::int64_t Property(std::int64_t objectId, std::wstring_view name, std::wstring_view text, int flags = 0);
    // The Value id of a property's text.
    std::int64_t TextValueOf(std::int64_t elementId);
    std::int64_t SharingMode(std::int64_t objectId);

private:
    std::int64_t NameId(std::wstring_view name);
    std::int64_t NewId();
    void InsertEdge(std::int64_t id, std::int64_t parentId, std::int64_t nameId, std::int64_t valueId,
                    std::int64_t flags, std::int64_t sharingMode);

    MediaStore& store;
    LibraryDatabase database;
};

}
