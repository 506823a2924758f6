#pragma once
// The Vorbis comment block that Ogg streams and FLAC files share: a vendor text, a
// comment count, then each comment as a 32-bit little-endian length and its UTF-8
// "KEY=value" text.
#include "medialib/metadata/tags/TagFileCursor.h"

struct MediaInfo;

namespace VorbisComments {

// Reads the block at the cursor up to its count or the first comment that fails.
// The count is never trusted for an allocation: a count larger than the comments
// present ends at the first short read.
void ParseBlock(TagFileCursor& file, MediaInfo* info);

// One comment at the cursor into its field (CommentFields.h). A comment of more than
// kMaxCommentSize bytes is passed over. False when the walk must stop (a short read
// or a failed skip).
bool Parse(TagFileCursor& file, MediaInfo* info);

inline constexpr std::uint32_t kMaxCommentSize = 1023;

} // namespace VorbisComments
