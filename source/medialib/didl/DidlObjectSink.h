#pragma once
// Where the DIDL-Lite stream reader hands each finished object.
#include "medialib/didl/MediaObject.h"
#include "platform/com/HResult.h"

#include <memory>

class DidlObjectSink {
public:
    virtual ~DidlObjectSink() = default;
    // On success the sink has taken the object out of the pointer. Whatever is left in
    // it afterwards is destroyed by the reader.
    virtual HRESULT Take(std::unique_ptr<MediaObject>&& object) = 0;
};
