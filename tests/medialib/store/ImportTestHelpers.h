#pragma once
// Shared pieces of the import and update tests: building media objects and dumping
// every table an import or an update writes.
#include "medialib/didl/MediaObject.h"

#include "medialib/store/StoreTestHelpers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace import_test {

using Attributes = std::vector<std::pair<std::wstring, std::wstring>>;

std::unique_ptr<MediaElement> MakeElement(const std::wstring& name, const std::wstring& value,
                                          const Attributes& attributes = {}, DWORD flags = 0);

// A new object (sharing mode 3) with its class and properties.
std::unique_ptr<MediaObject> MakeObject(bool container, const std::wstring& className,
                                        std::vector<std::unique_ptr<MediaElement>> elements);

// Every row of the tables that imports and updates write, FileProp included, in
// storage order: equal dumps mean an unchanged library.
std::string DumpLibrary(store_test::LibraryDatabase& db);

// The texts of an object's properties of that name, in row order.
std::vector<std::string> PropertyValues(store_test::LibraryDatabase& db, std::int64_t objectId,
                                        const std::string& name);

// An object's id as the DIDL-Lite attributes spell it.
inline std::string Id(std::int64_t id)
{
    return std::to_string(id);
}

// A DIDL-Lite document with the usual namespace declarations around the given objects.
std::wstring Didl(const std::wstring& objects);

}
