/*
 * Caches a text for each numeric id and drops entries that have been idle too long. Find and Store
 * stamp an entry with the caller's tick count, and Purge measures idleness from that stamp, so all
 * callers must use the same clock.
 */
#include "medialib/store/IdStringCache.h"

#include <utility>

const std::wstring* IdStringCache::Find(std::int64_t id, DWORD now)
{
    const auto found = entries.find(id);
    if (found == entries.end())
        return nullptr;
    found->second.lastUse = now;
    return &found->second.text;
}

const std::wstring& IdStringCache::Store(std::int64_t id, DWORD now, std::wstring text)
{
    // The first Store starts the purge interval; measured from 0, it could already seem to have
    // run out.
    if (!started) {
        started = true;
        lastPurge = now;
    }
    Entry& entry = entries[id];
    entry.lastUse = now;
    entry.text = std::move(text);
    return entry.text;
}

void IdStringCache::Purge(DWORD now)
{
    // Small caches and recent purges skip the scan. The unsigned subtraction survives a wrap of
    // the tick count: now 5 and a last purge at 0xFFFFFFFB give 10.
    if (entries.size() < kPurgeThreshold || static_cast<DWORD>(now - lastPurge) <= kMaxIdleTicks)
        return;
    std::erase_if(entries,
                  [now](const auto& entry) { return static_cast<DWORD>(now - entry.second.lastUse) > kMaxIdleTicks; });
    lastPurge = now;
}

void IdStringCache::Clear()
{
    entries.clear();
    lastPurge = 0;
    started = false;
}
