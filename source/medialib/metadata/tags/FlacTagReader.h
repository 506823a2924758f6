#pragma once
// The Vorbis comment block of a FLAC file into a media record. The metadata blocks
// are passed over by their lengths up to the comment block; the last block ends the
// search.
#include <cstdint>
#include <string>

#include "medialib/metadata/tags/TagFileCursor.h"

struct MediaInfo;

namespace FlacTagReader {

// 1 when the comment block was found (its comments read as far as they go), else 0.
// Sets *busy when the file is still being written.
int Read(const std::wstring& path, MediaInfo* info, int* busy);

// One block step: moves by *skip, then reads a block header. 1 for the comment block
// (the cursor stands at its body), 0 for another block that is not the last (*skip
// becomes its length), -1 for the last block or when no block is there.
int FindCommentBlock(TagFileCursor& file, std::int64_t* skip);

} // namespace FlacTagReader
