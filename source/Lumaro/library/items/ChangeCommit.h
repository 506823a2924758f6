#pragma once
// Applies recorded changes to a media object and gives the element pairs an
// UpdateObject sends: for each change in order its current element (a copy; none for
// an addition) and its new element (a copy; none for a removal). A change named
// "upnp:class" sets the object's class and adds no element; its pair carries the old
// and the new class as "upnp:class" elements. A removal without a target is dropped.
//
// A second change of an element already changed in the batch applies to what the
// first left: its replacement, or nothing when it was removed (a change then adds, a
// removal is dropped). A target no longer among the object's elements counts as none.
// Everything is made before anything is applied: on E_OUTOFMEMORY the object is as it
// was and no pairs are given.
#include "Lumaro/library/items/PropertyChange.h"
#include "medialib/didl/MediaObject.h"

#include <memory>
#include <vector>

struct ElementPairs {
    std::vector<std::unique_ptr<MediaElement>> current;
    std::vector<std::unique_ptr<MediaElement>> next;
};

HRESULT ApplyPropertyChanges(MediaObject& object, const std::vector<PropertyChange>& changes, ElementPairs* pairs);
