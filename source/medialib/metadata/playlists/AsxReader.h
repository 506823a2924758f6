#pragma once
// ASX playlists (also ".wax", ".wvx", ".wmx"): the entries of the top level and of
// the first REPEAT, each with the first REF that names a URL. Only Windows Media
// targets (".wmv", ".wma", ".asf") are handed on, as they are written: ASX targets
// are URLs and are not made absolute. ENTRYREF is not followed.
#include <cstddef>

#include "platform/com/Stream.h"

class PlaylistEntrySink;

namespace AsxReader {

// 0 when the stream cannot be rewound or read, or does not load as XML; 1 otherwise,
// also for a document whose root is not ASX (nothing added). Without `utf8` the
// text is read as Latin-1.
int Read(IStream* stream, PlaylistEntrySink& sink, bool utf8);

// One REPEAT reads at most this many entries, whatever its COUNT says.
inline constexpr std::size_t kMaxRepeatedEntries = 10000;

} // namespace AsxReader
