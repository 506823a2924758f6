/*
 * Builds a tree of layout elements from XML and passes calls on the parent down to its children.
 * children_ lists the child elements, with a group pointer beside those that are groups
 * themselves, while focusList_ lists the ones that take input; RemoveEntry and InsertNextTo keep
 * the two in step. SetOwners and SetKind have to come before LoadProperties, because parsing asks
 * page_ for the elements and lets the kind decide which tags count. Attach then resolves the
 * resources from the top down, and Teardown empties the tree.
 */
#include "Lumaro/ui/layout/Group.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/skin/HostPropertyTables.h"
#include "Lumaro/ui/skin/StyleParser.h"
#include "Lumaro/ui/skin/Theme.h"
#include "common/TraceLog.h"
#include "idl/EffectStack.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/xml/ElementAttribute.h"

#include <algorithm>

namespace {

// Gives an empty string for an element without an id, which can still become a child.
std::wstring ChildControlId(IControlElement* element)
{
    ComPtr<ILumaroControl> control;
    Bstr id;
    if (SUCCEEDED(element->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(&control))) && control)
        control->get_id(&id);
    return id.Get() ? std::wstring(BstrView(id.Get())) : std::wstring();
}

// COM guarantees one IUnknown pointer per object, while its other interface pointers may differ.
// Comparing identities therefore finds an element whichever interface it was passed by.
ComPtr<IUnknown> IdentityOf(IUnknown* object)
{
    ComPtr<IUnknown> identity;
    if (object)
        object->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(&identity));
    return identity;
}

} // namespace

Group::Group() : ControlInputObject(nullptr, 0)
{
    values_.vertical = 1;
    values_.controlPoint1 = 0.333f;
    values_.controlPoint2 = 0.666f;
}

// The result is null for an object that is no IControlElement or has no site, so callers have to
// test it.
ComPtr<IControlSite> Group::SiteOfElement(IUnknown* object)
{
    ComPtr<IControlElement> element;
    ComPtr<IControlSite> site;
    if (object && SUCCEEDED(object->QueryInterface(IControlElement::Iid, reinterpret_cast<void**>(&element)))
        && element)
        element->GetSite(&site);
    return site;
}

HRESULT Group::CreateInstance(Group** group)
{
    if (!group)
        return E_POINTER;
    ComPtr<Group> created = MakeComObject<Group>();
    *group = created.Detach();
    return S_OK;
}

void Group::SetOwners(OsdEngine* engine, GroupOwner* page)
{
    engine_ = engine;
    page_ = page;
}

// ParseLayout reads the control group flag to choose its tags; the overlay flag permits SetPosSize
// and keeps the group out of its parent's OnLayoutChanged.
void Group::SetKind(bool overlay, bool controlGroup)
{
    isOverlay_ = overlay;
    isControlGroup_ = controlGroup;
}

// For a plain control group is null. Only children_ is filled here: AddChildGroup and
// AddChildControl add to focusList_ themselves, each in its own order.
HRESULT Group::AddChild(IControlElement* element, Group* group)
{
    if (!element)
        return E_POINTER;
    try {
        children_.push_back({ChildControlId(element), element, group});
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Looks through this group's own children first, then descends into the child groups, and stops at
// the first match. The focus entry is taken from the same group that held the child; a null input
// leaves the focus lists alone.
bool Group::RemoveEntry(IUnknown* identity, IControlInput* input)
{
    for (auto entry = children_.begin(); entry != children_.end(); ++entry) {
        if (IdentityOf(entry->element.Get()).Get() == identity) {
            // The erase invalidates entry, so the loop must be left by the return below.
            children_.erase(entry);
            if (input) {
                const auto found = std::find_if(focusList_.begin(), focusList_.end(),
                                                [&](const auto& item) { return item.Get() == input; });
                if (found != focusList_.end())
                    focusList_.erase(found);
            }
            return true;
        }
    }
    for (const ChildEntry& entry : children_) {
        if (entry.group && entry.group->RemoveEntry(identity, input))
            return true;
    }
    return false;
}

bool Group::RemoveChild(Group* group)
{
    if (!group)
        return false;
    // The tree may own the last reference, and the group must outlive the search that still
    // compares its pointers.
    ComPtr<Group> hold = group;
    return RemoveEntry(IdentityOf(static_cast<IControlElement*>(group)).Get(), group);
}

bool Group::RemoveControl(IControlElement* element)
{
    if (!element)
        return false;
    ComPtr<IControlElement> hold = element;
    ComPtr<IControlInput> input;
    element->QueryInterface(IControlInput::Iid, reinterpret_cast<void**>(&input));
    return RemoveEntry(IdentityOf(element).Get(), input.Get());
}

// Finds sibling at any depth and puts group beside it, in children_ and, if sibling is listed
// there, in the focus list. It does not take group out of an earlier place; a group already in the
// tree needs RemoveChild first.
bool Group::InsertNextTo(Group* group, Group* sibling, bool before)
{
    if (!group || !sibling)
        return false;
    const auto at = std::find_if(children_.begin(), children_.end(),
                                 [&](const ChildEntry& entry) { return entry.group.Get() == sibling; });
    if (at == children_.end()) {
        for (const ChildEntry& entry : children_) {
            if (entry.group && entry.group->InsertNextTo(group, sibling, before))
                return true;
        }
        return false;
    }
    IControlElement* element = group;
    // With children A and B and sibling B, before gives A, group, B; otherwise the order is A, B,
    // group.
    children_.insert(before ? at : at + 1, ChildEntry{ChildControlId(element), element, group});
    const auto focusAt =
        std::find_if(focusList_.begin(), focusList_.end(), [&](const auto& item) { return item.Get() == sibling; });
    if (focusAt != focusList_.end())
        focusList_.insert(before ? focusAt : focusAt + 1, ComPtr<IControlInput>(group));
    return true;
}

// The reference held first keeps this group alive while its children and links are let go, since
// one of them may own the last reference to it.
void Group::Teardown()
{
    ComPtr<Group> hold = this;
    Detach();
    // Moved out before the walk, so a call that comes back to this group meanwhile finds no
    // children and does not walk them twice.
    std::vector<ChildEntry> children = std::move(children_);
    children_.clear();
    // Only child groups are torn down in turn; a control merely loses this group's reference.
    for (const ChildEntry& entry : children) {
        if (entry.group)
            entry.group->Teardown();
    }
    children.clear();
    focusList_.clear();
    focusIndex_ = -1;
    groupEffects_ = nullptr;
    collapseParent_ = nullptr;
}

HRESULT Group::GetTypeName(BSTR* typeName)
{
    if (!typeName)
        return E_POINTER;
    *typeName = SysAllocString(L"group");
    return *typeName ? S_OK : E_OUTOFMEMORY;
}

// The site reads its attributes before the children are parsed, and its failure ends the load with
// no child added.
HRESULT Group::LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB)
{
    if (!element)
        return E_POINTER;
    if (site_) {
        if (HRESULT hr = site_->LoadProperties(element, resolverA, resolverB, this, nullptr, 0, nullptr); FAILED(hr))
            return hr;
    }
    return ParseLayout(element, resolverA, resolverB);
}

HRESULT Group::ParseLayout(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB)
{
    if (HRESULT hr = PropertyTable::LoadFromXml(&kLayoutGroupTable, element, resolverA, resolverB, &values_);
        FAILED(hr))
        return hr;
    if (values_.id)
        id_ = values_.id;
    HRESULT result = S_OK;
    ComPtr<IXMLDOMNode> node;
    element->get_firstChild(&node);
    while (node) {
        DOMNodeType type = NODE_INVALID;
        node->get_nodeType(&type);
        ComPtr<IXMLDOMElement> child;
        if (type == NODE_ELEMENT
            && SUCCEEDED(node->QueryInterface(IXMLDOMElement::Iid, reinterpret_cast<void**>(&child)))) {
            Bstr tagName;
            child->get_nodeName(&tagName);
            const std::wstring tag = tagName.Get() ? std::wstring(BstrView(tagName.Get())) : std::wstring();
            const std::optional<std::wstring> idText = ElementAttributeText(child.Get(), L"id");
            const std::wstring* id = idText ? &*idText : nullptr;
            // A control group takes controls only and any other group takes groups only. Other
            // elements, such as a control directly in a plain group, are passed over without an
            // error.
            if (!isControlGroup_ && (tag == L"group" || tag == L"overlay" || tag == L"controlgroup"))
                result = AddChildGroup(child.Get(), tag, id, resolverA, resolverB);
            else if (isControlGroup_ && tag == L"control")
                result = AddChildControl(child.Get(), id);
            // The first failure ends the parse; children added before it stay in the list.
            if (FAILED(result))
                return result;
        }
        ComPtr<IXMLDOMNode> next;
        node->get_nextSibling(&next);
        node = next;
    }
    return result;
}

// Reuses the group the page knows under this id, or else has the page create one. A child without
// an id skips the lookup and always gets a new group.
HRESULT Group::AddChildGroup(IXMLDOMElement* child, const std::wstring& tag, const std::wstring* id,
                             ResourceResolver* resolverA, ResourceResolver* resolverB)
{
    if (!page_)
        return E_UNEXPECTED;
    const bool overlay = tag == L"overlay";
    const bool controlGroup = tag == L"controlgroup";
    ComPtr<IControlElement> element;
    ComPtr<Group> group;
    HRESULT hr = id ? page_->LookupGroup(id->c_str(), &element, &group, overlay, controlGroup) : S_OK;
    if (FAILED(hr))
        return hr;
    if (group) {
        // A reused group may already stand somewhere in the tree; without this step it would be
        // listed twice.
        if (Group* root = page_->RootLayoutGroup())
            root->RemoveChild(group.Get());
    } else {
        element = nullptr;
        hr = page_->CreateGroupElement(id ? id->c_str() : nullptr, overlay, controlGroup, &element, &group);
        if (FAILED(hr))
            return hr;
    }
    hr = AddChild(element.Get(), group.Get());
    if (SUCCEEDED(hr))
        hr = element->LoadProperties(child, resolverA, resolverB);
    if (FAILED(hr))
        return hr;
    try {
        // Child groups enter the focus list in document order, unlike controls, which
        // InsertByCentre sorts by position.
        focusList_.emplace_back(group.Get());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return hr;
}

// A control the page does not know is noted in the trace log and skipped with S_OK, so one unknown
// name does not stop the rest of the layout from loading.
HRESULT Group::AddChildControl(IXMLDOMElement* child, const std::wstring* id)
{
    ComPtr<IControlElement> control;
    if (page_ && id)
        page_->FindObject(id->c_str(), &control);
    if (!control) {
        GetTraceLog().Info((L"Control " + (id ? *id : std::wstring()) + L" is not declared").c_str());
        return S_OK;
    }
    // page_ needs no test here: a control can only have been found through it.
    if (Group* root = page_->RootLayoutGroup())
        root->RemoveControl(control.Get());
    ComPtr<IControlSite> site;
    control->GetSite(&site);
    // These attributes have to be loaded before InsertByCentre, which sorts by the site's layout
    // rectangle.
    if (site) {
        if (HRESULT hr = site->LoadSiteAttributes(child); FAILED(hr))
            return hr;
    }
    if (HRESULT hr = AddChild(control.Get(), nullptr); FAILED(hr))
        return hr;
    ComPtr<IControlInput> input;
    if (SUCCEEDED(control->QueryInterface(IControlInput::Iid, reinterpret_cast<void**>(&input))) && input) {
        try {
            InsertByCentre(input.Get(), site.Get());
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

// Inserts before the first entry whose centre is larger, so controls with equal centres keep
// document order: into 40, 120, 200 a new 120 goes after the old one.
void Group::InsertByCentre(IControlInput* input, IControlSite* site)
{
    // The centre along the group's axis of a control's declared rectangle.
    auto centreOf = [this](IUnknown* object) -> LONG {
        ComPtr<IControlElement> element;
        ComPtr<IControlSite> elementSite;
        ComPtr<IControlLayout> layout;
        LONG resize = 0, width = 0, height = 0, x = 0, y = 0;
        if (SUCCEEDED(object->QueryInterface(IControlElement::Iid, reinterpret_cast<void**>(&element))) && element
            && SUCCEEDED(element->GetSite(&elementSite)) && elementSite
            && SUCCEEDED(elementSite->QueryInterface(IControlLayout::Iid, reinterpret_cast<void**>(&layout))) && layout)
            layout->GetLayout(&resize, &width, &height, &x, &y);
        // A vertical group compares the vertical centres: y = 100 and height 41 give 120. Where no
        // layout can be read, the zeros above make the centre 0.
        return IsVertical() ? y + height / 2 : x + width / 2;
    };
    const LONG centre = site ? centreOf(input) : 0;
    const auto at = std::find_if(focusList_.begin(), focusList_.end(),
                                 [&](const auto& item) { return centreOf(item.Get()) > centre; });
    focusList_.insert(at, ComPtr<IControlInput>(input));
}

// The site is cloned, but the child entries and the focus list are copied as they are, so the copy
// refers to the same child elements as this group.
HRESULT Group::Clone(IControlElement** clone)
{
    if (!clone)
        return E_POINTER;
    *clone = nullptr;
    ComPtr<Group> copy;
    if (HRESULT hr = CreateInstance(&copy); FAILED(hr))
        return hr;
    if (site_) {
        ComPtr<IControlSite> site;
        if (HRESULT hr = site_->Clone(&site); FAILED(hr))
            return hr;
        copy->SetSite(site.Get());
    }
    copy->engine_ = engine_;
    copy->page_ = page_;
    copy->values_.vertical = values_.vertical;
    copy->focusIndex_ = focusIndex_;
    copy->id_ = id_;
    auto copyText = [](wchar_t** field, const wchar_t* text) {
        if (text)
            StoreTaskString(field, text);
    };
    copyText(&copy->values_.referencePositionId, values_.referencePositionId);
    copyText(&copy->values_.referenceWidthId, values_.referenceWidthId);
    copyText(&copy->values_.referenceHeightId, values_.referenceHeightId);
    copy->values_.collapsed = values_.collapsed;
    copy->isOverlay_ = isOverlay_;
    copy->isControlGroup_ = isControlGroup_;
    copy->values_.referencePosition = values_.referencePosition;
    copy->values_.minimumSize[0] = values_.minimumSize[0];
    copy->values_.minimumSize[1] = values_.minimumSize[1];
    copy->children_ = children_;
    copy->focusList_ = focusList_;
    *clone = copy.Detach();
    return S_OK;
}

// A failure to resolve the site's resources stops here, before any child is attached; what the
// children return is ignored.
HRESULT Group::Attach()
{
    if (site_) {
        if (HRESULT hr = site_->ResolveResources(this); FAILED(hr))
            return hr;
        groupEffects_ = nullptr;
        site_->CreateEffectStack(&groupEffects_);
    }
    if (values_.image.name && *values_.image.name && engine_ && engine_->Resources().CurrentTheme()) {
        ImageDefinition* definition = nullptr;
        if (SUCCEEDED(engine_->Resources().CurrentTheme()->GetImageDef(engine_, values_.image.name, true, &definition)))
            values_.image.handle = definition;
    }
    // Hides a collapsed group before its children are attached.
    if (IsCollapsed())
        put_visible(VARIANT_FALSE);
    for (const ChildEntry& entry : children_)
        entry.element->Attach();
    return S_OK;
}

HRESULT Group::ReleaseResources()
{
    for (const ChildEntry& entry : children_)
        entry.element->ReleaseResources();
    return S_OK;
}

HRESULT Group::ResetState()
{
    for (const ChildEntry& entry : children_)
        entry.element->ResetState();
    return S_OK;
}

HRESULT Group::OnLayoutChanged()
{
    // Child overlays are left out; SetPosSize can fix such a group at a rectangle of its own.
    for (const ChildEntry& entry : children_) {
        if (!entry.group || !entry.group->isOverlay_)
            entry.element->OnLayoutChanged();
    }
    return S_OK;
}

HRESULT Group::OnLanguageChanged()
{
    for (const ChildEntry& entry : children_)
        entry.element->OnLanguageChanged();
    return S_OK;
}

HRESULT Group::OnVisibleChanged(VARIANT_BOOL visible)
{
    return StartTransition(visible != VARIANT_FALSE ? 1 : 0);
}

bool Group::IsVisible()
{
    VARIANT_BOOL visible = VARIANT_FALSE;
    return site_ && SUCCEEDED(site_->GetVisible(&visible)) && visible != VARIANT_FALSE;
}

// A name alone is not enough: Attach fills in the handle when the current theme has the image.
bool Group::HasBackground() const
{
    return values_.image.handle && values_.image.name && *values_.image.name;
}

// The page does the actual collapsing; without one the call has no effect and still returns S_OK.
HRESULT Group::Collapse(VARIANT_BOOL f, VARIANT_BOOL fNoEffect)
{
    if (page_)
        page_->OnGroupCollapse(this, f != VARIANT_FALSE, fNoEffect != VARIANT_FALSE);
    return S_OK;
}

// MoveTransporter relies on the refusal for groups that are no overlay and then sets x and y
// itself. Mind the argument order: Layout takes the size before the position.
HRESULT Group::SetPosSize(LONG x, LONG y, LONG w, LONG h)
{
    if (!isOverlay_)
        return E_INVALIDARG;
    posFixed_ = true;
    Layout(w, h, x, y);
    return S_OK;
}

// Hands out the bare pointer without adding a reference, so the caller must not release it.
// S_FALSE passes a SUCCEEDED test but not a comparison with S_OK.
HRESULT Group::GetGroupObject(void** group)
{
    if (!group)
        return E_POINTER;
    *group = this;
    return S_FALSE;
}
