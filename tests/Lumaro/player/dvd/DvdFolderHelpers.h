#pragma once
// A small DVD folder made with ffmpeg and dvdauthor: title 1 of three chapters
// (starting at 0, 1 and 2 seconds, 4 seconds long), title 2 of one chapter (3
// seconds), German and English stereo AC-3 audio, PAL.
#include <string>

namespace dvd_test {

// Makes the disc under folder ("<folder>/disc/VIDEO_TS"); the path of its VIDEO_TS.IFO,
// empty when the tools failed.
std::string MakeDvdFolder(const std::string& folder);

// Copies the disc's VIDEO_TS folder to "<to>/VIDEO_TS" with a region mask that excludes
// every region; the copy's VIDEO_TS.IFO, empty on failure.
std::string CopyWithoutRegions(const std::string& ifoPath, const std::string& to);

} // namespace dvd_test
