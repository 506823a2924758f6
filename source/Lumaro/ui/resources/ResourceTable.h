#pragma once
// One kind of the engine's interned resources (images, fonts, sounds): the entries in
// acquisition order, which loading walks, and a copy sorted by the kind's key for the
// lookups. A loading page keeps tables of its own, whose entries become global when the
// page is shown.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

template <class Entry, class Order>
class ResourceTable {
public:
    // The entry equal to key (by the order), or null.
    Entry* Find(const Entry& key) const
    {
        const auto found = std::lower_bound(sorted_.begin(), sorted_.end(), &key, Less);
        return found != sorted_.end() && !Order()(key, **found) ? *found : nullptr;
    }

    // The equal entry already held, or entry itself appended to the order and placed in
    // the sorted copy.
    Entry* Intern(std::unique_ptr<Entry> entry)
    {
        if (Entry* found = Find(*entry))
            return found;
        Entry* added = entry.get();
        order_.push_back(std::move(entry));
        sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), added, Less), added);
        return added;
    }

    // Moves every entry of the other table to the end of this one's order, whatever
    // this one holds; the other is left empty.
    void Adopt(ResourceTable& other)
    {
        for (std::unique_ptr<Entry>& entry : other.order_) {
            sorted_.insert(std::upper_bound(sorted_.begin(), sorted_.end(), entry.get(), Less), entry.get());
            order_.push_back(std::move(entry));
        }
        other.order_.clear();
        other.sorted_.clear();
    }

    // Takes the entries from index count on out of the table (a return to a checkpoint)
    // and sorts the copy of those that stay again; the caller lets them go.
    std::vector<std::unique_ptr<Entry>> TakeFrom(std::size_t count)
    {
        std::vector<std::unique_ptr<Entry>> taken;
        if (count >= order_.size())
            return taken;
        taken.assign(std::make_move_iterator(order_.begin() + static_cast<std::ptrdiff_t>(count)),
                     std::make_move_iterator(order_.end()));
        order_.resize(count);
        sorted_.clear();
        for (const std::unique_ptr<Entry>& entry : order_)
            sorted_.push_back(entry.get());
        std::sort(sorted_.begin(), sorted_.end(), Less);
        return taken;
    }

    std::size_t Count() const { return order_.size(); }
    // In acquisition order.
    Entry* At(std::size_t index) const { return order_[index].get(); }

private:
    static bool Less(const Entry* a, const Entry* b) { return Order()(*a, *b); }

    std::vector<std::unique_ptr<Entry>> order_;
    std::vector<Entry*> sorted_;
};

// Interns entry: while a page loads (loading is its table), an equal global entry is
// shared and otherwise the page's table takes it (sharing an equal one of its own);
// without a loading page the global table takes it.
template <class Entry, class Order>
Entry* InternResource(ResourceTable<Entry, Order>& global, ResourceTable<Entry, Order>* loading,
                      std::unique_ptr<Entry> entry)
{
    if (!loading)
        return global.Intern(std::move(entry));
    if (Entry* shared = global.Find(*entry))
        return shared;
    return loading->Intern(std::move(entry));
}
