// Reading an element's attributes through an attribute table.
#include "Lumaro/ui/skin/StyleParser.h"
#include "platform/com/Variant.h"
#include "platform/xml/XmlDom.h"

namespace {

const wchar_t* VariantText(const VARIANT& value)
{
    return value.vt == VT_BSTR ? value.bstrVal : nullptr;
}

} // namespace

HRESULT PropertyTable::LoadFromXml(const ChildPropertyTable* entry, IXMLDOMElement* element,
                                   ResourceResolver* resolverA, ResourceResolver* resolverB, void* target)
{
    if (!entry || !element || !target)
        return E_POINTER;
    HRESULT result = S_OK;
    for (LONG i = 0; i < entry->recordCount; ++i) {
        const PropertyTable& record = entry->records[i];
        void* field = static_cast<BYTE*>(target) + record.offset;
        Variant value;
        if (record.name) {
            result = element->getAttribute(record.name, &value);
            if (FAILED(result))
                return result;
            if (result == S_OK) {
                result = StyleParser::ParseValue(VariantText(value), record.type, resolverA, resolverB, field);
                if (FAILED(result))
                    return result;
            }
        } else {
            result = element->get_nodeTypedValue(&value);
            if (FAILED(result))
                return result;
            const wchar_t* text = VariantText(value);
            if (text && *text)
                result = StyleParser::ParseValue(text, record.type, resolverA, resolverB, field);
        }
    }
    return result;
}
