#pragma once
// The one-line text entry ("editbox") for a remote, a keyboard or a pointer: characters,
// remote digits composed into letters by an on-screen keypad (the "keyboard" control),
// clipboard pastes and script texts, limited to digits and a length when the skin says
// so, masked as a password, with a blinking caret at the end. It filters another list
// control ("filter") as the user types and can open a dropdown list of choices below the
// box, added by script or bound to a collection and filtered by the typed text.
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/SlidingText.h"
#include "LumaroControls/items/ItemData.h"
#include "LumaroControls/items/KeyRepeatAccelerator.h"
#include "idl/ListFilter.h"
#include "idl/TextObject.h"

#include <string>
#include <vector>

struct IOsdDrawService;
struct IEffectStack;

struct EditDropdownValues {
    LONG width = 0;
    LONG height = 0;
    BYTE alignLeft = 1;
    SkinHandle imageBack;
    SkinHandle imageNosel;
    SkinHandle imageSel;
    SkinHandle imageFocus;
    SkinHandle imagePressed;
    SkinHandle fontNosel;
    SkinHandle fontSel;
    SkinHandle fontFocus;
    SkinHandle fontPressed;
    SkinHandle imageDivider;
    SkinMargin marginDivider{};
    SkinMargin margin{};
    SkinMargin marginText{};
    LONG rowHeight = 0;
    LONG scrollWidth = 0;
    SkinMargin marginScroll{};
    SkinHandle imageScrollBack;
    SkinHandle imageScrollNosel;
    SkinHandle imageScrollFocus;
    LONG slidingStart = 0;
    LONG slidingStop = 0;
    LONG slidingStep = 0;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
    SkinEffect pressedEffect;
    SkinEffect scrollEffect;
    SkinEffect scrollFocusInEffect;
    SkinEffect scrollFocusOutEffect;
    SkinEffect showEffect;
    SkinEffect hideEffect;
    SkinHandle openSound;
    SkinHandle closeSound;
    SkinHandle scrollSound;
    SkinHandle focusSound;
    SkinHandle focusScrollSound;
    SkinHandle selectSound;
};

struct EditboxValues {
    SkinHandle imageBack;
    SkinHandle imageNosel;
    SkinHandle imageFocus;
    SkinHandle font;
    SkinHandle fontCaret;
    SkinMargin margin{};
    SkinText keyboard;
    SkinText filter;
    LONG blinkInterval = 0;
    BYTE password = 0;
    BYTE number = 0;
    LONG limit = 0;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
    SkinHandle keypressSound;
    SkinHandle keycommitSound;
    EditDropdownValues dropdown;
};

class Editbox final : public SkinControl<Editbox, ControlInputObject<ILumaroEditbox, LumaroEditboxDispatch, IItemData>,
                                         EditboxValues>,
                      public ItemData {
public:
    static constexpr wchar_t kTypeName[] = L"editbox";

    Editbox();

    // IControlElement
    HRESULT Detach() override;
    HRESULT Attach() override;
    // Drops the box's and the rows' text objects.
    HRESULT ReleaseResources() override;
    HRESULT ResetState() override;
    HRESULT Draw() override;
    HRESULT DrawOverlay() override;
    HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) override;

    // IControlInput
    HRESULT Activate(LONG direction, LONG x, LONG y) override;
    HRESULT GetCenter(LONG* x, LONG* y) override;
    HRESULT Deactivate() override;
    HRESULT Move(MoveDir direction) override;
    HRESULT OnCommand(LONG vmsg) override;
    HRESULT OnKey(LONG character) override;
    HRESULT Select(LONG fromPointer, LONG more, LONG play) override;
    HRESULT PointerMoveOverlay(LONG x, LONG y) override;
    HRESULT PointerMove(LONG x, LONG y) override;
    HRESULT PointerDown(LONG x, LONG y) override;
    HRESULT PointerUp(LONG x, LONG y) override;
    HRESULT OnInput(LONG wheelDelta) override;
    HRESULT DragOver(LONG x, LONG y, DWORD* types, IControlInput** target) override;
    HRESULT Drop(DWORD* types, IControlInput** target) override;

    // IItemData
    HRESULT ItemRemoved(LONG index) override { return ItemData::ItemRemoved(index); }
    HRESULT ItemInserted(LONG index) override { return ItemData::ItemInserted(index); }
    HRESULT ItemChanged(LONG index) override { return ItemData::ItemChanged(index); }
    HRESULT ItemMovedUp(LONG index) override { return ItemData::ItemMovedUp(index); }
    HRESULT ItemMovedDown(LONG index) override { return ItemData::ItemMovedDown(index); }

    // ILumaroEditbox
    HRESULT BindColumn(BSTR property, BSTR format, ListStringFormat kind) override;
    HRESULT BindData(IDispatch* collection) override;
    HRESULT UnbindData() override;
    HRESULT GetBoundData(IDispatch** collection) override;
    HRESULT SetFilter(BSTR filter) override;
    HRESULT SetText(BSTR text) override;
    HRESULT GetText(BSTR* text) override;
    HRESULT SetNumberOnly(VARIANT_BOOL numberOnly) override;
    HRESULT SetLimit(LONG limit) override;
    HRESULT KeyDown(BSTR character) override;
    HRESULT ShowDropdown(VARIANT_BOOL show) override;
    HRESULT ToggleDropdown() override;
    HRESULT ResetList() override;
    HRESULT AddListItem(BSTR text, VARIANT_BOOL sort) override;

    // What tests read.
    const std::wstring& Pending() const { return pending_; }
    bool IsCaretVisible() const { return caretVisible_; }
    bool IsFocused() const { return focused_; }
    bool IsDropdownShown() const { return dropdownShown_; }
    bool IsDropdownActive() const { return dropdownActive_; }
    bool IsBarFocused() const { return barFocused_; }
    // The caret's room after the text: none at the limit, else 1.2 ascents.
    float CaretRoom(float ascent) const;
    // The dropdown's rectangle below the box, its rows and its thumb (zero when the items
    // fit).
    ControlRect DropdownRect();
    LONG VisibleRows() const;
    ControlRect DropdownThumbRect();

protected:
    // ItemData hooks: the dropdown's relayout, row texts, focus moves and language texts.
    IItemData* ItemDataFace() override { return this; }
    void UpdateLayout() override;
    void RefreshTexts() override;
    void FocusMoved(LONG oldRow) override;
    std::wstring TranslateText(const std::wstring& text) override;

private:
    bool AtLimit() const;
    // Appends characters one by one under "limit" and "number"; the composition ends.
    void InsertText(std::wstring_view characters);
    // After a change: the filter target and the dropdown follow the text, the commit
    // timer starts over and the page hears of it.
    void TextChanged(bool notify);
    void ClearComposition();
    std::wstring KeyboardLetter();
    // The digit through the keypad; answers whether characters went to the insertion.
    bool EnterDigit(wchar_t digit);
    void CommitComposition();
    void CopyToClipboard();
    bool PasteFromClipboard();
    void SetEditEffect(SkinEffect& effect, int kind);
    ComPtr<IOsdDrawService> DrawingContext();
    void StopDropdownEffects();
    void ReleaseDropdownEffects();

    // Dropdown.
    bool HasDropdown() const { return values_.dropdown.imageBack.HasName(); }
    bool ScrollList(LONG amount, bool page);
    void SetRowEffect(SkinEffect& effect, int kind);
    void MoveRowEffects(LONG oldRow);
    void SwitchDropdownToBar();
    void SwitchDropdownToRows();
    void CloseDropdownByKey();
    // The row under the pointer in the row area; -1 past the items.
    LONG RowUnderPointer(LONG x, LONG y);
    void FocusRowByPointer(LONG row);
    ControlRect RowArea();
    ControlRect RowRect(LONG row, float top);
    void DrawBoxText(IOsdDrawService* context, const ControlRect& box);
    void DrawDropdownRows(IOsdDrawService* context, bool effectsEnabled, float top);
    void DrawDropdownBar(IOsdDrawService* context, bool effectsEnabled);
    void LayOutBoxText(IOsdTextObject& object, const std::wstring& text, const SkinHandle& font, float offsetX,
                       bool measureOnly, TextObjectSize* size);
    // The layers: box, box face, focused row, previous row, dropdown thumb, dropdown.
    IEffectStack* Layer(int index) { return layers_[static_cast<size_t>(index)]; }

    std::wstring text_;
    std::wstring pending_ = L"_";
    bool focused_ = false;
    bool caretVisible_ = false;
    DWORD blinkTimer_ = 0;
    DWORD commitTimer_ = 0;
    float scrollOffset_ = 0;
    HeldSkinEffect editEffect_;
    ComPtr<ILumaroKeyboard> keyboard_;
    ComPtr<IListFilter> filterTarget_;
    KeyRepeatAccelerator accelerator_;
    ComPtr<IOsdTextObject> boxText_;
    ComPtr<IOsdTextObject> caretText_;

    bool dropdownShown_ = false;
    bool dropdownActive_ = false;
    bool barFocused_ = false;
    bool pressedRow_ = false;
    bool dragging_ = false;
    LONG dragStartY_ = 0;
    LONG dragStartTop_ = 0;
    int autoScroll_ = 0;
    DWORD autoScrollTimer_ = 0;
    LONG wheelRemainder_ = 0;
    int overshoot_ = 0;
    LONG previousRow_ = -1;
    float drawnTop_ = 0;
    float effectStartTop_ = 0;
    HeldSkinEffect rowEffect_;
    HeldSkinEffect barEffect_;
    SkinEffect* dropdownEffect_ = nullptr;
    // The dropdown rows' texts, one more than the rows shown, used by row index modulo
    // their count.
    std::vector<SlidingText> rowTexts_;
};
