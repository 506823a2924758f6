#pragma once
// The recording attributes of a recorded-television file (".dvr-ms", an ASF file)
// into a media record: "Title : SubTitle", the original broadcast date, genre,
// parental rating, media class, duration and bitrate.
#include <string>

struct MediaInfo;

namespace DvrMsTagReader {

// 1 when the file's attributes could be read, else 0. Sets *busy when the file is
// still being written.
int Read(const std::wstring& path, MediaInfo* info, int* busy);

} // namespace DvrMsTagReader
