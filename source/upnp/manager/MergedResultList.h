#pragma once
// The live, ordered list of a browse or a search: entries from several server records
// merged as they arrive, on the UI thread, under the request's lock.
//
// A new entry of record r is placed from r's insert position on. With sort criteria
// the list stays in key order; without, every comparison answers -1 and entries keep
// their arrival order. Entries of r that the new one passes belong to an earlier answer
// and are removed, or replaced when they hold the same object; entries of other records
// are stepped over. A browse drops data containers. A search drops an entry equal to
// r's last placed one (a duplicate within one server), and an entry equal to another
// record's is a duplicate across servers: kept beside it when duplicates are allowed,
// else it replaces the other when it comes from record 0 and is dropped otherwise.
//
// Each insert, remove or replace moves the stored positions of every record behind it
// and is told to the listener with its position. Removed and replaced entries, and the
// whole list when it goes, are destroyed on the ReleaseQueue.
#include "avvocab/UpnpSortCriteria.h"
#include "common/ReleaseQueue.h"
#include "idl/ResultListEvents.h"
#include "upnp/manager/ResultRecord.h"

#include <memory>
#include <string>
#include <vector>

struct ResultEntry final : ResultRecord, Releasable {
    ResultEntry(std::size_t sourceRecord, std::unique_ptr<MediaObject> resultObject, IUnknown* service)
            : ResultRecord(std::move(resultObject), service),
              source(sourceRecord)
    {}

    std::size_t source;
    // One per sort criterion (the element value, empty when absent), then the "res" text
    // when the search keys on resources.
    std::vector<std::wstring> keys;
};

class MergedResultList {
public:
    struct Options {
        std::vector<SortCriterion> sortCriteria;
        bool search = false;
        bool allowDuplicates = false;
        bool resourceKey = false;
    };

    explicit MergedResultList(Options options);
    ~MergedResultList();
    MergedResultList(const MergedResultList&) = delete;
    MergedResultList& operator=(const MergedResultList&) = delete;

    void SetListener(IResultListEvents* listener) { listener_ = listener; }

    // Merges an object of record r, answered by service; true when the record's insert
    // position became 1 more than a multiple of 100 (the owner calls Progress).
    bool Merge(std::size_t record, std::unique_ptr<MediaObject> object, IUnknown* service);
    // Removes every entry of the record; the number removed.
    std::size_t RemoveRecord(std::size_t record);
    // Removes the record's entries from its insert position to the end: what is left of
    // an earlier answer once the new one is complete.
    void RemoveStale(std::size_t record);
    // A new answer starts from the top.
    void ResetRecord(std::size_t record);

    std::size_t Count() const { return entries_.size(); }
    // Null outside the list.
    const ResultEntry* At(LONG position) const;

    // Keys in order, each by the user's collation, negated for a descending key; -1
    // (the existing entry first) without sort keys.
    int CompareEntries(const ResultEntry& existing, const ResultEntry& added) const;

private:
    struct Placement {
        std::size_t insert = 0;
        long lastPlaced = -1;
    };

    static bool IsDataContainer(const MediaObject& object);
    static bool SameObject(const ResultEntry& first, const ResultEntry& second);
    void FillKeys(ResultEntry& entry) const;
    Placement& PlacementOf(std::size_t record);

    void Insert(std::size_t position, std::unique_ptr<ResultEntry> entry);
    void Remove(std::size_t position);
    void Replace(std::size_t position, std::unique_ptr<ResultEntry> entry);
    // Where the new entry of record goes: its position, or false when it is dropped.
    bool Place(std::size_t record, std::unique_ptr<ResultEntry>& entry, std::size_t* placed);

    Options options_;
    std::vector<std::unique_ptr<ResultEntry>> entries_;
    std::vector<Placement> placements_;
    IResultListEvents* listener_ = nullptr;
};
