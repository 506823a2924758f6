#pragma once
// Reading the small XML settings files of the install and data folders: a root
// element (any name) with one child element per entry.
#include "platform/xml/XmlDom.h"

#include <functional>
#include <string_view>

// Loads the file through the safe DOM and calls visit for each element child of the
// root, in document order; text and comments are skipped. A missing or malformed file
// visits nothing and reports nothing.
void ForEachRootChildElement(std::wstring_view path, const std::function<void(IXMLDOMElement*)>& visit);

// Calls visit for each element child of the node, in document order.
void ForEachChildElement(IXMLDOMNode* parent, const std::function<void(IXMLDOMElement*)>& visit);
