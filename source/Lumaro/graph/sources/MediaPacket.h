#pragma once
// One piece of an elementary stream cut from a file, on its way from a splitter's
// reader thread to the delivery thread of its output pin.
#include "platform/dshow/core/Types.h"

#include <cstdint>
#include <vector>

class MediaPacket {
public:
    // The start time of a packet that carries no time.
    static constexpr REFERENCE_TIME kNoTime = INT64_MIN;

    virtual ~MediaPacket() = default;
    virtual std::size_t GetSize() const { return data.size(); }
    bool HasTime() const { return start != kNoTime; }

    std::vector<BYTE> data;
    DWORD stream = 0;
    BOOL discontinuity = FALSE;
    BOOL syncPoint = FALSE;
    REFERENCE_TIME start = kNoTime;
    REFERENCE_TIME stop = kNoTime;
};
