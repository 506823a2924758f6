#pragma once
// A layout group of a page: an element of its own with a site, holding child groups
// ("group", "overlay") or controls ("controlgroup"), in layout order, with the focusable
// ones in focus order. The tree operations here are what the page's group edits use;
// layout, drawing, transitions and focus movement answer S_OK and do nothing yet.
#include "Lumaro/ui/layout/GroupOwner.h"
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

    Group();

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
    bool IsTransitionRunning() { return false; }
    // Focus movement: searching the tree for an id, the first focusable element and the
    // focus commands come with the focus work.
    HRESULT FocusById(const wchar_t*) { return S_OK; }
    HRESULT FocusFirst() { return S_OK; }
    HRESULT MoveFocus(LONG) { return S_FALSE; }
    bool HasFocusedChild() const { return focusIndex_ >= 0; }
    bool IsCollapsed() const { return collapsed_; }
    void SetCollapsed(bool collapsed) { collapsed_ = collapsed; }
    HRESULT UpdateLayout() { return S_OK; }
    HRESULT InvalidateLayout() { return S_OK; }
    HRESULT StartTransition(LONG) { return S_OK; }

    const std::wstring& Id() const { return id_; }
    bool IsOverlay() const { return isOverlay_; }
    bool IsControlGroup() const { return isControlGroup_; }
    const std::vector<ChildEntry>& Children() const { return children_; }
    const std::vector<ComPtr<IControlInput>>& FocusList() const { return focusList_; }

    // Element operations.
    HRESULT GetTypeName(BSTR* typeName) override;
    HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB) override;
    HRESULT Clone(IControlElement** clone) override;

    // IControlInput: focus movement comes with the focus work.
    HRESULT Activate(LONG, LONG, LONG) override { return S_FALSE; }
    HRESULT GetCenter(LONG*, LONG*) override { return S_FALSE; }
    HRESULT Deactivate() override { return S_OK; }
    HRESULT Move(MoveDir) override { return S_FALSE; }
    HRESULT OnCommand(LONG) override { return S_FALSE; }
    HRESULT OnKey(LONG) override { return S_FALSE; }
    HRESULT Select(LONG, LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMoveOverlay(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerMove(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerDown(LONG, LONG) override { return S_FALSE; }
    HRESULT PointerUp(LONG, LONG) override { return S_FALSE; }
    HRESULT OnInput(LONG) override { return S_FALSE; }
    HRESULT DragOver(LONG, LONG, IControlInput**) override { return S_FALSE; }
    HRESULT Drop(IControlInput**) override { return S_FALSE; }

    // ILumaroGroup
    HRESULT Collapse(VARIANT_BOOL f, VARIANT_BOOL fNoEffect) override;
    HRESULT SetPosSize(LONG x, LONG y, LONG w, LONG h) override;

    // ILayoutGroup
    HRESULT Cascade(LONG, ICascadeItemSource*, LONG, LONG, LONG) override { return S_OK; }
    HRESULT Layout(LONG, LONG, LONG, LONG) override { return S_OK; }
    HRESULT GetFocusedId(BSTR*) override { return S_OK; }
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

    BYTE dir_ = 1;
    std::wstring id_;
    bool isOverlay_ = false;
    bool isControlGroup_ = false;
    bool posFixed_ = false;
    bool collapsed_ = false;
    std::vector<ChildEntry> children_;
    std::vector<ComPtr<IControlInput>> focusList_;
    LONG focusIndex_ = -1;
    GroupOwner* page_ = nullptr;
    OsdEngine* engine_ = nullptr;
};
