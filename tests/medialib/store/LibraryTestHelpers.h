#pragma once
// Shared pieces of the object loading and search tests: DIDL-Lite texts for the
// import, a collecting object sink, and loading a stored object by id.
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/store/query/LoadRequest.h"

#include "medialib/store/StoreTestHelpers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace library_test {

struct Property {
    std::wstring name;
    std::wstring value;
    std::vector<std::pair<std::wstring, std::wstring>> attributes = {};
};

// One "item" or "container" element with its class and properties, values escaped.
std::wstring ObjectXml(bool container, const std::wstring& className, const std::vector<Property>& properties);
// A DIDL-Lite document declaring the default, dc and upnp namespaces around the objects.
std::wstring Didl(const std::wstring& objects);
// Imports one object under the parent; the new id, or -1 after a failure.
std::int64_t Import(MediaStore& store, std::int64_t parentId, bool container, const std::wstring& className,
                    const std::vector<Property>& properties);

class ObjectCollector : public DidlObjectSink {
public:
    HRESULT Take(std::unique_ptr<MediaObject>&& object) override;
    std::vector<std::unique_ptr<MediaObject>> objects;
    // Taken objects are refused with it when set.
    HRESULT refuseWith = S_OK;
};

// Loads the stored object as a caller of LoadObject would: the row's ids and sharing
// mode set, the rest filled by the store.
HRESULT LoadStoredObject(MediaStore& store, store_test::LibraryDatabase& db, std::int64_t id, LoadRequest request,
                         std::unique_ptr<MediaObject>* object);

// The qualified names of the object's elements, in order.
std::vector<std::wstring> ElementNames(const MediaObject& object);
// The texts of the object's elements of that name, in order.
std::vector<std::wstring> ElementValues(const MediaObject& object, const std::wstring& name);

}
