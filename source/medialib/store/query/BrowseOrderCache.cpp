/*
 * Keeps the last few computed child orders in a list with the most recently used first, so that
 * Find can serve a later page from what Store kept for an earlier one.
 */
#include "medialib/store/query/BrowseOrderCache.h"

namespace {

bool SameRequest(const BrowseOrderKey& a, const BrowseOrderKey& b)
{
    return a.containerId == b.containerId && a.sort == b.sort && a.localAccess == b.localAccess
        && a.skipStubCheck == b.skipStubCheck;
}

}

std::shared_ptr<const BrowseOrder> BrowseOrderCache::Find(const BrowseOrderKey& key)
{
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (!SameRequest(entry->key, key))
            continue;
        // Store leaves at most one entry per request, so a match with old counters ends the
        // search; erasing it frees the slot for the order computed next.
        if (entry->key.containerUpdateId != key.containerUpdateId || entry->key.changeCounter != key.changeCounter) {
            entries_.erase(entry);
            return nullptr;
        }
        entries_.splice(entries_.begin(), entries_, entry);
        return entries_.front().order;
    }
    return nullptr;
}

void BrowseOrderCache::Store(const BrowseOrderKey& key, std::shared_ptr<const BrowseOrder> order)
{
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (SameRequest(entry->key, key)) {
            entries_.erase(entry);
            break;
        }
    }
    entries_.push_front({key, std::move(order)});
    if (entries_.size() > kCapacity)
        entries_.pop_back();
}
