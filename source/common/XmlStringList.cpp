#include "common/XmlStringList.h"

#include "common/XmlRootChildren.h"
#include "platform/com/Variant.h"

void LoadXmlStringList(std::wstring_view path, std::vector<std::wstring>* list)
{
    ForEachRootChildElement(path, [list](IXMLDOMElement* element) {
        Variant value;
        if (SUCCEEDED(element->get_nodeTypedValue(&value)) && value.vt == VT_BSTR)
            list->emplace_back(value.bstrVal ? value.bstrVal : L"");
    });
}
