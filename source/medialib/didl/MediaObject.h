#pragma once
// One DIDL-Lite object (an "item" or a "container") with its property elements.
// Plain data: no locking, and no knowledge of the database beyond the ids it carries.
#include "medialib/didl/MediaElement.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class MediaStore;
struct MediaInfo;

// The object flag word.
inline constexpr DWORD kObjectChildCountMask = 0x01FFFFFF;
// Set by the loader: a container of count 0 is written with a child count of 1.
inline constexpr DWORD kObjectHasChildrenMarker = 0x02000000;
inline constexpr DWORD kObjectSharingMask = 0x0C000000;
inline constexpr int kObjectSharingShift = 26;
inline constexpr DWORD kObjectSearchable = 0x10000000;
inline constexpr DWORD kObjectRestricted = 0x20000000;
inline constexpr DWORD kObjectContainer = 0x40000000;
// A new object: an item, searchable, sharing mode 3 (inherit from the parent), count 0.
inline constexpr DWORD kNewObjectFlags = 0x1C000000;

class MediaObject : public MediaElement {
public:
    MediaObject() = default;

    bool IsContainer() const { return (flags & kObjectContainer) != 0; }
    bool IsSearchable() const { return (flags & kObjectSearchable) != 0; }
    bool IsRestricted() const { return (flags & kObjectRestricted) != 0; }
    int GetSharingMode() const { return static_cast<int>((flags & kObjectSharingMask) >> kObjectSharingShift); }
    DWORD GetChildCount() const { return flags & kObjectChildCountMask; }

    void SetContainer(bool container);
    void SetSearchable(BOOL searchable);
    void SetRestricted(BOOL restricted);
    // Keeps the low 25 bits of count; the other bits of the flag word stay.
    void SetChildCount(DWORD count);

    // Appends an owned property element; E_OUTOFMEMORY (the element is then destroyed).
    HRESULT AddElement(std::unique_ptr<MediaElement> element);
    // Appends a property element of that name holding the text.
    HRESULT AddTextElement(std::wstring_view elementName, std::wstring_view text);
    // The first property element of that name, or null.
    MediaElement* FindElement(std::wstring_view elementName) const;
    // With an element name, the text of the first element of that name, or that
    // element's attribute when an attribute name is given; with an empty element name,
    // the object's own attribute. Empty when absent.
    std::wstring_view GetElementValue(std::wstring_view elementName, std::wstring_view attributeName) const;
    // The first "desc" element with these "id" and "nameSpace" attributes and, when type
    // is not empty, this "type"; null when none.
    MediaElement* FindDesc(std::wstring_view id, std::wstring_view type, std::wstring_view nameSpace) const;
    // A deep copy. The element flags of the object's own base part are not copied.
    HRESULT Clone(std::unique_ptr<MediaObject>* copy) const;

    // Deletes the object's elements of that name (only the generated ones when asked),
    // locked ones too; lockedRemoved becomes 1 when one of them was locked and is
    // never cleared.
    static void RemoveElementsByName(MediaObject& object, std::wstring_view elementName, bool onlyGenerated,
                                     BOOL* lockedRemoved);
    // Deletes the object's unlocked elements of that name; allLocked is 1 when at
    // least one locked element of that name exists and none was deleted, else 0.
    static void RemoveUnlockedElements(MediaObject& object, std::wstring_view elementName, BOOL* allLocked);
    // Appends the text of every "upnp:artist" element, in order.
    static void CollectArtists(const MediaObject& object, std::vector<std::wstring>& artists);
    // Refreshes an existing object from a media-info record: the stored object of
    // info.objectId when a store is given (all changes in one transaction that joins
    // an open one), else the object in memory. Locked values survive; only the
    // generated "res" elements are replaced unless replaceAll is set. The class text
    // is the record's resolved class. Written by the metadata code.
    static HRESULT UpdateFromInfo(MediaStore* store, MediaObject* object, const MediaInfo& info, int metadataFilled,
                                  std::wstring_view classText, int replaceAll, int discNumber);

    // The property elements in document order.
    std::vector<std::unique_ptr<MediaElement>> elements;
    IdString parentId;
    // The "upnp:class" text; id = its Class id.
    IdString upnpClass;
    // Counts as present only when its id is not -1.
    IdString refId;
    // The object flag word. It hides the element flags of the base part, which stay
    // reachable as MediaElement::flags.
    DWORD flags = kNewObjectFlags;
};
