/*
 * Stores paths as a tree with one node per component and finds the marked node that a path reaches
 * or lies under. FirstComponent cuts paths for both Insert and Lookup, so differences in doubled
 * or trailing separators vanish in the same way on both sides. Each node keeps its names sorted
 * for binary search, and each name holds an index into the node's children.
 */
#include "medialib/folders/PathTree.h"

#include <algorithm>

namespace {

// The first component of a path ("/" for an absolute one) and the rest; doubled
// separators are skipped.
std::wstring_view FirstComponent(std::wstring_view path, std::wstring_view& rest)
{
    if (path.empty()) {
        rest = {};
        return {};
    }
    if (path.front() == L'/') {
        const size_t next = path.find_first_not_of(L'/');
        rest = next == std::wstring_view::npos ? std::wstring_view() : path.substr(next);
        return path.substr(0, 1);
    }
    const size_t slash = path.find(L'/');
    if (slash == std::wstring_view::npos) {
        rest = {};
        return path;
    }
    // For "music//rock" the slash is at 5 and next is 7, which gives "music" and "rock"; "music/"
    // leaves an empty rest.
    const size_t next = path.find_first_not_of(L'/', slash);
    rest = next == std::wstring_view::npos ? std::wstring_view() : path.substr(next);
    return path.substr(0, slash);
}

auto FindEntry(const std::vector<PathTree::Node::Entry>& entries, std::wstring_view component)
{
    // Gives the insertion point when the name is absent, so callers must compare the component
    // themselves.
    return std::lower_bound(
        entries.begin(), entries.end(), component,
        [](const PathTree::Node::Entry& entry, std::wstring_view key) { return entry.component < key; });
}

} // namespace

void PathTree::Insert(std::wstring_view path, DWORD data0, DWORD data1)
{
    Node* node = &root_;
    std::wstring_view rest = path;
    while (!rest.empty()) {
        const std::wstring_view component = FirstComponent(rest, rest);
        const auto entry = FindEntry(node->entries, component);
        if (entry != node->entries.end() && entry->component == component) {
            node = node->children[entry->child].get();
            continue;
        }
        // The children stay in order of arrival, so an insertion among the sorted entries leaves
        // every stored index valid.
        node->children.push_back(std::make_unique<Node>());
        const size_t child = node->children.size() - 1;
        node->entries.insert(entry, Node::Entry{std::wstring(component), child});
        node = node->children[child].get();
    }
    // An empty path marks the root, and a repeated path overwrites its data.
    node->marked = true;
    node->data[0] = data0;
    node->data[1] = data1;
}

void PathTree::AddPath(std::wstring_view longPath)
{
    Insert(longPath, 1, 0);
}

const PathTree::Node* PathTree::Lookup(const Node* node, std::wstring_view path, bool exact, bool wantFolder,
                                       bool wantAny)
{
    if (!node)
        return nullptr;
    if (path.empty())
        return node->marked || wantAny ? node : nullptr;
    std::wstring_view rest;
    const std::wstring_view component = FirstComponent(path, rest);
    const auto entry = FindEntry(node->entries, component);
    if (entry != node->entries.end() && entry->component == component) {
        if (const Node* found = Lookup(node->children[entry->child].get(), rest, exact, wantFolder, wantAny))
            return found;
    }
    // Reached also when a deeper branch gave nothing: with "/a" and "/a/b/c" marked, "/a/b" ends
    // on an unmarked node and "/a" answers.
    if (wantFolder && !exact && node->marked)
        return node;
    return nullptr;
}
