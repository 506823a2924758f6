#pragma once
// What MediaStore::LoadObject fills and how.
#include "platform/com/HResult.h"

#include <cstdint>
#include <span>
#include <string_view>

class MediaObject;
class PagePropertyRows;

struct LoadRequest {
    // True (local callers) counts every child object and keeps resources without
    // protocolInfo; false (network clients) counts shared children only and drops them.
    BOOL allChildren = TRUE;
    // Handed to the DIDL-Lite writer when one is attached: 0 leaves out the private
    // "upnp:lmr" properties.
    DWORD writerOptions = 0;
    // Owned by the caller. On entry its id, element name id, namespace id, parent id,
    // class id and sharing mode are set.
    MediaObject* object = nullptr;
    // The id under which the object is shown, -1 for its own.
    std::int64_t presentedId = -1;
    // Appended to the shown id after a "-".
    std::wstring_view idSuffix;
    // Edge ids of property elements placed right after the title, in row order; -1
    // matches nothing.
    std::span<const std::int64_t> leadingElementIds;
    // The rows read for the whole page, owned by the caller; an object they do not hold
    // (or null) reads its own.
    const PagePropertyRows* pageRows = nullptr;
};
