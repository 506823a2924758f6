#pragma once
// Objects saved into a stream with their class: the class identifier (16 bytes) goes
// first, then what the object's IPersistStream::Save writes; loading makes an object of
// that class from the class table and lets it read the rest.
#include "platform/com/Stream.h"
#include "platform/dshow/core/DeviceInterfaces.h"

HRESULT OleSaveToStream(IPersistStream* object, IStream* stream);
// STG_E_READFAULT when the stream ends before the class identifier; the class table's
// or the object's failure otherwise.
HRESULT OleLoadFromStream(IStream* stream, REFIID riid, void** object);

// Reads exactly `size` bytes: STG_E_READFAULT when the stream has fewer.
HRESULT ReadExactly(IStream* stream, void* buffer, ULONG size);
