#pragma once
// A tree of path components that finds the import folder (or any marked folder) a
// path lies in. Components compare exactly, as Linux file names do; an absolute
// path's first component is "/". The short spelling of a name equals the long one,
// so one sorted array of names serves both.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/HResult.h"

class PathTree {
public:
    struct Node {
        struct Entry {
            std::wstring component;
            size_t child;
        };
        // Sorted by component.
        std::vector<Entry> entries;
        std::vector<std::unique_ptr<Node>> children;
        // An import folder (or another folder the tree was asked to hold).
        bool marked = false;
        DWORD data[2] = {0, 0};
    };

    PathTree() = default;
    PathTree(const PathTree&) = delete;
    PathTree& operator=(const PathTree&) = delete;

    const Node* Root() const { return &root_; }

    // Adds the path's components below the root and marks the last one with data.
    void Insert(std::wstring_view path, DWORD data0, DWORD data1);
    // Inserts a folder with data {1, 0}.
    void AddPath(std::wstring_view longPath);

    // The deepest node for the path: at the end of the path a node answers when it is
    // marked, or when wantAny is set. When nothing deeper answers and wantFolder is
    // set without exact, a marked node answers for the paths below it. Null when
    // nothing answers.
    static const Node* Lookup(const Node* node, std::wstring_view path, bool exact, bool wantFolder, bool wantAny);

private:
    Node root_;
};
