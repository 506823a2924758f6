#pragma once
// The records of the item lists: one ListItem per item or group header, the data entries
// in source order and the display rows as shown. Discarded records and arrays go to the
// program's ReleaseQueue, whose idle thread destroys them.
#include "common/ReleaseQueue.h"
#include "idl/LumaroUIControls.h"
#include "platform/com/Variant.h"

#include <memory>
#include <string>
#include <vector>

struct ListItem final : Releasable {
    std::wstring itemClass;
    std::wstring text;
    std::wstring groupTitle;
    // One value per extra column; index 0 is column 1.
    std::vector<std::wstring> columns;
    LONG info = liiNil;
    SHORT marked = 0;
    // Visible items before this one in data order; -1 for a header.
    LONG ordinal = -1;
    std::wstring res;
    std::wstring image;
    // What a script gave with the item.
    Variant data;
};

// An item in source order: its display row when visible, else the row where it would
// appear.
struct ItemEntry {
    LONG position = 0;
    bool hidden = false;
    std::unique_ptr<ListItem> item;
};

// A shown row. An item row shows its entry's record; a header row owns its own.
struct DisplayRow {
    float highlightBegin = 0;
    float highlightEnd = 0;
    ListItem* item = nullptr;
    std::unique_ptr<ListItem> header;

    bool IsHeader() const { return header != nullptr; }
};

// Holders for the queue: each frees its array and the records it still owns.
struct ItemEntryArray final : Releasable {
    std::vector<ItemEntry> entries;
};

struct DisplayRowArray final : Releasable {
    std::vector<DisplayRow> rows;
};

// Clears the data of a record that holds an object reference: script objects belong to
// the interface thread and are released there before the record goes to the queue.
void ReleaseScriptObjects(ListItem& item);
