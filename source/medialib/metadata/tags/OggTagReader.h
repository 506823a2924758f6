#pragma once
// The Vorbis comments of an Ogg stream (".ogg", ".ogm") into a media record. Only the
// first page whose body starts with packet type 3 is looked at, and its body must go
// on with "vorbis": a comment header that does not begin a page body is not found
// (packets are not followed across pages).
#include <cstdint>
#include <string>

#include "medialib/metadata/tags/TagFileCursor.h"

struct MediaInfo;

namespace OggTagReader {

// 1 when the comment header was found (its comments read as far as they go), else
// 0. Sets *busy when the file is still being written.
int Read(const std::wstring& path, MediaInfo* info, int* busy);

// One page step: moves by *skip, then reads the page header, its segment table and
// the first body byte. 1 when that byte is 3 (the cursor stands after it), 0 for
// another page (*skip becomes the rest of its body), -1 when no page is there.
int FindCommentPacket(TagFileCursor& file, std::int64_t* skip);

} // namespace OggTagReader
