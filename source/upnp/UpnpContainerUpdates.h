#pragma once
// The evented ContainerUpdateIDs value: a comma list of container ids and update ids,
// taken in pairs.
#include "medialib/didl/IdString.h"
#include "platform/com/HResult.h"

#include <string_view>
#include <vector>

struct ContainerUpdatePair {
    // The id as text, marked set, with no database id.
    IdString containerId;
    DWORD updateId = 0;
};

namespace UpnpContainerUpdates {

// Replaces the list by the pairs of the text; an odd last entry is ignored, so fewer
// than two entries (the empty text too) give an empty list. E_OUTOFMEMORY.
HRESULT Parse(std::wstring_view text, std::vector<ContainerUpdatePair>& pairs);

}
