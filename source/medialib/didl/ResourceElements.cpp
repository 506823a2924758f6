/*
 * Picks the "res" elements out of an object's property elements. The pointers handed out are
 * borrowed: the object keeps ownership, and they dangle once it deletes the element.
 */
#include "medialib/didl/ResourceElements.h"

#include "medialib/didl/MediaObject.h"

namespace {

bool IsResource(const MediaElement& element)
{
    return element.name.GetText() == L"res";
}

} // namespace

void GetResourceElements(const MediaObject& object, std::vector<MediaElement*>* list)
{
    list->clear();
    for (const auto& element : object.elements) {
        if (IsResource(*element))
            list->push_back(element.get());
    }
}

MediaElement* GetResourceElementAt(const MediaObject& object, size_t index)
{
    for (const auto& element : object.elements) {
        // The index drops only at "res" elements, thanks to the short circuit. For index 1 in
        // dc:title, res, res, the first res lowers it to 0 and the second is returned.
        if (IsResource(*element) && index-- == 0)
            return element.get();
    }
    return nullptr;
}

bool GetResourceElementValue(const MediaObject& object, size_t index, std::wstring* text)
{
    const MediaElement* element = GetResourceElementAt(object, index);
    *text = element ? element->value.GetText() : std::wstring();
    return element != nullptr;
}
