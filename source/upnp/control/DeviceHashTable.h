#pragma once
// The control point's text-keyed tables: unique device names and location URLs to
// device records (empty while a description is being fetched), and subscription ids
// to service records. Every call takes the table's own lock; keys compare whole.
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

template <typename Record>
class DeviceHashTable {
public:
    bool Contains(const std::string& key) const
    {
        std::lock_guard hold(lock_);
        return entries_.count(key) != 0;
    }
    // Null when the key is absent or its value is empty.
    Record* Find(const std::string& key) const
    {
        std::lock_guard hold(lock_);
        auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : found->second;
    }
    void Set(const std::string& key, Record* record)
    {
        std::lock_guard hold(lock_);
        entries_[key] = record;
    }
    void Erase(const std::string& key)
    {
        std::lock_guard hold(lock_);
        entries_.erase(key);
    }
    // Erases the entry only while its value is still empty.
    void EraseIfEmpty(const std::string& key)
    {
        std::lock_guard hold(lock_);
        auto found = entries_.find(key);
        if (found != entries_.end() && !found->second)
            entries_.erase(found);
    }
    // The value of the first entry that has one, in the table's order; null when none.
    Record* FirstRecord() const
    {
        std::lock_guard hold(lock_);
        for (const auto& [key, record] : entries_)
            if (record)
                return record;
        return nullptr;
    }
    std::vector<std::pair<std::string, Record*>> Entries() const
    {
        std::lock_guard hold(lock_);
        return {entries_.begin(), entries_.end()};
    }
    void Clear()
    {
        std::lock_guard hold(lock_);
        entries_.clear();
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<std::string, Record*> entries_;
};
