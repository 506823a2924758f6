#pragma once
// One property element of a media object ("dc:title", "res", "desc"), and the base
// part of the object itself. Names compare exactly and case-sensitively.
#include "medialib/didl/IdString.h"
#include "medialib/didl/MediaAttribute.h"
#include "platform/com/HResult.h"

#include <memory>
#include <string_view>
#include <vector>

// The element flag that marks a further file of an object (the "res" of its
// picture) and elements that the metadata code generated.
inline constexpr DWORD kElementFlagged = 16;
// A locked element (the two low flag bits equal to 1) keeps its value through
// metadata refreshes.
inline constexpr DWORD kElementLockMask = 3;
inline constexpr DWORD kElementLocked = 1;

inline bool IsLockedElementFlags(DWORD flags)
{
    return (flags & kElementLockMask) == kElementLocked;
}

class MediaElement {
public:
    MediaElement() = default;
    virtual ~MediaElement() = default;
    MediaElement(const MediaElement&) = delete;
    MediaElement& operator=(const MediaElement&) = delete;

    // The value of the first attribute of that name; empty when there is none.
    std::wstring_view GetAttribute(std::wstring_view attributeName) const;
    // The first attribute of that name, or null.
    MediaAttribute* FindAttribute(std::wstring_view attributeName) const;
    // Replaces the first attribute of that name (later ones of the same name stay) by
    // a new one at the end. E_OUTOFMEMORY leaves the attributes as they were.
    HRESULT SetAttribute(std::wstring_view attributeName, std::wstring_view attributeValue);
    // Appends an owned attribute; E_OUTOFMEMORY (the attribute is then destroyed).
    HRESULT AddAttribute(std::unique_ptr<MediaAttribute> attribute);
    // Appends a new attribute, also when one of that name exists; E_OUTOFMEMORY.
    HRESULT AddAttribute(std::wstring_view attributeName, std::wstring_view attributeValue);
    // True when both hold the same attributes in any order. Sorts both lists in place
    // by name, then namespace.
    bool AttributesEqual(MediaElement& other);
    // A deep copy: the four texts, the flags and every attribute.
    HRESULT Clone(std::unique_ptr<MediaElement>* copy) const;

    // For an object: its id (text, or the Edge id). Not used for a property.
    IdString objectId;
    // The qualified name; for an object "item" or "container". id = its Name id.
    IdString name;
    // id = its Uri id.
    IdString namespaceUri;
    // The text content; for "desc" its inner markup. id = its Value id.
    IdString value;
    // In document order.
    std::vector<std::unique_ptr<MediaAttribute>> attributes;
    // The Flags of the element's Edge row.
    DWORD flags = 0;

protected:
    // Copies the texts and the attributes, not the flags.
    HRESULT CopyBaseTo(MediaElement& copy) const;
};
