#pragma once
// The ID3v2 tag of an audio file (ID3v2.2 to v2.4, through the copy of Id3TagImage.h), and
// its ID3v1 and MusicMatch tags when the ID3v2 tag gives no title, into a media
// record.
#include <string>

struct MediaInfo;

namespace Id3TagReader {

// 1 when a title was found, else 0. Sets *busy when the file is still being written.
int Read(const std::wstring& path, MediaInfo* info, int* busy);

} // namespace Id3TagReader
