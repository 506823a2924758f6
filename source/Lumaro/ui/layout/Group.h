#pragma once
// A layout group of a page: an element of its own with a site, holding child groups
// ("group", "overlay") or controls ("controlgroup"), in layout order, with the focusable
// ones in focus order. Groups stack their children along one axis, or keep a control
// group's declared positions; overlays are placed by reference to other groups. The
// focus lives in the tree: each group knows which of its focusable children has it.
//
// The operations are spread by concern: the tree and the element slots (Group.cpp), the
// layout passes (GroupLayout.cpp), drawing, time and effects (GroupEffects.cpp), focus
// movement (GroupFocus.cpp) and the animated collapse (GroupCollapse.cpp).
#include "Lumaro/ui/layout/GroupOwner.h"
#include "Lumaro/ui/skin/SkinValues.h"
#include "idl/LayoutGroup.h"
#include "uibase/ControlElementObject.h"

#include <string>
#include <vector>

class OsdEngine;

class Group final : public ControlInputObject<ILumaroGroup, LumaroGroupDispatch, ILayoutGroup> {
public:
    // One child in layout order: the id it had when added, its element and, for a child
    // group, the group.
    struct ChildEntry {
        std::wstring id;
        ComPtr<IControlElement> element;
        ComPtr<Group> group;
    };

    // The collapse animation: idle, waiting for the hide effect, shrinking, growing.
    enum CollapseStates : LONG {
        kCollapseIdle = 0,
        kCollapseWaiting = 1,
        kCollapseShrinking = 2,
        kCollapseGrowing = 3
    };

    // Entry modes of Activate besides the four directions.
    static constexpr LONG kModeAtPoint = 0;
    static constexpr LONG kModeFromFirst = 5;
    static constexpr LONG kModeFromLast = 6;

    Group();

    // The site of an element (any of its interfaces), or null.
    static ComPtr<IControlSite> SiteOfElement(IUnknown* element);

    // A new group (one reference) of the given kind, owned by the page and the engine.
    static HRESULT CreateInstance(Group** group);
    void SetOwners(OsdEngine* engine, GroupOwner* page);
    void SetKind(bool overlay, bool controlGroup);
    void SetId(std::wstring id) { id_ = std::move(id); }

    HRESULT AddChild(IControlElement* element, Group* group);
    // Removes the group's entry from the subtree and its input from the owning focus
    // list; true when found.
    bool RemoveChild(Group* group);
    // The same for a control, compared by identity.
    bool RemoveControl(IControlElement* element);
    // Places the group before (or after) the sibling group found in the subtree; true
    // when placed.
    bool InsertNextTo(Group* group, Group* sibling, bool before);
    // Detaches the group's element, tears down the child groups and drops every entry.
    void Teardown();
    // True while the group's own transition effect, or that of a visible child, runs.
    bool IsTransitionRunning();

    // Places the overlay children by their reference groups, then recurses.
    HRESULT UpdateLayout();
    // Lays the group out again in its rectangle in force.
    HRESULT InvalidateLayout();
    // Starts the effects of a kind on the group and everything below it.
    HRESULT StartTransition(LONG kind);

    // Focus operations of the page.
    HRESULT FocusFirst();
    HRESULT FocusById(const wchar_t* id);
    HRESULT SetFocus(const wchar_t* id);
    // A direction command with wrap-around at the page's edges.
    HRESULT MoveFocus(LONG direction);
    bool HasFocusedChild() const { return focusIndex_ >= 0; }
    LONG FocusIndex() const { return focusIndex_; }

    // Collapses or expands the group among the subtree's groups; true when found.
    bool CollapseChild(Group* group, bool collapse, bool noEffect);
    bool IsCollapsed() const { return values_.collapsed != 0; }
    void SetCollapsed(bool collapsed) { values_.collapsed = collapsed ? 1 : 0; }
    LONG CollapseState() const { return collapseState_; }

    // A page's safe-area margin group keeps its rectangle that far inside its place on
    // one edge (left, right, top, bottom); its content and the overlays that refer to it
    // follow. Takes effect at the next layout.
    enum MarginEdge { kLeftEdge, kRightEdge, kTopEdge, kBottomEdge };
    void SetMarginInset(MarginEdge edge, LONG pixels) { marginInsets_[edge] = pixels; }

    const std::wstring& Id() const { return id_; }
    bool IsOverlay() const { return isOverlay_; }
    bool IsControlGroup() const { return isControlGroup_; }
    bool IsVertical() const { return values_.vertical != 0; }
    const std::vector<ChildEntry>& Children() const { return children_; }
    const std::vector<ComPtr<IControlInput>>& FocusList() const { return focusList_; }

    // Element operations.
    HRESULT Attach() override;
    HRESULT ReleaseResources() override;
    HRESULT ResetState() override;
    HRESULT Draw() override;
    HRESULT DrawOverlay() override;
    HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) override;
    HRESULT Clone(IControlElement** clone) override;
    HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB) override;
    HRESULT RunAction() override { return S_OK; }
    HRESULT OnLayoutChanged() override;
    HRESULT OnLanguageChanged() override;
    HRESULT GetTypeName(BSTR* typeName) override;
    HRESULT OnVisibleChanged(VARIANT_BOOL visible) override;

    // IControlInput.
    HRESULT GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height) override;
    HRESULT Activate(LONG mode, LONG x, LONG y) override;
    HRESULT GetCenter(LONG* x, LONG* y) override;
    HRESULT Deactivate() override;
    HRESULT Move(MoveDir direction) override;
    HRESULT OnCommand(LONG vmsg) override;
    HRESULT OnKey(LONG key) override;
    HRESULT Select(LONG kind, LONG firstValue, LONG secondValue) override;
    HRESULT PointerMoveOverlay(LONG x, LONG y) override;
    HRESULT PointerMove(LONG x, LONG y) override;
    HRESULT PointerDown(LONG x, LONG y) override;
    HRESULT PointerUp(LONG x, LONG y) override;
    HRESULT OnInput(LONG wheelDelta) override;
    HRESULT DragOver(LONG x, LONG y, DWORD* types, IControlInput** element) override;
    HRESULT Drop(DWORD* types, IControlInput** element) override;

    // ILumaroGroup
    HRESULT Collapse(VARIANT_BOOL f, VARIANT_BOOL fNoEffect) override;
    HRESULT SetPosSize(LONG x, LONG y, LONG w, LONG h) override;

    // ILayoutGroup
    HRESULT Cascade(LONG duration, ICascadeItemSource* source, LONG forward, LONG groupLast, LONG kind) override;
    HRESULT Layout(LONG width, LONG height, LONG x, LONG y) override;
    HRESULT GetFocusedId(BSTR* id) override;
    HRESULT GetGroupObject(void** group) override;

private:
    // The child groups and controls the element declares, added to this group.
    HRESULT ParseLayout(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB);
    HRESULT AddChildGroup(IXMLDOMElement* child, const std::wstring& tag, const std::wstring* id,
                          ResourceResolver* resolverA, ResourceResolver* resolverB);
    HRESULT AddChildControl(IXMLDOMElement* child, const std::wstring* id);
    // Inserts a control's input by the centre of its declared rectangle along the axis.
    void InsertByCentre(IControlInput* input, IControlSite* site);
    bool RemoveEntry(IUnknown* identity, IControlInput* input);

    // One axis pass: horizontal (width, x) or vertical (height, y).
    HRESULT LayoutAxis(bool vertical, LONG size, LONG origin, bool show);
    bool IsVisible();
    bool HasBackground() const;

    // Focus helpers.
    LONG IndexOf(IControlInput* input) const;
    // Makes the entry the focused child and shows its tooltip.
    void FocusEntry(LONG index);
    HRESULT ActivateByDistance(LONG mode, LONG x, LONG y);
    // The Tab scan and the direction scan: entries after (or before) the focused one.
    HRESULT ScanFrom(LONG mode, LONG x, LONG y, bool forward, bool passOverFailures);
    HRESULT OnChildFocused(IControlInput* child);
    // Routes a pointer event as the slot of that operation does.
    template <class Route>
    HRESULT RoutePointer(Route route);
    // The focused child's input, or null.
    IControlInput* Focused() const;

    // Collapse helpers.
    HRESULT BeginCollapse(bool collapse, Group* parent);
    void StepCollapse(DWORD elapsed);
    // Sets the group's size along the parent's stacking axis.
    void SetSizeAlongParent(LONG size);

    HRESULT ApplyGroupEffect(IEffect* effect, LONG kind);
    HRESULT CollectCascade(ICascadeItemSource* source, bool forward, bool groupLast, LONG kind,
                           std::vector<ComPtr<IEffect>>& list);

    LayoutGroupValues values_;
    std::wstring id_;
    bool isOverlay_ = false;
    bool isControlGroup_ = false;
    bool posFixed_ = false;
    LONG marginInsets_[4] = {};
    ComPtr<IEffectStack> groupEffects_;
    std::vector<ChildEntry> children_;
    std::vector<ComPtr<IControlInput>> focusList_;
    LONG focusIndex_ = -1;
    GroupOwner* page_ = nullptr;
    OsdEngine* engine_ = nullptr;

    LONG collapseState_ = kCollapseIdle;
    Group* collapseParent_ = nullptr;
    LONG fullHeight_ = 0;
    LONG fullWidth_ = 0;
    // The easing of the running collapse: ((c t + b) t + a) t of the time fraction t.
    float c_ = 1.0f;
    float b_ = 0;
    float a_ = 0;
    LONG collapseElapsed_ = 0;
};
