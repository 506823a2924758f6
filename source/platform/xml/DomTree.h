#pragma once
// A loaded DOM tree, shared by the document object and every node taken from it, so
// that nodes keep the tree alive.
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The document's "SelectionNamespaces": prefix and URI pairs in UTF-8. Shared between
// a document object and its trees, so a later setProperty reaches nodes taken before.
struct DomSelectionNamespaces {
    std::vector<std::pair<std::string, std::string>> prefixes;
};

class DomTree {
public:
    // Takes ownership of the document.
    DomTree(xmlDocPtr document, std::shared_ptr<const DomSelectionNamespaces> namespaces);
    ~DomTree();
    DomTree(const DomTree&) = delete;
    DomTree& operator=(const DomTree&) = delete;

    xmlDocPtr Document() const { return document_; }
    const DomSelectionNamespaces& Namespaces() const { return *namespaces_; }

private:
    xmlDocPtr document_;
    std::shared_ptr<const DomSelectionNamespaces> namespaces_;
};

using DomTreeRef = std::shared_ptr<DomTree>;
