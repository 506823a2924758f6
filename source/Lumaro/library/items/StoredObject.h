#pragma once
// One library object read from the store with every property, private ones included,
// as the program's own view of the library shows it.
#include "medialib/didl/MediaObject.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <memory>

class MediaStore;

// STORE_E_NO_SUCH_OBJECT when there is none; the store's failure otherwise.
HRESULT LoadStoredObject(MediaStore& store, std::int64_t id, std::unique_ptr<MediaObject>* object);
