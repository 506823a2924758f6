#pragma once
// The selector strip ("selector"): the rows of an item store as one horizontal strip of
// picture cells with captions, a fixed number of them in view, the focused one drawn
// wider while the control has the focus. Left and right move the focus inside the
// window only; the window moves by whole pages.
#include "LumaroControls/ItemPictures.h"
#include "LumaroControls/ListPainter.h"
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/SlidingText.h"
#include "LumaroControls/StateEffect.h"
#include "LumaroControls/items/ItemData.h"

struct SelectorValues {
    SkinHandle imageMat;
    SkinHandle imageMatSel;
    SkinHandle imageMatMask;
    SkinMargin marginMat{};
    SkinHandle fontNosel;
    SkinHandle fontSel;
    LONG margin[2] = {0, 0};
    SkinMargin marginText{};
    SkinMargin marginImage{};
    SkinMargin marginImageSel{};
    SkinText srcEmpty;
    LONG cellWidth = 1;
    LONG cellWidthSel = 1;
    LONG cellPadMin = 0;
    SkinMargin marginNowPlaying{};
    SkinHandle imageNowPlaying;
    LONG slidingStart = 0;
    LONG slidingStop = 0;
    LONG slidingStep = 0;
    SkinText action;
    SkinEffect scrollEffect;
    SkinEffect focusMoveEffect;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
    SkinEffect pressedEffect;
    SkinHandle scrollSound;
    SkinEffect switchEffect;
    BYTE crop = 0;
};

// How many cells the strip shows and the gaps that spread them over its width: the
// normal gap, and the gap beside the one wide (focused) cell.
struct SelectorLayout {
    LONG width = -10000;
    LONG cells = 1;
    LONG gap = 0;
    LONG wideGap = 0;
};

SelectorLayout LayOutSelector(LONG width, LONG marginLeft, LONG marginRight, LONG cellWidth, LONG cellWidthSel,
                              LONG padMin);

// The strip's layers: what every cell draws, the cells' pictures, the focused cell and
// the cell the focus left.
enum SelectorLayer : std::size_t { kStripLayer, kStripCellLayer, kStripFocusLayer, kStripLeftLayer, kStripLayerCount };

class Selector final
        : public SkinControl<Selector, ControlInputObject<ILumaroSelector, LumaroSelectorDispatch, IItemData>,
                             SelectorValues>,
          public ItemData {
public:
    static constexpr wchar_t kTypeName[] = L"selector";

    Selector();

    // IControlElement
    HRESULT Detach() override;
    HRESULT Attach() override;
    HRESULT ReleaseResources() override;
    HRESULT ResetState() override;
    HRESULT Draw() override;
    HRESULT DrawOverlay() override { return S_OK; }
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
    HRESULT PointerMoveOverlay(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMove(LONG x, LONG y) override;
    HRESULT PointerDown(LONG x, LONG y) override;
    HRESULT PointerUp(LONG x, LONG y) override;
    HRESULT OnInput(LONG) override { return S_FALSE; }
    HRESULT DragOver(LONG, LONG, DWORD*, IControlInput**) override { return S_FALSE; }
    HRESULT Drop(DWORD*, IControlInput**) override { return S_FALSE; }

    // IItemData
    HRESULT ItemRemoved(LONG index) override { return ItemData::ItemRemoved(index); }
    HRESULT ItemInserted(LONG index) override { return ItemData::ItemInserted(index); }
    HRESULT ItemChanged(LONG index) override { return ItemData::ItemChanged(index); }
    HRESULT ItemMovedUp(LONG index) override { return ItemData::ItemMovedUp(index); }
    HRESULT ItemMovedDown(LONG index) override { return ItemData::ItemMovedDown(index); }

    // ILumaroSelector
    HRESULT BindColumn(BSTR property, BSTR format, ListStringFormat kind) override;
    HRESULT BindColumnAlt(BSTR property, BSTR format, ListStringFormat kind) override;
    HRESULT BindData(IDispatch* object) override;
    HRESULT UnbindData() override;
    HRESULT GetBoundData(IDispatch** object) override { return ItemData::GetBoundData(object); }
    HRESULT AddItem(BSTR text, VARIANT data, LONG* index) override;
    HRESULT InsertItemAt(BSTR text, VARIANT data, LONG index) override;
    HRESULT RemoveItemAt(LONG index) override { return ItemData::RemoveItemAt(index); }
    HRESULT SetItemAt(BSTR text, VARIANT data, LONG index) override;
    HRESULT SetItemRes(BSTR res, LONG index) override { return ItemData::SetItemRes(res, index); }
    HRESULT SetItemImage(BSTR image, LONG index) override { return ItemData::SetItemImage(image, index); }
    HRESULT GetItemData(LONG index, VARIANT* data) override { return ItemData::GetItemData(index, data); }
    HRESULT Reset() override;
    HRESULT GetSelectStateStart(LONG* first) override;
    HRESULT GetSelectStateSelect(LONG* focus) override;
    HRESULT SetSelectState(LONG first, LONG focus) override;
    HRESULT GetDataIndex(LONG row, LONG* index) override;
    HRESULT GetDataDisplayIndex(LONG index, LONG* row) override;
    HRESULT GetCount(LONG* count) override;
    HRESULT PageUp() override;
    HRESULT PageDown() override;
    HRESULT SetSrcEmpty(BSTR source) override;
    HRESULT ShowNowPlaying() override;

    // What drawing and tests read.
    const SelectorLayout& Layout();
    bool IsActive() const { return active_; }
    bool IsPressed() const { return pressed_; }
    LONG Slide() const { return slide_; }
    StateEffect CellEffect() const { return cellEffect_; }
    LONG PreviousFocusRow() const { return previousFocusRow_; }
    // The strip position a frame draws, in cells: the scroll effect's value from the
    // animation's start while it runs, else the first visible entry.
    float DrawnPosition() const;
    // The picture box of a visible entry (the window as it stands, without animation),
    // empty for an entry outside the window.
    ControlRect PictureBox(LONG row);

protected:
    IItemData* ItemDataFace() override { return this; }
    void UpdateLayout() override;
    void NotifyFocusChange() override { Notify(CTRLN_ListItemFocusChange); }
    void NotifyTotalChange() override { Notify(CTRLN_ListTotalChange); }
    void GetListItemInfo(LONG index, LONG* info) override;
    void FocusMoved(LONG oldFocusRow) override;
    // Restarts the captions' sliding: only the focused entry's caption slides, while the
    // control is active.
    void RefreshTexts() override;
    std::wstring TranslateText(const std::wstring& text) override;

private:
    bool RefusesInput();
    // Moves the window by a page in the sign's direction.
    void MoveWindow(LONG sign);
    void AfterMove(LONG oldFirst, LONG oldFocus, LONG sign);
    void StartFocusEffects(LONG oldFocus);
    void StartCellEffect(StateEffect kind);
    // The visible entry whose picture box holds the point, or -1.
    LONG EntryAt(LONG x, LONG y);

    // Drawing.
    void LoadLayers();
    // The caption font of an entry: selected for the active focus unless pressed; the
    // running cell effect's kind picks it for the focus, the focus-out effect for the
    // entry the focus left.
    const SkinHandle& CaptionFont(LONG entry, bool effectsEnabled) const;
    void DrawCell(ListPainter& painter, IOsdDrawService& service, LONG entry, const ControlRect& cell,
                  bool effectsEnabled);
    // Picture slots with their captions (display position modulo their count) and
    // "src-empty" in both sizes.
    void GrowPictureSlots(IOsdDrawService& service);
    PictureSlot& SlotOf(LONG entry) { return pictureSlots_[static_cast<std::size_t>(entry) % pictureSlots_.size()]; }
    SlidingText& CaptionOf(LONG entry) { return captions_[static_cast<std::size_t>(entry) % captions_.size()]; }
    void RequestSrcEmpty(IOsdDrawService& service);
    // Asks for an entry's picture in the normal size, and in the wide size too when asked;
    // true when every size asked for is ready.
    bool RequestPictures(PictureSlot& slot, const ListItem& item, bool withWide);
    // Asks ahead for the pictures of the entries on either side of the drawn ones.
    void PrefetchPictures(LONG firstDrawn, LONG lastDrawn);

    std::vector<PictureSlot> pictureSlots_;
    std::vector<SlidingText> captions_;
    // "src-empty": picture the normal size, widePicture the wide one.
    PictureSlot srcEmpty_;
    SelectorLayout layout_;
    bool active_ = false;
    bool pressed_ = false;
    bool pressInside_ = false;
    LONG slide_ = 0;
    // The start of the running scroll animation, and the position the last frame drew: a
    // move starts the animation from there.
    float scrollFrom_ = 0;
    float drawnPosition_ = 0;
    LONG previousFocusRow_ = -1;
    StateEffect cellEffect_ = StateEffect::None;
};
