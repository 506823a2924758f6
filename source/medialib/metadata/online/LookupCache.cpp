/*
 * Keeps one sorted list under a lock: a call drops expired entries, then searches for the artist
 * and inserts it if absent.
 */
#include "medialib/metadata/online/LookupCache.h"

#include "medialib/metadata/online/LookupClock.h"

#include <algorithm>

bool LookupCache::Admit(std::wstring_view artist)
{
    std::lock_guard guard(lock_);
    const ULONGLONG now = GetLookupClock().NowMs();
    // A refused repeat leaves askedAt alone, so the five minutes run from the admitted request.
    std::erase_if(entries_, [&](const Entry& entry) { return now - entry.askedAt > kMemoryMs; });
    const auto place = std::lower_bound(entries_.begin(), entries_.end(), artist,
                                        [](const Entry& entry, std::wstring_view key) { return entry.artist < key; });
    if (place != entries_.end() && place->artist == artist)
        return false;
    entries_.insert(place, Entry{std::wstring(artist), now});
    return true;
}

LookupCache& LookupCache::Process()
{
    static LookupCache cache;
    return cache;
}
