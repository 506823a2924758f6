#pragma once
// The colour controls of a video picture, one formula for every display method. The video
// shader and the overlay blend each pixel towards its luminance (0.30, 0.59, 0.11) by the
// saturation factor, then towards mid-grey by the contrast factor, and add the brightness
// factor; with the luminance kept, that is contrast and brightness on luma and saturation
// on chroma. The overlay also turns the chroma about the grey axis (hue), sharpens the
// luma with an unsharp mask of one pixel's radius and bends its output by a gamma.
#include <cstdint>

// The three factors the video shader takes, each the cube of a share of 10000:
// (1 - saturation / 10000)³, (1 - contrast / 10000)³ and (brightness / 10000)³.
struct ColourAdjustFactors {
    float saturation = 0;
    float contrast = 0;
    float brightness = 0;
};

ColourAdjustFactors ColourAdjustFactorsOf(long saturation, long contrast, long brightness);

// An overlay's colour controls: brightness 0 to 10000, contrast and saturation 0 to 20000
// (10000 leaves the picture as it is), hue -180 to 180 degrees, sharpness 0 (softest) to
// 10 (sharpest) with 5 as it is, gamma 1 (as it is) to 500 in hundredths above 1.
struct PictureControls {
    long brightness = 750;
    long contrast = 10000;
    long hue = 0;
    long saturation = 10000;
    long sharpness = 5;
    long gamma = 1;
};

// True when the controls change no 8-bit pixel: the brightness alone adds less than half
// a step.
bool LeavesPictureAsItIs(const PictureControls& controls);

// Applies the controls to 0xRRGGBB pixels, width x height, the top row first, in place.
void AdjustPicture(const PictureControls& controls, std::uint32_t* pixels, long width, long height);
