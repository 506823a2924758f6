#pragma once
// The store reads of the importer: the child objects of a playlist container and the
// first object that matches search criteria, each loaded whole, local paths kept.
#include "common/SearchCriterion.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <memory>
#include <vector>

class MediaStore;

using MediaObjectList = std::vector<std::unique_ptr<MediaObject>>;

// The container's direct children in id order (the order they were added), shared or
// not. A playlist's children are items, so the objects below it are its children.
HRESULT ListPlaylistChildren(MediaStore& store, std::int64_t containerId, MediaObjectList* children);

// The first object of the whole library, shared or not, that matches the postfix
// criteria; S_OK with null when none does.
HRESULT FindFirstObject(MediaStore& store, const std::vector<SearchCriterion>& criteria,
                        std::unique_ptr<MediaObject>* found);
