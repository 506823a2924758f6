#pragma once
// The text identities of discs. An audio CD is known by the numbers its table of
// contents gives (track count, end, start and track lengths, in frames, as "%08X"
// groups); the library keeps a CD's identity in "upnp:toc" as the hexadecimal byte form
// of BuildTocText. A DVD is known by the identity text of its VIDEO_TS folder.
#include <string>

namespace DiscId {

inline constexpr int kMaxTracks = 100;

// Track lengths (the last one to the lead-out plus 1), the disc's start (the 150-frame
// lead-in included) and end (disc length + start), read from the table of contents of
// the CD drive, device node or disc image at path. *count is the capacity on the way in
// and the number of tracks on the way out. False when the disc cannot be read.
bool QueryMciIdentity(const std::string& path, int* lengths, int* count, int* end, int* start);

// The identity text of the CD at path; empty when it cannot be read.
std::wstring FormatCdId(const std::string& path);

// The identity text of the DVD: path is a mount point (or folder) holding "VIDEO_TS", or
// a path ending in "/VIDEO_TS.IFO". Empty when the folder does not read as a DVD.
std::wstring ComputeDvdId(const std::string& path);

} // namespace DiscId

// The numbers of a CD identity text back: *count is the capacity on the way in and the
// tracks read on the way out (never more than the capacity, never past the text). A first
// group shorter than 8 characters gives no tracks; a later short group is not read.
void ParseCdIdentity(std::wstring_view identity, int* lengths, int* count, int* end, int* start);

// The "upnp:toc" value of a CD identity: "N+S+S+L1+...", upper-case hexadecimal, as
// UTF-16LE bytes in "-"-joined hex pairs. Empty when the identity holds no track.
std::wstring BuildTocText(std::wstring_view identity);
