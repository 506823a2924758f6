#pragma once
// One recorded edit of a result item, applied at the item's next commit. A change with
// a target replaces or removes that element of the item's media object; one without
// adds an element (a removal without a target changes nothing).
#include <string>

class MediaElement;

struct PropertyChange {
    // Borrowed from the item's media object; null for an addition.
    MediaElement* target = nullptr;
    // The qualified element name as the script gave it; empty for a desc change.
    std::wstring name;
    std::wstring value;
    bool removal = false;
    bool desc = false;
    std::wstring descId;
    // May be empty: then the desc is matched without it and written without it.
    std::wstring descType;
    std::wstring descNamespace;
};
