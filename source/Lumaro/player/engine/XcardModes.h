#pragma once
// The Xcard driver's registry values: the HDTV modes ("name/... Hz width height") and
// the progressive (VGA) modes ("widthxheight") it offers, and the values the engine
// keeps in step with the output settings so that the card's own components start in
// the same format.
#include "platform/com/HResult.h"

#include <string>

// What one mode text gives; sizes outside 1..8192 are not taken.
struct XcardModeSize {
    std::wstring name;
    LONG width = 0;
    LONG height = 0;
};

// "1080i/60Hz 1920 1080": the name before the first "/" and the two numbers after the
// first "Hz" behind it. False without a "/"; a size that does not parse or is out of
// range stays 0 x 0.
bool ParseHdtvMode(const std::wstring& text, XcardModeSize* mode);
// "800x600"; false when it does not parse or is out of range.
bool ParseProgressiveMode(const std::wstring& text, LONG* width, LONG* height);

// HDTV mode n's text (the user's value before the machine's); empty when missing.
std::wstring ReadHdtvModeText(int index);
// The first n in 0..9 without a mode text; 10 when all exist.
int CountHdtvModes();
// The size of the progressive mode the "Current" value names; false (nothing written)
// when it is missing or does not parse.
bool ReadCurrentProgressiveMode(LONG* width, LONG* height);

// The machine's driver values for the TV aspect (wide: "TVAspect" 1).
void WriteXcardAspectValues(bool wide);
// The progressive mode the card starts in.
void WriteXcardProgressiveMode(DWORD mode);
