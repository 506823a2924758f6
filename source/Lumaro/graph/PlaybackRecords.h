#pragma once
// The records a media graph hands to its owner: why an item did not play, the filters
// that have property pages, a source's header title and bit rate and the audio and
// subtitle streams the user can choose.
#include "platform/com/ComPtr.h"
#include "platform/dshow/core/DeviceInterfaces.h"
#include "platform/dshow/core/FilterInterfaces.h"
#include "platform/text/Locale.h"

#include <cstdint>
#include <string>

// Types: 1 the file type's filter failed, 2 audio and 3 video pin without its filter,
// 4 the graph stopped drawing while it ran,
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

// The title and bit rate (bits a second, 0 when unknown) a source's header names.
struct StreamHeaderInfo {
    std::wstring title;
    DWORD bitRate = 0;
};

// The format of the first audio stream a probe's graph met: bits a second, samples a
// second, bits per sample (16 when the format gives 0) and channels.
struct AudioFormatRecord {
    int bitRate = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int channels = 0;
};

// One audio or subtitle stream: the index its chooser takes, its language (0 when the
// stream names none) and the name shown for it.
struct StreamEntry {
    int index = 0;
    LCID lcid = 0;
    std::wstring name;
};
