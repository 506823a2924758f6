/*
 * Reads objects from the store by handing it a sink that moves each delivered object into a list.
 * SearchObjects fills a search request and ListChildObjects makes a browse call, both around the
 * same ObjectCollector; FindFirstObject is a search from the root container that asks for one
 * object.
 */
#include "LumaroMediaScan/StoreObjects.h"

#include "medialib/didl/DidlObjectSink.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/PredefinedContainers.h"
#include "medialib/store/query/SearchRequest.h"

#include <new>

namespace {

class ObjectCollector final : public DidlObjectSink {
public:
    explicit ObjectCollector(MediaObjectList& objects) : objects_(objects) {}

    HRESULT Take(std::unique_ptr<MediaObject>&& object) override
    {
        // The sink answers with an HRESULT, so running out of memory becomes E_OUTOFMEMORY here
        // and is not thrown through the store.
        try {
            objects_.push_back(std::move(object));
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

private:
    MediaObjectList& objects_;
};

} // namespace

HRESULT SearchObjects(MediaStore& store, std::int64_t containerId, const std::vector<SearchCriterion>* criteria,
                      DWORD requestedCount, MediaObjectList* objects)
{
    // Found objects are added behind those already in the list; ListChildObjects clears its list
    // first.
    ObjectCollector collector(*objects);
    SearchRequest request;
    request.containerId = containerId;
    request.allObjects = true;
    request.criteria = criteria;
    request.requestedCount = requestedCount;
    request.sink = &collector;
    DWORD total = 0;
    DWORD returned = 0;
    DWORD updateId = 0;
    return store.Search(request, &total, &returned, &updateId);
}

HRESULT ListChildObjects(MediaStore& store, std::int64_t containerId, MediaObjectList* children)
{
    children->clear();
    ObjectCollector collector(*children);
    DWORD total = 0;
    DWORD returned = 0;
    return store.Browse(nullptr, &containerId, nullptr, TRUE, 0, TRUE, TRUE, nullptr, nullptr, 0, 0, &total, &returned,
                        nullptr, &collector, nullptr, nullptr);
}

HRESULT FindFirstObject(MediaStore& store, const std::vector<SearchCriterion>& criteria,
                        std::unique_ptr<MediaObject>* found)
{
    MediaObjectList objects;
    const HRESULT hr = SearchObjects(store, kRootContainerId, &criteria, 1, &objects);
    // Cleared after a failed search too, so the caller does not keep an object from an earlier
    // one.
    found->reset();
    if (SUCCEEDED(hr) && !objects.empty())
        *found = std::move(objects.front());
    return hr;
}
