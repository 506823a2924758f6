/*
 * Asks the element for an attribute and copies a string answer out of the variant.
 */
#include "platform/xml/ElementAttribute.h"

#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"

std::optional<std::wstring> ElementAttributeText(IXMLDOMElement* element, const wchar_t* name)
{
    Variant value;
    // Testing for S_OK and not SUCCEEDED turns S_FALSE into "no value" as well.
    if (element->getAttribute(name, &value) != S_OK || value.vt != VT_BSTR)
        return std::nullopt;
    return std::wstring(BstrView(value.bstrVal));
}
