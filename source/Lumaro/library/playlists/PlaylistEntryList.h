#pragma once
// The list state that user playlists, the quick-access list and the usage lists share:
// the items as pages see them, one entry per stored (device id, object id) pair or
// added item, in list order, and a pending record for each stored entry whose item may
// still arrive. A loaded entry names its item by index, and the indexes increase along
// the entries; an entry whose item is not loaded keeps its stored pair, which is
// written back unchanged. Items arrive in any order: each goes after the items of the
// entries before it that have arrived, so entries and items never fall out of step.
//
// Positions outside the list give E_INVALIDARG and change nothing.
#include "Lumaro/library/playlists/PlaylistData.h"
#include "platform/com/HResult.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

struct UserPlaylistEntry {
    // -1 while the item is not loaded (or could not be).
    LONG itemIndex = -1;
    // The position in the stored data; -1 for an entry added since loading.
    LONG entryNumber = -1;
    std::wstring deviceId;
    std::wstring objectId;
};

struct PendingEntry {
    LONG entryNumber = 0;
    // Where the item goes when it arrives: the number of entries before it whose items
    // have arrived.
    LONG insertPosition = 0;
    LONG entryIndex = 0;
    // Whatever the list keeps with the entry (the quick-access list: the number).
    std::wstring text;
};

template <class Item>
class PlaylistEntryList {
public:
    const std::vector<Item>& Items() const { return items_; }
    const std::vector<UserPlaylistEntry>& Entries() const { return entries_; }
    LONG Count() const { return static_cast<LONG>(items_.size()); }
    bool InRange(LONG index) const { return index >= 0 && index < Count(); }

    // Forgets items, entries and pending records, so that items still arriving are
    // not taken in.
    void Clear()
    {
        items_.clear();
        entries_.clear();
        pending_.clear();
        nextEntryNumber_ = 0;
    }

    // A stored entry whose item is awaited; entry numbers follow the calls' order.
    void AddStored(std::wstring deviceId, std::wstring objectId, std::wstring text = {})
    {
        const LONG number = nextEntryNumber_++;
        const LONG entryIndex = static_cast<LONG>(entries_.size());
        entries_.push_back({-1, number, std::move(deviceId), std::move(objectId)});
        pending_.push_back({number, ArrivedBefore(entryIndex), entryIndex, std::move(text)});
    }

    // The awaited record of that entry number, or null.
    const PendingEntry* FindPending(LONG entryNumber) const
    {
        auto found = std::lower_bound(pending_.begin(), pending_.end(), entryNumber,
                                      [](const PendingEntry& p, LONG n) { return p.entryNumber < n; });
        return found != pending_.end() && found->entryNumber == entryNumber ? &*found : nullptr;
    }

    // Puts the arrived item of an awaited entry (from FindPending) in place; its
    // position in the items.
    LONG PlaceArrived(const PendingEntry& record, Item item)
    {
        const PendingEntry arrived = record;
        const LONG position = std::min(arrived.insertPosition, Count());
        pending_.erase(pending_.begin() + (&record - pending_.data()));
        ShiftItemIndexes(position, 1);
        items_.insert(items_.begin() + position, std::move(item));
        for (PendingEntry& p : pending_) {
            if (p.entryNumber > arrived.entryNumber)
                ++p.insertPosition;
        }
        entries_[arrived.entryIndex].itemIndex = position;
        return position;
    }

    // A new last item with an entry of its own.
    void Append(Item item)
    {
        items_.push_back(std::move(item));
        entries_.push_back({Count() - 1, -1, {}, {}});
    }

    // A new item at index (0 to Count()) with an entry of its own before the entry of
    // the item that was there.
    HRESULT Insert(LONG index, Item item)
    {
        if (index < 0 || index > Count())
            return E_INVALIDARG;
        const auto at = std::find_if(entries_.begin(), entries_.end(),
                                     [index](const UserPlaylistEntry& e) { return e.itemIndex == index; });
        const LONG entryIndex = static_cast<LONG>(at - entries_.begin());
        ShiftItemIndexes(index, 1);
        items_.insert(items_.begin() + index, std::move(item));
        entries_.insert(entries_.begin() + entryIndex, UserPlaylistEntry{index, -1, {}, {}});
        // Records after the new entry count its item among those before them.
        for (PendingEntry& p : pending_) {
            if (p.entryIndex >= entryIndex) {
                ++p.entryIndex;
                ++p.insertPosition;
            }
        }
        return S_OK;
    }

    // Drops the item at index with its entry.
    HRESULT Remove(LONG index)
    {
        if (!InRange(index))
            return E_INVALIDARG;
        items_.erase(items_.begin() + index);
        const auto at = std::find_if(entries_.begin(), entries_.end(),
                                     [index](const UserPlaylistEntry& e) { return e.itemIndex == index; });
        if (at != entries_.end()) {
            const LONG entryIndex = static_cast<LONG>(at - entries_.begin());
            const LONG entryNumber = at->entryNumber;
            std::erase_if(pending_, [entryNumber](const PendingEntry& p) { return p.entryNumber == entryNumber; });
            entries_.erase(at);
            for (PendingEntry& p : pending_) {
                if (p.entryIndex > entryIndex)
                    --p.entryIndex;
            }
        }
        ShiftItemIndexes(index + 1, -1);
        ShiftInsertPositions(index + 1, -1);
        return S_OK;
    }

    // Drops the item at index and keeps its entry, with the given pair as its stored
    // one: the item went away on its server, the entry stays in the playlist.
    HRESULT Unload(LONG index, std::wstring deviceId, std::wstring objectId)
    {
        if (!InRange(index))
            return E_INVALIDARG;
        items_.erase(items_.begin() + index);
        for (UserPlaylistEntry& e : entries_) {
            if (e.itemIndex == index) {
                e.itemIndex = -1;
                e.deviceId = std::move(deviceId);
                e.objectId = std::move(objectId);
                break;
            }
        }
        ShiftItemIndexes(index + 1, -1);
        ShiftInsertPositions(index + 1, -1);
        return S_OK;
    }

    HRESULT Replace(LONG index, Item item)
    {
        if (!InRange(index))
            return E_INVALIDARG;
        items_[index] = std::move(item);
        return S_OK;
    }

    // Swaps the item at index with its neighbour; the entries name positions, so
    // the stored order follows. False (no change) for the first item up and the last
    // down.
    bool Move(LONG index, bool up)
    {
        const LONG other = up ? index - 1 : index + 1;
        if (!InRange(index) || !InRange(other))
            return false;
        std::swap(items_[index], items_[other]);
        return true;
    }

    // What the list stores, in list order: pairOf(item) for a loaded entry, else the
    // entry's stored pair.
    template <class PairOf>
    std::vector<StoredPlaylistEntry> StoredEntries(PairOf pairOf) const
    {
        std::vector<StoredPlaylistEntry> stored;
        stored.reserve(entries_.size());
        for (const UserPlaylistEntry& e : entries_)
            stored.push_back(e.itemIndex >= 0 ? pairOf(items_[e.itemIndex])
                                              : StoredPlaylistEntry{e.deviceId, e.objectId});
        return stored;
    }

private:
    LONG ArrivedBefore(LONG entryIndex) const
    {
        return static_cast<LONG>(std::count_if(entries_.begin(), entries_.begin() + entryIndex,
                                               [](const UserPlaylistEntry& e) { return e.itemIndex >= 0; }));
    }
    void ShiftItemIndexes(LONG from, LONG by)
    {
        for (UserPlaylistEntry& e : entries_) {
            if (e.itemIndex >= from)
                e.itemIndex += by;
        }
    }
    void ShiftInsertPositions(LONG from, LONG by)
    {
        for (PendingEntry& p : pending_) {
            if (p.insertPosition >= from)
                p.insertPosition += by;
        }
    }

    std::vector<Item> items_;
    std::vector<UserPlaylistEntry> entries_;
    // Sorted by entry number.
    std::vector<PendingEntry> pending_;
    LONG nextEntryNumber_ = 0;
};
