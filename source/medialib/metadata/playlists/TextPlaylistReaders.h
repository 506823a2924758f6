#pragma once
// The line-based playlist formats: M3U (plain and extended), RAM, PLS and ZPL. Each
// rewinds the stream first, reads UTF-8 lines, skips empty lines and adds what it
// finds to the sink; 0 when the stream cannot be rewound (and RAM for a RealMedia
// file), else 1.
#include <string_view>

#include "platform/com/Stream.h"

class PlaylistEntrySink;

namespace PlaylistFormats {

int ReadM3u(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink);
int ReadRam(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink);
int ReadPls(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink);
int ReadZpl(IStream* stream, std::wstring_view folder, PlaylistEntrySink& sink);

} // namespace PlaylistFormats
