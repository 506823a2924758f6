#pragma once
// The artists whose pictures were asked for in the last five minutes, so that a folder
// of tracks by one artist makes one request. Thread-safe; uses GetLookupClock.
#include "platform/com/HResult.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class LookupCache {
public:
    // Forgets the artists asked for more than 300000 ms ago; then false when the artist
    // is still remembered, else remembers it now and returns true.
    bool Admit(std::wstring_view artist);

    static LookupCache& Process();

private:
    static constexpr ULONGLONG kMemoryMs = 300000;

    struct Entry {
        std::wstring artist;
        ULONGLONG askedAt;
    };

    std::mutex lock_;
    // Sorted by artist.
    std::vector<Entry> entries_;
};
