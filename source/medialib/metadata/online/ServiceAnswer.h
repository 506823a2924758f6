#pragma once
// Fetches an online service's XML answer into a DOM document, loaded through the safe
// DOM (no DTD, no entity expansion beyond the cap, no network), with XPath selection
// and the document element's default namespace bound to the prefix "a".
#include "platform/com/ComPtr.h"
#include "platform/xml/XmlDom.h"

#include <string>

// Null when the request fails, or the answer is not a document with an element or has
// a document type (whose entities would stand in for the texts read).
ComPtr<IXMLDOMDocument2> FetchServiceAnswer(const std::wstring& url);
