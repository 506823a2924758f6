#pragma once
// The text rules that the playlist readers share: lines, titles from paths, paths
// relative to the playlist and prefixes compared without regard to case.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/Stream.h"

class PlaylistEntrySink;

// The longest line kept: bytes beyond it overwrite the last kept byte.
inline constexpr std::size_t kPlaylistLineBuffer = 2084;

// Reads one line, up to a line feed or the end of the stream, into `line` without
// its carriage returns. False only at the end of the stream, so an empty line and
// the end are told apart.
bool ReadTextLine(IStream* stream, std::string& line);

// The next line that holds at least one character; false at the end of the stream.
bool ReadNonEmptyLine(IStream* stream, std::string& line);

// Back to the first byte; false when the stream cannot seek.
bool RewindStream(IStream* stream);

// A line's UTF-8 text up to its first NUL.
std::wstring LineText(std::string_view line);

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// The last component after "\" or "/" without its extension (from its last ".").
void SplitPathTail(std::wstring_view path, std::wstring& title);

// An entry as a path to open: a URL ("http://...", "file:...") and an absolute path
// stay; every "\" of another entry becomes "/" (playlists written on Windows), after
// which "/..." and a drive-letter path ("C:/a.mp3") stay as they are and any other
// entry gets the playlist folder (with its trailing "/") in front.
std::wstring MakePlaylistPathAbsolute(std::wstring_view folder, std::wstring_view path);

// Adds an entry made absolute, with the title from the path when `title` is empty;
// an entry without a path is dropped.
void AddPlaylistEntry(PlaylistEntrySink& sink, std::wstring_view folder, std::wstring_view title,
                      std::wstring_view path);
