#pragma once
// One node of the tree of every path that a parsing info's rules name: the root stands
// for the document, element steps carry the qualified name as written (prefix included),
// attribute steps the local name. Children stay sorted (attribute steps first, then by
// name in code-unit order) and unique by kind and name, so rules that name the same node
// share its step and the parse finds a child by binary search. Each step gathers the
// text of its node while an answer is parsed.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct NodePathStep {
    enum Kind : int { Element = 0, Attribute = 1 };

    Kind kind = Element;
    std::wstring name;
    std::vector<std::unique_ptr<NodePathStep>> children;
    NodePathStep* parent = nullptr;
    std::wstring value;

    // Adds "a/b/@c" below this step (callers strip a leading "/" or "./") and returns its
    // last step; existing steps are reused.
    NodePathStep* AddPath(std::wstring_view path);
    // The child of that kind and name, or null.
    NodePathStep* FindChild(Kind childKind, std::wstring_view childName) const;
    // Empties the value of this step and of all its descendants.
    void ClearValues();
};

// Resolves a rule's path: "/x" below the root; "./x" below the item node and "." the item
// node itself, when there is one; anything else names no node (null).
NodePathStep* ResolveNodePath(NodePathStep& root, NodePathStep* itemNode, std::wstring_view path);
