#pragma once
// Reading a playlist of any of the eight formats, chosen by MIME type or by file
// extension, into an entry sink or into a media record's entries.
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/HResult.h"
#include "platform/com/Stream.h"

class PlaylistEntrySink;
struct PlaylistEntry;

namespace PlaylistReader {

// Picks the reader by MIME type (the first matching row; `mimeType` may be null), or
// else by the extension (".m3u"), and returns its result: 0 when the stream could
// not be read as that format requires, 1 otherwise; 1 when no reader fits.
// Relative entries are made absolute against `folder`, which ends with "/".
int ReadStream(std::wstring_view extension, std::wstring_view folder, IStream* stream, const wchar_t* mimeType,
               PlaylistEntrySink& sink);

// Reads a playlist file by its extension into `entries` and `movieSet`. 0 when the
// file cannot be opened, with *busy set when it is still being written.
int ReadFile(const std::wstring& path, std::vector<PlaylistEntry>& entries, DWORD& movieSet, int* busy);

} // namespace PlaylistReader

// Whether the MIME type names an ASX playlist.
bool IsAsxMimeType(std::wstring_view mimeType);

// Whether the MIME type (optionally with ";" parameters) names any playlist.
bool IsPlaylistMimeType(std::wstring_view mimeType);
