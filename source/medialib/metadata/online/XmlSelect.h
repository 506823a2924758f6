#pragma once
// Reading fields out of an XML answer with XPath.
#include "platform/xml/XmlDom.h"

#include <string>
#include <vector>

// The first node's typed value as text into text; true when it was set. An absent node,
// a failed selection or an empty text leaves text unchanged.
bool XmlSelectText(IXMLDOMNode* node, const wchar_t* xpath, std::wstring& text);

// Adds the names in every selected node's text to a sorted list without duplicates
// (SplitNameList).
void XmlCollectNameList(IXMLDOMNode* node, const wchar_t* xpath, std::vector<std::wstring>& list);
