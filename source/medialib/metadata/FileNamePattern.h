#pragma once
// Matching one name (a file name without its extension, or a folder's name) against
// one pattern of letters and literals, filling the record's empty fields.
#include <string_view>

struct MediaInfo;

namespace FileNamePattern {

// Fields filled before a mismatch stay filled. scanType is a MediaScanPathType value.
void Apply(std::wstring_view pattern, std::wstring_view name, int scanType, MediaInfo* info);

} // namespace FileNamePattern
