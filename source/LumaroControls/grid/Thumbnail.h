#pragma once
// The thumbnail grid ("thumbnail"): the rows of an item store as a grid of equal cells
// with a picture and a caption each, group header bands, pixel scrolling that snaps to
// rows with a scroll bar at the right edge, and a pop-up pane of action buttons over the
// focused cell. Focus lives in one of three zones: the cells, the scroll bar or the pane.
#include "LumaroControls/ItemPictures.h"
#include "LumaroControls/ListChildren.h"
#include "LumaroControls/ListPainter.h"
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/SlidingText.h"
#include "LumaroControls/StateEffect.h"
#include "LumaroControls/grid/ThumbnailLayout.h"
#include "LumaroControls/items/ItemData.h"
#include "LumaroControls/items/KeyRepeatAccelerator.h"
#include "idl/ControlChildren.h"
#include "idl/ListFilter.h"

struct ThumbnailValues {
    SkinHandle imageBack;
    SkinHandle imageNosel;
    SkinHandle imageSel;
    SkinHandle imageFocus;
    SkinHandle imagePressed;
    SkinHandle imageMat;
    SkinHandle imageMatMask;
    SkinMargin marginMat{};
    SkinHandle fontNosel;
    SkinHandle fontSel;
    SkinHandle fontFocus;
    SkinHandle fontPressed;
    SkinMargin margin{};
    SkinMargin marginText{};
    SkinMargin marginImage{};
    SkinMargin marginOverlay{};
    SkinMargin marginNowPlaying{};
    SkinMargin marginPane{};
    LONG cellWidth = 0;
    LONG cellHeight = 0;
    LONG cellPadXMin = 0;
    LONG cellPadYMin = 0;
    LONG columnsMin = 0;
    LONG rowsMin = 0;
    LONG scrollWidth = 0;
    SkinMargin marginScroll{};
    SkinHandle imageScrollBack;
    SkinHandle imageScrollNosel;
    SkinHandle imageScrollFocus;
    BYTE hideScrollBar = 0;
    SkinHandle imageOverlay1;
    SkinHandle imageOverlay2;
    SkinHandle imageOverlay3;
    SkinHandle imageNowPlaying;
    SkinHandle imageLoading;
    SkinHandle fontNoContent;
    SkinMargin marginNoContent{};
    SkinText textNoContent;
    LONG slidingStart = 0;
    LONG slidingStop = 0;
    LONG slidingStep = 0;
    SkinHandle imageGroupNosel;
    SkinHandle imageGroupSel;
    SkinHandle imageGroupFocus;
    SkinHandle imageGroupPressed;
    SkinHandle imageGroupDivider;
    SkinMargin marginGroupDivider{};
    SkinHandle fontGroup;
    SkinMargin marginGroup{};
    LONG groupRowHeight = 0;
    LONG groupMargin = 0;
    SkinHandle imageStarBack;
    SkinHandle imageStarHalf;
    SkinHandle imageStarOn;
    LONG countStar = 0;
    LONG spacingStar = 0;
    SkinMargin marginStars{};
    SkinText action;
    SkinEffect scrollEffect;
    SkinEffect focusMoveEffect;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
    SkinEffect pressedEffect;
    SkinEffect scrollFocusInEffect;
    SkinEffect scrollFocusOutEffect;
    SkinEffect switchEffect;
    SkinHandle scrollSound;
    SkinHandle focusScrollSound;
    SkinHandle deleteSound;
    BYTE crop = 0;
    BYTE noScrollFocus = 0;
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

// The grid's layers: what the cells draw, the focused cell, the cell the focus left, the
// scroll thumb and a cell's picture (with the cell's switch effect); over the neighbours,
// the pane, its focused button, the button left and the pane's picture.
enum ThumbnailLayer : std::size_t {
    kGridLayer,
    kFocusCellLayer,
    kLeftCellLayer,
    kThumbLayer,
    kCellPictureLayer,
    kGridLayerCount
};
enum ThumbnailPaneLayer : std::size_t {
    kPaneLayer,
    kPaneButtonLayer,
    kLeftPaneButtonLayer,
    kPanePictureLayer,
    kPaneLayerCount
};

// Where the focus is inside the grid.
enum class GridZone { Cells = 0, ScrollBar = 1, Pane = 2 };

// The state effects running for the focused cell, the scroll bar and the pane button,
// and where the focus came from (for the focus-out and focus-move effects).
struct GridEffectState {
    StateEffect cell = StateEffect::None;
    StateEffect scrollBar = StateEffect::None;
    StateEffect paneButton = StateEffect::None;
    LONG previousFocusRow = -1;
    LONG previousPaneButton = -1;
};

class Thumbnail final : public SkinControl<Thumbnail,
                                           ControlInputObject<ILumaroThumbnail2, LumaroThumbnail2Dispatch,
                                                              IControlChildren, IItemData, IListFilter, IListDataSink>,
                                           ThumbnailValues>,
                        public ItemData {
public:
    static constexpr wchar_t kTypeName[] = L"thumbnail";

    Thumbnail();

    // IControlElement
    HRESULT Detach() override;
    HRESULT Attach() override;
    HRESULT ReleaseResources() override;
    HRESULT ResetState() override;
    HRESULT Draw() override;
    HRESULT DrawOverlay() override;
    HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) override;
    HRESULT RunAction() override;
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
    HRESULT DragOver(LONG, LONG, DWORD*, IControlInput**) override { return S_FALSE; }
    HRESULT Drop(DWORD*, IControlInput**) override { return S_FALSE; }

    // IControlChildren: "button" pane buttons, any other name class images.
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

    // ILumaroThumbnail, ILumaroThumbnail2 and IListFilter (SetFilter serves both)
    HRESULT BindColumn(BSTR property, BSTR format, ListStringFormat kind) override;
    HRESULT BindColumnAlt(BSTR property, BSTR format, ListStringFormat kind) override;
    HRESULT BindData(IDispatch* object, VARIANT_BOOL group, BSTR noGroupTitle) override;
    HRESULT UnbindData() override;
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
    HRESULT GetItemData(LONG index, VARIANT* data) override { return ItemData::GetItemData(index, data); }
    HRESULT SetColumnText(LONG index, LONG column, BSTR text) override;
    HRESULT Reset() override;
    HRESULT GetSelectStateStart(LONG* top) override;
    HRESULT GetSelectStateSelect(LONG* focus) override;
    HRESULT SetSelectState(LONG top, LONG focus) override;
    HRESULT GetDataIndex(LONG row, LONG* index) override;
    HRESULT GetDataDisplayIndex(LONG index, LONG* row) override;
    HRESULT SetSelected(LONG row, VARIANT_BOOL selected) override;
    HRESULT IsSelected(LONG row, VARIANT_BOOL* selected) override;
    HRESULT GetCount(LONG* count) override;
    HRESULT ShowOverlayImage(LONG row, ListItemInfo info) override { return ItemData::ShowOverlayImage(row, info); }
    HRESULT EnableButtons(BSTR ids) override;
    HRESULT SetButtonTooltip(BSTR id, BSTR tooltip) override;
    HRESULT GetPaneButtonPressed(BSTR* id) override;
    HRESULT GetFilteredCount(LONG* count) override;
    HRESULT GetFilteredIndex(LONG row, LONG* ordinal) override;
    HRESULT SetGroupTitleFormat(BSTR format, ListStringFormat kind) override;
    HRESULT GetItemText(LONG row, BSTR* text) override { return ItemData::GetItemText(row, text); }
    HRESULT SetNoContentText(BSTR text) override;
    HRESULT ShowNowPlaying() override;
    HRESULT AddClassFilter(BSTR prefix) override;
    HRESULT RemoveClassFilter(BSTR prefix) override;
    HRESULT ClearClassFilter() override;
    HRESULT SetGroupingProperties(BSTR properties) override;

    // What drawing and tests read.
    // The layout for the site's current size (laid out again when the size changed or
    // the item store marked its geometry dirty).
    const ThumbnailLayout& Layout();
    GridZone Zone() const { return zone_; }
    bool IsActive() const { return active_; }
    bool IsPaneOpen() const { return paneOpen_; }
    LONG PaneButtonIndex() const { return paneButton_; }
    bool IsPressed() const { return pressed_ || pointerPressed_; }
    LONG Slide() const { return slide_; }
    const GridEffectState& Effects() const { return effects_; }
    const std::wstring& NoGroupTitle() const { return noGroupTitle_; }
    const std::vector<PaneButton>& PaneButtons() const { return buttons_.Records(); }
    const ClassImage* ClassImageFor(std::wstring_view itemClass) const;
    // The scroll offset a frame draws: the scroll effect's value from the animation's
    // start while it runs, else the offset.
    float DrawnOffset() const;
    // A cell's rectangle on the screen (a header's band for a header row), at the scroll
    // offset or at the given one.
    ControlRect CellRect(LONG row) { return CellRectAt(row, ScrollOffset()); }
    ControlRect CellRectAt(LONG row, LONG offset);
    // The scroll-bar strip, and its thumb (empty when everything fits).
    ControlRect ScrollStrip();
    ControlRect Thumb();
    // The pane over the pane item's cell, grown or shrunk by "margin-pane" and moved to
    // stay inside the control, and its enabled buttons' rectangles (empty for others).
    ControlRect PaneRect();
    std::vector<ControlRect> PaneButtonRects();
    // The pane's caption box: the pane grown over the room of disabled buttons as
    // "text-adjust" says.
    ControlRect PaneTextRect();

protected:
    void CopyValuesTo(Thumbnail& other) override;

    // Item store hooks.
    IItemData* ItemDataFace() override { return this; }
    void UpdateLayout() override;
    void NotifyFocusChange() override { Notify(CTRLN_ListItemFocusChange); }
    void NotifyTotalChange() override { Notify(CTRLN_ListTotalChange); }
    void GetListItemInfo(LONG index, LONG* info) override;
    void RowRemoved(LONG row) override;
    void FocusMoved(LONG oldFocusRow) override;
    // Restarts the captions' sliding: the focused cell's caption slides while the focus is
    // in the cells, the pane's while the pane has it.
    void RefreshTexts() override;
    std::wstring TranslateText(const std::wstring& text) override;

private:
    // How a cell or header is drawn: its background, the one it blends from, the caption
    // font and the layer of the background.
    struct CellLook {
        const SkinHandle* image = nullptr;
        const SkinHandle* from = nullptr;
        const SkinHandle* font = nullptr;
        IEffectStack* layer = nullptr;
    };
    // The margins of an item's marks and caption: a cell's, or the pane's.
    struct ItemMargins {
        const SkinMargin* image = nullptr;
        const SkinMargin* overlay = nullptr;
        const SkinMargin* nowPlaying = nullptr;
        const SkinMargin* text = nullptr;
    };
    // A cell in view: its row, its rectangle, and whether the view cuts it.
    struct DrawnCell {
        LONG row = 0;
        ControlRect rect;
        bool cut = false;
    };
    struct ThumbGrab {
        bool held = false;
        LONG y = 0;
        LONG offset = 0;
    };

    ThumbnailSizes Sizes() const;
    // Hidden, disabled or empty: no pointer or navigation input.
    bool RefusesInput();
    bool CanEnterScrollBar();
    // The three ways the view and focus change; each answers whether it counts as done.
    bool ScrollByPixels(LONG delta);
    bool MoveByRows(LONG rows);
    bool MoveByItems(LONG items);
    // What follows a change of focus or offset: pane, effects, animation, notification.
    void AfterMove(LONG oldFocus, LONG oldOffset, LONG sign);
    // The row of the cell at a screen point, or -1.
    LONG CellAtPoint(LONG x, LONG y);
    // The open pane's focused button holds the point.
    bool OnFocusedPaneButton(LONG x, LONG y);
    void JumpDrawnOffset();

    // Drawing.
    void LoadLayers();
    void LoadPaneLayers(const SkinEffect& paneEffect);
    // The scroll offset of this frame, lagging the last slide without effects; kept as the
    // position last drawn.
    LONG FrameOffset(bool effectsEnabled);
    // The grid area the cells show in.
    ControlRect ViewRect();
    std::vector<DrawnCell> CellsToDraw(LONG offset);
    CellLook LookOf(LONG row, bool effectsEnabled);
    // The focus highlight glides from the cell the focus left while "focus-move-effect" runs.
    bool HighlightGlides(bool effectsEnabled);
    static void ClipCell(ListPainter& painter, const DrawnCell& cell, const ControlRect& view);
    void DrawBackground(ListPainter& painter, const DrawnCell& cell, bool effectsEnabled);
    void DrawContent(ListPainter& painter, const DrawnCell& cell, bool effectsEnabled);
    // The item's picture, marks and caption in the rectangle; the caption in its own box.
    void DrawItem(ListPainter& painter, LONG row, const ControlRect& rect, const ControlRect& textRect,
                  const ItemMargins& margins, const SkinHandle& font, IEffectStack* layer, PictureSlot& slot,
                  SlidingText& caption, IEffectStack* pictureLayer, bool loadSwitchEffect);
    // Picture slots with their captions: one per display position modulo their count,
    // grown to cover the view and the entries asked for ahead.
    void GrowPictureSlots(IOsdDrawService& service);
    PictureSlot& SlotOf(LONG row) { return pictureSlots_[static_cast<std::size_t>(row) % pictureSlots_.size()]; }
    SlidingText& CaptionOf(LONG row) { return captions_[static_cast<std::size_t>(row) % captions_.size()]; }
    // Asks for an item's picture in the cell's box with the picture margin; true when it
    // is ready. For a picture to be drawn the slot counts its waits, and one that waited
    // enough draws starts the slot's switch effect.
    bool RequestPicture(PictureSlot& slot, const ListItem& item, const ControlRect& rect, const SkinMargin& margin,
                        bool toDraw);
    // Asks ahead for the pictures of the entries on either side of the drawn ones.
    void PrefetchPictures(const std::vector<DrawnCell>& cells);
    void DrawGlidingHighlight(ListPainter& painter, LONG offset, bool effectsEnabled);
    void DrawScrollBar(ListPainter& painter, bool effectsEnabled);

    void StartCellEffect(StateEffect kind);
    void StartCellFocusEffects();
    void EnterScrollBar();
    void LeaveScrollBar();
    void OpenPane();
    void ClosePane(bool withEffects);
    void StopZoneEffects();
    void SetPaneButton(LONG button);
    void ShowButtonTooltip();
    void PressCell();
    void ClearPointerStates();
    void ResetViewState();

    ControlLayers paneLayers_;
    ChildRecords<PaneButton> buttons_;
    ChildRecords<ClassImage> images_;
    ClassImageIndex imageIndex_;

    std::vector<PictureSlot> pictureSlots_;
    std::vector<SlidingText> captions_;
    PictureSlot panePicture_;
    SlidingText paneCaption_;
    ThumbnailLayout layout_;
    bool active_ = false;
    GridZone zone_ = GridZone::Cells;
    bool paneOpen_ = false;
    LONG paneButton_ = -1;
    bool cellSelected_ = false;
    bool pressed_ = false;
    bool pointerPressed_ = false;
    ThumbGrab thumb_;
    LONG wheelRemainder_ = 0;
    LONG slide_ = 0;
    // The start of the running scroll animation, and the offset the last frame drew: a
    // move starts the animation from there.
    float scrollFrom_ = 0;
    float drawnOffset_ = 0;
    GridEffectState effects_;
    std::wstring noGroupTitle_;
    KeyRepeatAccelerator keyRepeat_;
};
