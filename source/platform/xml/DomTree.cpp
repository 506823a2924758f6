/*
 * Holds a libxml2 document and frees it, with all nodes still linked into it, on destruction.
 */
#include "platform/xml/DomTree.h"

DomTree::DomTree(xmlDocPtr document, std::shared_ptr<const DomSelectionNamespaces> namespaces)
        : document_(document),
          namespaces_(std::move(namespaces))
{}

DomTree::~DomTree()
{
    if (document_)
        xmlFreeDoc(document_);
}
