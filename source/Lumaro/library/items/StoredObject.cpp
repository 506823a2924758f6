/*
 * Reads one object out of the media store by running a browse for its id with a sink that keeps
 * what it is handed. The sink owns the object until the browse is over; then it moves on to the
 * caller.
 */
#include "Lumaro/library/items/StoredObject.h"

#include "medialib/didl/DidlObjectSink.h"
#include "medialib/store/MediaStore.h"
#include "medialib/store/StoreResult.h"

namespace {

constexpr DWORD kWithPrivateProperties = 1;

class KeepObject final : public DidlObjectSink {
public:
    HRESULT Take(std::unique_ptr<MediaObject>&& taken) override
    {
        object = std::move(taken);
        return S_OK;
    }
    std::unique_ptr<MediaObject> object;
};

} // namespace

HRESULT LoadStoredObject(MediaStore& store, std::int64_t id, std::unique_ptr<MediaObject>* object)
{
    KeepObject sink;
    DWORD total = 0;
    DWORD returned = 0;
    DWORD updateId = 0;
    const HRESULT hr = store.Browse(nullptr, &id, nullptr, TRUE, kWithPrivateProperties, FALSE, TRUE, nullptr, nullptr,
                                    0, 0, &total, &returned, &updateId, &sink, nullptr, nullptr);
    if (FAILED(hr))
        return hr;
    // A browse may succeed without handing over an object, so the empty sink is what tells a
    // missing one. *object is written on success only.
    if (!sink.object)
        return STORE_E_NO_SUCH_OBJECT;
    *object = std::move(sink.object);
    return S_OK;
}
