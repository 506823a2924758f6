/*
 * Grows the kept row entries and tells the drawing pass, once per row and entry, that a text needs
 * laying out.
 */
#include "LumaroControls/ListRowCache.h"

bool ListRowCache::Reserve(LONG count)
{
    if (count <= Size())
        return false;
    entries_.resize(static_cast<std::size_t>(count));
    // A new count changes row % Size(): row 5 moves from entry 1 of 4 to entry 5 of 6, so the old
    // layouts no longer match.
    MarkAllForLayout();
    return true;
}

bool ListRowCache::TakeLayout(LONG row)
{
    Entry& entry = EntryOf(row);
    if (entry.laidOutFor == row + 1)
        return false;
    entry.laidOutFor = row + 1;
    return true;
}

void ListRowCache::MarkAllForLayout()
{
    for (Entry& entry : entries_)
        entry.laidOutFor = 0;
}
