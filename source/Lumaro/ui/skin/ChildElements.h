#pragma once
// Loading a skin element with its child elements through a description of entries: the
// element's own attributes, the attributes of its plain children into the same target,
// and each repeated child as a sub-item of the control (found, added, moved or removed
// by its "id", "before-id", "after-id" and "delete" attributes).
#include "idl/SkinAttributes.h"

// The visit of the children stops at the first node that is not an element. S_FALSE when
// the element had no children or the visit reached the last one.
HRESULT LoadChildElements(const ChildPropertyTable* entries, LONG entryCount, IXMLDOMElement* element,
                          ResourceResolver* resolverA, ResourceResolver* resolverB, IUnknown* control, void* target);
