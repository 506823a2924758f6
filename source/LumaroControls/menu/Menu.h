#pragma once
// The menu ("menu"): a vertical list of fixed-height rows whose items are the element's
// repeated "item" children, each with its own action and up to two icons. Scripts rename,
// enable, hide, reorder and decorate the items. The menu keeps a focus row and, with
// "keepselect", a separate selection; it scrolls by whole rows, and by itself every
// 300 ms while the pointer rests on an edge row of a scrolled list.
#include "LumaroControls/ControlLabel.h"
#include "LumaroControls/ListChildren.h"
#include "LumaroControls/SkinControl.h"
#include "LumaroControls/StateEffect.h"
#include "idl/ControlChildren.h"

#include <algorithm>
#include <string_view>
#include <vector>

struct MenuValues {
    SkinMargin marginText{};
    SkinMargin marginIcon{};
    SkinMargin marginIcon2{};
    SkinHandle imageNosel;
    SkinHandle imageSel;
    SkinHandle imageFocus;
    SkinHandle imagePressed;
    SkinHandle imageDivider;
    SkinMargin marginDivider{};
    SkinHandle fontNosel;
    SkinHandle fontSel;
    SkinHandle fontFocus;
    SkinHandle fontPressed;
    SkinHandle fontDisabled;
    LONG rowHeight = 1;
    BYTE keepSelect = 0;
    LONG slidingStart = 0;
    LONG slidingStop = 0;
    LONG slidingStep = 0;
    SkinEffect scrollEffect;
    SkinEffect focusInEffect;
    SkinEffect focusOutEffect;
    SkinEffect pressedEffect;
    SkinEffect iconInEffect;
    SkinEffect iconOutEffect;
};

// One "item" child: the declared fields first (as the child loader writes them), then
// what scripts change.
struct MenuItem {
    SkinText id;
    SkinText action;
    SkinHandle iconNosel;
    SkinHandle iconSel;
    SkinHandle iconFocus;
    SkinHandle icon2Nosel;
    SkinHandle icon2Sel;
    SkinHandle icon2Focus;
    SkinText text;
    BYTE enabled = 1;
    BYTE customHidden = 0;
    BYTE showIcon = 1;
    BYTE showIcon2 = 1;
    // The shown text: the element text until a script replaces it.
    SkinText caption;
};

extern const PropertyTable kMenuItemRecords[8];

// The edge auto-scroll while the pointer rests on the first or last row in view.
enum class MenuEdgeScroll { None = 0, Up = 1, Down = 2 };

// The menu's layers: what every row draws, the focused row, the row the focus left, and
// the icons of those two rows.
enum MenuLayer : std::size_t {
    kMenuLayer,
    kMenuFocusLayer,
    kMenuLeftLayer,
    kMenuFocusIconLayer,
    kMenuLeftIconLayer,
    kMenuLayerCount
};

class Menu final
        : public SkinControl<Menu, ControlInputObject<ILumaroMenu, LumaroMenuDispatch, IControlChildren>, MenuValues> {
public:
    static constexpr wchar_t kTypeName[] = L"menu";

    Menu();

    // IControlElement
    HRESULT Attach() override;
    HRESULT Detach() override;
    HRESULT ReleaseResources() override;
    HRESULT ResetState() override;
    HRESULT Draw() override;
    HRESULT DrawOverlay() override { return S_OK; }
    HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) override;
    HRESULT RunAction() override;
    HRESULT OnLayoutChanged() override;

    // IControlInput
    HRESULT Activate(LONG direction, LONG x, LONG y) override;
    HRESULT GetCenter(LONG* x, LONG* y) override;
    HRESULT Deactivate() override;
    HRESULT Move(MoveDir direction) override;
    HRESULT OnCommand(LONG) override { return E_NOTIMPL; }
    HRESULT OnKey(LONG) override { return E_NOTIMPL; }
    HRESULT Select(LONG source, LONG more, LONG play) override;
    HRESULT PointerMoveOverlay(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMove(LONG x, LONG y) override;
    HRESULT PointerDown(LONG x, LONG y) override;
    HRESULT PointerUp(LONG x, LONG y) override;
    HRESULT OnInput(LONG wheelDelta) override;
    HRESULT DragOver(LONG, LONG, DWORD*, IControlInput**) override { return S_FALSE; }
    HRESULT Drop(DWORD*, IControlInput**) override { return S_FALSE; }

    // IControlChildren over the raw list (any child name).
    HRESULT AddChild(BSTR childName, BSTR id, void** item) override;
    HRESULT FindChild(BSTR childName, BSTR id, void** item) override;
    HRESULT RemoveChild(BSTR childName, BSTR id) override;
    HRESULT MoveChild(BSTR childName, BSTR id, BSTR otherId, BOOL before) override;
    HRESULT GetChildArray(BSTR childName, LONG* count, void** first, LONG* itemSize) override;

    // ILumaroMenu
    HRESULT SetSelection(LONG index) override;
    HRESULT GetSelection(LONG* index) override;
    HRESULT SetSelectionById(BSTR id) override;
    HRESULT GetItemId(LONG index, BSTR* id) override;
    HRESULT GetItemText(LONG index, BSTR* text) override;
    HRESULT GetCount(LONG* count) override;
    HRESULT SetItemText(BSTR id, BSTR text) override;
    HRESULT ShowItemIcon(BSTR id, VARIANT_BOOL show) override;
    HRESULT ShowItemIcon2(BSTR id, VARIANT_BOOL show) override;
    HRESULT EnableItem(BSTR id, VARIANT_BOOL enable) override;
    HRESULT GetRawItemId(LONG index, BSTR* id) override;
    HRESULT GetRawItemText(LONG index, BSTR* text) override;
    HRESULT GetRawCount(LONG* count) override;
    HRESULT MoveItem(BSTR id, LONG index) override;
    HRESULT CustomHideItem(BSTR id, VARIANT_BOOL hidden) override;

    // What drawing and tests read.
    LONG Focus() const { return focus_; }
    LONG Selection() const { return selection_; }
    LONG Top() const { return top_; }
    bool IsActive() const { return active_; }
    bool IsPressed() const { return pressed_ || pressInside_; }
    LONG Slide() const { return slide_; }
    MenuEdgeScroll EdgeScroll() const { return edge_; }
    StateEffect RowEffect() const { return rowEffect_; }
    LONG PreviousFocus() const { return previousFocus_; }
    LONG ShownCount() const { return static_cast<LONG>(shown_.size()); }
    const MenuItem& ShownItem(LONG index) const;
    // The drawn scroll position in rows: the scroll effect's value from the animation's
    // start while it runs, else the top row.
    float DrawnPosition() const;
    // Whole rows in view: min(shown items, site height / row height).
    LONG RowsInView();
    // "rowheight", never below 1 (also before Attach raised it).
    LONG RowHeight() const { return std::max(values_.rowHeight, LONG{1}); }

private:
    void CopyValuesTo(Menu& other) override;
    // The custom order in document order, captions from the element texts, the sorted
    // id index and the shown list.
    void RebuildOrders();
    void RebuildShown();
    // Raw index of the first record with the id, by scan or through the sorted index.
    LONG FirstRawWithId(BSTR id) const;
    LONG SortedRawWithId(BSTR id) const;
    bool InRowsArea(LONG x, LONG y);
    // One row up or down with a row of context kept; answers whether the focus moved.
    bool KeyMove(int direction);
    void ScrollRows(LONG rows);
    // Keeps one row of context above (and below, when more than one row fits) the focus.
    void KeepContext();
    void AfterFocusMove(LONG oldFocus, LONG oldTop, LONG sign, bool notify);
    void SetRowEffect(StateEffect kind);
    void StartFocusEffects(LONG oldFocus);
    void StopRowEffects();
    void StartEdgeScroll(MenuEdgeScroll direction, MenuEdgeScroll remembered);
    bool ItemEnabled(LONG shownIndex) const;
    // Restarts the captions' sliding: only the focused item's caption slides, while the
    // menu is active.
    void RestartCaptions();
    // The caption of a shown item, in raw order so that it stays with its item.
    ControlLabel& CaptionOf(LONG shownIndex);

    // Drawing.
    void LoadLayers();
    void DrawRow(DrawPass& pass, LONG index, const ControlRect& rect, bool divider);
    void DrawIcons(DrawPass& pass, LONG index, const ControlRect& rect, bool whole);

    ChildRecords<MenuItem> items_;
    std::vector<std::size_t> customOrder_;
    std::vector<std::size_t> sortedIds_;
    std::vector<std::size_t> shown_;
    // One per raw item, made at its first draw.
    std::vector<ControlLabel> captions_;

    LONG focus_ = 0;
    LONG selection_ = 0;
    LONG top_ = 0;
    bool active_ = false;
    bool pressed_ = false;
    bool pressInside_ = false;
    LONG slide_ = 0;
    // The start of the running scroll animation, and the position the last frame drew: a
    // move starts the animation from there.
    float scrollFrom_ = 0;
    float drawnPosition_ = 0;
    MenuEdgeScroll edge_ = MenuEdgeScroll::None;
    DWORD edgeTime_ = 0;
    LONG wheelRemainder_ = 0;
    LONG previousFocus_ = -1;
    StateEffect rowEffect_ = StateEffect::None;
};
