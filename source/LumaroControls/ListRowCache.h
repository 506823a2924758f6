#pragma once
// What the list keeps per drawn row between frames: the row's text objects (its text and
// its columns') with the row and font they were last laid out for and the text's sliding
// marquee, and its picture slot. V + 1 entries, reused by row
// number modulo their count. The drawing pass makes the entries' objects.
#include "LumaroControls/ItemPictures.h"
#include "LumaroControls/SlidingText.h"
#include "idl/TextObject.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Unknown.h"

#include <vector>

class ListRowCache {
public:
    struct Entry {
        SlidingText text;
        // One per "column" record.
        std::vector<ComPtr<IOsdTextObject>> columns;
        // The row laid out plus 1; 0 asks for a new layout.
        LONG laidOutFor = 0;
        const void* font = nullptr;
        PictureSlot picture;
    };

    // Grows to count entries; true when entries were made (every text is laid out again).
    bool Reserve(LONG count);
    void Clear() { entries_.clear(); }
    LONG Size() const { return static_cast<LONG>(entries_.size()); }
    std::vector<Entry>& Entries() { return entries_; }
    Entry& EntryOf(LONG row) { return entries_[static_cast<std::size_t>(row % Size())]; }

    // True when row's text must be laid out (another row, or after MarkAllForLayout), and
    // notes it as laid out.
    bool TakeLayout(LONG row);
    void MarkAllForLayout();

private:
    std::vector<Entry> entries_;
};
