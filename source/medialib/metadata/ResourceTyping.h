#pragma once
// Giving a resource record its type from its path's extension.
#include <cstdint>
#include <string_view>

#include "platform/com/HResult.h"

struct ResourceInfo;

// Kind, MIME type and protocolInfo from the media file-type table or, with
// withPictureTypes, from the picture types when the table does not know the
// extension. False (the record untouched) when neither knows it.
bool TypeResourceFromPath(ResourceInfo& resource, bool withPictureTypes);

// The size of the file at path; false when its attributes cannot be read.
bool ReadFileSize(std::wstring_view path, std::uint64_t* size);
