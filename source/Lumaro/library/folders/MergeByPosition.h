#pragma once
// Brings a list of rows up to a fresh read, position by position: a row whose key equals
// the fresh row's at the same index stays as it is (its other fields are not refreshed);
// any other row is removed, and removed(index) told, until the keys agree again; the
// fresh rows beyond the kept ones are then appended, inserted(index) told after each.
// So a list that lost rows at the front reports removals at 0.
#include <cstddef>
#include <utility>
#include <vector>

template <class Row, class SameKey, class Removed, class Inserted>
void MergeByPosition(std::vector<Row>& rows, std::vector<Row> fresh, SameKey sameKey, Removed removed,
                     Inserted inserted)
{
    std::size_t at = 0;
    while (at < rows.size()) {
        if (at < fresh.size() && sameKey(rows[at], fresh[at])) {
            ++at;
            continue;
        }
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
        removed(at);
    }
    for (; at < fresh.size(); ++at) {
        rows.push_back(std::move(fresh[at]));
        inserted(at);
    }
}
