#pragma once
// One filter of the playback graph as the filter preferences name it: its friendly
// name, its DMO category (zero unless the filter is a DMO) and its CLSID. The graph
// keeps the created filter in the interface pointer; the preference files never set it.
#include "platform/com/ComPtr.h"
#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"

#include <string>

namespace graph {

struct FilterEntry {
    std::wstring name;
    GUID dmoCategory{};
    GUID clsid{};
    ComPtr<IUnknown> filter;
};

} // namespace graph
