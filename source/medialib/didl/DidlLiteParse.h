#pragma once
// Reading DIDL-Lite text into media objects. Input from peers and files is parsed
// safely: no DTD or external entity is loaded and the size is capped.
#include "medialib/didl/DidlObjectSink.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/HResult.h"
#include "platform/com/Stream.h"

#include <memory>
#include <string_view>

// Reads the document from the stream as its bytes arrive, so that a pipe that a peer
// is still filling can be read, and hands each finished object to the sink. Only
// well-formedness errors end the parse; a failing read ends it with that failure.
HRESULT ParseDidlLiteStream(ISequentialStream* source, DidlObjectSink* sink);
// The same for an internal pipe whose writer converted the text to UTF-8: the bytes are
// read as UTF-8 whatever encoding the text's own declaration names.
HRESULT ParseDidlLiteUtf8Stream(ISequentialStream* source, DidlObjectSink* sink);

// Parses the text into one new object, which the caller owns whatever the result (it
// stays null only when it cannot be made: E_OUTOFMEMORY). Every object element of the
// text fills this one object.
HRESULT ParseDidlLiteObject(std::wstring_view text, std::unique_ptr<MediaObject>* object);
