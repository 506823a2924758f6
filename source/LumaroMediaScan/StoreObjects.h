#pragma once
// The store reads of the importer: the child objects of a container and the objects
// that match search criteria, each loaded whole, local paths kept.
#include "idl/UpnpAvTypes.h"
#include "medialib/didl/MediaObject.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <memory>
#include <vector>

class MediaStore;

using MediaObjectList = std::vector<std::unique_ptr<MediaObject>>;

// The container's direct children in id order (the order they were added), shared or
// not, playlist stubs as they are.
HRESULT ListChildObjects(MediaStore& store, std::int64_t containerId, MediaObjectList* children);

// The objects below the container, shared or not, that match the postfix criteria
// (every object for none); at most requestedCount of them unless it is 0.
HRESULT SearchObjects(MediaStore& store, std::int64_t containerId, const std::vector<SearchCriterion>* criteria,
                      DWORD requestedCount, MediaObjectList* objects);

// The first object of the whole library, shared or not, that matches the postfix
// criteria; S_OK with null when none does.
HRESULT FindFirstObject(MediaStore& store, const std::vector<SearchCriterion>& criteria,
                        std::unique_ptr<MediaObject>* found);
