/*
 * Keeps a list's data in two linked arrays: entries_ owns a record per data item, shown or hidden,
 * and rows_ holds the display rows, which point at those records or own a group header. Records
 * arrive from a bound source through the change callbacks or from script calls, and both routes
 * end in InsertRecord, RemoveRecord, MoveRecord or Reposition. These must change rows_, the entry
 * positions and the ordinals together, since a row is turned back into a data index by a search
 * over the positions. A new filter text makes Rebuild insert the same records again in their old
 * order. Tick runs the timers for type-ahead, insert animation and the just-bound state.
 */
#include "LumaroControls/items/ItemData.h"

#include "LumaroControls/KeyboardLayouts.h"
#include "LumaroControls/items/ListValueFormat.h"
#include "platform/com/Bstr.h"

#include <algorithm>
#include <new>

namespace {

// How long justBound_ stays set after BindData; Tick counts it down.
constexpr LONG kJustBoundMilliseconds = 1000;
// Rows must have gone this long without an insertion before insertions are animated, so a list
// that is still filling does not animate row by row.
constexpr DWORD kInsertQuietMilliseconds = 2000;
constexpr DWORD kTypeAheadMilliseconds = 500;

std::wstring TextOf(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring();
}

// Element and attribute of a property name, split at its first "@".
std::pair<std::wstring, std::wstring> SplitProperty(std::wstring_view property)
{
    // The returned strings are copies, so the property may be a view of a temporary, as in
    // MakeBinding. "a@b@c" gives "a" and "b@c"; without an "@" the attribute is empty.
    const std::size_t at = property.find(L'@');
    if (at == std::wstring_view::npos)
        return {std::wstring(property), {}};
    return {std::wstring(property.substr(0, at)), std::wstring(property.substr(at + 1))};
}

ItemBinding MakeBinding(const wchar_t* property, std::wstring format, ListStringFormat kind)
{
    auto [element, attribute] = SplitProperty(TextOf(property));
    return {std::move(element), std::move(attribute), std::move(format), kind};
}

// The text a collection call left; empty when it failed or gave none.
std::wstring TakeText(HRESULT hr, BSTR& text)
{
    std::wstring value;
    // A null BSTR is a legal empty string, so it is tested before its length is used. SysStringLen
    // keeps embedded nulls that a plain copy would cut at.
    if (SUCCEEDED(hr) && text)
        value.assign(text, SysStringLen(text));
    // The text is freed on failure too, and nulling the pointer lets ReadItem pass the same
    // variable to its next call.
    SysFreeString(text);
    text = nullptr;
    return value;
}

void CopyScriptData(ListItem& item, const VARIANT& data)
{
    // VariantCopy first clears what the target held. If the copy fails, the HRESULT is stored as a
    // VT_ERROR value, so the item still goes into the list and script can read why its data is
    // absent.
    const HRESULT hr = VariantCopy(&item.data, &data);
    if (FAILED(hr)) {
        VariantClear(&item.data);
        item.data.vt = VT_ERROR;
        item.data.scode = hr;
    }
}

std::wstring_view TrimListBlanks(std::wstring_view text)
{
    constexpr std::wstring_view kBlanks = L" \t\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::wstring_view::npos)
        return {};
    // For "  ab " the first kept character is at 2 and the last at 3, so the length is 3 - 2 + 1 =
    // 2.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

template <class Array>
void PushArray(Array array)
{
    // The array is moved into a heap object of its own, which the queue then owns; the caller's
    // vector is left for it to clear.
    ReleaseQueue::Instance().Push(std::make_unique<Array>(std::move(array)));
}

}

void ReleaseScriptObjects(ListItem& item)
{
    // VT_TYPEMASK strips the array and by-reference flags, so an array of VARIANTs or of interface
    // pointers is caught by its element type. Strings and numbers stay in the record and go with
    // it.
    const VARTYPE base = item.data.vt & VT_TYPEMASK;
    if ((item.data.vt & VT_BYREF) || base == VT_DISPATCH || base == VT_UNKNOWN || base == VT_VARIANT)
        item.data.Clear();
}

ItemData::~ItemData()
{
    // Unadvises the source before the object is gone, and releases script objects here instead of
    // leaving them to the queue.
    ResetItems();
}

// ---- Rows and records ----

ListItem* ItemData::RowItem(LONG row) const
{
    // A header row gives the header's own record, so callers that need a data item must test
    // IsHeader() as well. A focus row of -1 gives null.
    if (row < 0 || row >= RowCount())
        return nullptr;
    return rows_[static_cast<std::size_t>(row)].item;
}

bool ItemData::Passes(const ListItem& item) const
{
    // An empty include list admits every class; otherwise one matching prefix is enough. The
    // exclude list is tested afterwards and so wins when an item matches both. The text filter
    // comes last.
    if (!includeClasses_.empty()
        && std::none_of(includeClasses_.begin(), includeClasses_.end(),
                        [&](const std::wstring& prefix) { return ClassMatchesPrefix(item.itemClass, prefix); }))
        return false;
    if (std::any_of(excludeClasses_.begin(), excludeClasses_.end(),
                    [&](const std::wstring& prefix) { return ClassMatchesPrefix(item.itemClass, prefix); }))
        return false;
    return filter_.Matches(filterOnGroup_ ? item.groupTitle : item.text);
}

bool ItemData::SameGroup(const std::wstring& a, const std::wstring& b) const
{
    // Titles are compared by the user's locale rather than by code units, so two titles that
    // differ in their characters can still share one header if the comparison finds them equal.
    return CompareItemText(GetUserDefaultLCID(), a, b) == 0;
}

void ItemData::ReleaseRecord(std::unique_ptr<ListItem> item)
{
    if (!item)
        return;
    // Must come before the push: once the record is in the queue, its release is no longer in the
    // caller's hands, and script objects are to be released by the caller.
    ReleaseScriptObjects(*item);
    ReleaseQueue::Instance().Push(std::move(item));
}

void ItemData::ResetItems()
{
    // The source is unadvised while source_ still holds it, and with the same pointer that
    // BindData gave to Advise. Bindings, filters and the saved selection are kept for the next
    // binding.
    if (source_) {
        source_->Unadvise(advised_);
        source_.Reset();
        advised_ = nullptr;
    }
    if (!entries_.empty()) {
        ItemEntryArray entries;
        entries.entries = std::move(entries_);
        // Script objects are released one by one before the array is handed over. Header records
        // need no such pass, because InsertHeader gives them texts but no data.
        for (ItemEntry& entry : entries.entries) {
            if (entry.item)
                ReleaseScriptObjects(*entry.item);
        }
        PushArray(std::move(entries));
    }
    if (!rows_.empty()) {
        DisplayRowArray rows;
        rows.rows = std::move(rows_);
        PushArray(std::move(rows));
    }
    // A moved-from vector has no promised content, so both are cleared to be known empty.
    entries_.clear();
    rows_.clear();
    topRow_ = 0;
    focusRow_ = -1;
    userMoved_ = false;
    visibleCount_ = 0;
    ResetGrid();
}

void ItemData::ClampToRows()
{
    // With no rows the focus is -1 and the top row 0. Otherwise both are brought into range: with
    // 3 rows a focus of 7 becomes 2, and -1 becomes 0.
    const LONG count = RowCount();
    if (count == 0) {
        focusRow_ = -1;
        topRow_ = 0;
        FollowGridRows();
        return;
    }
    focusRow_ = std::clamp(focusRow_, LONG{0}, count - 1);
    topRow_ = std::clamp(topRow_, LONG{0}, count - 1);
    FollowGridRows();
}

void ItemData::ClearSavedSelection()
{
    savedTopRow_ = 0;
    savedFocusRow_ = 0;
    // The insert effect is switched off too, and comes back after the next quiet period counted by
    // Tick.
    insertEffectEnabled_ = false;
    insertQuietTime_ = 0;
}

void ItemData::RaiseNegativeRows()
{
    // For use once rows exist: -1 means "no row" in an empty list, and the first insertion turns
    // it into row 0.
    topRow_ = std::max(topRow_, LONG{0});
    focusRow_ = std::max(focusRow_, LONG{0});
    paneRow_ = std::max(paneRow_, LONG{0});
}

void ItemData::RaiseFocusChange()
{
    // Rebuild sets the flag while it inserts each record again, then clears it and raises one
    // change for the whole pass.
    if (!suppressFocusNotify_)
        NotifyFocusChange();
}

// ---- Reading from the collection ----

std::wstring ItemData::ReadProperty(LONG index, const ItemBinding& binding)
{
    BSTR text = nullptr;
    // source_ is used without a test, so callers check it first. A property without "@" is asked
    // for with an empty attribute.
    const HRESULT hr = source_->GetItemProperty(index, binding.element.c_str(), binding.attribute.c_str(), &text);
    return TakeText(hr, text);
}

std::wstring ItemData::ReadBound(LONG index, const ItemBinding& binding, const ItemBinding& alternate)
{
    std::wstring value;
    // The title is a fallback for the main text alone, and that case is told by address: the
    // caller has to pass mainBinding_ itself, since a copy of it would not match.
    if (binding.IsSet()) {
        value = ReadProperty(index, binding);
    } else if (&binding == &mainBinding_) {
        BSTR text = nullptr;
        const HRESULT hr = source_->GetItemTitle(index, &text);
        value = TakeText(hr, text);
    }
    // The alternate is used when the first value is empty, whether it was unbound, failed or
    // simply blank. Each value is formatted with the format of the binding it came from.
    if (!value.empty())
        return FormatListValue(value, binding.format, binding.kind);
    if (alternate.IsSet())
        return FormatListValue(ReadProperty(index, alternate), alternate.format, alternate.kind);
    return {};
}

void ItemData::ReadItem(LONG index, ListItem& item)
{
    // Also refills an existing record in ItemChanged, so it overwrites the texts but leaves data,
    // marked and ordinal as they were.
    item.text = ReadBound(index, mainBinding_, altBinding_);
    std::wstring group;
    std::vector<std::wstring> groupValues;
    // Without grouping properties the source's sort value 0 names the group. With them, each value
    // is read unformatted, because the group title format below receives the whole list.
    if (grouping_) {
        if (groupingProperties_.empty()) {
            BSTR text = nullptr;
            const HRESULT hr = source_->GetItemSortValue(index, 0, &text);
            group = TakeText(hr, text);
        } else {
            for (const auto& [element, attribute] : groupingProperties_)
                groupValues.push_back(ReadProperty(index, {element, attribute, {}, lsfString}));
        }
    }
    item.itemClass = ReadProperty(index, {L"upnp:class", L"", {}, lsfString});
    BSTR text = nullptr;
    HRESULT hr = source_->GetItemRes(index, &text);
    item.res = TakeText(hr, text);
    hr = source_->GetItemArt(index, &text);
    item.image = TakeText(hr, text);
    if (groupingProperties_.empty() || !grouping_) {
        item.groupTitle = FormatListValue(group, groupFormat_, groupKind_);
    } else {
        // The first property is the main value of the title; the others reach the format through
        // the list.
        item.groupTitle = FormatListValue(groupValues.empty() ? std::wstring() : groupValues.front(), groupFormat_,
                                          groupKind_, &groupValues);
    }
    GetListItemInfo(index, &item.info);
    const LONG columns = GetColumnCount();
    // Resized to the current column count, so texts beyond it are dropped. A negative count is
    // taken as zero to keep the cast from becoming huge.
    item.columns.resize(static_cast<std::size_t>(std::max(columns, LONG{0})));
    for (LONG column = 0; column < columns; ++column)
        item.columns[static_cast<std::size_t>(column)] =
            ReadBound(index, GetColumnBinding(column), GetColumnAltBinding(column));
}

// ---- Row placement ----

ItemData::Placement ItemData::PlaceRow(LONG candidate, ListItem* item)
{
    // Puts the item into rows_ at or near the candidate row and adds a group header if it needs
    // one. It does not touch entries_: the caller moves positions and ordinals from the returned
    // row, row count and steppedOverHeader.
    Placement placement;
    LONG row = candidate;
    if (grouping_) {
        const LONG count = RowCount();
        auto at = [&](LONG r) -> const DisplayRow& { return rows_[static_cast<std::size_t>(r)]; };
        // The candidate can be a header when a hidden entry holds that position. An item of the
        // same group then belongs below the header, not above it.
        if (row < count && at(row).IsHeader() && SameGroup(at(row).item->groupTitle, item->groupTitle)) {
            ++row;
            placement.steppedOverHeader = true;
        } else if (row > 0 && row < count && !at(row).IsHeader()
                   && !SameGroup(at(row).item->groupTitle, item->groupTitle) && at(row - 1).IsHeader()) {
            // Before the header of the next group, not inside the group before it.
            --row;
        }
        // A header carries its group's title in groupTitle, so one comparison covers a header or
        // an item above. At row 0 nothing is above, so a header is needed.
        if (row == 0 || !SameGroup(at(row - 1).item->groupTitle, item->groupTitle)) {
            InsertHeader(row, item->groupTitle);
            ++placement.rows;
            ++row;
        }
    }
    DisplayRow shown;
    shown.item = item;
    rows_.insert(rows_.begin() + row, std::move(shown));
    GridRowInserted(row, false);
    // Keeps the same item at the top of the view. The focus row is not moved here;
    // AfterRowInserted and the caller deal with it.
    if (topRow_ >= row)
        ++topRow_;
    ++visibleCount_;
    placement.row = row;
    return placement;
}

void ItemData::InsertHeader(LONG row, const std::wstring& title)
{
    auto header = std::make_unique<ListItem>();
    // The title is stored as text too, so type-ahead can match header rows in the same way as
    // items.
    header->text = title;
    header->groupTitle = title;
    DisplayRow shown;
    // The plain pointer must be taken before the next line moves ownership into the row.
    shown.item = header.get();
    shown.header = std::move(header);
    rows_.insert(rows_.begin() + row, std::move(shown));
    GridRowInserted(row, true);
    if (topRow_ >= row)
        ++topRow_;
}

void ItemData::PullHiddenBefore(LONG index, LONG row)
{
    // Keeps positions from decreasing after an item was placed above its candidate row. Example: a
    // hidden entry at 3 precedes an item placed at row 2, so the entry is pulled down to 2. The
    // walk stops at the first shown entry or at one already low enough, as those before it are
    // lower still.
    for (LONG before = index - 1; before >= 0; --before) {
        ItemEntry& entry = entries_[static_cast<std::size_t>(before)];
        if (!entry.hidden || entry.position <= row)
            break;
        entry.position = row;
    }
}

void ItemData::AfterRowInserted(LONG row, LONG oldFocusRow)
{
    // Until the user moves, the saved selection is applied again as rows arrive. With a saved
    // focus of 40, the focus is 9 after 10 rows and reaches 40 when 41 rows are there.
    if (!userMoved_ && source_) {
        topRow_ = savedTopRow_;
        focusRow_ = std::min(savedFocusRow_, RowCount() - 1);
    }
    RaiseNegativeRows();
    RelayOut();
    // Only a new focus row is told here; a row inserted above the focus hands the focus
    // row to another item, which the caller tells.
    if (focusRow_ != oldFocusRow) {
        RaiseFocusChange();
        FocusMoved(oldFocusRow);
    }
    // Each insertion starts the quiet period anew; Tick turns the effect on once it has run out.
    insertQuietTime_ = 0;
    if (insertEffectEnabled_)
        AnimateInsert(row);
}

void ItemData::DropRowsAbove(LONG row)
{
    // The comparison is strict: a focus on the removed row itself keeps its number and so passes
    // to the row that moves up.
    if (topRow_ > row)
        --topRow_;
    if (focusRow_ > row)
        --focusRow_;
    if (paneRow_ > row)
        --paneRow_;
}

ItemData::Removal ItemData::TakeRow(LONG row)
{
    // Told before the erase, while the row and its record can still be looked up.
    RowRemoved(row);
    DropRowsAbove(row);
    rows_.erase(rows_.begin() + row);
    GridRowRemoved(row, false);
    --visibleCount_;
    Removal removal{row, 1};
    // A header left without items goes as well. With header A at 0, a1 at 1 and header B at 2,
    // taking row 1 leaves two headers side by side, so row 0 is dropped too and the result is
    // first row 0, two rows.
    if (grouping_ && row > 0 && rows_[static_cast<std::size_t>(row - 1)].IsHeader()
        && (row >= RowCount() || rows_[static_cast<std::size_t>(row)].IsHeader())) {
        DropRowsAbove(row - 1);
        ReleaseRecord(std::move(rows_[static_cast<std::size_t>(row - 1)].header));
        rows_.erase(rows_.begin() + (row - 1));
        GridRowRemoved(row - 1, true);
        removal = {row - 1, 2};
    }
    return removal;
}

void ItemData::AfterRowRemoved(LONG row)
{
    RelayOut();
    RaiseFocusChange();
    AnimateDelete(row);
}

// ---- Insertion, removal, moves ----

HRESULT ItemData::InsertRecord(LONG index, std::unique_ptr<ListItem> item, bool quiet)
{
    // Remembered to see afterwards whether the focus row shows another record, which a comparison
    // of row numbers would miss.
    ListItem* const focusItem = RowItem(focusRow_);
    const LONG oldFocusRow = focusRow_;
    const bool atEnd = index >= Count();
    // The new item takes over the position and ordinal of the entry now at this index. An ordinal
    // is the number of shown entries before an item, and hidden entries carry one too.
    const LONG candidate = atEnd ? RowCount() : entries_[static_cast<std::size_t>(index)].position;
    item->ordinal = atEnd ? visibleCount_ : entries_[static_cast<std::size_t>(index)].item->ordinal;
    // rows_ keeps this plain pointer. It stays valid when entries_ grows, because the entries move
    // but the record on the heap does not.
    ListItem* const record = item.get();

    // A hidden item gets an entry but no row, so later positions and ordinals stay as they are and
    // no listener is told.
    if (!Passes(*record)) {
        entries_.insert(entries_.begin() + index, ItemEntry{candidate, true, std::move(item)});
        return S_OK;
    }
    const Placement placement = PlaceRow(candidate, record);
    // Example: header B at 2, a hidden entry at 2 and b1 at 3. A new B item put before the hidden
    // entry has candidate 2 and lands on row 3. The hidden entry is first raised to 3, then the
    // loop below moves it and b1 to 4, so it shares b1's row again.
    if (placement.steppedOverHeader) {
        for (auto entry = entries_.begin() + index; entry != entries_.end() && entry->position == candidate; ++entry)
            ++entry->position;
    }
    entries_.insert(entries_.begin() + index, ItemEntry{placement.row, false, std::move(item)});
    PullHiddenBefore(index, placement.row);
    for (auto entry = entries_.begin() + index + 1; entry != entries_.end(); ++entry) {
        entry->position += placement.rows;
        ++entry->item->ordinal;
    }
    // Runs after positions and ordinals are settled, because layout and listeners may ask for
    // them.
    AfterRowInserted(placement.row, oldFocusRow);

    const bool focusItemChanged = RowItem(focusRow_) != focusItem;
    // Rebuild inserts quietly and tells the total once at its end.
    if (quiet) {
        if (focusItemChanged)
            RefreshTexts();
        return S_OK;
    }
    if (focusItemChanged) {
        RefreshTexts();
        RaiseFocusChange();
    }
    NotifyTotalChange();
    return S_OK;
}

HRESULT ItemData::RemoveRecord(LONG index)
{
    if (index < 0 || index >= Count())
        return E_INVALIDARG;
    // Used for comparison and never dereferenced: the record may be the one being removed.
    ListItem* const focusItem = RowItem(focusRow_);
    ItemEntry& entry = entries_[static_cast<std::size_t>(index)];
    // A hidden entry has no row and was not counted in any ordinal, so nothing after it changes.
    if (entry.hidden) {
        ReleaseRecord(std::move(entry.item));
        entries_.erase(entries_.begin() + index);
        return S_OK;
    }
    const LONG row = entry.position;
    const Removal removal = TakeRow(row);
    // Hidden entries just before the item share its row. If the header went too, the row that
    // follows now stands one higher, so they move up by one; if only the item went, the next row
    // takes the same number and they stay.
    if (removal.rows == 2) {
        for (LONG before = index - 1; before >= 0 && entries_[static_cast<std::size_t>(before)].position == row;
             --before)
            --entries_[static_cast<std::size_t>(before)].position;
    }
    // Released after TakeRow, which still needs the record while its row is being removed.
    ReleaseRecord(std::move(entries_[static_cast<std::size_t>(index)].item));
    for (auto later = entries_.begin() + index + 1; later != entries_.end(); ++later) {
        later->position -= removal.rows;
        --later->item->ordinal;
    }
    entries_.erase(entries_.begin() + index);
    AfterRowRemoved(removal.row);
    if (RowItem(focusRow_) != focusItem) {
        RefreshTexts();
        RaiseFocusChange();
    }
    NotifyTotalChange();
    return S_OK;
}

HRESULT ItemData::MoveRecord(LONG index, bool up)
{
    if (index < 0 || index >= Count())
        return E_INVALIDARG;
    // Asked for before the neighbour is checked, so it also happens when the item is already at
    // the end of the list and nothing is moved.
    if (!entries_[static_cast<std::size_t>(index)].hidden)
        AnimateMove(entries_[static_cast<std::size_t>(index)].position, up);
    const LONG other = up ? index - 1 : index + 1;
    if (other < 0 || other >= Count())
        return S_OK;
    ItemEntry& first = entries_[static_cast<std::size_t>(std::min(index, other))];
    ItemEntry& second = entries_[static_cast<std::size_t>(std::max(index, other))];
    // The two slots keep their places while their contents trade. The first slot's ordinal stays,
    // and the second's is one more only if a shown item now precedes it: with 4 in the first, the
    // second gets 5, or 4 after a hidden one.
    const LONG firstOrdinal = first.item->ordinal;
    const bool firstWasVisible = !first.hidden;
    const bool secondWasVisible = !second.hidden;
    std::swap(first.item, second.item);
    std::swap(first.hidden, second.hidden);
    first.item->ordinal = firstOrdinal;
    second.item->ordinal = firstOrdinal + (first.hidden ? 0 : 1);

    if (firstWasVisible && secondWasVisible) {
        // Both rows keep their places; the items trade them.
        const LONG movedFrom = up ? second.position : first.position;
        const LONG movedTo = up ? first.position : second.position;
        std::swap(rows_[static_cast<std::size_t>(first.position)], rows_[static_cast<std::size_t>(second.position)]);
        // The focus follows the item that was moved, not the neighbour it traded with.
        if (focusRow_ == movedFrom) {
            focusRow_ = movedTo;
            RelayOut();
            RaiseFocusChange();
        }
    } else if (firstWasVisible != secondWasVisible) {
        // One visible row: a hidden item before it would appear at its row, one after it
        // at the row after.
        const LONG row = firstWasVisible ? first.position : second.position;
        // rows_ itself does not change here. Example: a shown item at 5 and a hidden one at 6
        // trade, and both end at 5; trading back gives 5 for the shown item and 6 for the hidden
        // one.
        first.position = row;
        second.position = first.hidden ? row : row + 1;
    }
    return S_OK;
}

// ---- Re-positioning a changed item ----

void ItemData::Reposition(LONG index, ListItem* focusItem, LONG focusRow)
{
    // Called after the record's texts were changed. The old focus item and row must be taken
    // before that call, as the steps below may move the focus.
    ItemEntry& entry = entries_[static_cast<std::size_t>(index)];
    const bool visible = Passes(*entry.item);
    if (visible == !entry.hidden) {
        if (visible)
            ApplyChangedGroupRule(index);
    } else if (visible) {
        ShowEntry(index);
    } else {
        HideEntry(index);
    }
    ListItem* const record = entries_[static_cast<std::size_t>(index)].item.get();
    // Listeners are told when the focus row moved, or when the changed record is or was the
    // focused one, since its texts may differ even though the row is the same.
    if (focusRow_ != focusRow || RowItem(focusRow_) == record || focusItem == record)
        RaiseFocusChange();
}

void ItemData::ShowEntry(LONG index)
{
    // Does for an existing entry what InsertRecord does for a new one, so the loops start at index
    // + 1. The entry's own ordinal is already right, because hidden entries are counted along.
    const LONG oldFocusRow = focusRow_;
    const LONG candidate = entries_[static_cast<std::size_t>(index)].position;
    const Placement placement = PlaceRow(candidate, entries_[static_cast<std::size_t>(index)].item.get());
    if (placement.steppedOverHeader) {
        for (auto entry = entries_.begin() + index + 1; entry != entries_.end() && entry->position == candidate;
             ++entry)
            ++entry->position;
    }
    ItemEntry& entry = entries_[static_cast<std::size_t>(index)];
    entry.position = placement.row;
    entry.hidden = false;
    PullHiddenBefore(index, placement.row);
    for (auto later = entries_.begin() + index + 1; later != entries_.end(); ++later) {
        later->position += placement.rows;
        ++later->item->ordinal;
    }
    AfterRowInserted(placement.row, oldFocusRow);
}

void ItemData::HideEntry(LONG index)
{
    const LONG row = entries_[static_cast<std::size_t>(index)].position;
    const Removal removal = TakeRow(row);
    if (removal.rows == 2) {
        // Unlike in RemoveRecord the walk starts at the entry itself, because it stays in the
        // list. Once hidden it holds the row of whatever follows it.
        for (LONG at = index; at >= 0 && entries_[static_cast<std::size_t>(at)].position == row; --at)
            --entries_[static_cast<std::size_t>(at)].position;
    }
    for (auto later = entries_.begin() + index + 1; later != entries_.end(); ++later) {
        later->position -= removal.rows;
        --later->item->ordinal;
    }
    entries_[static_cast<std::size_t>(index)].hidden = true;
    AfterRowRemoved(removal.row);
}

void ItemData::ApplyChangedGroupRule(LONG index)
{
    LONG row = entries_[static_cast<std::size_t>(index)].position;
    // With grouping, a shown item has at least its header above it, and this test also keeps row -
    // 1 in range below.
    if (!grouping_ || row == 0)
        return;
    const std::wstring& title = entries_[static_cast<std::size_t>(index)].item->groupTitle;
    if (SameGroup(rows_[static_cast<std::size_t>(row - 1)].item->groupTitle, title))
        return;
    // Moves the changed entry and those after it, hidden ones included.
    auto shift = [&](LONG delta) {
        for (auto entry = entries_.begin() + index; entry != entries_.end(); ++entry)
            entry->position += delta;
    };
    if (rows_[static_cast<std::size_t>(row - 1)].IsHeader()) {
        // If the item was alone in its old group, the old header is dropped and a new one takes
        // its place. Otherwise the old header has to stay with the remaining items.
        const bool onlyItem = row + 1 >= RowCount() || rows_[static_cast<std::size_t>(row + 1)].IsHeader();
        if (onlyItem) {
            DropRowsAbove(row - 1);
            ReleaseRecord(std::move(rows_[static_cast<std::size_t>(row - 1)].header));
            rows_.erase(rows_.begin() + (row - 1));
            GridRowRemoved(row - 1, true);
            shift(-1);
        } else {
            // Example: header A at 0, a1 at 1, a2 at 2, and a1 changes to group B. The swap puts
            // a1 at 0 and header A at 1; the new header goes in at 0, and the shift leaves a1 at 1
            // and a2 at 3.
            std::swap(rows_[static_cast<std::size_t>(row - 1)], rows_[static_cast<std::size_t>(row)]);
            GridRowRemoved(row - 1, true);
            GridRowInserted(row, true);
            // The focus goes with the row it was on, item or header, through the swap.
            if (focusRow_ == row)
                focusRow_ = row - 1;
            else if (focusRow_ == row - 1)
                focusRow_ = row;
            entries_[static_cast<std::size_t>(index)].position = row - 1;
        }
        --row;
    }
    InsertHeader(row, title);
    // InsertHeader corrects topRow_ but not the focus or pane row, so these are moved here.
    if (focusRow_ >= row)
        ++focusRow_;
    if (paneRow_ >= row)
        ++paneRow_;
    shift(1);
    RaiseNegativeRows();
    RelayOut();
}

// ---- IItemData ----

HRESULT ItemData::ItemRemoved(LONG index)
{
    return RemoveRecord(index);
}

HRESULT ItemData::ItemInserted(LONG index)
{
    // An index equal to Count() appends. Without a source the record goes in blank.
    if (index < 0 || index > Count())
        return E_INVALIDARG;
    std::unique_ptr<ListItem> item(new (std::nothrow) ListItem);
    if (!item)
        return E_OUTOFMEMORY;
    if (source_)
        ReadItem(index, *item);
    return InsertRecord(index, std::move(item), false);
}

HRESULT ItemData::ItemChanged(LONG index)
{
    if (index < 0 || index >= Count())
        return E_INVALIDARG;
    ListItem* const focusItem = RowItem(focusRow_);
    const LONG focusRow = focusRow_;
    if (source_)
        ReadItem(index, *entries_[static_cast<std::size_t>(index)].item);
    Reposition(index, focusItem, focusRow);
    return S_OK;
}

HRESULT ItemData::ItemMovedUp(LONG index)
{
    return MoveRecord(index, true);
}

HRESULT ItemData::ItemMovedDown(LONG index)
{
    return MoveRecord(index, false);
}

// ---- Binding ----

HRESULT ItemData::BindData(IDispatch* object, bool group)
{
    // The old binding is torn down first, so an object that is null or is not an IListDataSource
    // leaves an empty list and still returns S_OK.
    ResetItems();
    ComPtr<IListDataSource> source;
    if (object)
        object->QueryInterface(IListDataSource::Iid, reinterpret_cast<void**>(&source));
    // Set before the items are read: ReadItem and PlaceRow depend on it.
    grouping_ = group;
    if (source) {
        source_ = source;
        // Kept so that ResetItems can hand the very same pointer to Unadvise.
        advised_ = ItemDataFace();
        source_->Advise(advised_);
        const LONG count = source_->GetCount();
        for (LONG index = 0; index < count; ++index)
            ItemInserted(index);
    }
    justBound_ = true;
    justBoundCountdown_ = kJustBoundMilliseconds;
    return S_OK;
}

HRESULT ItemData::UnbindData()
{
    ResetItems();
    return S_OK;
}

HRESULT ItemData::GetBoundData(IDispatch** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // With nothing bound the result is S_OK and a null object. Otherwise the caller owns the
    // reference that QueryInterface added.
    if (source_)
        source_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
    return S_OK;
}

HRESULT ItemData::BindColumn(LONG column, const wchar_t* property, const wchar_t* format, ListStringFormat kind)
{
    // Column 0 is the main text and the extra columns follow it, so the count itself is a legal
    // value: with 3 extra columns, 0 to 3 are accepted and 3 becomes extra column 2.
    if (column < 0 || column > GetColumnCount())
        return E_INVALIDARG;
    ItemBinding binding = MakeBinding(property, TranslateText(TextOf(format)), kind);
    if (column == 0)
        mainBinding_ = std::move(binding);
    else
        SetColumnBinding(column - 1, binding);
    return S_OK;
}

HRESULT ItemData::BindColumnAlt(LONG column, const wchar_t* property, const wchar_t* format, ListStringFormat kind)
{
    if (column < 0 || column > GetColumnCount())
        return E_INVALIDARG;
    ItemBinding binding = MakeBinding(property, TranslateText(TextOf(format)), kind);
    if (column == 0)
        altBinding_ = std::move(binding);
    else
        SetColumnAltBinding(column - 1, binding);
    return S_OK;
}

HRESULT ItemData::SetGroupTitleFormat(const wchar_t* format, ListStringFormat kind)
{
    // Stored for titles formatted from now on; titles already in the records are not formatted
    // again.
    groupFormat_ = TranslateText(TextOf(format));
    groupKind_ = kind;
    return S_OK;
}

// ---- Script items ----

HRESULT ItemData::AddItem(const wchar_t* text, const wchar_t* group, const wchar_t* itemClass, LONG info, bool sort,
                          const VARIANT& data, LONG* index)
{
    if (!IsScriptEditAllowed())
        return E_UNEXPECTED;
    std::unique_ptr<ListItem> item(new (std::nothrow) ListItem);
    if (!item)
        return E_OUTOFMEMORY;
    item->text = TextOf(text);
    item->itemClass = TextOf(itemClass);
    item->info = info;
    item->groupTitle = FormatListValue(TextOf(group), groupFormat_, groupKind_);
    CopyScriptData(*item, data);
    // Sorting relies on the entries being in text order already. The index handed back is a data
    // index, not a row, and is valid also when the item is hidden by a filter.
    const LONG at = sort ? SortedPosition(item->text) : Count();
    const HRESULT hr = InsertRecord(at, std::move(item), false);
    if (SUCCEEDED(hr) && index)
        *index = at;
    return hr;
}

HRESULT ItemData::InsertItemAt(const wchar_t* text, const wchar_t* group, const wchar_t* itemClass, LONG info,
                               const VARIANT& data, LONG index)
{
    if (!IsScriptEditAllowed())
        return E_UNEXPECTED;
    if (index < 0 || index > Count())
        return E_INVALIDARG;
    std::unique_ptr<ListItem> item(new (std::nothrow) ListItem);
    if (!item)
        return E_OUTOFMEMORY;
    item->text = TextOf(text);
    item->itemClass = TextOf(itemClass);
    item->info = info;
    item->groupTitle = FormatListValue(TextOf(group), groupFormat_, groupKind_);
    CopyScriptData(*item, data);
    return InsertRecord(index, std::move(item), false);
}

HRESULT ItemData::SetItemAt(const wchar_t* text, const wchar_t* group, const wchar_t* itemClass, LONG info,
                            const VARIANT& data, LONG index)
{
    if (!IsScriptEditAllowed())
        return E_UNEXPECTED;
    if (index < 0 || index >= Count())
        return E_INVALIDARG;
    // Taken before the record is overwritten, as Reposition compares the state before and after.
    ListItem* const focusItem = RowItem(focusRow_);
    const LONG focusRow = focusRow_;
    ListItem& item = *entries_[static_cast<std::size_t>(index)].item;
    item.text = TextOf(text);
    item.itemClass = TextOf(itemClass);
    item.groupTitle = TextOf(group);
    item.info = info;
    // The old data may hold a script object: it is released here, on this thread.
    CopyScriptData(item, data);
    Reposition(index, focusItem, focusRow);
    return S_OK;
}

HRESULT ItemData::RemoveItemAt(LONG index)
{
    if (!IsScriptEditAllowed())
        return E_UNEXPECTED;
    return RemoveRecord(index);
}

HRESULT ItemData::MoveItem(LONG index, bool up)
{
    if (!IsScriptEditAllowed())
        return E_UNEXPECTED;
    return MoveRecord(index, up);
}

HRESULT ItemData::SetItemRes(const wchar_t* res, LONG index)
{
    if (!IsScriptEditAllowed())
        return E_UNEXPECTED;
    if (index < 0 || index >= Count())
        return E_INVALIDARG;
    entries_[static_cast<std::size_t>(index)].item->res = TextOf(res);
    return S_OK;
}

HRESULT ItemData::SetItemImage(const wchar_t* image, LONG index)
{
    if (!IsScriptEditAllowed())
        return E_UNEXPECTED;
    if (index < 0 || index >= Count())
        return E_INVALIDARG;
    entries_[static_cast<std::size_t>(index)].item->image = TextOf(image);
    return S_OK;
}

HRESULT ItemData::SetColumnText(LONG index, LONG column, const wchar_t* text)
{
    if (!IsScriptEditAllowed())
        return E_UNEXPECTED;
    if (index < 0 || index >= Count() || column < 0)
        return E_INVALIDARG;
    auto& columns = entries_[static_cast<std::size_t>(index)].item->columns;
    // Missing columns before the given one are filled with empty texts: setting column 3 on an
    // item with one column gives four. The count from GetColumnCount is not consulted.
    if (columns.size() <= static_cast<std::size_t>(column))
        columns.resize(static_cast<std::size_t>(column) + 1);
    columns[static_cast<std::size_t>(column)] = TextOf(text);
    return S_OK;
}

// ---- Reads ----

HRESULT ItemData::GetItemData(LONG index, VARIANT* data)
{
    if (!data)
        return E_POINTER;
    if (index < 0 || index >= Count())
        return E_INVALIDARG;
    return entries_[static_cast<std::size_t>(index)].item->data.CopyTo(data);
}

HRESULT ItemData::GetItemText(LONG row, BSTR* text)
{
    if (!text)
        return E_POINTER;
    // Takes a row, not a data index, so for a header it gives the group title.
    ListItem* const item = RowItem(row);
    if (!item)
        return E_INVALIDARG;
    *text = SysAllocStringLen(item->text.data(), static_cast<UINT>(item->text.size()));
    return *text ? S_OK : E_OUTOFMEMORY;
}

// Gives the item's place among the shown items, without headers or hidden entries. With a hidden
// entry first, then header A at row 0 and a1 at row 1, FilteredIndex(1) is 0 while DataIndex(1) is
// 1.
LONG ItemData::FilteredIndex(LONG row) const
{
    if (row < 0 || row >= RowCount() || rows_[static_cast<std::size_t>(row)].IsHeader())
        return -1;
    return rows_[static_cast<std::size_t>(row)].item->ordinal;
}

LONG ItemData::DataIndex(LONG row) const
{
    if (row < 0 || row >= RowCount() || rows_[static_cast<std::size_t>(row)].IsHeader())
        return -1;
    // Positions never decrease: hidden entries before the row's item share its row.
    auto entry = std::lower_bound(entries_.begin(), entries_.end(), row,
                                  [](const ItemEntry& e, LONG r) { return e.position < r; });
    // The search finds the first entry at this row, which may be hidden; the shown one follows
    // those that share its row.
    for (; entry != entries_.end() && entry->position == row; ++entry) {
        if (!entry->hidden)
            return static_cast<LONG>(entry - entries_.begin());
    }
    return -1;
}

LONG ItemData::DataDisplayIndex(LONG index) const
{
    if (index < 0 || index >= Count() || entries_[static_cast<std::size_t>(index)].hidden)
        return -1;
    return entries_[static_cast<std::size_t>(index)].position;
}

HRESULT ItemData::SetSelected(LONG row, bool selected)
{
    // The mark sits in the record, so an item keeps it through Rebuild, while a header loses it
    // because headers are made anew. A row out of range is ignored and still gives S_OK.
    if (ListItem* item = RowItem(row))
        item->marked = selected ? 1 : 0;
    return S_OK;
}

bool ItemData::IsSelected(LONG row) const
{
    const ListItem* item = RowItem(row);
    return item && item->marked;
}

HRESULT ItemData::ShowOverlayImage(LONG row, LONG info)
{
    if (ListItem* item = RowItem(row))
        item->info = info;
    return S_OK;
}

HRESULT ItemData::ShowNowPlaying()
{
    if (!source_)
        return S_OK;
    LONG index = -1;
    if (FAILED(source_->GetCurrentIndex(&index)))
        return S_OK;
    // Gives -1 when the current item is hidden or its index is out of range, and the focus then
    // stays where it is.
    const LONG row = DataDisplayIndex(index);
    if (row < 0)
        return S_OK;
    focusRow_ = row;
    RelayOut();
    RaiseFocusChange();
    return S_OK;
}

void ItemData::SetSelectState(LONG topRow, LONG focusRow)
{
    // Saved as well as applied, because the rows may not be there yet. Clearing userMoved_ lets
    // AfterRowInserted apply the values again as a bound list fills.
    savedTopRow_ = topRow;
    savedFocusRow_ = focusRow;
    topRow_ = topRow;
    focusRow_ = focusRow;
    userMoved_ = false;
}

HRESULT ItemData::SinkGetItem(LONG row, ISearchResultItem** item)
{
    // Without a source, or with one that offers no IListDataSink, the result is S_OK and *item is
    // left untouched, so S_OK alone does not prove that an item was given.
    if (!source_)
        return S_OK;
    ComPtr<IListDataSink> sink;
    if (FAILED(source_->QueryInterface(IListDataSink::Iid, reinterpret_cast<void**>(&sink))) || !sink)
        return S_OK;
    return sink->GetItem(DataIndex(row), item);
}

// ---- Filters ----

LONG ItemData::SortedPosition(const std::wstring& text) const
{
    // A binary search over the data order, hidden entries included, which needs that order to be
    // sorted. In "a", "c", "e" the text "d" gives 2, and "c" also gives 2, as an equal text goes
    // after the match found.
    const LCID lcid = GetUserDefaultLCID();
    LONG low = 0;
    LONG high = Count();
    while (low < high) {
        const LONG middle = (low + high) / 2;
        const int order = CompareItemText(lcid, text, entries_[static_cast<std::size_t>(middle)].item->text);
        if (order < 0)
            high = middle;
        else if (order > 0)
            low = middle + 1;
        else
            return middle + 1;
    }
    return low;
}

void ItemData::SetFilter(const wchar_t* text, bool fromStart)
{
    if (filter_.Set(TextOf(text), fromStart))
        Rebuild();
}

void ItemData::SetFilterGroup(bool onGroups)
{
    if (onGroups == filterOnGroup_)
        return;
    filterOnGroup_ = onGroups;
    // Without a filter text no item is hidden by it, so the rows stay as they are. The flag still
    // decides whether type-ahead looks at headers or at items.
    if (!filter_.Text().empty())
        Rebuild();
}

void ItemData::AddClassFilter(const wchar_t* prefix)
{
    // Takes effect for records tested from now on; the rows are not rebuilt here.
    includeClasses_.push_back(TextOf(prefix));
}

void ItemData::RemoveClassFilter(const wchar_t* prefix)
{
    // Adds an excluded prefix; it does not take one out of the include list. ClearClassFilter
    // empties both lists.
    excludeClasses_.push_back(TextOf(prefix));
}

void ItemData::ClearClassFilter()
{
    includeClasses_.clear();
    excludeClasses_.clear();
}

void ItemData::SetGroupingProperties(const wchar_t* properties)
{
    // The same text again is skipped, which saves the parsing. The new properties count when items
    // are next read.
    if (!properties || groupingText_ == properties)
        return;
    groupingText_ = properties;
    groupingProperties_.clear();
    // The views point into groupingText_, which must not change during the loop. "a@b, c ,," gives
    // a with attribute b, then c; blank pieces are dropped.
    std::wstring_view rest = groupingText_;
    while (true) {
        const std::size_t comma = rest.find(L',');
        const std::wstring_view piece = TrimListBlanks(rest.substr(0, comma));
        if (!piece.empty())
            groupingProperties_.push_back(SplitProperty(piece));
        if (comma == std::wstring_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
}

void ItemData::Rebuild()
{
    suppressFocusNotify_ = true;
    const LONG oldFocusRow = focusRow_;
    const LONG oldTopRow = topRow_;
    LONG noted = -1;
    bool focusOnHeader = false;
    if (!rows_.empty() && focusRow_ >= 0 && focusRow_ < RowCount()) {
        focusOnHeader = rows_[static_cast<std::size_t>(focusRow_)].IsHeader();
        // Rows are about to be renumbered, so the focus is noted as a data index, which survives
        // because the records go back in the same order. For a header, the first item below it is
        // noted.
        noted = DataIndex(focusOnHeader ? focusRow_ + 1 : focusRow_);
    }

    DisplayRowArray oldRows;
    oldRows.rows = std::move(rows_);
    rows_.clear();
    // The old rows can go while their records live on: a row owns its header only and merely
    // points at an item.
    PushArray(std::move(oldRows));
    ResetGrid();
    ItemEntryArray oldEntries;
    oldEntries.entries = std::move(entries_);
    entries_.clear();
    entries_.reserve(oldEntries.entries.size());
    visibleCount_ = 0;
    // Each record is appended again, so filter, grouping, positions and ordinals are worked out
    // from scratch. The old array is left with empty pointers.
    for (ItemEntry& entry : oldEntries.entries)
        InsertRecord(Count(), std::move(entry.item), true);
    PushArray(std::move(oldEntries));

    if (noted >= 0 && noted < Count()) {
        // The last row is the fallback when no better row is found.
        LONG focus = RowCount() - 1;
        if (focusOnHeader) {
            // Looks upward from the noted item for the nearest header, which may belong to another
            // group if the old one was filtered out.
            for (LONG row = entries_[static_cast<std::size_t>(noted)].position - 1; row >= 0; --row) {
                if (row < RowCount() && rows_[static_cast<std::size_t>(row)].IsHeader()) {
                    focus = row;
                    break;
                }
            }
        } else {
            // If the focused item is now hidden, the next shown one after it gets the focus.
            for (LONG index = noted; index < Count(); ++index) {
                if (!entries_[static_cast<std::size_t>(index)].hidden) {
                    focus = entries_[static_cast<std::size_t>(index)].position;
                    break;
                }
            }
        }
        focusRow_ = focus;
        // Keeps the distance between focus and top row: old top 10 with focus 14 and a new focus
        // of 6 gives top 2. A negative result is raised to 0 below.
        topRow_ = focus + (oldTopRow - oldFocusRow);
    }
    if (!rows_.empty())
        RaiseNegativeRows();
    // Must be cleared before the single focus change below, or that would be swallowed too.
    suppressFocusNotify_ = false;
    RelayOut();
    RaiseFocusChange();
    NotifyTotalChange();
}

// ---- Type-ahead ----

bool ItemData::FindByPrefix(const std::wstring& text, bool startAfterFocus)
{
    const LONG count = RowCount();
    if (count == 0)
        return false;
    const LONG origin = std::max(focusRow_, LONG{0});
    // Starting after the focus, the focused row is left out: with 5 rows and focus 3, rows 4, 0, 1
    // and 2 are tested.
    const LONG tests = startAfterFocus ? count - 1 : count;
    for (LONG step = 0; step < tests; ++step) {
        const LONG row = (origin + (startAfterFocus ? 1 : 0) + step) % count;
        const DisplayRow& shown = rows_[static_cast<std::size_t>(row)];
        // Type-ahead looks at headers while the filter works on groups, and at items otherwise.
        if (shown.IsHeader() != filterOnGroup_)
            continue;
        if (StartsWithText(shown.item->text, text)) {
            // The caller learns of the move from the return value; no focus change is raised here.
            focusRow_ = row;
            RelayOut();
            return true;
        }
    }
    return false;
}

bool ItemData::FindNextWithSameStart(wchar_t letter, bool noWrap)
{
    const LONG count = RowCount();
    const LONG origin = std::max(focusRow_, LONG{0});
    // Starts one past the focus and ends before reaching it again, so the focused row never
    // matches itself. With noWrap the search ends at the last row.
    for (LONG step = 1; step < count; ++step) {
        LONG row = origin + step;
        if (row >= count) {
            if (noWrap)
                return false;
            row -= count;
        }
        const DisplayRow& shown = rows_[static_cast<std::size_t>(row)];
        if (shown.IsHeader() != filterOnGroup_ || shown.item->text.empty())
            continue;
        if (StartsWithText(shown.item->text, std::wstring_view(&letter, 1))) {
            focusRow_ = row;
            RelayOut();
            return true;
        }
    }
    return false;
}

LetterStep ItemData::NextLetter(int digit, bool retry)
{
    TypeAheadBuffer& buffer = typeAhead_;
    // Digit cycling and typed text exclude each other, which also lets them share the elapsed
    // counter.
    buffer.typed.clear();
    LetterStep step = LetterStep::NextLetter;
    bool setNoWrap = false;
    // Three cases: another key starts at its first letter; the same key pressed again quickly
    // stays on its letter and looks further down without wrapping; the same key after a pause, or
    // a retry, goes on to the next letter and starts over after the last.
    if (digit != buffer.digitKey) {
        buffer.digitKey = digit;
        KeyboardLayouts& layouts = KeyboardLayouts::Shared();
        const KeyboardKey& key = layouts.Lookup(static_cast<wchar_t>(L'0' + digit));
        if (!layouts.CurrentName().empty())
            buffer.letters = key.chars;
        buffer.letterIndex = 0;
        step = LetterStep::NewKey;
    } else if (buffer.recent && !retry) {
        buffer.noWrap = true;
        setNoWrap = true;
        step = LetterStep::SameLetter;
    } else if (++buffer.letterIndex >= buffer.letters.size()) {
        buffer.letterIndex = 0;
        buffer.noWrap = false;
    }
    buffer.elapsed = 0;
    buffer.recent = true;
    if (!setNoWrap)
        buffer.noWrap = false;
    return step;
}

bool ItemData::JumpByDigit(int digit)
{
    if (digit < 1 || digit > 9)
        return false;
    // Must be read before NextLetter changes it; the loop ends when the letters have come round to
    // it.
    const std::size_t remembered = typeAhead_.letterIndex;
    NextLetter(digit, false);
    // Each letter of the key is tried once at most, also when the remembered position
    // lies past this key's letters.
    for (std::size_t retries = 0;; ++retries) {
        const std::wstring& letters = typeAhead_.letters;
        // Example with letters "abc" and a remembered index 0: "a", "b" and "c" are tried, then
        // the index returns to 0 and the search ends. A retry clears noWrap, so later letters may
        // match above the focus.
        if (typeAhead_.letterIndex < letters.size()
            && FindNextWithSameStart(letters[typeAhead_.letterIndex], typeAhead_.noWrap))
            return true;
        // True means that the digit was accepted, not that a row was found.
        if (retries >= letters.size())
            return true;
        NextLetter(digit, true);
        if (typeAhead_.letterIndex == remembered)
            return true;
    }
}

const std::wstring& ItemData::TypeCharacter(wchar_t character)
{
    // Ends digit cycling, so the next digit counts as a new key. The returned reference is to the
    // live buffer, which changes with later keys and is emptied by Tick.
    typeAhead_.digitKey = -1;
    typeAhead_.letterIndex = 0;
    typeAhead_.elapsed = 0;
    typeAhead_.typed += character;
    return typeAhead_.typed;
}

void ItemData::Tick(DWORD elapsedMilliseconds)
{
    // Quiet time counts only while there are rows, and AfterRowInserted sets it back to zero.
    if (!rows_.empty()) {
        insertQuietTime_ += elapsedMilliseconds;
        if (insertQuietTime_ > kInsertQuietMilliseconds) {
            insertEffectEnabled_ = true;
            insertQuietTime_ = 0;
        }
    }
    if (justBound_) {
        justBoundCountdown_ -= static_cast<LONG>(elapsedMilliseconds);
        if (justBoundCountdown_ <= 0)
            justBound_ = false;
    }
    TypeAheadBuffer& buffer = typeAhead_;
    // At most one of the two blocks below adds to elapsed in a tick, because a digit clears the
    // typed text and a character resets digitKey.
    if (!buffer.typed.empty()) {
        buffer.elapsed += elapsedMilliseconds;
        if (buffer.elapsed > kTypeAheadMilliseconds) {
            buffer.typed.clear();
            buffer.elapsed = 0;
        }
    }
    if (buffer.digitKey != -1) {
        buffer.elapsed += elapsedMilliseconds;
        if (buffer.elapsed > kTypeAheadMilliseconds) {
            // The key and its letter index are kept, so the next press of the same key moves on to
            // its next letter.
            buffer.recent = false;
            buffer.elapsed = 0;
        }
    }
}
