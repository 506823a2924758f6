#pragma once
// The item store that the list-like controls share: items in source order (the data
// entries) and the rows shown (the display rows: items the filters pass, with group
// header rows while grouping is on). Items come from a bound collection, which reports
// its changes through the control's IItemData, or from page scripts one by one. The
// layer keeps focus, top row and a saved selection, and hands what it discards to the
// program's ReleaseQueue.
//
// No lock: every call, the collection's IItemData calls included, runs on the interface
// thread. A control derives from ItemData, forwards its IItemData and script methods
// here, and answers the hooks below.
#include "LumaroControls/items/GridGeometry.h"
#include "LumaroControls/items/ItemText.h"
#include "LumaroControls/items/ListItem.h"
#include "idl/ListDataSource.h"
#include "platform/com/ComPtr.h"

#include <string>
#include <utility>
#include <vector>

// A property read into a row or column: element and attribute, format text and kind.
struct ItemBinding {
    std::wstring element;
    std::wstring attribute;
    std::wstring format;
    ListStringFormat kind = lsfString;

    bool IsSet() const { return !element.empty() || !attribute.empty(); }
};

// What a multi-tap digit key did.
enum class LetterStep { NewKey, SameLetter, NextLetter };

class ItemData {
public:
    ItemData() = default;
    ItemData(const ItemData&) = delete;
    ItemData& operator=(const ItemData&) = delete;
    virtual ~ItemData();

    // The collection's change reports, by data index.
    HRESULT ItemRemoved(LONG index);
    HRESULT ItemInserted(LONG index);
    HRESULT ItemChanged(LONG index);
    HRESULT ItemMovedUp(LONG index);
    HRESULT ItemMovedDown(LONG index);

    // Binding. BindData resets, binds the object's IListDataSource when it has one and
    // reads every item; S_OK in every case.
    HRESULT BindData(IDispatch* object, bool group);
    HRESULT UnbindData();
    HRESULT GetBoundData(IDispatch** object);
    void SetGrouping(bool group) { grouping_ = group; }
    HRESULT BindColumn(LONG column, const wchar_t* property, const wchar_t* format, ListStringFormat kind);
    HRESULT BindColumnAlt(LONG column, const wchar_t* property, const wchar_t* format, ListStringFormat kind);
    HRESULT SetGroupTitleFormat(const wchar_t* format, ListStringFormat kind);

    // Script items: E_UNEXPECTED while bound.
    HRESULT AddItem(const wchar_t* text, const wchar_t* group, const wchar_t* itemClass, LONG info, bool sort,
                    const VARIANT& data, LONG* index);
    HRESULT InsertItemAt(const wchar_t* text, const wchar_t* group, const wchar_t* itemClass, LONG info,
                         const VARIANT& data, LONG index);
    HRESULT SetItemAt(const wchar_t* text, const wchar_t* group, const wchar_t* itemClass, LONG info,
                      const VARIANT& data, LONG index);
    HRESULT RemoveItemAt(LONG index);
    HRESULT MoveItem(LONG index, bool up);
    HRESULT SetItemRes(const wchar_t* res, LONG index);
    HRESULT SetItemImage(const wchar_t* image, LONG index);
    HRESULT SetColumnText(LONG index, LONG column, const wchar_t* text);

    // Reads, by data index (index) or display row (row).
    HRESULT GetItemData(LONG index, VARIANT* data);
    HRESULT GetItemText(LONG row, BSTR* text);
    LONG RowCount() const { return static_cast<LONG>(rows_.size()); }
    LONG VisibleCount() const { return visibleCount_; }
    LONG FilteredIndex(LONG row) const;
    LONG DataIndex(LONG row) const;
    LONG DataDisplayIndex(LONG index) const;
    HRESULT SetSelected(LONG row, bool selected);
    bool IsSelected(LONG row) const;
    HRESULT ShowOverlayImage(LONG row, LONG info);
    HRESULT ShowNowPlaying();
    // The saved selection: applied at once and again while rows arrive, until the user
    // moves the focus.
    void SetSelectState(LONG topRow, LONG focusRow);

    // Filters, class prefixes and grouping properties.
    void SetFilter(const wchar_t* text, bool fromStart);
    void SetFilterGroup(bool onGroups);
    void AddClassFilter(const wchar_t* prefix);
    void RemoveClassFilter(const wchar_t* prefix);
    void ClearClassFilter();
    void SetGroupingProperties(const wchar_t* properties);

    // IListDataSink over the rows: the count with headers, and the bound collection's
    // item of a row's data index (-1 for a header).
    LONG SinkCount() const { return RowCount(); }
    HRESULT SinkGetItem(LONG row, ISearchResultItem** item);

    // Type-ahead. FindByPrefix and FindNextWithSameStart move the focus to the row they
    // find and answer whether they found one. TypeCharacter appends to the typed text.
    bool FindByPrefix(const std::wstring& text, bool startAfterFocus);
    bool FindNextWithSameStart(wchar_t letter, bool noWrap);
    LetterStep NextLetter(int digit, bool retry);
    // A multi-tap digit command (1 to 9): on to the next row that starts with the key's
    // letter; answers whether the command was handled.
    bool JumpByDigit(int digit);
    const std::wstring& TypeCharacter(wchar_t character);
    const std::wstring& TypedText() const { return typeAhead_.typed; }

    // The control's tick: insert quiet time, the just-bound period and the typed text.
    void Tick(DWORD elapsedMilliseconds);

    // Drops the items and the binding (bindings, formats and filters stay).
    void ResetItems();

    const std::vector<ItemEntry>& Entries() const { return entries_; }
    const std::vector<DisplayRow>& Rows() const { return rows_; }
    LONG FocusRow() const { return focusRow_; }
    LONG TopRow() const { return topRow_; }
    LONG PaneRow() const { return paneRow_; }
    bool IsBound() const { return source_ != nullptr; }
    IListDataSource* BoundSource() const { return source_.Get(); }
    bool IsGrouping() const { return grouping_; }
    ListStringFormat GroupTitleKind() const { return groupKind_; }
    bool IsJustBound() const { return justBound_; }
    bool FiltersGroups() const { return filterOnGroup_; }
    bool InsertEffectEnabled() const { return insertEffectEnabled_; }

    // ---- Grid mode: the rows as cells of a grid (no-ops while grid mode is off) ----

    // Switching on builds the grid geometry over the rows shown.
    void SetGridMode(bool on);
    bool IsGridMode() const { return gridMode_; }
    const GridGeometry& Grid() const { return grid_; }
    // The control's layout; the scroll offset then follows the top row and the focus y
    // the focus row. Marks the geometry clean.
    void SetGridLayout(LONG columns, LONG rowPitch, LONG headerHeight, LONG viewHeight);
    // Content y at the top of the view, and of the focus cell's band (0 without focus).
    LONG ScrollOffset() const { return scrollOffset_; }
    LONG FocusY() const { return focusY_; }
    LONG FocusColumn() const { return gridMode_ && focusRow_ >= 0 ? grid_.ColumnOf(focusRow_) : 0; }

    // The top row becomes the first cell of its band, the offset that band's y.
    void AlignTopToRowStart();
    // Scrolls to a content y; the top row follows. With snap, an offset inside a band
    // moves to that band's top (direction < 0) or to the next band's (direction > 0).
    void SetScrollOffset(LONG offset, bool snap, int direction);
    // Keeps the offset within 0 .. content - view.
    void ClampScroll();
    // Scrolls the least that shows the whole focus band.
    void KeepFocusInView();
    // After a page scroll: the focus moves into the view keeping its column.
    void BringFocusToView();

    // Focus moves; each answers whether the focus moved and sets the focus y.
    // Within the band by d cells: not before its first cell, not past the next band's
    // first cell or the group's last cell.
    bool MoveFocusInRow(LONG d);
    // By d bands keeping the column (headers count as bands).
    bool MoveFocusByRows(LONG d);
    bool MoveFocusHome();
    bool MoveFocusEnd();
    // The given column of the last band (of the first band).
    void FocusLastRow(LONG column);
    void FocusFirstRow(LONG column);

protected:
    // The control's IItemData, advised to the bound collection.
    virtual IItemData* ItemDataFace() = 0;

    // The control hooks; a control leaves empty what it has no use for.
    virtual void UpdateLayout() {}
    virtual void AnimateDelete(LONG) {}
    virtual void AnimateInsert(LONG) {}
    virtual void AnimateMove(LONG, bool) {}
    virtual void RefreshTexts() {}
    virtual void NotifyFocusChange() {}
    virtual void NotifyTotalChange() {}
    // Asks the page for an item's overlay; leaves info as it is when the page gives none.
    virtual void GetListItemInfo(LONG, LONG*) {}
    virtual void RowRemoved(LONG) {}
    virtual void FocusMoved(LONG) {}
    virtual void SetColumnBinding(LONG, const ItemBinding&) {}
    virtual void SetColumnAltBinding(LONG, const ItemBinding&) {}
    virtual ItemBinding GetColumnBinding(LONG) { return {}; }
    virtual ItemBinding GetColumnAltBinding(LONG) { return {}; }
    virtual LONG GetColumnCount() { return 0; }
    virtual std::wstring TranslateText(const std::wstring& text) { return text; }

    // Focus, top and pane rows as the control moves them; a user move ends the saved
    // selection.
    void SetFocusRow(LONG row) { focusRow_ = row; }
    void SetTopRow(LONG row) { topRow_ = row; }
    void SetPaneRow(LONG row) { paneRow_ = row; }
    void SetUserMoved() { userMoved_ = true; }
    // A display row inside the rows, for what the control stores in it (the highlight).
    DisplayRow& RowAt(LONG row) { return rows_[static_cast<std::size_t>(row)]; }
    // Focus inside the rows (-1 without rows) and top row inside [0, last].
    void ClampToRows();
    // For the control's Reset: no saved selection, the insert effect off again.
    void ClearSavedSelection();
    // Scroll offset from the top row (keeping the pixels scrolled into its band) and focus
    // y from the focus row.
    void FollowGridRows();

private:
    struct Placement {
        LONG row = 0;
        LONG rows = 1;
        bool steppedOverHeader = false;
    };
    struct Removal {
        LONG row = 0;
        LONG rows = 1;
    };
    struct TypeAheadBuffer {
        DWORD elapsed = 0;
        std::wstring typed;
        int digitKey = -1;
        std::size_t letterIndex = 0;
        std::wstring letters;
        bool recent = false;
        bool noWrap = false;
    };

    bool IsScriptEditAllowed() const { return source_ == nullptr; }
    LONG Count() const { return static_cast<LONG>(entries_.size()); }
    ListItem* RowItem(LONG row) const;
    bool Passes(const ListItem& item) const;
    bool SameGroup(const std::wstring& a, const std::wstring& b) const;

    void ReadItem(LONG index, ListItem& item);
    std::wstring ReadBound(LONG index, const ItemBinding& binding, const ItemBinding& alternate);
    std::wstring ReadProperty(LONG index, const ItemBinding& binding);
    HRESULT InsertRecord(LONG index, std::unique_ptr<ListItem> item, bool quiet);
    HRESULT RemoveRecord(LONG index);
    HRESULT MoveRecord(LONG index, bool up);
    void Reposition(LONG index, ListItem* focusItem, LONG focusRow);
    void ShowEntry(LONG index);
    void HideEntry(LONG index);
    void ApplyChangedGroupRule(LONG index);

    Placement PlaceRow(LONG candidate, ListItem* item);
    void InsertHeader(LONG row, const std::wstring& title);
    // Hidden items just before a row placed above their place now appear before it.
    void PullHiddenBefore(LONG index, LONG row);
    void AfterRowInserted(LONG row, LONG oldFocusRow);
    Removal TakeRow(LONG row);
    void AfterRowRemoved(LONG row);
    void DropRowsAbove(LONG row);
    void RaiseNegativeRows();
    void RaiseFocusChange();
    void Rebuild();
    LONG SortedPosition(const std::wstring& text) const;
    void ReleaseRecord(std::unique_ptr<ListItem> item);

    ComPtr<IListDataSource> source_;
    // The face advised to source_, taken back at reset.
    IItemData* advised_ = nullptr;
    std::vector<ItemEntry> entries_;
    std::vector<DisplayRow> rows_;
    LONG focusRow_ = -1;
    LONG topRow_ = 0;
    LONG paneRow_ = 0;
    LONG visibleCount_ = 0;
    bool userMoved_ = false;
    LONG savedTopRow_ = 0;
    LONG savedFocusRow_ = 0;

    ItemBinding mainBinding_;
    ItemBinding altBinding_;
    std::wstring groupFormat_;
    ListStringFormat groupKind_ = lsfString;
    bool grouping_ = false;
    std::wstring groupingText_;
    std::vector<std::pair<std::wstring, std::wstring>> groupingProperties_;

    TextFilter filter_;
    bool filterOnGroup_ = false;
    std::vector<std::wstring> includeClasses_;
    std::vector<std::wstring> excludeClasses_;
    bool suppressFocusNotify_ = false;

    bool justBound_ = false;
    LONG justBoundCountdown_ = 0;
    bool insertEffectEnabled_ = false;
    DWORD insertQuietTime_ = 0;

    TypeAheadBuffer typeAhead_;

    bool gridMode_ = false;
    GridGeometry grid_;
    LONG scrollOffset_ = 0;
    // Pixels of the top band above the scroll offset.
    LONG scrollInBand_ = 0;
    LONG focusY_ = 0;

    void GridRowInserted(LONG row, bool header)
    {
        if (gridMode_)
            grid_.RowInserted(row, header);
    }
    void GridRowRemoved(LONG row, bool header)
    {
        if (gridMode_)
            grid_.RowRemoved(row, header);
    }
    void ResetGrid();
    void SetFocusInGrid(LONG row);
    // The grid positions follow the rows, then the control lays itself out.
    void RelayOut()
    {
        FollowGridRows();
        UpdateLayout();
    }
};
