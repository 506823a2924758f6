/*
 * Sorts pointers to the caller's rows by name and finds a name by binary search, with NameLess as
 * the shared order.
 */
#include "Lumaro/shell/NameTable.h"

#include <algorithm>
#include <cwchar>

bool NameLess(const wchar_t* left, const wchar_t* right)
{
    // Two null names compare as equal.
    if (!left || !right)
        return !left && right;
    return std::wcscmp(left, right) < 0;
}

void NameTable::Build(std::span<const NameTableRow> rows)
{
    index_.clear();
    index_.reserve(rows.size());
    for (const NameTableRow& row : rows)
        index_.push_back(&row);
    // Stability keeps rows of equal name in their given order, so Find returns the first.
    std::stable_sort(index_.begin(), index_.end(), [](const NameTableRow* left, const NameTableRow* right) {
        return NameLess(left->name, right->name);
    });
}

const NameTableRow* NameTable::Find(const wchar_t* name) const
{
    auto found = std::lower_bound(index_.begin(), index_.end(), name,
                                  [](const NameTableRow* row, const wchar_t* key) { return NameLess(row->name, key); });
    if (found == index_.end() || NameLess(name, (*found)->name))
        return nullptr;
    return *found;
}
