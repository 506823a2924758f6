#pragma once
// The "res" elements of a media object: its own file and the further files that
// belong to it.
#include <string>
#include <vector>

class MediaElement;
class MediaObject;

// The object's "res" elements in document order.
void GetResourceElements(const MediaObject& object, std::vector<MediaElement*>* list);
// The index-th "res" element; null when there are fewer.
MediaElement* GetResourceElementAt(const MediaObject& object, size_t index);
// The text of the index-th "res" element; false (the text emptied) when there are fewer.
bool GetResourceElementValue(const MediaObject& object, size_t index, std::wstring* text);
