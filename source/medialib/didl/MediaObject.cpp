/*
 * Holds the object-level operations: packing the flag word, finding and appending property
 * elements, cloning, and removing elements by name. Inside these methods the plain name flags
 * means the object's flag word, while element->flags is the separate word of a property element,
 * which carries the lock and generated marks. Searches run in document order and return the first
 * match. Returned elements stay owned by the object, so removing them leaves such pointers
 * dangling.
 */
#include "medialib/didl/MediaObject.h"

#include <new>
#include <vector>

namespace {

void SetBit(DWORD& word, DWORD bit, bool on)
{
    word = on ? (word | bit) : (word & ~bit);
}

}

void MediaObject::SetContainer(bool container)
{
    SetBit(flags, kObjectContainer, container);
}

void MediaObject::SetSearchable(BOOL searchable)
{
    SetBit(flags, kObjectSearchable, searchable != 0);
}

void MediaObject::SetRestricted(BOOL restricted)
{
    SetBit(flags, kObjectRestricted, restricted != 0);
}

void MediaObject::SetChildCount(DWORD count)
{
    // Masking count keeps an oversized value out of the flag bits: with flags 0x1C000000, a count
    // of 0x02000005 gives 0x1C000005, and the has-children marker is not touched.
    flags = (flags & ~kObjectChildCountMask) | (count & kObjectChildCountMask);
}

HRESULT MediaObject::AddElement(std::unique_ptr<MediaElement> element)
{
    try {
        elements.push_back(std::move(element));
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT MediaObject::AddTextElement(std::wstring_view elementName, std::wstring_view text)
{
    try {
        auto element = std::make_unique<MediaElement>();
        element->name.SetText(elementName);
        element->value.SetText(text);
        return AddElement(std::move(element));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

MediaElement* MediaObject::FindElement(std::wstring_view elementName) const
{
    for (const auto& element : elements) {
        if (element->name.GetText() == elementName)
            return element.get();
    }
    return nullptr;
}

std::wstring_view MediaObject::GetElementValue(std::wstring_view elementName, std::wstring_view attributeName) const
{
    // The object's own text is not reachable this way: with both names empty the result is empty.
    if (elementName.empty())
        return attributeName.empty() ? std::wstring_view() : GetAttribute(attributeName);
    const MediaElement* element = FindElement(elementName);
    if (!element)
        return {};
    return attributeName.empty() ? std::wstring_view(element->value.GetText()) : element->GetAttribute(attributeName);
}

MediaElement* MediaObject::FindDesc(std::wstring_view id, std::wstring_view type, std::wstring_view nameSpace) const
{
    for (const auto& element : elements) {
        // A missing attribute reads as empty, so an empty id or nameSpace also matches a "desc"
        // that lacks that attribute. Only type treats empty as "don't care".
        if (element->name.GetText() == L"desc" && element->GetAttribute(L"id") == id
            && element->GetAttribute(L"nameSpace") == nameSpace
            && (type.empty() || element->GetAttribute(L"type") == type))
            return element.get();
    }
    return nullptr;
}

HRESULT MediaObject::Clone(std::unique_ptr<MediaObject>* copy) const
{
    copy->reset();
    std::unique_ptr<MediaObject> object;
    try {
        object = std::make_unique<MediaObject>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Fills the part shared with plain elements; the rest of this method adds the object's own
    // fields.
    HRESULT hr = CopyBaseTo(*object);
    if (FAILED(hr))
        return hr;
    try {
        object->parentId = parentId;
        object->upnpClass = upnpClass;
        object->refId = refId;
        // Lets the pushes below, which are outside the try block, go through without allocating.
        object->elements.reserve(elements.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // This is the object's flag word; the copy's MediaElement::flags keeps its default of 0.
    object->flags = flags;
    for (const auto& element : elements) {
        std::unique_ptr<MediaElement> elementCopy;
        if (FAILED(hr = element->Clone(&elementCopy)))
            return hr;
        object->elements.push_back(std::move(elementCopy));
    }
    *copy = std::move(object);
    return S_OK;
}

void MediaObject::RemoveElementsByName(MediaObject& object, std::wstring_view elementName, bool onlyGenerated,
                                       BOOL* lockedRemoved)
{
    std::erase_if(object.elements, [&](const std::unique_ptr<MediaElement>& element) {
        // With onlyGenerated, an element of the right name stays unless bit 16 is set in its
        // flags.
        if (element->name.GetText() != elementName || (onlyGenerated && !(element->flags & kElementFlagged)))
            return false;
        // Only ever set here, so a caller can gather the result over several calls but must
        // initialize the variable before the first.
        if (IsLockedElementFlags(element->flags))
            *lockedRemoved = TRUE;
        return true;
    });
}

void MediaObject::RemoveUnlockedElements(MediaObject& object, std::wstring_view elementName, BOOL* allLocked)
{
    bool lockedSeen = false;
    bool removed = false;
    std::erase_if(object.elements, [&](const std::unique_ptr<MediaElement>& element) {
        if (element->name.GetText() != elementName)
            return false;
        // Only the two low bits decide: flags 17 (16 + 1) count as locked, flags 3 do not.
        if (IsLockedElementFlags(element->flags)) {
            lockedSeen = true;
            return false;
        }
        // One deleted element is enough to make allLocked 0: a locked and an unlocked one give 0,
        // a single locked one gives 1, and no element of that name gives 0.
        removed = true;
        return true;
    });
    *allLocked = lockedSeen && !removed;
}

void MediaObject::CollectArtists(const MediaObject& object, std::vector<std::wstring>& artists)
{
    for (const auto& element : object.elements) {
        // Existing entries of artists are kept, and an artist element without text adds an empty
        // string.
        if (element->name.GetText() == L"upnp:artist")
            artists.emplace_back(element->value.GetText());
    }
}
