/*
 * Grows and searches a tree of path steps whose children are kept sorted by kind and name.
 * ResolveNodePath picks the starting step from the path's prefix, and AddPath then walks down one
 * name at a time, reusing a step or inserting it. PlaceOf serves both lookup and insertion, so the
 * two agree on the order.
 */
#include "upnp/webservice/NodePathStep.h"

#include <algorithm>

namespace {

bool SortsBefore(NodePathStep::Kind kind1, std::wstring_view name1, NodePathStep::Kind kind2, std::wstring_view name2)
{
    // Attribute steps (kind 1) come before element steps.
    if (kind1 != kind2)
        return kind1 > kind2;
    return name1 < name2;
}

using StepList = std::vector<std::unique_ptr<NodePathStep>>;

// Where the child of that kind and name is, or would be inserted.
StepList::const_iterator PlaceOf(const StepList& children, NodePathStep::Kind kind, std::wstring_view name)
{
    // The null is a placeholder, since lower_bound wants a value to compare; the key really comes
    // from the captured kind and name.
    return std::lower_bound(children.begin(), children.end(), nullptr,
                            [&](const std::unique_ptr<NodePathStep>& child, std::nullptr_t) {
                                return SortsBefore(child->kind, child->name, kind, name);
                            });
}

bool IsStepAt(const StepList& children, StepList::const_iterator at, NodePathStep::Kind kind, std::wstring_view name)
{
    return at != children.end() && (*at)->kind == kind && (*at)->name == name;
}

}

NodePathStep* NodePathStep::FindChild(Kind childKind, std::wstring_view childName) const
{
    const auto at = PlaceOf(children, childKind, childName);
    return IsStepAt(children, at, childKind, childName) ? at->get() : nullptr;
}

NodePathStep* NodePathStep::AddPath(std::wstring_view path)
{
    Kind childKind = Element;
    std::wstring_view childName = path;
    std::wstring_view rest;
    bool more = false;
    // An attribute ends the path: "a/b/@c" takes "a", then "b", and the last call gets "@c" and
    // stores the name "c" without looking for a further slash.
    if (path.starts_with(L'@')) {
        childKind = Attribute;
        childName = path.substr(1);
    } else if (const std::size_t slash = path.find(L'/'); slash != std::wstring_view::npos) {
        childName = path.substr(0, slash);
        rest = path.substr(slash + 1);
        more = true;
    }
    const auto at = PlaceOf(children, childKind, childName);
    NodePathStep* child = nullptr;
    if (IsStepAt(children, at, childKind, childName)) {
        child = at->get();
    } else {
        auto made = std::make_unique<NodePathStep>();
        made->kind = childKind;
        made->name = childName;
        made->parent = this;
        child = made.get();
        // Inserting at the place found keeps the children sorted, which the binary search relies
        // on. The vector moves owning pointers, not the steps, so step pointers handed out earlier
        // stay valid.
        children.insert(at, std::move(made));
    }
    return more ? child->AddPath(rest) : child;
}

void NodePathStep::ClearValues()
{
    value.clear();
    for (const std::unique_ptr<NodePathStep>& child : children)
        child->ClearValues();
}

NodePathStep* ResolveNodePath(NodePathStep& root, NodePathStep* itemNode, std::wstring_view path)
{
    if (path.starts_with(L'/'))
        return root.AddPath(path.substr(1));
    // Rooted paths are handled before this test, so they resolve even for a rule without an item
    // node.
    if (!itemNode)
        return nullptr;
    if (path == L".")
        return itemNode;
    if (path.starts_with(L"./"))
        return itemNode->AddPath(path.substr(2));
    return nullptr;
}
