#pragma once
// The list ("list"): the rows of an item store as equal-height rows with icons or
// pictures, texts and extra columns, group header rows, a scroll bar at the right edge
// and a pop-up pane of action buttons over the focused row; a progress mode shows a
// marker on the current row and takes no input. Focus lives in one of three zones:
// the rows, the scroll bar or the pane.
#include "LumaroControls/ItemSiteQueries.h"
#include "LumaroControls/ListChildren.h"
#include "LumaroControls/ListGeometry.h"
#include "LumaroControls/ListRowCache.h"
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/SlidingText.h"
#include "LumaroControls/StateEffect.h"
#include "LumaroControls/items/ItemData.h"
#include "LumaroControls/items/KeyRepeatAccelerator.h"
#include "idl/ControlChildren.h"
#include "idl/EffectStack.h"
#include "idl/ListFilter.h"

class ListPainter;

struct ListValues {
    SkinHandle imageBack;
    SkinHandle imageNosel;
    SkinHandle imageNoselAlt;
    SkinHandle imageSel;
    SkinHandle imageFocus;
    SkinHandle imagePressed;
    SkinHandle fontNosel;
    SkinHandle fontSel;
    SkinHandle fontFocus;
    SkinHandle fontPressed;
    SkinHandle imageHighlight;
    SkinHandle imageDivider;
    SkinMargin marginDivider{};
    SkinHandle imageGroup;
    SkinHandle fontGroup;
    SkinMargin marginGroup{};
    LONG margin[2] = {0, 0};
    SkinMargin marginText{};
    SkinMargin marginImage{};
    BYTE showThumbnail = 0;
    SkinHandle imageMat;
    SkinHandle imageMatMask;
    SkinMargin marginMat{};
    BYTE crop = 0;
    SkinEffect switchEffect;
    SkinMargin marginPane{};
    SkinMargin marginOverlay{};
    SkinMargin marginNowPlaying{};
    SkinHandle imageOverlay1;
    SkinHandle imageOverlay2;
    SkinHandle imageOverlay3;
    SkinHandle imageNowPlaying;
    SkinHandle imageLoading;
    LONG rowHeight = 1;
    LONG scrollWidth = 0;
    SkinMargin marginScroll{};
    BYTE hideScrollBar = 0;
    SkinHandle imageScrollBack;
    SkinHandle imageScrollNosel;
    SkinHandle imageScrollFocus;
    BYTE noScrollFocus = 0;
    LONG slidingStart = 0;
    LONG slidingStop = 0;
    LONG slidingStep = 0;
    SkinHandle fontNoContent;
    SkinMargin marginNoContent{};
    SkinText textNoContent;
    SkinText action;
    SkinHandle imageStarBack;
    SkinHandle imageStarHalf;
    SkinHandle imageStarOn;
    LONG countStar = 1;
    LONG spacingStar = 0;
    SkinMargin marginStars{};
    SkinHandle imageProgressMarker;
    SkinMargin marginProgressMarker{};
    SkinHandle fontProgress;
    SkinEffect markerMoveEffect;
    SkinEffect scrollEffect;
    SkinEffect highlightEffect;
    SkinEffect itemDeleteEffect;
    SkinEffect itemReplaceEffect;
    SkinEffect itemInsertEffect;
    SkinEffect itemMoveEffect;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
    SkinEffect pressedEffect;
    SkinEffect scrollFocusInEffect;
    SkinEffect scrollFocusOutEffect;
    SkinHandle scrollSound;
    SkinHandle focusScrollSound;
    SkinHandle deleteSound;
    BYTE searchFromStart = 0;

    // The "pane" child.
    SkinHandle paneImageBack;
    SkinMargin paneMarginText{};
    SkinMargin paneMarginImage{};
    SkinMargin paneMarginOverlay{};
    SkinMargin paneMarginNowPlaying{};
    SkinHandle paneFont;
    SkinHandle paneImageButtonNosel;
    SkinHandle paneImageButtonFocus;
    SkinHandle paneImageButtonPressed;
    SkinMargin paneMarginButtonIcon{};
    SkinMargin paneMarginButtonGroup{};
    LONG paneButtonSpacing = 0;
    LONG paneButtonWidth = 0;
    LONG paneButtonAlign = 0;
    LONG paneTextAdjust = 2;
    SkinEffect paneOnEffect;
    SkinEffect paneOffEffect;
    SkinEffect paneFocusInEffect;
    SkinEffect paneFocusOutEffect;
    SkinEffect panePressedEffect;
    SkinHandle paneOpenSound;
    SkinHandle paneCloseSound;
    SkinHandle paneFocusSound;
    SkinHandle paneSelectSound;
};

// The hover scroll's step while the pointer rests on the first or last row in view.
inline constexpr DWORD kHoverStepMilliseconds = 300;

// Where the focus is inside the list.
enum class ListZone { Rows = 0, ScrollBar = 1, Pane = 2 };

// The list's effect stacks: five of the site's first kind for what the rows draw, four
// of the overlay kind for the pane.
enum ListStack : int {
    kRowsStack,
    kPicturesStack,
    kFocusRowStack,
    kPreviousFocusRowStack,
    kScrollBarStack,
    kPaneStack,
    kPanePictureStack,
    kFocusedButtonStack,
    kPreviousButtonStack,
    kListStackCount
};
inline constexpr int kRowStackCount = kPaneStack;

// The look of a row's text: which font of the skin it is drawn with.
enum class RowTextState { Nosel, Sel, Focus, Pressed, Progress };

// The state the drawing pass reads besides geometry and zone: which state effect plays
// for the focus row, the scroll bar and the pane button, the rows they left, the row of
// the running item effect, and the highlight's previous span.
struct ListEffectState {
    StateEffect row = StateEffect::None;
    StateEffect scrollBar = StateEffect::None;
    StateEffect paneButton = StateEffect::None;
    LONG previousFocusRow = -1;
    LONG previousPaneButton = -1;
    LONG itemEffectRow = -1;
    bool itemMoveUp = false;
    LONG highlightRow = -1;
    float highlightOldBegin = 0;
    float highlightOldEnd = 0;
};

class List final : public SkinControl<List,
                                      ControlInputObject<ILumaroList2, LumaroList2Dispatch, IControlChildren, IItemData,
                                                         IListFilter, IListDataSink>,
                                      ListValues>,
                   public ItemData {
public:
    static constexpr wchar_t kTypeName[] = L"list";

    List();

    // IControlElement
    HRESULT Detach() override;
    HRESULT Attach() override;
    HRESULT ReleaseResources() override;
    HRESULT ResetState() override;
    HRESULT Draw() override;
    HRESULT DrawOverlay() override;
    HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) override;
    HRESULT RunAction() override;
    // Fit to height.
    HRESULT OnLayoutChanged() override;

    // IControlInput
    HRESULT GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height) override;
    HRESULT Activate(LONG direction, LONG x, LONG y) override;
    HRESULT GetCenter(LONG* x, LONG* y) override;
    HRESULT Deactivate() override;
    HRESULT Move(MoveDir direction) override;
    HRESULT OnCommand(LONG vmsg) override;
    HRESULT OnKey(LONG character) override;
    HRESULT Select(LONG source, LONG more, LONG play) override;
    HRESULT PointerMoveOverlay(LONG x, LONG y) override;
    HRESULT PointerMove(LONG x, LONG y) override;
    HRESULT PointerDown(LONG x, LONG y) override;
    HRESULT PointerUp(LONG x, LONG y) override;
    HRESULT OnInput(LONG wheelDelta) override;
    HRESULT DragOver(LONG x, LONG y, DWORD* types, IControlInput** target) override;
    HRESULT Drop(DWORD* types, IControlInput** target) override;

    // IControlChildren: "button" pane buttons, "image" class images, any other name columns.
    HRESULT AddChild(BSTR childName, BSTR id, void** item) override;
    HRESULT FindChild(BSTR childName, BSTR id, void** item) override;
    HRESULT RemoveChild(BSTR childName, BSTR id) override;
    HRESULT MoveChild(BSTR childName, BSTR id, BSTR otherId, BOOL before) override;
    HRESULT GetChildArray(BSTR childName, LONG* count, void** first, LONG* itemSize) override;

    // IItemData
    HRESULT ItemRemoved(LONG index) override { return ItemData::ItemRemoved(index); }
    HRESULT ItemInserted(LONG index) override { return ItemData::ItemInserted(index); }
    HRESULT ItemChanged(LONG index) override { return ItemData::ItemChanged(index); }
    HRESULT ItemMovedUp(LONG index) override { return ItemData::ItemMovedUp(index); }
    HRESULT ItemMovedDown(LONG index) override { return ItemData::ItemMovedDown(index); }

    // IListDataSink
    LONG GetCount() override { return SinkCount(); }
    HRESULT GetItem(LONG row, ISearchResultItem** item) override { return SinkGetItem(row, item); }

    // ILumaroList, ILumaroList2 and IListFilter (SetFilter serves both)
    HRESULT BindColumn(LONG column, BSTR property, BSTR format, ListStringFormat kind) override;
    HRESULT BindColumnAlt(LONG column, BSTR property, BSTR format, ListStringFormat kind) override;
    HRESULT BindData(IDispatch* object, VARIANT_BOOL group, BSTR noGroupTitle) override;
    HRESULT UnbindData() override { return ItemData::UnbindData(); }
    HRESULT GetBoundData(IDispatch** object) override { return ItemData::GetBoundData(object); }
    HRESULT SetFilter(BSTR filter) override;
    HRESULT SetFilterGroup(VARIANT_BOOL group) override;
    HRESULT BindGroup(VARIANT_BOOL group, BSTR noGroupTitle) override;
    HRESULT AddItem(BSTR text, BSTR group, BSTR itemClass, ListItemInfo info, VARIANT_BOOL sort, VARIANT data,
                    LONG* index) override;
    HRESULT InsertItemAt(BSTR text, BSTR group, BSTR itemClass, ListItemInfo info, VARIANT data, LONG index) override;
    HRESULT RemoveItemAt(LONG index) override { return ItemData::RemoveItemAt(index); }
    HRESULT SetItemAt(BSTR text, BSTR group, BSTR itemClass, ListItemInfo info, VARIANT data, LONG index) override;
    HRESULT SetItemRes(BSTR res, LONG index) override { return ItemData::SetItemRes(res, index); }
    HRESULT SetItemImage(BSTR image, LONG index) override { return ItemData::SetItemImage(image, index); }
    HRESULT MoveItem(LONG index, VARIANT_BOOL up) override { return ItemData::MoveItem(index, up != VARIANT_FALSE); }
    HRESULT GetItemData(LONG index, VARIANT* data) override { return ItemData::GetItemData(index, data); }
    HRESULT SetColumnText(LONG index, LONG column, BSTR text) override;
    HRESULT Reset() override;
    HRESULT GetProgressMode(LONG* on) override;
    HRESULT SetProgressMode(LONG on) override;
    HRESULT GetSelectStateStart(LONG* top) override;
    HRESULT GetSelectStateSelect(LONG* focus) override;
    HRESULT SetSelectState(LONG top, LONG focus) override;
    HRESULT GetDataIndex(LONG row, LONG* index) override;
    HRESULT GetDataDisplayIndex(LONG index, LONG* row) override;
    HRESULT SetSelected(LONG row, VARIANT_BOOL selected) override;
    HRESULT IsSelected(LONG row, VARIANT_BOOL* selected) override;
    HRESULT GetCount(LONG* count) override;
    HRESULT ShowOverlayImage(LONG row, ListItemInfo info) override { return ItemData::ShowOverlayImage(row, info); }
    HRESULT SetHighlight(LONG row, float begin, float end) override;
    HRESULT EnableButtons(BSTR ids) override;
    HRESULT SetButtonTooltip(BSTR id, BSTR tooltip) override;
    HRESULT GetPaneButtonPressed(BSTR* id) override;
    HRESULT GetFilteredCount(LONG* count) override;
    HRESULT GetFilteredIndex(LONG row, LONG* ordinal) override;
    HRESULT SetGroupTitleFormat(BSTR format, ListStringFormat kind) override;
    HRESULT GetItemText(LONG row, BSTR* text) override { return ItemData::GetItemText(row, text); }
    HRESULT SetNoContentText(BSTR text) override;
    HRESULT ShowNowPlaying() override { return ItemData::ShowNowPlaying(); }
    HRESULT AddClassFilter(BSTR prefix) override;
    HRESULT RemoveClassFilter(BSTR prefix) override;
    HRESULT ClearClassFilter() override;
    HRESULT SetGroupingProperties(BSTR properties) override;

    // What drawing reads, for tests and the drawing pass.
    ListGeometry Geometry();
    ListZone Zone() const { return zone_; }
    bool IsActive() const { return active_; }
    bool IsPaneOpen() const { return zone_ == ListZone::Pane; }
    LONG PaneButtonIndex() const { return paneButton_; }
    bool IsProgressMode() const { return progressMode_; }
    bool IsPressed() const { return pressed_ || pointerPressed_; }
    LONG Slide() const { return slide_; }
    // The (fractional) top row a frame draws: the scroll effect's value from the
    // position at the scroll's start while it runs, else the top row; without effects,
    // half a row behind in the slide's direction unless animations are disabled.
    float DrawnPosition(bool effectsEnabled);
    const std::wstring& NoGroupTitle() const { return noGroupTitle_; }
    // True when the empty list shows "text-nocontent": not loading, not just bound.
    bool ShowsNoContent() const { return ::ShowsNoContent(*this); }
    const ClassImage* ClassImageFor(std::wstring_view itemClass) const;
    NowPlayingMark NowPlayingMarkOf(LONG row) { return ::NowPlayingMarkOf(site_.Get(), *this, row); }
    // The rectangles of the pane buttons in the open pane, and its text box.
    std::vector<ControlRect> PaneButtonRects();
    ControlRect PaneTextRect();
    ControlRect ProgressMarkerRect();
    ListRowCache& RowCache() { return rowCache_; }
    const std::vector<PaneButton>& PaneButtons() const { return buttons_.Records(); }
    const ListEffectState& Effects() const { return effects_; }
    IEffectStack* Stack(ListStack stack) const { return stacks_[stack].Get(); }

protected:
    void CopyValuesTo(List& other) override;

    // Item store hooks.
    IItemData* ItemDataFace() override { return this; }
    void UpdateLayout() override;
    void AnimateDelete(LONG row) override;
    void AnimateInsert(LONG row) override;
    void AnimateMove(LONG row, bool up) override;
    void RefreshTexts() override;
    void NotifyFocusChange() override { Notify(CTRLN_ListItemFocusChange); }
    void NotifyTotalChange() override { Notify(CTRLN_ListTotalChange); }
    void GetListItemInfo(LONG index, LONG* info) override;
    void RowRemoved(LONG row) override;
    void FocusMoved(LONG oldFocusRow) override;
    void SetColumnBinding(LONG column, const ItemBinding& binding) override;
    void SetColumnAltBinding(LONG column, const ItemBinding& binding) override;
    ItemBinding GetColumnBinding(LONG column) override;
    ItemBinding GetColumnAltBinding(LONG column) override;
    LONG GetColumnCount() override { return static_cast<LONG>(columns_.Records().size()); }
    std::wstring TranslateText(const std::wstring& text) override;

private:
    struct ColumnBindings {
        ItemBinding main;
        ItemBinding alternate;
    };
    struct ThumbGrab {
        bool held = false;
        LONG y = 0;
        LONG topRow = 0;
    };

    // Moves the focus by rows (row mode) or the view by rows (page mode); true when the
    // move counts as done.
    bool MoveFocus(LONG rows, bool pageMode);
    void StartRowEffect(StateEffect kind);
    void StartRowFocusEffects();
    bool CanEnterScrollBar();
    void EnterScrollBar();
    void LeaveScrollBar();
    void OpenPane(bool open);
    void ClosePaneIfOpen();
    void StopZoneEffects();
    void SetPaneButton(LONG button);
    void ShowButtonTooltip();
    LONG NearestEnabledButton(LONG from, int direction) const;
    LONG ButtonById(std::wstring_view id) const;
    bool IsButtonUsable(LONG button) const;
    bool HasEnabledButton() const;
    void PressRow();
    void StopItemEffects();
    void ClearPointerStates();
    // Hidden, disabled, empty or in progress mode: no pointer or navigation input.
    bool RefusesInput();
    void ResetViewState();

    // Drawing. The look of a row: its background, the image it blends from, its text
    // state and the stack it goes into.
    struct RowLook {
        const SkinHandle* image = nullptr;
        const SkinHandle* from = nullptr;
        RowTextState text = RowTextState::Nosel;
        IEffectStack* stack = nullptr;
    };
    void MakeStacks();
    void LoadRowStacks();
    void LoadPaneStacks(const SkinEffect& paneEffect);
    // The effect of a state-effect kind of the focus row, the scroll bar or a pane
    // button; null for none.
    SkinEffect* RowEffectOf(StateEffect kind);
    SkinEffect* ScrollBarEffectOf(StateEffect kind);
    SkinEffect* PaneButtonEffectOf(StateEffect kind);
    RowLook LookOf(LONG row, bool effectsEnabled);
    void DrawRows(ListPainter& painter, const ListGeometry& geometry, float drawnPosition, bool effectsEnabled);
    void DrawRow(ListPainter& painter, LONG row, const ControlRect& rect, bool effectsEnabled);
    // Lets the row cache and the pane's and the no-content text objects go; the next
    // draw makes them again.
    void ReleaseTexts();
    // The row's text through its cache entry's text object, laid out again when fresh
    // (another row, or after RefreshTexts), for another font and while it slides.
    void DrawRowText(ListPainter& painter, ListRowCache::Entry& entry, bool fresh, const std::wstring& text,
                     const SkinHandle& font, const ControlRect& rect, const SkinMargin& margin, IEffectStack* stack);
    // The item's picture through the slot's picture object into the stack, inside the
    // margin of the rectangle; false when it was not drawn (no picture, not ready,
    // failed). A late picture starts switchEffect.
    bool DrawItemPicture(ListPainter& painter, PictureSlot& slot, IEffect* switchEffect, const ListItem& item,
                         const ControlRect& rect, const SkinMargin& margin, IEffectStack* stack);
    // The class icon (unless the picture was drawn), the overlay and the now-playing mark.
    void DrawItemMarks(ListPainter& painter, const ListItem& item, LONG row, const ControlRect& rect,
                       const SkinMargin& imageMargin, const SkinMargin& overlayMargin,
                       const SkinMargin& nowPlayingMargin, IEffectStack* stack, bool pictureDrawn);
    void DrawStars(ListPainter& painter, const std::wstring& title, const ControlRect& rect);
    void DrawDivider(ListPainter& painter, const ControlRect& area, LONG top);
    void DrawScrollBar(ListPainter& painter, const ListGeometry& geometry, bool effectsEnabled);
    void DrawPaneButtons(ListPainter& painter, bool effectsEnabled);

    ChildRecords<PaneButton> buttons_;
    ChildRecords<ClassImage> images_;
    ChildRecords<ListColumn> columns_;
    ClassImageIndex imageIndex_;
    std::vector<ColumnBindings> columnBindings_;

    bool active_ = false;
    ListZone zone_ = ListZone::Rows;
    LONG paneButton_ = -1;
    bool rowSelected_ = false;
    bool pressed_ = false;
    bool pointerPressed_ = false;
    ThumbGrab thumb_;
    LONG hoverDirection_ = 0;
    DWORD hoverTime_ = 0;
    LONG wheelRemainder_ = 0;
    LONG slide_ = 0;
    // The start of the running scroll animation, and the position the last frame drew: a
    // move starts the animation from there.
    float scrollFrom_ = 0;
    float drawnPosition_ = 0;
    bool progressMode_ = false;
    float markerFrom_ = 0;
    LONG markerOffset_ = 0;
    ListEffectState effects_;
    std::wstring noGroupTitle_;
    KeyRepeatAccelerator keyRepeat_;
    ListRowCache rowCache_;
    // The pane's text with its marquee offset, its picture and the no-content text.
    SlidingText paneText_;
    PictureSlot panePicture_;
    ComPtr<IOsdTextObject> noContentText_;
    ComPtr<IEffectStack> stacks_[kListStackCount];
};
