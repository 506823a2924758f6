/*
 * Serves the object and list access interfaces from media objects held in memory, copying texts
 * into the caller's strings. The text getters end in CopyText, which turns a failed allocation
 * into E_OUTOFMEMORY. Elements are addressed by name and by position among those of the same name.
 */
#include "medialib/didl/BrowseAccess.h"

#include <new>

namespace {

HRESULT CopyText(std::wstring_view value, std::wstring* text)
{
    try {
        text->assign(value);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The class text ("upnp:class") or the first element's text.
std::wstring_view ObjectValue(const MediaObject& object, std::wstring_view name)
{
    // The class is kept in a member of its own, so it is answered before the elements are
    // searched.
    if (name == L"upnp:class")
        return object.upnpClass.GetText();
    return object.GetElementValue(name, L"");
}

} // namespace

HRESULT MediaObjectBrowseAccess::GetClass(std::wstring* text)
{
    return CopyText(object_.upnpClass.GetText(), text);
}

HRESULT MediaObjectBrowseAccess::GetTitle(std::wstring* text)
{
    return CopyText(object_.GetElementValue(L"dc:title", L""), text);
}

HRESULT MediaObjectBrowseAccess::GetElementValue(std::wstring_view name, std::wstring* text)
{
    return CopyText(ObjectValue(object_, name), text);
}

HRESULT MediaObjectBrowseAccess::GetElementCount(std::wstring_view name, size_t* count)
{
    *count = 0;
    for (const auto& element : object_.elements) {
        if (element->name.GetText() == name)
            ++*count;
    }
    return S_OK;
}

HRESULT MediaObjectBrowseAccess::GetElementText(std::wstring_view name, size_t index, std::wstring_view attribute,
                                                std::wstring* text)
{
    for (const auto& element : object_.elements) {
        // The index counts down only on elements whose name matches, because the test stops early
        // on others. Index 1 thus skips the first match and takes the second.
        if (element->name.GetText() != name || index-- != 0)
            continue;
        // An empty attribute name asks for the element's own value.
        return CopyText(
            attribute.empty() ? std::wstring_view(element->value.GetText()) : element->GetAttribute(attribute), text);
    }
    // Reached when fewer than index + 1 elements have the name.
    return E_INVALIDARG;
}

HRESULT MediaObjectListAccess::GetItemValue(size_t index, std::wstring_view name, std::wstring* text)
{
    if (index >= objects_.size())
        return E_INVALIDARG;
    return CopyText(ObjectValue(*objects_[index], name), text);
}

HRESULT MediaObjectListAccess::GetItemTitle(size_t index, std::wstring* text)
{
    return GetItemValue(index, L"dc:title", text);
}

// The pointer is borrowed: the list keeps ownership, so it must not be freed or outlive the list's
// object.
HRESULT MediaObjectListAccess::GetItemObject(size_t index, const MediaObject** object)
{
    if (index >= objects_.size())
        return E_INVALIDARG;
    *object = objects_[index].get();
    return S_OK;
}
