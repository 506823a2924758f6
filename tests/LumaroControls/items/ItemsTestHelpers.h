#pragma once
// What the item-layer suites share: a collection over a vector of property maps that
// reports every edit to its advised sinks on the calling thread, an item store whose
// control hooks are recorded, and the checker of the store's invariants.
#include "Lumaro/library/collections/ListSourceFace.h"
#include "LumaroControls/items/ItemData.h"
#include "platform/com/ComObject.h"
#include "platform/com/DispatchTable.h"
#include "platform/kernel/Thread.h"

#include <map>
#include <string>
#include <vector>

namespace items_test {

// The collection's script face, so that a control can be bound to it.
struct ITestItemRows : IDispatch {
    static constexpr GUID Iid = MakeGuid("6C0E9B41-2A7D-4F35-8E1B-3D94A5C7F208");

    virtual HRESULT get_Count(LONG* count) = 0;
};

inline constexpr DispatchEntry TestItemRowsDispatch[] = {
    DispatchPropertyGet<&ITestItemRows::get_Count>(L"Count", 1),
};

// A row: property name ("dc:title", "upnp:album", "res@duration", ...) to value. The
// title is "dc:title", the class "upnp:class", the sort value "sort", the resource
// "res" and the picture "art".
using TestRow = std::map<std::wstring, std::wstring>;

class TestItemCollection final : public ComObject<DispatchImpl<ITestItemRows, TestItemRowsDispatch>,
                                                  ListSourceFace<IListDataSource, CurrentRow::Kept>, IListDataSink> {
public:
    // IListDataSource
    LONG GetCount() override { return static_cast<LONG>(rows.size()); }
    HRESULT GetItemTitle(LONG index, BSTR* title) override;
    HRESULT GetItemProperty(LONG index, const wchar_t* property, const wchar_t* attribute, BSTR* value) override;
    HRESULT GetItemSortValue(LONG index, LONG sortIndex, BSTR* value) override;
    HRESULT GetItemRes(LONG index, BSTR* res) override;
    HRESULT GetItemArt(LONG index, BSTR* art) override;

    // IListDataSink: records the index asked for and hands out no item.
    HRESULT GetItem(LONG index, ISearchResultItem** item) override;

    HRESULT get_Count(LONG* count) override { return CountInto(count); }

    // Edits that report to the advised sinks, after the rows changed.
    void Insert(LONG index, TestRow row);
    void Remove(LONG index);
    void Change(LONG index, TestRow row);
    void MoveUp(LONG index);
    void MoveDown(LONG index);

    std::size_t SinkCount() const { return sinks_.Count(); }

    std::vector<TestRow> rows;
    LONG loading = 0;
    std::vector<LONG> itemsAsked;

private:
    LONG RowsLoading() override { return loading; }
    std::wstring Value(LONG index, const std::wstring& property) const;
};

// An item store whose hooks append to events: "layout", "delete <row>", "insert <row>",
// "move <row> <up>", "refresh", "focus", "total", "info <index>", "removed <row>",
// "moved <old focus>". UpdateLayout keeps focus and top inside the rows. Extra columns
// and their bindings are kept here.
class HookRecordingItems final : public ComObject<IItemData>, public ItemData {
public:
    HRESULT ItemRemoved(LONG index) override { return ItemData::ItemRemoved(index); }
    HRESULT ItemInserted(LONG index) override { return ItemData::ItemInserted(index); }
    HRESULT ItemChanged(LONG index) override { return ItemData::ItemChanged(index); }
    HRESULT ItemMovedUp(LONG index) override { return ItemData::ItemMovedUp(index); }
    HRESULT ItemMovedDown(LONG index) override { return ItemData::ItemMovedDown(index); }

    // The events since the last call.
    std::vector<std::string> TakeEvents();
    // The texts of the rows, headers as "[title]".
    std::vector<std::wstring> RowTexts() const;

    using ItemData::ClampToRows;
    using ItemData::SetFocusRow;
    using ItemData::SetTopRow;
    using ItemData::SetUserMoved;

    std::vector<std::string> events;
    // Hook calls that came on another thread than the one that made the store.
    int callsOffThread = 0;
    LONG columnCount = 0;
    std::map<LONG, ItemBinding> columns;
    std::map<LONG, ItemBinding> altColumns;
    // The page's answer to the item-info question, when set.
    bool answersInfo = false;
    LONG infoAnswer = 0;

protected:
    IItemData* ItemDataFace() override { return this; }
    void UpdateLayout() override;
    void AnimateDelete(LONG row) override { Record("delete " + std::to_string(row)); }
    void AnimateInsert(LONG row) override { Record("insert " + std::to_string(row)); }
    void AnimateMove(LONG row, bool up) override { Record("move " + std::to_string(row) + (up ? " 1" : " 0")); }
    void RefreshTexts() override { Record("refresh"); }
    void NotifyFocusChange() override { Record("focus"); }
    void NotifyTotalChange() override { Record("total"); }
    void GetListItemInfo(LONG index, LONG* info) override;
    void RowRemoved(LONG row) override { Record("removed " + std::to_string(row)); }
    void FocusMoved(LONG oldFocusRow) override { Record("moved " + std::to_string(oldFocusRow)); }
    void SetColumnBinding(LONG column, const ItemBinding& binding) override { columns[column] = binding; }
    void SetColumnAltBinding(LONG column, const ItemBinding& binding) override { altColumns[column] = binding; }
    ItemBinding GetColumnBinding(LONG column) override;
    ItemBinding GetColumnAltBinding(LONG column) override;
    LONG GetColumnCount() override { return columnCount; }

private:
    void Record(std::string event);

    const DWORD interfaceThread_ = GetCurrentThreadId();
};

// What breaks the store's rules, or empty: positions that never decrease, visible
// entries on their item rows and hidden ones between their neighbours' rows, ordinals,
// the visible count, headers only while grouping, focus and top inside; and unless told
// otherwise, no empty header (after a changed item's group rule left items under another
// group's header, a later insertion may leave one).
std::string CheckItemInvariants(const ItemData& items, bool headersNeverEmpty = true);

}
