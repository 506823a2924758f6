#pragma once
// QuickTime movies play through FFmpeg (the graph library's QuickTime source reads them
// with the graph layer's FFmpeg reader), so there is nothing to start or end: starting
// always succeeds, and the engine and the scanner may end it as often as they like.
#include <string_view>

struct MediaInfo;

namespace QuickTime {

// Answers 1: ready.
int Startup();
void Shutdown();

} // namespace QuickTime

// The outside metadata service the engine may ask about a disc or file by its key:
// there is none, so it answers false and leaves the record as it is.
bool ExternalMetadataLookup(std::wstring_view key, MediaInfo* record);
