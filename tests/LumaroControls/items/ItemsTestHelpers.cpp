/*
 * Serves list data from in-memory rows and watches how an item store reacts to edits. The getters
 * look a property up by name and hand it out as a BSTR; the edit methods change the rows and then
 * tell the advised sinks. On the store side, hooks append to one event list that a test drains
 * between steps. The invariant check reads entries and rows side by side and gathers its findings
 * in one string, so a single run can report several breaks.
 */
#include "LumaroControls/items/ItemsTestHelpers.h"

#include "platform/com/Bstr.h"

#include <algorithm>
#include <sstream>

namespace items_test {

namespace {

// Empty text becomes a null BSTR, which COM treats as an empty string, and still returns S_OK.
HRESULT GiveText(const std::wstring& text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

}

// A row out of range and a property the row lacks both give empty text, so the getters can't tell
// them apart and report neither as an error.
std::wstring TestItemCollection::Value(LONG index, const std::wstring& property) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= rows.size())
        return {};
    const TestRow& row = rows[static_cast<std::size_t>(index)];
    const auto found = row.find(property);
    return found == row.end() ? std::wstring() : found->second;
}

HRESULT TestItemCollection::GetItemTitle(LONG index, BSTR* title)
{
    return GiveText(Value(index, L"dc:title"), title);
}

HRESULT TestItemCollection::GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value)
{
    // Builds the map key from both parts: "res" with "duration" looks up "res@duration", while a
    // null or empty attribute leaves "res".
    std::wstring name = property ? property : L"";
    if (attribute && *attribute)
        name += L"@" + std::wstring(attribute);
    return GiveText(Value(index, name), value);
}

HRESULT TestItemCollection::GetItemSortValue(LONG index, LONG, BSTR* value)
{
    return GiveText(Value(index, L"sort"), value);
}

HRESULT TestItemCollection::GetItemRes(LONG index, BSTR* res)
{
    return GiveText(Value(index, L"res"), res);
}

HRESULT TestItemCollection::GetItemArt(LONG index, BSTR* art)
{
    return GiveText(Value(index, L"art"), art);
}

HRESULT TestItemCollection::GetItem(LONG index, ISearchResultItem** item)
{
    // Noted before any range check, so an index without a row is recorded too; the out pointer is
    // left untouched.
    itemsAsked.push_back(index);
    (void)item;
    return S_OK;
}

void TestItemCollection::Insert(LONG index, TestRow row)
{
    // The rows change before the sinks hear of it, so a sink that reads back during the call sees
    // the new row. An index equal to the row count appends.
    rows.insert(rows.begin() + index, std::move(row));
    sinks_.ItemInserted(index);
}

void TestItemCollection::Remove(LONG index)
{
    rows.erase(rows.begin() + index);
    sinks_.ItemRemoved(index);
}

void TestItemCollection::Change(LONG index, TestRow row)
{
    rows[static_cast<std::size_t>(index)] = std::move(row);
    sinks_.ItemChanged(index);
}

void TestItemCollection::MoveUp(LONG index)
{
    // Needs an index of at least 1. The sinks get the row's index from before the move: moving row
    // 2 up swaps rows 1 and 2 and reports 2.
    std::swap(rows[static_cast<std::size_t>(index)], rows[static_cast<std::size_t>(index - 1)]);
    sinks_.ItemMovedUp(index);
}

void TestItemCollection::MoveDown(LONG index)
{
    // Needs a row below; here too the reported index is the old one.
    std::swap(rows[static_cast<std::size_t>(index)], rows[static_cast<std::size_t>(index + 1)]);
    sinks_.ItemMovedDown(index);
}

std::vector<std::string> HookRecordingItems::TakeEvents()
{
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
}

std::vector<std::wstring> HookRecordingItems::RowTexts() const
{
    std::vector<std::wstring> texts;
    for (const DisplayRow& row : Rows())
        texts.push_back(row.IsHeader() ? L"[" + row.item->text + L"]" : row.item->text);
    return texts;
}

void HookRecordingItems::Record(std::string event)
{
    // A call from another thread is counted but still recorded, so the event order stays complete.
    if (GetCurrentThreadId() != interfaceThread_)
        ++callsOffThread;
    events.push_back(std::move(event));
}

void HookRecordingItems::UpdateLayout()
{
    Record("layout");
    ClampToRows();
}

void HookRecordingItems::GetListItemInfo(LONG index, LONG* info)
{
    Record("info " + std::to_string(index));
    // Without an answer set, the caller's own value in info stays as it was.
    if (answersInfo)
        *info = infoAnswer;
}

ItemBinding HookRecordingItems::GetColumnBinding(LONG column)
{
    // Uses find rather than operator[], so that asking for an unbound column doesn't add it to the
    // map.
    const auto found = columns.find(column);
    return found == columns.end() ? ItemBinding{} : found->second;
}

ItemBinding HookRecordingItems::GetColumnAltBinding(LONG column)
{
    const auto found = altColumns.find(column);
    return found == altColumns.end() ? ItemBinding{} : found->second;
}

std::string CheckItemInvariants(const ItemData& items, bool headersNeverEmpty)
{
    std::ostringstream failure;
    const auto& entries = items.Entries();
    const auto& rows = items.Rows();
    const LONG rowCount = static_cast<LONG>(rows.size());
    std::vector<int> referenced(rows.size(), 0);
    LONG visible = 0;
    LONG previousVisibleRow = -1;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ItemEntry& entry = entries[index];
        if (!entry.item) {
            failure << "entry " << index << " has no record; ";
            continue;
        }
        if (index > 0 && entry.position < entries[index - 1].position)
            failure << "position of entry " << index << " decreases; ";
        // An ordinal is the number of visible entries before this one, so a hidden entry shares it
        // with the next visible one: visible, hidden, visible gives 0, 1, 1.
        if (entry.item->ordinal != visible)
            failure << "ordinal of entry " << index << " is " << entry.item->ordinal << ", not " << visible << "; ";
        // A hidden entry holds the row where it would appear: past the last visible entry's row,
        // and at most rowCount, which stands for the end of the list.
        if (entry.hidden) {
            if (entry.position <= previousVisibleRow || entry.position > rowCount)
                failure << "hidden entry " << index << " at " << entry.position << " is outside its place; ";
            continue;
        }
        // Skipping here keeps the lookups in rows and referenced below within bounds.
        if (entry.position < 0 || entry.position >= rowCount) {
            failure << "entry " << index << " points outside the rows; ";
            continue;
        }
        const DisplayRow& row = rows[static_cast<std::size_t>(entry.position)];
        if (row.IsHeader() || row.item != entry.item.get())
            failure << "entry " << index << " is not on its row " << entry.position << "; ";
        ++referenced[static_cast<std::size_t>(entry.position)];
        previousVisibleRow = entry.position;
        ++visible;
    }
    LONG itemRows = 0;
    for (LONG r = 0; r < rowCount; ++r) {
        const DisplayRow& row = rows[static_cast<std::size_t>(r)];
        if (row.IsHeader()) {
            if (!items.IsGrouping())
                failure << "header at row " << r << " without grouping; ";
            // A header is empty when it is the last row or another header follows it directly.
            if (headersNeverEmpty && (r + 1 >= rowCount || rows[static_cast<std::size_t>(r + 1)].IsHeader()))
                failure << "empty header at row " << r << "; ";
            continue;
        }
        ++itemRows;
        // Zero means an item row no entry leads to, two or more that several entries claim the
        // same row.
        if (referenced[static_cast<std::size_t>(r)] != 1)
            failure << "row " << r << " is shown by " << referenced[static_cast<std::size_t>(r)] << " entries; ";
    }
    if (itemRows != items.VisibleCount() || visible != items.VisibleCount())
        failure << "visible count " << items.VisibleCount() << " but " << itemRows << " item rows; ";
    // With no rows the focus must be -1, and the top row isn't checked.
    if (rowCount == 0) {
        if (items.FocusRow() != -1)
            failure << "focus " << items.FocusRow() << " without rows; ";
    } else if (items.FocusRow() < 0 || items.FocusRow() >= rowCount || items.TopRow() < 0
               || items.TopRow() >= rowCount) {
        failure << "focus " << items.FocusRow() << " or top " << items.TopRow() << " outside " << rowCount << " rows; ";
    }
    return failure.str();
}

}
