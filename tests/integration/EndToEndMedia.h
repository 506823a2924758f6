#pragma once
// The end-to-end suite's media beside its albums, made at test time before the program
// starts: pictures of one colour each, a video whose picture tells the time it shows, a
// DVD folder with a one-button menu and a cue/bin audio CD image. Colours are 0xRRGGBB.
// Nothing here asserts; each maker returns false (or an empty path) when a tool failed.
#include "support/CdImages.h"

#include <cstdint>
#include <string>

namespace integration {

struct ColourPicture {
    const char* title;
    std::uint32_t colour;
};
// In the order of their titles.
inline constexpr ColourPicture kPictures[] = {
    {"Colour A Red", 0xFF0000}, {"Colour B Blue", 0x0000FF}, {"Colour C Yellow", 0xFFFF00}};

// Writes the pictures as 320 x 240 PNG files named "<title>.png" into the folder.
bool MakeColourPictures(const std::string& folder);

// The video: kVideoSeconds of kVideoColour with a tone, 320 x 240 H.264 and AAC in MP4,
// titled kVideoTitle. A bar of kVideoBarColour across the rows from kVideoBarTop to
// kVideoBarBottom (fractions of the height) grows from the left edge with the time
// played: its width over the picture's is the time over the video's length.
inline constexpr char kVideoTitle[] = "Cyan Tone";
inline constexpr std::uint32_t kVideoColour = 0x00FFFF;
inline constexpr std::uint32_t kVideoBarColour = 0xFF00FF;
inline constexpr double kVideoTone = 880;
inline constexpr int kVideoSeconds = 20;
inline constexpr double kVideoBarTop = 1.0 / 6;
inline constexpr double kVideoBarBottom = 2.0 / 6;
bool MakeTimedVideo(const std::string& path);

// The DVD: its first play shows the menu, a still of kDvdMenuColour with one button,
// selected, that plays the title: kDvdTitleSeconds of kDvdTitleColour with kDvdTone.
inline constexpr std::uint32_t kDvdMenuColour = 0xFF8000;
inline constexpr std::uint32_t kDvdTitleColour = 0x00FF00;
inline constexpr double kDvdTone = 1250;
inline constexpr int kDvdTitleSeconds = 20;
// Made in the folder as "<folder>/disc/VIDEO_TS"; the path of its VIDEO_TS.IFO.
std::string MakeMenuDvd(const std::string& folder);

// The audio CD image "tones.cue" with "tones.bin": a first track of kCdFirstSeconds and
// a short second one, each a sine of its own frequency (kCdTones, as CdImages.h makes them).
inline constexpr int kCdFirstSeconds = 20;
inline constexpr double kCdTones[] = {300, 410};
test_support::CdImage MakeToneCd(const std::string& folder);

} // namespace integration
