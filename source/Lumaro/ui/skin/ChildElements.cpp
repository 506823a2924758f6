/*
 * Applies a table of entries to one XML element and its children. The element's own attributes go
 * first, through the entry that has no child name. The children are then visited in document order
 * and matched to an entry by base name: a plain one writes into the caller's target, a repeated
 * one into an item obtained from the control. A child that matches no entry is passed over.
 */
#include "Lumaro/ui/skin/ChildElements.h"

#include "common/TraceLog.h"
#include "idl/ControlChildren.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/xml/XmlDom.h"

#include <string>

namespace {

// The first entry with the name wins. Entries without a name describe the element itself and never
// match a child.
const ChildPropertyTable* FindEntry(const ChildPropertyTable* entries, LONG count, std::wstring_view childName)
{
    for (LONG i = 0; i < count; ++i)
        if (entries[i].childName && childName == entries[i].childName)
            return &entries[i];
    return nullptr;
}

// The attribute's text; empty when it is absent.
Bstr AttributeText(IXMLDOMElement* element, const wchar_t* name)
{
    Variant value;
    Bstr text;
    if (element->getAttribute(name, &value) == S_OK && value.vt == VT_BSTR && value.bstrVal)
        text = Bstr(BstrView(value.bstrVal));
    return text;
}

// Looks the item up before adding one, so a repeated id changes the existing item. A child without
// an id skips the lookup and asks for a new item.
void LoadRepeatedChild(const ChildPropertyTable& entry, IXMLDOMElement* child, ResourceResolver* resolverA,
                       ResourceResolver* resolverB, IUnknown* control)
{
    ComPtr<IControlChildren> children;
    if (!control || FAILED(control->QueryInterface(IControlChildren::Iid, reinterpret_cast<void**>(&children))))
        return;
    const Bstr name{std::wstring_view(entry.childName)};
    const Bstr id = AttributeText(child, L"id");
    const Bstr beforeId = AttributeText(child, L"before-id");
    const Bstr afterId = AttributeText(child, L"after-id");
    const Bstr remove = AttributeText(child, L"delete");

    void* item = nullptr;
    if (!id.empty() && FAILED(children->FindChild(name.Get(), id.Get(), &item)))
        item = nullptr;
    if (!item && FAILED(children->AddChild(name.Get(), id.Get(), &item)))
        item = nullptr;
    if (!item) {
        const std::wstring line =
            L"Cannot locate or create a sub itme " + std::wstring(name.view()) + L" " + std::wstring(id.view());
        GetTraceLog().Info(line.c_str());
        return;
    }
    PropertyTable::LoadFromXml(&entry, child, resolverA, resolverB, item);
    // Moving and removing address the item by its id, so an item without one stays where it was
    // added.
    if (id.empty())
        return;
    // When both are given, "before-id" wins and "after-id" is ignored.
    if (!beforeId.empty())
        children->MoveChild(name.Get(), id.Get(), beforeId.Get(), TRUE);
    else if (!afterId.empty())
        children->MoveChild(name.Get(), id.Get(), afterId.Get(), FALSE);
    // Removal comes last, so it also takes away an item that was added just above. The comparison
    // is exact: "Yes" or "1" does not remove.
    if (remove.view() == L"yes" || remove.view() == L"true")
        children->RemoveChild(name.Get(), id.Get());
}

} // namespace

HRESULT LoadChildElements(const ChildPropertyTable* entries, LONG entryCount, IXMLDOMElement* element,
                          ResourceResolver* resolverA, ResourceResolver* resolverB, IUnknown* control, void* target)
{
    if (!element || (entryCount > 0 && !entries))
        return E_POINTER;
    // Only the first entry without a child name is applied to the element; the break ends the
    // search.
    for (LONG i = 0; i < entryCount; ++i) {
        if (entries[i].childName)
            continue;
        const HRESULT hr = PropertyTable::LoadFromXml(&entries[i], element, resolverA, resolverB, target);
        if (FAILED(hr))
            return hr;
        break;
    }

    ComPtr<IXMLDOMNode> node;
    if (element->get_firstChild(&node) != S_OK || !node)
        return S_FALSE;
    while (node) {
        ComPtr<IXMLDOMElement> child;
        DOMNodeType type = NODE_INVALID;
        if (FAILED(node->get_nodeType(&type)) || type != NODE_ELEMENT
            || FAILED(node->QueryInterface(IXMLDOMElement::Iid, reinterpret_cast<void**>(&child))))
            return S_OK;
        Bstr baseName;
        const HRESULT hr = child->get_baseName(&baseName);
        if (FAILED(hr))
            return hr;
        if (const ChildPropertyTable* entry = FindEntry(entries, entryCount, baseName.view())) {
            if (entry->repeated)
                LoadRepeatedChild(*entry, child.Get(), resolverA, resolverB, control);
            else
                PropertyTable::LoadFromXml(entry, child.Get(), resolverA, resolverB, target);
        }
        ComPtr<IXMLDOMNode> next;
        if (node->get_nextSibling(&next) != S_OK)
            return S_FALSE;
        node = std::move(next);
    }
    return S_FALSE;
}
