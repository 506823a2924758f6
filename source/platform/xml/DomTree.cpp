#include "platform/xml/DomTree.h"

DomTree::DomTree(xmlDocPtr document, std::shared_ptr<const DomSelectionNamespaces> namespaces)
    : m_document(document), m_namespaces(std::move(namespaces))
{
}

DomTree::~DomTree()
{
    if (m_document)
        xmlFreeDoc(m_document);
}
