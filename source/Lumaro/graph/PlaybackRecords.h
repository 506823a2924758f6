#pragma once
// The records a media graph hands to its owner: why an item did not play and the filters
// that have property pages.
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/FilterInterfaces.h"

#include <cstdint>
#include <string>

// Types: 1 the file type's filter failed, 2 audio and 3 video pin without its filter,
// 5 network item unreachable, 6 local file missing, 7 video in a remote session,
// 8 a fresh record.
struct PlaybackFailure {
    int type = 8;
    std::wstring name;
    std::wstring url;
    HRESULT code = 0;
};

struct PropertyPageEntry {
    ComPtr<IBaseFilter> filter;
    ComPtr<ISpecifyPropertyPages> propertyPages;
    std::wstring name;
};
