#pragma once
// Reading one attribute of an element as text.
#include "platform/xml/XmlDom.h"

#include <optional>
#include <string>

// The attribute's text; none when the element has no such attribute.
std::optional<std::wstring> ElementAttributeText(IXMLDOMElement* element, const wchar_t* name);
