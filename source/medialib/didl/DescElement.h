#pragma once
// The inner markup of a "desc" element, which the library stores as text.
#include "platform/com/HResult.h"
#include "platform/xml/XmlSax.h"

#include <string_view>

namespace DescElement {

// Parses the markup and passes its elements and text to the target as real SAX
// events, so that a writer reproduces it as markup. Fails when it is not well-formed.
HRESULT LoadXml(ISAXContentHandler* target, std::wstring_view markup);

}
