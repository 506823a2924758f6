#pragma once
// Small PAL DVDs made at test time with ffmpeg (-target pal-dvd), spumux and dvdauthor
// for the suites of the DVD engines and the DVD navigator. The tools' messages go
// nowhere.
#include <string>

namespace dvd_test {

// A plain disc made under folder ("<folder>/disc/VIDEO_TS"): title 1 of three chapters
// (starting at 0, 1 and 2 seconds, 4 seconds long), title 2 of one chapter (3 seconds),
// German and English stereo AC-3 audio, no menus. The path of its VIDEO_TS.IFO, empty
// when the tools failed.
std::string MakeDvdFolder(const std::string& folder);

// A disc of one title, seconds long, of one chapter (a grey 352 x 288 picture, one
// stereo AC-3 stream) made under folder ("<folder>/disc/VIDEO_TS"), no menus. The path of
// its VIDEO_TS.IFO, empty when the tools failed.
std::string MakeLongTitleDvd(const std::string& folder, int seconds);

// A disc with menus and a subtitle made in folder ("<folder>/DVD/VIDEO_TS"): first play
// jumps to title 1 (3 s of red, chapters at 0, 1 and 2 s, audio streams "en" at 440 Hz
// and "de" at 1000 Hz, one "en" subtitle stream whose one subtitle is a green bar at
// 200..520 x 400..480 for the first 2.8 s); title 2 is 2 s of blue; the title set's root
// menu (1 s of grey, then a still) has two buttons, the upper jumping to title 1 and
// the lower to title 2. False when the tools failed.
bool MakeTestDvd(const std::string& folder);

// A disc whose first play shows the title set's root menu (a still of menuColour with one
// white button at 260..460 x 400..480, selected from the start) made in folder
// ("<folder>/disc/VIDEO_TS"); the button plays title 1: seconds of titleColour (colours
// as ffmpeg names them, "0xRRGGBB") with a sine of the frequency in one stereo AC-3 stream.
// The path of its VIDEO_TS.IFO, empty when the tools failed.
std::string MakeOneButtonMenuDvd(const std::string& folder, const std::string& menuColour,
                                 const std::string& titleColour, int frequency, int seconds);

// Writes the region mask (the second byte of the VMG category, where a set bit excludes
// that region) into a VIDEO_TS.IFO or VIDEO_TS.BUP file; false when it cannot.
bool SetRegionMask(const std::string& file, unsigned char mask);

// Copies the disc's VIDEO_TS folder to "<to>/VIDEO_TS" with a region mask that excludes
// every region; the copy's VIDEO_TS.IFO, empty on failure.
std::string CopyWithoutRegions(const std::string& ifoPath, const std::string& to);

// Gives a disc's VIDEO_TS folder parental management for the country "US": a table
// appended to VIDEO_TS.IFO lets parental ID 1 play in title set 1 from the level
// (1 to 8) up, and every program chain of title set 1 carries that ID; false when the
// files cannot be read and written.
bool RestrictToParentalLevel(const std::string& videoTsFolder, unsigned level);

// Sets the scrambling bits of every video packet in a VOB file, as on a disc whose
// sectors are encrypted; false when the file cannot be read and written or holds no
// video.
bool MarkVideoScrambled(const std::string& vobPath);

// Copies the disc's VIDEO_TS folder (of disc, the folder above it) to "<to>/VIDEO_TS" with
// the video of its first title set's first VOB marked scrambled; false on failure.
bool CopyWithScrambledVideo(const std::string& disc, const std::string& to);

// The disc's own folder (the one above VIDEO_TS) of its VIDEO_TS.IFO path.
std::string DiscFolderOf(const std::string& ifoPath);

} // namespace dvd_test
