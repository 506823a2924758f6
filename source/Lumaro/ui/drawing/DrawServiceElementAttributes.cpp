#include "Lumaro/ui/drawing/DrawService.h"
#include "idl/SkinAttributes.h"

// Effects and other plug-in objects load their own attributes through the engine: the
// first entry without a child name among the first count.
HRESULT DrawService::LoadElementAttributes(IXMLDOMElement* element, ResourceResolver* resolverA,
                                           ResourceResolver* resolverB, void* target, LONG count,
                                           const ChildPropertyTable* tables)
{
    for (LONG index = 0; tables && index < count; ++index)
        if (!tables[index].childName)
            return PropertyTable::LoadFromXml(&tables[index], element, resolverA, resolverB, target);
    return S_OK;
}
