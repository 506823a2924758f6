#pragma once
// One of the store's caches from an interned id (Name, Uri, Value or Class) to its
// text. Entries remember when they were last used; a purge drops those unused for
// more than 10 seconds, but only in a cache of 1024 entries or more and at most once
// in 10 seconds, so small caches are never scanned. Ticks are 32-bit milliseconds:
// every difference is taken unsigned, so the wrap of the tick count is harmless.
#include "platform/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

class IdStringCache {
public:
    static constexpr std::size_t kPurgeThreshold = 1024;
    static constexpr DWORD kMaxIdleTicks = 10000;

    // The cached text of the id, marked as used now; null when the id is not cached.
    const std::wstring* Find(std::int64_t id, DWORD now);
    // Caches the text; returns the cached copy.
    const std::wstring& Store(std::int64_t id, DWORD now, std::wstring text);
    void Purge(DWORD now);
    void Clear();
    std::size_t Size() const { return entries.size(); }

private:
    struct Entry {
        DWORD lastUse;
        std::wstring text;
    };
    std::unordered_map<std::int64_t, Entry> entries;
    // Starts at the first entry's tick, so that a cache made just before the tick
    // count wraps counts its 10 seconds from there.
    DWORD lastPurge = 0;
    bool started = false;
};
