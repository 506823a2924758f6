/*
 * Keeps the entries of several server records in one ordered list and tells the listener, if one
 * is set, of each insert, removal and replacement. Merge builds an entry with its keys and lets
 * Place walk from the record's insert position; Insert and Remove also shift the stored positions
 * of the records. A repeated answer goes through ResetRecord, then one Merge per object, then
 * RemoveStale. Nothing here takes a lock, so callers must serialize their calls.
 */
#include "upnp/manager/MergedResultList.h"

#include "common/TextEncoders.h"

#include <malloc.h>

namespace {

constexpr std::wstring_view kDataContainerClass = L"object.container.data";

// From this many entries on, a release gives the heap's free pages back to the system
// once the entries are destroyed: the allocator would keep them for the process, so
// a page that let go of a large list would not give its memory back.
constexpr std::size_t kTrimmedRelease = 1000;

class TrimmingRelease final : public Releasable {
public:
    explicit TrimmingRelease(std::unique_ptr<ReleasableArray<ResultEntry>> entries) : entries_(std::move(entries)) {}
    ~TrimmingRelease() override
    {
        // The entries must go before the trim: left to the member's own destruction, they would
        // still hold their memory when malloc_trim looks for free pages.
        entries_.reset();
        malloc_trim(0);
    }

private:
    std::unique_ptr<ReleasableArray<ResultEntry>> entries_;
};

// Moves the entries to the release queue in one holder.
void ReleaseEntries(std::vector<std::unique_ptr<ResultEntry>>& entries)
{
    if (entries.empty())
        return;
    auto holder = std::make_unique<ReleasableArray<ResultEntry>>();
    // Read before the move below empties the vector.
    const bool large = entries.size() >= kTrimmedRelease;
    holder->records = std::move(entries);
    if (large)
        ReleaseQueue::Instance().Push(std::make_unique<TrimmingRelease>(std::move(holder)));
    else
        ReleaseQueue::Instance().Push(std::move(holder));
}

}

MergedResultList::MergedResultList(Options options) : options_(std::move(options))
{
    // A "res" criterion without attribute already keys on the resource.
    for (const SortCriterion& criterion : options_.sortCriteria) {
        if (criterion.property == L"res" && criterion.attribute.empty())
            options_.resourceKey = false;
    }
    if (!options_.search)
        options_.resourceKey = false;
}

MergedResultList::~MergedResultList()
{
    ReleaseEntries(entries_);
}

const ResultEntry* MergedResultList::At(LONG position) const
{
    if (position < 0 || static_cast<std::size_t>(position) >= entries_.size())
        return nullptr;
    return entries_[static_cast<std::size_t>(position)].get();
}

bool MergedResultList::IsDataContainer(const MediaObject& object)
{
    if (!object.IsContainer())
        return false;
    const std::wstring_view objectClass = object.upnpClass.GetText();
    if (!objectClass.starts_with(kDataContainerClass))
        return false;
    // The class must end here or go on with a dot: "object.container.data.x" counts,
    // "object.container.database" does not.
    return objectClass.size() == kDataContainerClass.size() || objectClass[kDataContainerClass.size()] == L'.';
}

// A missing object counts as an empty id, so two entries without ids are taken as the same object.
bool MergedResultList::SameObject(const ResultEntry& first, const ResultEntry& second)
{
    const std::wstring_view firstId = first.object ? first.object->objectId.GetText() : std::wstring_view{};
    const std::wstring_view secondId = second.object ? second.object->objectId.GetText() : std::wstring_view{};
    return firstId == secondId;
}

// Keys follow the order of the sort criteria, with the resource last, because CompareEntries finds
// a key's direction by its index.
void MergedResultList::FillKeys(ResultEntry& entry) const
{
    for (const SortCriterion& criterion : options_.sortCriteria)
        entry.keys.emplace_back(entry.object->GetElementValue(criterion.property, criterion.attribute));
    if (options_.resourceKey)
        entry.keys.push_back(entry.resource);
}

int MergedResultList::CompareEntries(const ResultEntry& existing, const ResultEntry& added) const
{
    const std::size_t keyCount = std::min(existing.keys.size(), added.keys.size());
    // Not 0, so entries without keys are never taken for duplicates.
    if (keyCount == 0)
        return -1;
    for (std::size_t key = 0; key < keyCount; ++key) {
        int result = CompareStringUserDefault(existing.keys[key], added.keys[key]);
        // A key past the criteria is the resource text and stays ascending. With a descending key,
        // existing "a" against added "b" turns positive, so Place puts "b" first.
        if (key < options_.sortCriteria.size() && !options_.sortCriteria[key].ascending)
            result = -result;
        if (result != 0)
            return result;
    }
    return 0;
}

// A record gets its placement on first use. Growing the vector invalidates references taken
// earlier, so do not hold one across a call for another record.
MergedResultList::Placement& MergedResultList::PlacementOf(std::size_t record)
{
    if (record >= placements_.size())
        placements_.resize(record + 1);
    return placements_[record];
}

void MergedResultList::Insert(std::size_t position, std::unique_ptr<ResultEntry> entry)
{
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
    // A record that would look at this place next still does: the new entry is one it
    // compares with.
    for (Placement& placement : placements_) {
        // An insert at 3 moves an insert position of 5 to 6 but leaves one of 3, while a last
        // placed entry at 3 has itself moved to 4.
        if (placement.insert > position)
            ++placement.insert;
        if (placement.lastPlaced >= static_cast<long>(position))
            ++placement.lastPlaced;
    }
    if (listener_)
        listener_->OnItemInserted(static_cast<LONG>(position));
}

void MergedResultList::Remove(std::size_t position)
{
    std::vector<std::unique_ptr<ResultEntry>> removed;
    removed.push_back(std::move(entries_[position]));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    for (Placement& placement : placements_) {
        if (placement.insert > position)
            --placement.insert;
        // The remembered entry is gone, so Merge has nothing to check the record's next object
        // against.
        if (placement.lastPlaced == static_cast<long>(position))
            placement.lastPlaced = -1;
        else if (placement.lastPlaced > static_cast<long>(position))
            --placement.lastPlaced;
    }
    ReleaseEntries(removed);
    if (listener_)
        listener_->OnItemRemoved(static_cast<LONG>(position));
}

// The number of entries stays the same, so no stored position has to move.
void MergedResultList::Replace(std::size_t position, std::unique_ptr<ResultEntry> entry)
{
    std::vector<std::unique_ptr<ResultEntry>> replaced;
    replaced.push_back(std::exchange(entries_[position], std::move(entry)));
    ReleaseEntries(replaced);
    if (listener_)
        listener_->OnItemChanged(static_cast<LONG>(position));
}

// On true the entry has been moved into the list. On false it stays with the caller, though
// entries of an earlier answer passed on the way are already removed.
bool MergedResultList::Place(std::size_t record, std::unique_ptr<ResultEntry>& entry, std::size_t* placed)
{
    std::size_t at = std::min(PlacementOf(record).insert, entries_.size());
    while (at < entries_.size()) {
        const ResultEntry& existing = *entries_[at];
        const int compared = CompareEntries(existing, *entry);
        const bool fromRecord = existing.source == record;
        const bool same = fromRecord && SameObject(existing, *entry);
        // The first entry that sorts after the new one marks the place: with keys b and d, a new c
        // passes b and stops at d, taking position 1.
        if (compared > 0) {
            if (same)
                Replace(at, std::move(entry));
            else
                Insert(at, std::move(entry));
            *placed = at;
            return true;
        }
        if (!fromRecord) {
            if (options_.search && compared == 0 && !options_.allowDuplicates) {
                if (record != 0)
                    return false;
                Replace(at, std::move(entry));
                *placed = at;
                return true;
            }
            ++at;
            continue;
        }
        // This is the record's own entry, sorting at or before the new one. It is replaced where
        // it stands when the keys match and it is the same object or a search duplicate, or when
        // its object's key rose but still sorts before the next entry, as b becoming c in front of
        // d. Otherwise it is removed, and the index then points at the entry behind it.
        const bool keep = compared == 0
            ? same || (options_.search && !options_.allowDuplicates)
            : same && at + 1 < entries_.size() && CompareEntries(*entries_[at + 1], *entry) > 0;
        if (keep) {
            Replace(at, std::move(entry));
            *placed = at;
            return true;
        }
        Remove(at);
    }
    *placed = entries_.size();
    // Nothing sorts after the new entry. Without keys the walk always ends here.
    Insert(*placed, std::move(entry));
    return true;
}

bool MergedResultList::Merge(std::size_t record, std::unique_ptr<MediaObject> object, IUnknown* service)
{
    if (!object || (!options_.search && IsDataContainer(*object)))
        return false;
    auto entry = std::make_unique<ResultEntry>(record, std::move(object), service);
    FillKeys(*entry);
    if (options_.search) {
        // Checking only the last placed entry is enough while a server answers in key order, since
        // its equal entries then follow one another.
        const long last = PlacementOf(record).lastPlaced;
        if (last >= 0 && CompareEntries(*entries_[static_cast<std::size_t>(last)], *entry) == 0)
            return false;
    }
    std::size_t placed = 0;
    if (!Place(record, entry, &placed))
        return false;
    // Fetched after Place, whose changes shift the stored positions. An entry placed at 100 gives
    // insert 101, and 101 % 100 is 1, so the result is true.
    Placement& placement = PlacementOf(record);
    placement.lastPlaced = static_cast<long>(placed);
    placement.insert = placed + 1;
    return placement.insert % 100 == 1;
}

std::size_t MergedResultList::RemoveRecord(std::size_t record)
{
    std::size_t removed = 0;
    // Goes backwards, so a removal shifts only entries already visited.
    for (std::size_t at = entries_.size(); at-- > 0;) {
        if (entries_[at]->source == record) {
            Remove(at);
            ++removed;
        }
    }
    return removed;
}

void MergedResultList::RemoveStale(std::size_t record)
{
    const Placement kept = PlacementOf(record);
    // Entries before the insert position came with the new answer and stay. After an answer
    // without objects the position is still 0, so all the record's entries go.
    for (std::size_t at = entries_.size(); at-- > kept.insert;) {
        if (entries_[at]->source == record)
            Remove(at);
    }
    PlacementOf(record).lastPlaced = kept.lastPlaced;
}

// The old entries stay listed; later merges replace or remove those they pass, and RemoveStale
// takes the rest.
void MergedResultList::ResetRecord(std::size_t record)
{
    PlacementOf(record) = Placement{};
}
